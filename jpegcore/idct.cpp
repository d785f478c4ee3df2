#include "idct.h"

#include <cstring>

namespace jpegcore {

const uint8_t kZigzag[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};

namespace {

// --- accurate integer method ---

constexpr int kConstBits = 13, kPass1Bits = 2;
constexpr int32_t F0298 = 2446, F0390 = 3196, F0541 = 4433, F0765 = 6270, F0899 = 7373, F1175 = 9633,
                  F1501 = 12299, F1847 = 15137, F1961 = 16069, F2053 = 16819, F2562 = 20995, F3072 = 25172;

// The reference's range limit: the low 10 bits of a descaled value index
// a table that clamps -384..-1 to 0 and 256..639 to 255.
struct RangeTable {
  uint8_t v[1024];
  RangeTable() {
    for (int i = 0; i < 1024; ++i) v[i] = static_cast<uint8_t>(i < 128 ? 128 + i : i < 512 ? 255 : i < 896 ? 0 : i - 896);
  }
};
const RangeTable kRange;

// Intermediates are 64-bit and the first pass's results 32-bit, as in the
// reference code, so that even corrupt coefficients give its samples.
inline int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }
inline uint8_t Sample64(int64_t x) { return kRange.v[static_cast<uint32_t>(x) & 1023]; }

// One 8-point pass: the eight inputs in natural order, the eight outputs
// before their descaling.
inline void IdctPass(const int64_t* e, int64_t* o) {
  int64_t z2 = e[2], z3 = e[6];
  int64_t z1 = (z2 + z3) * F0541;
  int64_t tmp2 = z1 + z3 * -F1847;
  int64_t tmp3 = z1 + z2 * F0765;
  int64_t tmp0 = (e[0] + e[4]) * (1 << kConstBits);
  int64_t tmp1 = (e[0] - e[4]) * (1 << kConstBits);
  const int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
  tmp0 = e[7];
  tmp1 = e[5];
  tmp2 = e[3];
  tmp3 = e[1];
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * F1175;
  tmp0 *= F0298;
  tmp1 *= F2053;
  tmp2 *= F3072;
  tmp3 *= F1501;
  z1 *= -F0899;
  z2 *= -F2562;
  z3 *= -F1961;
  z4 *= -F0390;
  z3 += z5;
  z4 += z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  o[0] = tmp10 + tmp3;
  o[7] = tmp10 - tmp3;
  o[1] = tmp11 + tmp2;
  o[6] = tmp11 - tmp2;
  o[2] = tmp12 + tmp1;
  o[5] = tmp12 - tmp1;
  o[3] = tmp13 + tmp0;
  o[4] = tmp13 - tmp0;
}

}  // namespace

void IdctAccurate(const int16_t* in, const uint16_t* q, uint8_t* out, uint32_t stride) {
  int32_t ws[64];
  int64_t e[8], o[8];
  for (int c = 0; c < 8; ++c) {
    const int16_t* p = in + c;
    const uint16_t* m = q + c;
    int32_t* w = ws + c;
    if (!(p[8] | p[16] | p[24] | p[32] | p[40] | p[48] | p[56])) {
      const int32_t dc = static_cast<int32_t>(static_cast<uint32_t>(p[0] * m[0]) << kPass1Bits);
      for (int k = 0; k < 8; ++k) w[8 * k] = dc;
      continue;
    }
    for (int k = 0; k < 8; ++k) e[k] = p[8 * k] * m[8 * k];
    IdctPass(e, o);
    for (int k = 0; k < 8; ++k) w[8 * k] = static_cast<int32_t>(Descale(o[k], kConstBits - kPass1Bits));
  }
  for (int r = 0; r < 8; ++r, out += stride) {
    const int32_t* w = ws + 8 * r;
    if (!(w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7])) {
      std::memset(out, Sample64(Descale(w[0], kPass1Bits + 3)), 8);
      continue;
    }
    for (int k = 0; k < 8; ++k) e[k] = w[k];
    IdctPass(e, o);
    for (int k = 0; k < 8; ++k) out[k] = Sample64(Descale(o[k], kConstBits + kPass1Bits + 3));
  }
}

void IdctAccurateFlat(int16_t dc, uint16_t q, uint8_t* out, uint32_t stride) {
  const int32_t w = static_cast<int32_t>(static_cast<uint32_t>(dc * q) << kPass1Bits);
  const uint8_t v = Sample64(Descale(w, kPass1Bits + 3));
  for (int r = 0; r < 8; ++r, out += stride) std::memset(out, v, 8);
}

