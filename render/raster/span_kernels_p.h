// The loops behind the span primitives' middle words, one per class of
// raster operation (see span.h for the coefficient forms). Each is written
// once over a word type: the loop runs four words at a time on the
// compiler's 128-bit vector type (GNU vector extensions, plain SSE2 on x86-64,
// whatever the optimisation level) and finishes word by word.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/untraced.h"

namespace rm {
namespace span {

constexpr uint32_t kOnes = 0xFFFFFFFFu;

using Vec = uint32_t __attribute__((vector_size(16)));

// A word or four words from p (any alignment).
template <class W>
inline W LoadAs(const uint32_t* p) {
  if constexpr (sizeof(W) == 4) {
    return *p;
  } else {
    W v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
}
template <class W>
inline W Splat(uint32_t y) {
  if constexpr (sizeof(W) == 4)
    return y;
  else
    return W{y, y, y, y};
}
inline void Put(uint32_t* p, uint32_t v) { *p = v; }
inline void Put(uint32_t* p, Vec v) { std::memcpy(p, &v, sizeof v); }

// d[i] = f(d[i], i) for i < n; f is called with a word or four words (the
// four from index i on) and returns the same type. Every f here is a
// word formula without a branch: the loop, untraced in the fuzz build, has
// its bounds for its only branches.
template <class F>
RM_UNTRACED_APART void EachWord(uint32_t* d, uint32_t n, F f) {
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Put(d + i, f(LoadAs<Vec>(d + i), i));
    Put(d + i + 4, f(LoadAs<Vec>(d + i + 4), i + 4));
  }
  for (; i + 4 <= n; i += 4) Put(d + i, f(LoadAs<Vec>(d + i), i));
  for (; i < n; ++i) d[i] = f(d[i], i);
}

// The same in runs of `len` words, f also given the index within the run
// (for coefficient rows that repeat every `len` words).
template <class F>
inline void EachWordCyclic(uint32_t* d, uint32_t n, uint32_t len, F f) {
  for (uint32_t off = 0; off < n; off += len) {
    const uint32_t m = n - off < len ? n - off : len;
    EachWord(d + off, m, [&](auto dv, uint32_t j) { return f(dv, off + j, j); });
  }
}

// Middle-word sources: S for middle word i (word a + 1 + i).
struct WordMiddle {
  const uint32_t* s;  // source word for word a + 1
  template <class W>
  W At(uint32_t i) const {
    return LoadAs<W>(s + i);
  }
};
struct ShiftMiddle {
  const uint32_t* s;     // source word for word a + 1
  const uint32_t* prev;  // the word before it, always read as well
  uint32_t shift;        // 1..31
  template <class W>
  W At(uint32_t i) const {
    return (LoadAs<W>(s + i) >> shift) | (LoadAs<W>(prev + i) << (32 - shift));
  }
};

// --- S fixed for the span: R = y ^ (D & z) ---

inline void StoreWords(uint32_t* d, uint32_t n, uint32_t y) {
  // Solid fills store one byte value: the C library's fill is the fastest
  // store the machine has.
  if (y == (y & 0xFFu) * 0x01010101u) {
    std::memset(d, static_cast<int>(y & 0xFF), static_cast<size_t>(n) * 4);
    return;
  }
  EachWord(d, n, [&](auto dv, uint32_t) { return Splat<decltype(dv)>(y); });
}

inline void TransformWords(uint32_t* d, uint32_t n, uint32_t y, uint32_t z) {
  EachWord(d, n, [&](auto dv, uint32_t) { return y ^ (dv & z); });
}

// The same with y and z repeating every `len` words.
inline void StoreCyclic(uint32_t* d, uint32_t n, const uint32_t* y, uint32_t len) {
  EachWordCyclic(d, n, len, [&](auto dv, uint32_t, uint32_t j) { return LoadAs<decltype(dv)>(y + j); });
}

inline void TransformCyclic(uint32_t* d, uint32_t n, const uint32_t* y, const uint32_t* z, uint32_t len) {
  EachWordCyclic(d, n, len, [&](auto dv, uint32_t, uint32_t j) {
    using W = decltype(dv);
    return LoadAs<W>(y + j) ^ (dv & LoadAs<W>(z + j));
  });
}

// --- S varying: R = c0 ^ (S & c2) ^ (D & (c1 ^ (S & c3))) ---
// kReadsD false: c1 = c3 = 0, the result ignores D.

struct Coefficients {
  uint32_t c0, c1, c2, c3;
};

template <bool kReadsD, class Mid>
inline void BlendWords(uint32_t* d, uint32_t n, Mid src, Coefficients c) {
  EachWord(d, n, [&](auto dv, uint32_t i) {
    const auto s = src.template At<decltype(dv)>(i);
    auto r = c.c0 ^ (s & c.c2);
    if constexpr (kReadsD) r ^= dv & (c.c1 ^ (s & c.c3));
    return r;
  });
}

// The copy form (c0 = c1 = c3 = 0, c2 all ones: R = S): the source words
// themselves. Word-aligned sources are copied as they are.
constexpr Coefficients kCopyForm{0, 0, kOnes, 0};
inline bool IsCopyForm(const Coefficients& c) {
  return c.c0 == kCopyForm.c0 && c.c1 == kCopyForm.c1 && c.c2 == kCopyForm.c2 && c.c3 == kCopyForm.c3;
}

template <class Mid>
inline void CopyWords(uint32_t* d, uint32_t n, Mid src) {
  EachWord(d, n, [&](auto dv, uint32_t i) { return src.template At<decltype(dv)>(i); });
}
inline void CopyWords(uint32_t* d, uint32_t n, WordMiddle src) { std::memcpy(d, src.s, static_cast<size_t>(n) * 4); }

// Coefficient rows repeating every `len` words.
struct CoefficientRows {
  const uint32_t* c0;
  const uint32_t* c1;
  const uint32_t* c2;
  const uint32_t* c3;
};

template <bool kReadsD, class Mid>
inline void BlendCyclic(uint32_t* d, uint32_t n, Mid src, CoefficientRows c, uint32_t len) {
  EachWordCyclic(d, n, len, [&](auto dv, uint32_t i, uint32_t j) {
    using W = decltype(dv);
    const W s = src.template At<W>(i);
    W r = LoadAs<W>(c.c0 + j) ^ (s & LoadAs<W>(c.c2 + j));
    if constexpr (kReadsD) r ^= dv & (LoadAs<W>(c.c1 + j) ^ (s & LoadAs<W>(c.c3 + j)));
    return r;
  });
}

}  // namespace span
}  // namespace rm
