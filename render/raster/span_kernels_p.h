// The loops behind the span primitives' middle words: plain loops over
// blocks of eight words that the compiler turns into vector code, one per
// class of raster operation (see span.h for the coefficient forms).
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define RM_RESTRICT __restrict
#else
#define RM_RESTRICT
#endif

namespace rm {
namespace span {

constexpr uint32_t kOnes = 0xFFFFFFFFu;
constexpr uint32_t kBlock = 8;

// Middle-word sources: S for middle word i (word a + 1 + i).
struct WordMiddle {
  const uint32_t* s;  // source word for word a + 1
  uint32_t operator()(uint32_t i) const { return s[i]; }
};
struct ShiftMiddle {
  const uint32_t* s;     // source word for word a + 1
  const uint32_t* prev;  // the word before it, always read as well
  uint32_t shift;        // 1..31
  uint32_t operator()(uint32_t i) const { return (s[i] >> shift) | (prev[i] << (32 - shift)); }
};

// --- S fixed for the span: R = y ^ (D & z) ---

inline void StoreWords(uint32_t* RM_RESTRICT d, uint32_t n, uint32_t y) {
  // Solid fills store one byte value: the C library's fill is the fastest
  // store the machine has.
  if (y == (y & 0xFFu) * 0x01010101u) {
    std::memset(d, static_cast<int>(y & 0xFF), static_cast<size_t>(n) * 4);
    return;
  }
  uint32_t i = 0;
  for (; i + kBlock <= n; i += kBlock)
    for (uint32_t k = 0; k < kBlock; ++k) d[i + k] = y;
  for (; i < n; ++i) d[i] = y;
}

inline void TransformWords(uint32_t* RM_RESTRICT d, uint32_t n, uint32_t y, uint32_t z) {
  uint32_t i = 0;
  for (; i + kBlock <= n; i += kBlock)
    for (uint32_t k = 0; k < kBlock; ++k) d[i + k] = y ^ (d[i + k] & z);
  for (; i < n; ++i) d[i] = y ^ (d[i] & z);
}

// The same with y and z repeating every `len` words.
inline void StoreCyclic(uint32_t* RM_RESTRICT d, uint32_t n, const uint32_t* RM_RESTRICT y, uint32_t len) {
  for (uint32_t off = 0; off < n; off += len) {
    const uint32_t m = n - off < len ? n - off : len;
    uint32_t* RM_RESTRICT e = d + off;
    uint32_t i = 0;
    for (; i + kBlock <= m; i += kBlock)
      for (uint32_t k = 0; k < kBlock; ++k) e[i + k] = y[i + k];
    for (; i < m; ++i) e[i] = y[i];
  }
}

inline void TransformCyclic(uint32_t* RM_RESTRICT d, uint32_t n, const uint32_t* RM_RESTRICT y,
                            const uint32_t* RM_RESTRICT z, uint32_t len) {
  for (uint32_t off = 0; off < n; off += len) {
    const uint32_t m = n - off < len ? n - off : len;
    uint32_t* RM_RESTRICT e = d + off;
    uint32_t i = 0;
    for (; i + kBlock <= m; i += kBlock)
      for (uint32_t k = 0; k < kBlock; ++k) e[i + k] = y[i + k] ^ (e[i + k] & z[i + k]);
    for (; i < m; ++i) e[i] = y[i] ^ (e[i] & z[i]);
  }
}

// --- S varying: R = c0 ^ (S & c2) ^ (D & (c1 ^ (S & c3))) ---
// kReadsD false: c1 = c3 = 0, the result ignores D.

struct Coefficients {
  uint32_t c0, c1, c2, c3;
};

template <bool kReadsD>
inline uint32_t Blend(const Coefficients& c, uint32_t s, uint32_t d) {
  uint32_t r = c.c0 ^ (s & c.c2);
  if constexpr (kReadsD) r ^= d & (c.c1 ^ (s & c.c3));
  return r;
}

template <bool kReadsD, class Mid>
inline void BlendWords(uint32_t* RM_RESTRICT d, uint32_t n, Mid src, Coefficients c) {
  uint32_t i = 0;
  for (; i + kBlock <= n; i += kBlock)
    for (uint32_t k = 0; k < kBlock; ++k) d[i + k] = Blend<kReadsD>(c, src(i + k), d[i + k]);
  for (; i < n; ++i) d[i] = Blend<kReadsD>(c, src(i), d[i]);
}

// Coefficient arrays repeating every `len` words.
struct CoefficientRows {
  const uint32_t* c0;
  const uint32_t* c1;
  const uint32_t* c2;
  const uint32_t* c3;
};

template <bool kReadsD, class Mid>
inline void BlendCyclic(uint32_t* RM_RESTRICT d, uint32_t n, Mid src, CoefficientRows c, uint32_t len) {
  for (uint32_t off = 0; off < n; off += len) {
    const uint32_t m = n - off < len ? n - off : len;
    uint32_t* RM_RESTRICT e = d + off;
    auto word = [&](uint32_t i) {
      const uint32_t s = src(off + i);
      uint32_t r = c.c0[i] ^ (s & c.c2[i]);
      if constexpr (kReadsD) r ^= e[i] & (c.c1[i] ^ (s & c.c3[i]));
      return r;
    };
    uint32_t i = 0;
    for (; i + kBlock <= m; i += kBlock)
      for (uint32_t k = 0; k < kBlock; ++k) e[i + k] = word(i + k);
    for (; i < m; ++i) e[i] = word(i);
  }
}

}  // namespace span
}  // namespace rm
