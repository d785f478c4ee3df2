#include "idct.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

#if defined(__GNUC__) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector)
#define JPEGCORE_VECTOR_IDCT 1
#endif
#endif

namespace {
constexpr uint32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;
inline int32_t Sar(uint32_t v, int n) { return static_cast<int32_t>(v) >> n; }
inline uint32_t SarU(uint32_t v, int n) { return static_cast<uint32_t>(Sar(v, n)); }

#ifdef JPEGCORE_VECTOR_IDCT
// Four rows or columns at a time, one a lane.
using U4 = uint32_t __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
inline U4 SarU(U4 v, int n) { return reinterpret_cast<U4>(reinterpret_cast<I4>(v) >> n); }
#endif

// The butterflies of one pass, on 32-bit values that wrap (T: one value,
// or four lanes of them): the eight sums before the final shift. A row
// pass scales by 2^11 and rounds at the end; a column pass scales by 2^8
// and descales its odd terms by 3 bits on the way.
template <bool kColumn, typename T>
__attribute__((always_inline)) inline void ClassicPass(T e0, T e1, T e2, T e3, T e4, T e5, T e6, T e7, T* sums) {
  constexpr int scale = kColumn ? 8 : 11;
  constexpr uint32_t round = kColumn ? 4 : 0;
  const auto descale = [](T v) { return kColumn ? SarU(v, 3) : v; };
  T x0 = (e0 << scale) + (kColumn ? 8192 : 128), x1 = e4 << scale;
  T x2 = e6, x3 = e2, x4 = e1, x5 = e7, x6 = e5, x7 = e3, x8;
  x8 = W7 * (x4 + x5) + round;
  x4 = descale(x8 + (W1 - W7) * x4);
  x5 = descale(x8 - (W1 + W7) * x5);
  x8 = W3 * (x6 + x7) + round;
  x6 = descale(x8 - (W3 - W5) * x6);
  x7 = descale(x8 - (W3 + W5) * x7);
  x8 = x0 + x1;
  x0 -= x1;
  x1 = W6 * (x3 + x2) + round;
  x2 = descale(x1 - (W2 + W6) * x2);
  x3 = descale(x1 + (W2 - W6) * x3);
  x1 = x4 + x6;
  x4 -= x6;
  x6 = x5 + x7;
  x5 -= x7;
  x7 = x8 + x3;
  x8 -= x3;
  x3 = x0 + x2;
  x0 -= x2;
  x2 = SarU(181 * (x4 + x5) + 128, 8);
  x4 = SarU(181 * (x4 - x5) + 128, 8);
  sums[0] = x7 + x1;
  sums[1] = x3 + x2;
  sums[2] = x0 + x4;
  sums[3] = x8 + x6;
  sums[4] = x8 - x6;
  sums[5] = x0 - x4;
  sums[6] = x3 - x2;
  sums[7] = x7 - x1;
}

// The passes themselves, inlined into the whole-block transform. A row or
// column whose terms after the first are zero takes its flat value.
__attribute__((always_inline)) inline void RowPass(int32_t* b) {
  using U = uint32_t;
  if (!(b[1] | b[2] | b[3] | b[4] | b[5] | b[6] | b[7])) {
    const int32_t v = static_cast<int32_t>(U(b[0]) << 3);
    for (int i = 0; i < 8; ++i) b[i] = v;
    return;
  }
  U sums[8];
  ClassicPass<false>(U(b[0]), U(b[1]), U(b[2]), U(b[3]), U(b[4]), U(b[5]), U(b[6]), U(b[7]), sums);
  for (int i = 0; i < 8; ++i) b[i] = Sar(sums[i], 8);
}

__attribute__((always_inline)) inline void ColumnPass(const int32_t* b, uint8_t* out, int32_t stride) {
  using U = uint32_t;
  if (!(b[8] | b[16] | b[24] | b[32] | b[40] | b[48] | b[56])) {
    const uint8_t v = ClampSample(Sar(U(b[0]) + 32, 6) + 128);
    for (int i = 0; i < 8; ++i, out += stride) *out = v;
    return;
  }
  U sums[8];
  ClassicPass<true>(U(b[0]), U(b[8]), U(b[16]), U(b[24]), U(b[32]), U(b[40]), U(b[48]), U(b[56]), sums);
  for (int i = 0; i < 8; ++i, out += stride) *out = ClampSample(Sar(sums[i], 14) + 128);
}

#ifdef JPEGCORE_VECTOR_IDCT
// Lanes where mask is all ones take a, the others b.
inline U4 Select4(U4 mask, U4 a, U4 b) { return (a & mask) | (b & ~mask); }

// Rows a..d of a 4 x 4 matrix become its columns.
inline void Transpose4(U4& a, U4& b, U4& c, U4& d) {
  const U4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const U4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// e[j]: term j of four rows or columns; lane by lane RowPass or ColumnPass,
// their flat paths included: the row values, or the samples before
// clamping, in place.
template <bool kColumn>
inline void Pass4(U4* e) {
  const U4 zero = {0, 0, 0, 0};
  const U4 flat = reinterpret_cast<U4>((e[1] | e[2] | e[3] | e[4] | e[5] | e[6] | e[7]) == zero);
  U4 sums[8];
  ClassicPass<kColumn>(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], sums);
  const U4 dc = kColumn ? SarU(e[0] + 32, 6) + 128 : e[0] << 3;
  for (int i = 0; i < 8; ++i) e[i] = Select4(flat, dc, kColumn ? SarU(sums[i], 14) + 128 : SarU(sums[i], 8));
}

inline U4 Load4(const int32_t* p) {
  U4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Clamps two halves of a row of samples to 0..255 and stores the eight bytes.
inline void StoreSamples(U4 lo, U4 hi, uint8_t* out) {
#ifdef __SSE2__
  // Signed saturation to 16 bits, then unsigned to 8: the clamp.
  const __m128i words = _mm_packs_epi32(reinterpret_cast<__m128i>(lo), reinterpret_cast<__m128i>(hi));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
#else
  for (int i = 0; i < 4; ++i) {
    out[i] = ClampSample(static_cast<int32_t>(lo[i]));
    out[4 + i] = ClampSample(static_cast<int32_t>(hi[i]));
  }
#endif
}

void VectorIdct(const int32_t* block, uint8_t* out, int32_t stride) {
  // Row pass: lanes are rows. e[h][j]: term j of rows 4h..4h+3.
  U4 e[2][8];
  for (int h = 0; h < 2; ++h) {
    const int32_t* b = block + 32 * h;
    for (int q = 0; q < 2; ++q) {
      U4* t = e[h] + 4 * q;
      t[0] = Load4(b + 4 * q);
      t[1] = Load4(b + 8 + 4 * q);
      t[2] = Load4(b + 16 + 4 * q);
      t[3] = Load4(b + 24 + 4 * q);
      Transpose4(t[0], t[1], t[2], t[3]);
    }
    Pass4<false>(e[h]);
  }
  // Column pass: lanes are columns. v[h][i]: row i's values 4h..4h+3,
  // lanes i & 3 of e[i >> 2][4h..4h+3].
  U4 v[2][8];
  for (int h = 0; h < 2; ++h) {
    for (int g = 0; g < 2; ++g) {
      U4* t = v[h] + 4 * g;
      for (int k = 0; k < 4; ++k) t[k] = e[g][4 * h + k];
      Transpose4(t[0], t[1], t[2], t[3]);
    }
    Pass4<true>(v[h]);
  }
  for (int r = 0; r < 8; ++r, out += stride) StoreSamples(v[0][r], v[1][r], out);
}
#endif
}  // namespace

void JpegRowIdct(int32_t* row) { RowPass(row); }
void JpegColumnIdct(const int32_t* col, uint8_t* out, int32_t stride) { ColumnPass(col, out, stride); }

void ClassicIdct(int32_t* block, uint8_t* out, int32_t stride) {
  for (int i = 0; i < 64; i += 8) RowPass(block + i);
  for (int i = 0; i < 8; ++i) ColumnPass(block + i, out + i, stride);
}

void ClassicIdctSparse(int32_t* block, uint32_t rows, uint8_t* out, int32_t stride) {
  if (rows <= 1) {
    // Every column is flat: one line of samples, eight times.
    RowPass(block);
    uint8_t line[8];
    for (int i = 0; i < 8; ++i) line[i] = ClampSample(Sar(uint32_t(block[i]) + 32, 6) + 128);
    for (int r = 0; r < 8; ++r, out += stride) std::memcpy(out, line, 8);
    std::memset(block, 0, 8 * sizeof(int32_t));
    return;
  }
#ifdef JPEGCORE_VECTOR_IDCT
  VectorIdct(block, out, stride);
#else
  for (int r = 0; r < 8; ++r)
    if (rows >> r & 1) RowPass(block + 8 * r);
  for (int i = 0; i < 8; ++i) ColumnPass(block + i, out + i, stride);
#endif
  for (int r = 0; r < 8; ++r)
    if (rows >> r & 1) std::memset(block + 8 * r, 0, 8 * sizeof(int32_t));
}

const uint8_t kZigzagRowsUpTo[64] = {
    0x01, 0x01, 0x03, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,
    0x1F, 0x1F, 0x1F, 0x1F, 0x3F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F,
    0x7F, 0x7F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

}  // namespace jpegcore