// --- classic scaled transform ---

namespace {
constexpr uint32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
inline int32_t Sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }
}  // namespace

namespace {
// The last butterflies, the same for rows and columns: the eight sums
// before the final shift.
inline void ClassicSums(uint32_t x0, uint32_t x1, uint32_t x2, uint32_t x3, uint32_t x4, uint32_t x5, uint32_t x6,
                        uint32_t x7, uint32_t x8, uint32_t* sums) {
  using U = uint32_t;
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = U(Sar(181 * (x4 + x5) + 128, 8));
  x4 = U(Sar(181 * (x4 - x5) + 128, 8));
  sums[0] = x7 + x1;
  sums[1] = x3 + x2;
  sums[2] = x0 + x4;
  sums[3] = x8 + x6;
  sums[4] = x8 - x6;
  sums[5] = x0 - x4;
  sums[6] = x3 - x2;
  sums[7] = x7 - x1;
}
}  // namespace

namespace {
// The passes themselves, inlined into the whole-block transform.
__attribute__((always_inline)) inline void RowPass(int32_t* b) {
  using U = uint32_t;
  if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
    const int32_t v = static_cast<int32_t>(U(b[0]) << 3);
    for (int i = 0; i < 8; ++i) b[i] = v;
    return;
  }
  U x0 = (U(b[0]) << 11) + 128, x1 = U(b[4]) << 11;
  U x2 = U(b[6]), x3 = U(b[2]), x4 = U(b[1]), x5 = U(b[7]), x6 = U(b[5]), x7 = U(b[3]), x8;
  x8 = W7 * (x4 + x5);
  x4 = x8 + (W1 - W7) * x4;
  x5 = x8 - (W1 + W7) * x5;
  x8 = W3 * (x6 + x7);
  x6 = x8 - (W3 - W5) * x6;
  x7 = x8 - (W3 + W5) * x7;
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2);
  x2 = x1 - (W2 + W6) * x2;
  x3 = x1 + (W2 - W6) * x3;
  U sums[8];
  ClassicSums(x0, x1, x2, x3, x4, x5, x6, x7, x8, sums);
  for (int i = 0; i < 8; ++i) b[i] = Sar(sums[i], 8);
}

__attribute__((always_inline)) inline void ColumnPass(const int32_t* b, uint8_t* out, int32_t stride) {
  using U = uint32_t;
  if (!(b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56])) {
    const uint8_t v = ClampSample(Sar(U(b[0]) + 32, 6) + 128);
    for (int i = 0; i < 8; ++i, out += stride) *out = v;
    return;
  }
  U x0 = (U(b[0]) << 8) + 8192, x1 = U(b[32]) << 8;
  U x2 = U(b[48]), x3 = U(b[16]), x4 = U(b[8]), x5 = U(b[56]), x6 = U(b[40]), x7 = U(b[24]), x8;
  x8 = W7 * (x4 + x5) + 4;
  x4 = U(Sar(x8 + (W1 - W7) * x4, 3));
  x5 = U(Sar(x8 - (W1 + W7) * x5, 3));
  x8 = W3 * (x6 + x7) + 4;
  x6 = U(Sar(x8 - (W3 - W5) * x6, 3));
  x7 = U(Sar(x8 - (W3 + W5) * x7, 3));
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + 4;
  x2 = U(Sar(x1 - (W2 + W6) * x2, 3));
  x3 = U(Sar(x1 + (W2 - W6) * x3, 3));
  U sums[8];
  ClassicSums(x0, x1, x2, x3, x4, x5, x6, x7, x8, sums);
  for (int i = 0; i < 8; ++i, out += stride) *out = ClampSample(Sar(sums[i], 14) + 128);
}
}  // namespace

void JpegRowIdct(int32_t* row) { RowPass(row); }
void JpegColumnIdct(const int32_t* col, uint8_t* out, int32_t stride) { ColumnPass(col, out, stride); }

void ClassicIdct(int32_t* block, uint8_t* out, int32_t stride) {
  for (int i = 0; i < 64; i += 8) RowPass(block + i);
  for (int i = 0; i < 8; ++i) ColumnPass(block + i, out + i, stride);
}

}  // namespace jpegcore
