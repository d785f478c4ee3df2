#include "raster/span.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

#include "base/job_context.h"
#include "raster/span_kernels_p.h"

namespace rm {

using namespace span;

// --- pattern words ---

namespace {

// Up to 32 columns of a row from column c (c + take <= the row's padded
// width), in the top `take` bits.
uint32_t ReadColumns(const uint32_t* row, uint32_t c, uint32_t take) {
  const uint32_t i = c >> 5, b = c & 31;
  uint32_t v = row[i] << b;
  if (b && b + take > 32) v |= row[i + 1] >> (32 - b);
  return take == 32 ? v : v & ~(kOnes >> take);
}

}  // namespace

uint32_t ExtractPattern(const uint32_t* row, uint32_t width, uint32_t c) {
  if ((width & 31) == 0) {
    const uint32_t i = c >> 5, b = c & 31;
    if (b == 0) return row[i];
    const uint32_t next = i + 1 == (width >> 5) ? 0 : i + 1;
    return (row[i] << b) | (row[next] >> (32 - b));
  }
  uint32_t out = 0, got = 0;
  while (got < 32) {
    uint32_t take = width - c;
    if (take > 32 - got) take = 32 - got;
    out |= ReadColumns(row, c, take) >> got;
    got += take;
    c += take;
    if (c == width) c = 0;
  }
  return out;
}

namespace {

// The pattern column shown at the first column of word w (w >= 0).
uint32_t FirstColumn(const PatternRow& p, int64_t w) {
  const uint32_t width = p.width;
  const uint32_t phase = p.phase < width ? p.phase : p.phase % width;
  if (w >= 0 && w < (int64_t{1} << 26)) {
    const uint32_t c = 32u * static_cast<uint32_t>(w) + (width - phase);
    return (width & (width - 1)) == 0 ? c & (width - 1) : c % width;
  }
  int64_t c = (32 * w - static_cast<int64_t>(phase)) % static_cast<int64_t>(width);
  return static_cast<uint32_t>(c < 0 ? c + width : c);
}

// Words after which P repeats.
uint32_t PatternPeriodWords(uint32_t width) {
  if ((width & 31) == 0) return width >> 5;
  return width / std::gcd(width, 32u);
}

}  // namespace

PatternCursor::PatternCursor(const PatternRow& p, int64_t w) : p_(p), column_(p.width ? FirstColumn(p, w) : 0) {}

PatternRow BrushPatternRow(const uint32_t* row, uint32_t n, uint32_t phase) {
  if (n == 0) n = 1;
  const uint32_t width = 32 * n;
  return PatternRow{row, width, phase % width};
}

PatternRow PixelPatternRow(const uint32_t* row, uint32_t width, uint32_t phase) {
  if (width == 0) width = 1;
  return PatternRow{row, width, phase % width};
}

PatternRow TilePatternRow(const uint32_t* row, uint32_t stride, int32_t boxLeftWord) {
  if (stride == 0) stride = 1;
  // Word w shows tile word (w - box left word) mod stride: a phase of whole
  // words.
  int64_t words = static_cast<int64_t>(boxLeftWord) % stride;
  if (words < 0) words += stride;
  return PatternRow{row, 32 * stride, static_cast<uint32_t>(32 * words)};
}

uint32_t PatternWordAt(const PatternRow& p, int64_t w) {
  if (!p.width) return 0;
  return ExtractPattern(p.row, p.width, FirstColumn(p, w));
}

// --- the span engine ---

namespace {

inline uint32_t Merge(uint32_t r, uint32_t d, uint32_t m) { return (r & m) | (d & ~m); }

// Sources with the read rules of the edge words. At(k): S for destination
// word a + k.
struct FixedSource {
  static constexpr bool kFixed = true;
  uint32_t value;
  uint32_t At(uint32_t) const { return value; }
};
struct WordSource {
  static constexpr bool kFixed = false;
  const uint32_t* s;
  uint32_t At(uint32_t k) const { return s[k]; }
  WordMiddle Middle() const { return WordMiddle{s + 1}; }
};
struct ShiftSource {
  static constexpr bool kFixed = false;
  const uint32_t* s;
  uint32_t shift;    // 1..31
  bool first;        // word a takes bits of s[-1]
  uint32_t skip;     // the k whose own source word is not needed (the last word), or ~0
  uint32_t At(uint32_t k) const {
    uint32_t v = k == skip ? 0 : s[k] >> shift;
    if (k > 0 || first) v |= s[static_cast<int64_t>(k) - 1] << (32 - shift);
    return v;
  }
  ShiftMiddle Middle() const { return ShiftMiddle{s + 1, s, shift}; }
};

// One word through the function, merged under m; `pattern` is P for it
// (patterned primitives).
template <class Source>
inline void OneWord(const RopTarget& t, uint32_t* d, uint32_t k, uint32_t m, const Source& src, bool patterned,
                    uint32_t pattern) {
  if (patterned) *t.pattern = pattern;
  const uint32_t r = t.function(src.At(k) & m, d[k]);
  d[k] = m == kOnes ? r : Merge(r, d[k], m);
}

// The reference: every word through the function.
template <class Source>
void ReferenceSpan(const RopTarget& t, uint32_t* d, uint32_t a, uint32_t b, uint32_t left, uint32_t right,
                   const Source& src, const PatternRow& p) {
  PatternCursor pc(p, a);
  for (uint32_t w = a; w <= b; ++w) {
    uint32_t m = kOnes;
    if (w == a) m &= left;
    if (w == b) m &= right;
    if (p.width) {
      *t.pattern = pc.Get();
      pc.Next();
    }
    const uint32_t k = w - a;
    const uint32_t r = t.function(src.At(k) & m, d[k]);
    d[k] = m == kOnes ? r : Merge(r, d[k], m);
  }
}

constexpr uint32_t kFastMinWords = 8;
constexpr uint32_t kMaxCyclePeriod = 64;
constexpr uint32_t kCycleMinWords = 32;
constexpr uint32_t kCycleCapacity = 2 * kMaxCyclePeriod;

// P for the n middle words repeats every `period` words; the cycle is laid
// out `len` words long (a whole number of periods, at least 32 words).
struct Cycle {
  uint32_t period = 1;
  uint32_t len = 1;
};

Cycle MiddleCycle(const PatternRow& p) {
  Cycle c;
  if (!p.width) return c;
  c.period = PatternPeriodWords(p.width);
  if (c.period > 1 && c.period <= kMaxCyclePeriod) c.len = c.period * ((kCycleMinWords + c.period - 1) / c.period);
  else c.len = c.period;
  return c;
}

// Repeats v[0, period) up to len words, doubling the copied part.
void Replicate(uint32_t* v, uint32_t period, uint32_t len) {
  for (uint32_t have = period; have < len; have *= 2) std::memcpy(v + have, v, std::min(have, len - have) * 4);
}

// Middle words with S fixed and P repeating every `period` words (2..64):
// R = Y ^ (D & Z) per pattern word. `pc` stands at the first middle word.
void FixedMiddle(const RopTarget& t, uint32_t* d, uint32_t n, uint32_t s, PatternCursor pc, const Cycle& cycle) {
  uint32_t y[kCycleCapacity], z[kCycleCapacity];
  uint32_t anyZ = 0;
  for (uint32_t j = 0; j < cycle.period; ++j) {
    *t.pattern = pc.Get();
    pc.Next();
    y[j] = t.function(s, 0);
    z[j] = t.function(s, kOnes) ^ y[j];
    anyZ |= z[j];
  }
  Replicate(y, cycle.period, cycle.len);
  if (anyZ == 0) {
    StoreCyclic(d, n, y, cycle.len);
  } else {
    Replicate(z, cycle.period, cycle.len);
    TransformCyclic(d, n, y, z, cycle.len);
  }
}

inline Coefficients CoefficientsOf(Rop3Function f) {
  const uint32_t f00 = f(0, 0), f01 = f(0, kOnes), f10 = f(kOnes, 0), f11 = f(kOnes, kOnes);
  return Coefficients{f00, f01 ^ f00, f10 ^ f00, f11 ^ f10 ^ f01 ^ f00};
}

// The coefficients of the target's function with its pattern word at pw
// (already stored), from the target's cache when they are known.
inline Coefficients KnownCoefficients(const RopTarget& t, uint32_t pw) {
  if (t.knownFunction != t.function || t.knownPattern != pw) {
    const Coefficients c = CoefficientsOf(t.function);
    t.known[0] = c.c0, t.known[1] = c.c1, t.known[2] = c.c2, t.known[3] = c.c3;
    t.knownFunction = t.function;
    t.knownPattern = pw;
  }
  return Coefficients{t.known[0], t.known[1], t.known[2], t.known[3]};
}

// An edge word from the coefficients, merged under m.
inline void EdgeWord(uint32_t* d, uint32_t k, uint32_t m, uint32_t s, const Coefficients& c) {
  s &= m;
  const uint32_t r = c.c0 ^ (s & c.c2) ^ (d[k] & (c.c1 ^ (s & c.c3)));
  d[k] = (r & m) | (d[k] & ~m);
}

// Middle words with S varying and P repeating every `period` words.
template <class Mid>
void VaryingMiddle(const RopTarget& t, uint32_t* d, uint32_t n, Mid mid, PatternCursor pc, const Cycle& cycle) {
  uint32_t c0[kCycleCapacity], c1[kCycleCapacity], c2[kCycleCapacity], c3[kCycleCapacity];
  uint32_t readsD = 0;
  for (uint32_t j = 0; j < cycle.period; ++j) {
    *t.pattern = pc.Get();
    pc.Next();
    const Coefficients c = CoefficientsOf(t.function);
    c0[j] = c.c0, c1[j] = c.c1, c2[j] = c.c2, c3[j] = c.c3;
    readsD |= c.c1 | c.c3;
  }
  for (uint32_t* v : {c0, c1, c2, c3}) Replicate(v, cycle.period, cycle.len);
  const CoefficientRows rows{c0, c1, c2, c3};
  if (readsD == 0)
    BlendCyclic<false>(d, n, mid, rows, cycle.len);
  else
    BlendCyclic<true>(d, n, mid, rows, cycle.len);
}

// A span of n + 1 words (n = b - a, fewer than kFastMinWords + 2) under one P
// whose coefficients are c: its words without a call through the function.
template <class Source>
inline void ShortSpan(uint32_t* d, uint32_t n, uint32_t left, uint32_t right, const Source& src, const Coefficients& c) {
  if (n == 0) {
    EdgeWord(d, 0, left & right, src.At(0), c);
    return;
  }
  EdgeWord(d, 0, left, src.At(0), c);
  for (uint32_t k = 1; k < n; ++k) {
    const uint32_t sk = src.At(k);
    d[k] = c.c0 ^ (sk & c.c2) ^ (d[k] & (c.c1 ^ (sk & c.c3)));
  }
  EdgeWord(d, n, right, src.At(n), c);
}

// One bitmap row taken in under S | D (black glyphs and pen stamps): word
// k = 0..n of the span gets the source bits for it under the edge masks.
// Each source word is read once and carried to the next destination word,
// whose S is the low half of the pair (word before, own word) shifted right
// by `shift` (0..31); word a's pair starts with s[-1] only under kFirst, and
// word a + n's ends with s[n] only without kLast, so exactly the words
// ShortSpan reads are read.
inline uint32_t Funnel(uint32_t before, uint32_t own, uint32_t shift) {
  return static_cast<uint32_t>((static_cast<uint64_t>(before) << 32 | own) >> shift);
}

// Two successive words as one value, columns in order (p[0] the high half),
// and back.
inline uint64_t LoadPair(const uint32_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 32);
  return v;
}
inline void StorePair(uint32_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = std::rotl(v, 32);
  std::memcpy(p, &v, sizeof v);
}

// The same for a row of two words (n = 1), the pair's 64 columns shifted
// in one register.
template <bool kFirst, bool kLast>
inline void OrBitmapPair(uint32_t* d, const uint32_t* s, uint64_t mask, uint32_t shift) {
  uint64_t x = (kLast ? static_cast<uint64_t>(s[0]) << 32 : LoadPair(s)) >> shift;
  if constexpr (kFirst) x |= static_cast<uint64_t>(s[-1]) << (64 - shift);  // shift > 0 here
  StorePair(d, LoadPair(d) | (x & mask));
}

template <bool kFirst, bool kLast>
struct EdgeRules {
  static constexpr bool first = kFirst, last = kLast;
};

template <bool kFirst, bool kLast>
inline void OrBitmapRow(uint32_t* d, const uint32_t* s, uint32_t n, uint32_t left, uint32_t right, uint32_t shift) {
  const uint32_t before = kFirst ? s[-1] : 0;
  if (n == 0) {
    d[0] |= Funnel(before, kLast ? 0 : s[0], shift) & left & right;
    return;
  }
  uint32_t w = s[0];
  d[0] |= Funnel(before, w, shift) & left;
  if (n - 1 >= kFastMinWords) {
    // Long rows: the words between in the vector loop.
    const auto orIn = [&](auto middle) {
      EachWord(d + 1, n - 1, [&](auto dv, uint32_t i) { return dv | middle.template At<decltype(dv)>(i); });
    };
    if (shift == 0)
      orIn(WordMiddle{s + 1});
    else
      orIn(ShiftMiddle{s + 1, s, shift});
    w = s[n - 1];
  } else {
    for (uint32_t k = 1; k < n; ++k) {
      const uint32_t next = s[k];
      d[k] |= Funnel(w, next, shift);
      w = next;
    }
  }
  d[n] |= Funnel(w, kLast ? 0 : s[n], shift) & right;
}

inline bool IsOrForm(const Coefficients& c) {
  return c.c0 == 0 && c.c1 == kOnes && c.c2 == kOnes && c.c3 == kOnes;
}

// A short span with S all ones whose result is black (kBlack) or white
// wherever the masks let it through.
template <bool kBlack>
inline void FillShortSpan(uint32_t* d, uint32_t n, uint32_t left, uint32_t right) {
  constexpr uint32_t fill = kBlack ? kOnes : 0;
  const auto put = [](uint32_t& w, uint32_t m) {
    if constexpr (kBlack)
      w |= m;
    else
      w &= ~m;
  };
  if (n == 0) {
    put(d[0], left & right);
    return;
  }
  put(d[0], left);
  if (n == 1) {
    put(d[1], right);
    return;
  }
  // The words between (fewer than the fast span's least) in two stores of
  // equal size that may overlap, not word by word.
  const uint32_t middle = n - 1;
  uint32_t* m = d + 1;
  if (middle >= 4) {
    const uint64_t q = static_cast<uint64_t>(fill) << 32 | fill;
    const uint64_t pair[2] = {q, q};
    std::memcpy(m, pair, 16);
    std::memcpy(m + middle - 4, pair, 16);
    if (middle > 8) {
      for (uint32_t k = 4; k + 4 < middle; ++k) m[k] = fill;
    }
  } else if (middle >= 2) {
    const uint64_t q = static_cast<uint64_t>(fill) << 32 | fill;
    std::memcpy(m, &q, 8);
    std::memcpy(m + middle - 2, &q, 8);
  } else if (middle == 1) {
    m[0] = fill;
  }
  put(d[n], right);
}

// A span of n + 1 words whose result is the source itself (the copy form):
// the edge words merged from the copy form, the words between copied.
template <class Source>
inline void CopyFormSpan(uint32_t* d, uint32_t n, uint32_t left, uint32_t right, const Source& src) {
  if (n == 0) {
    EdgeWord(d, 0, left & right, src.At(0), kCopyForm);
    return;
  }
  EdgeWord(d, 0, left, src.At(0), kCopyForm);
  if (n > 1) CopyWords(d + 1, n - 1, src.Middle());
  EdgeWord(d, n, right, src.At(n), kCopyForm);
}

template <class Source>
void Span(const RopTarget& t, uint32_t* d, int32_t xa, int32_t xb, const Source& src, const PatternRow& p) {
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, b = static_cast<uint32_t>(xb) >> 5;
  const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
  const uint32_t middle = b > a + 1 ? b - a - 1 : 0;
  const Cycle cycle = MiddleCycle(p);
  if (!t.reference && cycle.period <= 1 && middle < kFastMinWords) {
    // A short span under one P (a glyph row, a thin run): its few words from
    // the four coefficients, without a call through the function per word.
    PatternCursor pc(p, a);
    const uint32_t pw = p.width ? pc.Get() : *t.pattern;
    *t.pattern = pw;
    ShortSpan(d, b - a, left, right, src, KnownCoefficients(t, pw));
    return;
  }
  if (t.reference || middle < kFastMinWords || cycle.period > kMaxCyclePeriod ||
      (cycle.period > 1 && middle < 2 * cycle.period)) {
    ReferenceSpan(t, d, a, b, left, right, src, p);
    return;
  }
  const bool patterned = p.width != 0;
  PatternCursor pc(p, a);
  if (cycle.period <= 1) {
    // One P for the whole span: every word from the same four coefficients.
    const uint32_t pw = patterned ? pc.Get() : *t.pattern;
    *t.pattern = pw;
    const Coefficients c = KnownCoefficients(t, pw);
    if constexpr (!Source::kFixed) {
      if (IsCopyForm(c)) {
        // The source words themselves (ROP 0xCC; 0xC0 under a black brush).
        CopyFormSpan(d, b - a, left, right, src);
        return;
      }
    }
    EdgeWord(d, 0, left, src.At(0), c);
    if constexpr (Source::kFixed) {
      const uint32_t s = src.value, y = c.c0 ^ (s & c.c2), z = c.c1 ^ (s & c.c3);
      if (z == 0)
        StoreWords(d + 1, middle, y);
      else if (z != kOnes || y != 0)
        TransformWords(d + 1, middle, y, z);
    } else if ((c.c1 | c.c3) == 0) {
      BlendWords<false>(d + 1, middle, src.Middle(), c);
    } else {
      BlendWords<true>(d + 1, middle, src.Middle(), c);
    }
    EdgeWord(d, b - a, right, src.At(b - a), c);
    return;
  }
  const uint32_t first = pc.Get();
  const uint32_t last = PatternWordAt(p, b);
  OneWord(t, d, 0, left, src, patterned, first);
  pc.Next();
  if constexpr (Source::kFixed)
    FixedMiddle(t, d + 1, middle, src.value, pc, cycle);
  else
    VaryingMiddle(t, d + 1, middle, src.Middle(), pc, cycle);
  // Word b last, so that P ends as the reference leaves it.
  OneWord(t, d, b - a, right, src, patterned, last);
}

// A shifted bitmap source for the span [xa, xb].
template <class Body>
void WithBitmapSource(int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src, Body body) {
  shift &= 31;
  if (shift == 0) {
    body(WordSource{src});
    return;
  }
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, b = static_cast<uint32_t>(xb) >> 5;
  const bool first = static_cast<uint32_t>(xa & 31) < shift;
  const bool last = static_cast<uint32_t>(xb & 31) < shift;  // the last word's columns all come from the word before
  body(ShiftSource{src, shift, first, last ? b - a : kOnes});
}

// Bitmap rows [xa, xb] under S | D, the source read as
// WithBitmapSource reads it.
inline void OrBitmapRows(uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb, uint32_t shift,
                         const uint32_t* src, uint32_t srcStrideWords) {
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, n = (static_cast<uint32_t>(xb) >> 5) - a;
  const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
  shift &= 31;
  // With shift 0 neither edge rule holds.
  const bool first = static_cast<uint32_t>(xa & 31) < shift;
  const bool last = static_cast<uint32_t>(xb & 31) < shift;
  const auto rows = [&](auto edges) {
    constexpr bool kFirst = decltype(edges)::first, kLast = decltype(edges)::last;
    // Rows of one and two words (most glyph rows) with their word count
    // known at compile time.
    const auto each = [&](auto row) {
      uint32_t* d = dst;
      const uint32_t* s = src;
      for (uint32_t i = 0; i < lines; ++i, d += strideWords, s += srcStrideWords) row(d, s);
    };
    if (n == 1) {
      const uint64_t mask = static_cast<uint64_t>(left) << 32 | right;
      each([&](uint32_t* d, const uint32_t* s) { OrBitmapPair<kFirst, kLast>(d, s, mask, shift); });
    } else if (n == 0) {
      each([&](uint32_t* d, const uint32_t* s) { OrBitmapRow<kFirst, kLast>(d, s, 0, left, right, shift); });
    } else if (n <= 4) {
      // Rows of three to five words (pen stamps) written out.
      const auto fixed = [&](auto words) {
        each([&](uint32_t* d, const uint32_t* s) {
          OrBitmapRow<kFirst, kLast>(d, s, decltype(words)::value, left, right, shift);
        });
      };
      if (n == 2)
        fixed(std::integral_constant<uint32_t, 2>{});
      else if (n == 3)
        fixed(std::integral_constant<uint32_t, 3>{});
      else
        fixed(std::integral_constant<uint32_t, 4>{});
    } else {
      each([&](uint32_t* d, const uint32_t* s) { OrBitmapRow<kFirst, kLast>(d, s, n, left, right, shift); });
    }
  };
  if (first && last)
    rows(EdgeRules<true, true>{});
  else if (first)
    rows(EdgeRules<true, false>{});
  else if (last)
    rows(EdgeRules<false, true>{});
  else
    rows(EdgeRules<false, false>{});
}

}  // namespace

void RopSpan(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const PatternRow& p) noexcept {
  Span(t, dst, xa, xb, FixedSource{kOnes}, p);
}

void RopSpanLinesSolid(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                       const int32_t* xb) noexcept {
  const FixedSource src{kOnes};
  // What Span does for each line: short spans from the four coefficients,
  // the rest through the span engine.
  const Coefficients c = t.reference ? Coefficients{} : KnownCoefficients(t, *t.pattern);
  // With S all ones each word's result is y ^ (D & z); z = 0 makes it the
  // fixed word y, which black and white fills (y all ones or 0) store
  // directly.
  const uint32_t y = c.c0 ^ c.c2, z = c.c1 ^ c.c3;
  const bool fills = !t.reference && z == 0 && (y == kOnes || y == 0);
  // A span is short when fewer than kFastMinWords words lie between its
  // edge words (b - a is at most kFastMinWords).
  const auto lineLoop = [&](auto shortSpan) {
    uint32_t* row = rows;
    for (uint32_t i = 0; i < lines; ++i, row += strideWords) {
      const int32_t l = xa[i], r = xb[i];
      if (l > r) continue;
      const uint32_t a = static_cast<uint32_t>(l) >> 5, n = (static_cast<uint32_t>(r) >> 5) - a;
      if (n <= kFastMinWords)
        shortSpan(row + a, n, LeftEdgeMask[l & 31], RightEdgeMask[r & 31]);
      else
        Span(t, row + a, l, r, src, PatternRow{});
    }
  };
  if (t.reference) {
    for (uint32_t i = 0; i < lines; ++i)
      if (xa[i] <= xb[i])
        Span(t, rows + static_cast<size_t>(i) * strideWords + (static_cast<uint32_t>(xa[i]) >> 5), xa[i], xb[i], src,
             PatternRow{});
  } else if (fills) {
    if (y == kOnes)
      lineLoop([](uint32_t* d, uint32_t n, uint32_t left, uint32_t right) { FillShortSpan<true>(d, n, left, right); });
    else
      lineLoop([](uint32_t* d, uint32_t n, uint32_t left, uint32_t right) { FillShortSpan<false>(d, n, left, right); });
  } else {
    lineLoop([&](uint32_t* d, uint32_t n, uint32_t left, uint32_t right) { ShortSpan(d, n, left, right, src, c); });
  }
}

namespace {

// A fill's form y ^ (D & z) (S all ones) under a pattern word P:
// y = y0 ^ (P & dy), z = z0 ^ (P & dz).
struct SplitForm {
  uint32_t y0, dy, z0, dz;
};

// The target function's form, from the target's cache when it is known:
// each result bit depends on its own P bit alone, so the function's results
// under P = 0 and P = all ones give its form under any P.
inline SplitForm SplitFormOf(const RopTarget& t) {
  if (t.splitFunction != t.function) {
    const uint32_t keep = *t.pattern;
    *t.pattern = 0;
    const uint32_t y0 = t.function(kOnes, 0), z0 = t.function(kOnes, kOnes) ^ y0;
    *t.pattern = kOnes;
    const uint32_t y1 = t.function(kOnes, 0), z1 = t.function(kOnes, kOnes) ^ y1;
    *t.pattern = keep;
    t.split[0] = y0, t.split[1] = y0 ^ y1, t.split[2] = z0, t.split[3] = z0 ^ z1;
    t.splitFunction = t.function;
  }
  return SplitForm{t.split[0], t.split[1], t.split[2], t.split[3]};
}

// One word of a fill under the form (y, z), merged under m; without kReadsD
// z is 0 (the result is y wherever m lets it through).
template <bool kReadsD>
inline void FormWord(uint32_t& w, uint32_t m, uint32_t y, uint32_t z) {
  const uint32_t r = kReadsD ? y ^ (w & z) : y;
  w = (r & m) | (w & ~m);
}

// A short fill of n + 1 words (n = b - a) under one form.
template <bool kReadsD>
inline void FormShortSpan(uint32_t* d, uint32_t n, uint32_t left, uint32_t right, uint32_t y, uint32_t z) {
  if (n == 0) {
    FormWord<kReadsD>(d[0], left & right, y, z);
    return;
  }
  FormWord<kReadsD>(d[0], left, y, z);
  for (uint32_t k = 1; k < n; ++k) d[k] = kReadsD ? y ^ (d[k] & z) : y;
  FormWord<kReadsD>(d[n], right, y, z);
}

// Pattern fills of spans one after another: walk(paint) calls
// paint(row, patternRow, xa, xb) for each span in turn (`row` the start of
// its band row, xa <= xb). Short spans take their words from the function's
// form under each pattern word; longer ones go to the span engine.
// last(&patternRow, &xb) gives the last span's pattern row and end (false:
// none was painted): the fills leave its last word's P behind, as the span
// engine does, worked out once rather than kept span by span.
template <class Walk, class Last>
void PatternFills(const RopTarget& t, uint32_t width, uint32_t phase, Walk walk, Last last) {
  const FixedSource src{kOnes};
  if (t.reference) {
    walk([&](uint32_t* row, const uint32_t* pattern, int32_t xa, int32_t xb) {
      Span(t, row + (static_cast<uint32_t>(xa) >> 5), xa, xb, src, PatternRow{pattern, width, phase});
    });
    return;
  }
  const SplitForm f = SplitFormOf(t);
  // A pattern of one word's period shows the same word in every word of a
  // row: its first column at every word start.
  const bool oneWord = PatternPeriodWords(width) == 1;
  const uint32_t column = oneWord ? FirstColumn(PatternRow{nullptr, width, phase}, 0) : 0;
  const bool word32 = width == 32;
  const auto run = [&](auto readsD, auto oneWord32) {
    constexpr bool kReadsD = decltype(readsD)::value;
    // A pattern row of one word, its rotation the only work for P.
    constexpr bool kWord32 = decltype(oneWord32)::value;
    walk([&](uint32_t* row, const uint32_t* pattern, int32_t xa, int32_t xb) {
      const uint32_t a = static_cast<uint32_t>(xa) >> 5, n = (static_cast<uint32_t>(xb) >> 5) - a;
      uint32_t* d = row + a;
      if (n > kFastMinWords) {
        Span(t, d, xa, xb, src, PatternRow{pattern, width, phase});
      } else if (kWord32 || oneWord) {
        const uint32_t pw = kWord32 ? std::rotl(pattern[0], static_cast<int>(column))
                                    : ExtractPattern(pattern, width, column);
        FormShortSpan<kReadsD>(d, n, LeftEdgeMask[xa & 31], RightEdgeMask[xb & 31], f.y0 ^ (pw & f.dy),
                               f.z0 ^ (pw & f.dz));
      } else {
        // P changes from word to word.
        PatternCursor pc(PatternRow{pattern, width, phase}, a);
        const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
        for (uint32_t k = 0; k <= n; ++k, pc.Next()) {
          const uint32_t pw = pc.Get();
          uint32_t m = kOnes;
          if (k == 0) m &= left;
          if (k == n) m &= right;
          FormWord<kReadsD>(d[k], m, f.y0 ^ (pw & f.dy), f.z0 ^ (pw & f.dz));
        }
      }
    });
  };
  const bool readsD = (f.z0 | f.dz) != 0;
  if (word32)
    readsD ? run(std::true_type{}, std::true_type{}) : run(std::false_type{}, std::true_type{});
  else
    readsD ? run(std::true_type{}, std::false_type{}) : run(std::false_type{}, std::false_type{});
  // P as the span engine leaves it: the last painted word's.
  const uint32_t* lastRow;
  int32_t lastEnd;
  if (last(&lastRow, &lastEnd))
    *t.pattern = PatternWordAt(PatternRow{lastRow, width, phase}, static_cast<uint32_t>(lastEnd) >> 5);
}

// Successive lines from `rows` on, P from successive pattern rows:
// columns(i, xa, xb) gives line i's columns (false: none).
template <class Columns>
void PatternLineFills(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const PatternLines& p,
                      Columns columns) {
  PatternFills(
      t, p.width, p.phase,
      [&](auto paint) {
        // The rows in locals: the stores into the band cannot change them.
        const uint32_t* const first = p.rows;
        const uint32_t stride = p.stride;
        const uint32_t* pattern = first + static_cast<size_t>(p.first) * stride;
        const uint32_t* const wrap = first + static_cast<size_t>(p.height) * stride;
        uint32_t* row = rows;
        for (uint32_t i = 0; i < lines; ++i, row += strideWords) {
          int32_t xa, xb;
          if (columns(i, xa, xb)) paint(row, pattern, xa, xb);
          pattern += stride;
          if (pattern == wrap) pattern = first;
        }
      },
      [&](const uint32_t** pattern, int32_t* end) {
        for (uint32_t i = lines; i-- > 0;) {
          int32_t xa;
          if (columns(i, xa, *end)) {
            *pattern = p.rows + static_cast<size_t>((p.first + static_cast<uint64_t>(i)) % p.height) * p.stride;
            return true;
          }
        }
        return false;
      });
}

}  // namespace

void RopSpanLinesPattern(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                         const int32_t* xb, const PatternLines& p) noexcept {
  PatternLineFills(t, rows, strideWords, lines, p, [&](uint32_t i, int32_t& a, int32_t& b) {
    a = xa[i], b = xb[i];
    return a <= b;
  });
}

void RopRectPattern(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb,
                    const PatternLines& p) noexcept {
  PatternLineFills(t, dst - (static_cast<uint32_t>(xa) >> 5), strideWords, lines, p,
                   [&](uint32_t, int32_t& a, int32_t& b) {
                     a = xa, b = xb;
                     return true;
                   });
}

void RopSpansPattern(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t count, const int32_t* rowOf,
                     const int32_t* xa, const int32_t* xb, const PatternLines& p) noexcept {
  // Pattern row (first + r) mod height for band row r.
  const auto patternRow = [](const PatternLines& q, uint32_t r) {
    const uint32_t h = q.height, k = q.first + r;
    return q.rows + static_cast<size_t>((h & (h - 1)) == 0 ? k & (h - 1) : k % h) * q.stride;
  };
  PatternFills(
      t, p.width, p.phase,
      [&](auto paint) {
        // The pattern in locals: the stores into the band cannot change it.
        const PatternLines q = p;
        for (uint32_t i = 0; i < count; ++i) {
          const uint32_t r = static_cast<uint32_t>(rowOf[i]);
          paint(rows + static_cast<size_t>(r) * strideWords, patternRow(q, r), xa[i], xb[i]);
        }
      },
      [&](const uint32_t** pattern, int32_t* end) {
        if (count == 0) return false;
        *pattern = patternRow(p, static_cast<uint32_t>(rowOf[count - 1]));
        *end = xb[count - 1];
        return true;
      });
}

void RopSpanConstant(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t s, const PatternRow& p) noexcept {
  Span(t, dst, xa, xb, FixedSource{s}, p);
}

void RopBlit(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
             const PatternRow& p) noexcept {
  WithBitmapSource(xa, xb, shift, src, [&](const auto& source) { Span(t, dst, xa, xb, source, p); });
}

void RopCopy(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src, const PatternRow& p) noexcept {
  Span(t, dst, xa, xb, WordSource{src}, p);
}

void RopCopyLinesSolid(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                       const int32_t* xb, const uint32_t* const* src) noexcept {
  // The brush's coefficients once for all lines: under the copy form every
  // line is its source words, whatever its length; under any other function
  // each line takes the span engine.
  const bool copies = !t.reference && IsCopyForm(KnownCoefficients(t, *t.pattern));
  uint32_t* row = rows;
  for (uint32_t i = 0; i < lines; ++i, row += strideWords) {
    const int32_t l = xa[i], r = xb[i];
    if (l > r) continue;
    const uint32_t a = static_cast<uint32_t>(l) >> 5;
    if (copies)
      CopyFormSpan(row + a, (static_cast<uint32_t>(r) >> 5) - a, LeftEdgeMask[l & 31], RightEdgeMask[r & 31],
                   WordSource{src[i]});
    else
      Span(t, row + a, l, r, WordSource{src[i]}, PatternRow{});
  }
}

void RopSpanSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb) noexcept { RopSpan(t, dst, xa, xb, {}); }

void RopSpanPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n,
                    uint32_t phase) noexcept {
  RopSpan(t, dst, xa, xb, BrushPatternRow(row, n, phase));
}

void RopSpanPatternPx(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t width,
                      uint32_t phase) noexcept {
  RopSpan(t, dst, xa, xb, PixelPatternRow(row, width, phase));
}

void RopBlitSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src) noexcept {
  RopBlit(t, dst, xa, xb, shift, src, {});
}

void RopBlitPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                    const uint32_t* row, uint32_t n, uint32_t phase) noexcept {
  RopBlit(t, dst, xa, xb, shift, src, BrushPatternRow(row, n, phase));
}

void RopBlitPatternPx(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                      const uint32_t* row, uint32_t width, uint32_t phase) noexcept {
  RopBlit(t, dst, xa, xb, shift, src, PixelPatternRow(row, width, phase));
}

void RopCopySolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src) noexcept {
  RopCopy(t, dst, xa, xb, src, {});
}

void RopCopyPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src, const uint32_t* row,
                    uint32_t n, uint32_t phase) noexcept {
  RopCopy(t, dst, xa, xb, src, BrushPatternRow(row, n, phase));
}

void RopSecondPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t second, const uint32_t* row,
                      uint32_t n, uint32_t phase) noexcept {
  RopSpanConstant(t, dst, xa, xb, second, BrushPatternRow(row, n, phase));
}

void RopSecondSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, int32_t solid, const uint32_t* row,
                    uint32_t n, uint32_t phase) noexcept {
  RopSpanConstant(t, dst, xa, xb, solid ? kOnes : 0, BrushPatternRow(row, n, phase));
}

void RopSpanFillMask(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const PatternRow& tile) noexcept {
  RopSpan(t, dst, xa, xb, tile);
}

void RopSpanFillBitmap(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                       const PatternRow& tile) noexcept {
  RopBlit(t, dst, xa, xb, shift, src, tile);
}

void RopSpanFillWords(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src,
                      const PatternRow& tile) noexcept {
  RopCopy(t, dst, xa, xb, src, tile);
}

void RopBlitRectSolid(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb,
                      uint32_t shift, const uint32_t* src, uint32_t srcStrideWords) noexcept {
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, b = static_cast<uint32_t>(xb) >> 5;
  // Black glyphs and stamps (S | D), short rows or long: the masks and the
  // source's edge rules once for all rows.
  if (!t.reference && IsOrForm(KnownCoefficients(t, *t.pattern))) {
    OrBitmapRows(dst, strideWords, lines, xa, xb, shift, src, srcStrideWords);
    return;
  }
  if (t.reference || (b > a + 1 && b - a - 1 >= kFastMinWords)) {
    // Rows long enough for the vector loops (or the reference): one by one.
    for (uint32_t i = 0; i < lines; ++i)
      RopBlitSolid(t, dst + static_cast<size_t>(i) * strideWords, xa, xb, shift,
                   src + static_cast<size_t>(i) * srcStrideWords);
    return;
  }
  // Short rows (glyph rows): the masks, the source's edge rules and the
  // coefficients once for all of them.
  const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
  const Coefficients c = KnownCoefficients(t, *t.pattern);
  WithBitmapSource(xa, xb, shift, src, [&](const auto& first) {
    auto row = first;
    for (uint32_t i = 0; i < lines; ++i) {
      row.s = src + static_cast<size_t>(i) * srcStrideWords;
      ShortSpan(dst + static_cast<size_t>(i) * strideWords, b - a, left, right, row, c);
    }
  });
}

void RopRectSolid(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa,
                  int32_t xb) noexcept {
  if (t.reference) {
    for (uint32_t i = 0; i < lines; ++i) RopSpan(t, dst + static_cast<size_t>(i) * strideWords, xa, xb, {});
    return;
  }
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, b = static_cast<uint32_t>(xb) >> 5;
  const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
  // With S the word's mask and P fixed, each word's result is y ^ (D & z).
  struct Form {
    uint32_t y, z;
  };
  auto form = [&](uint32_t s) {
    const uint32_t y = t.function(s, 0);
    return Form{y, t.function(s, kOnes) ^ y};
  };
  auto apply = [](uint32_t& d, const Form& f, uint32_t m) { d = Merge(f.y ^ (d & f.z), d, m); };
  if (a == b) {
    const uint32_t m = left & right;
    const Form f = form(m);
    for (uint32_t i = 0; i < lines; ++i) apply(dst[static_cast<size_t>(i) * strideWords], f, m);
    return;
  }
  const Form fl = form(left), fr = form(right), fm = form(kOnes);
  const uint32_t n = b - a - 1;
  if (left == kOnes && right == kOnes && strideWords == b - a + 1 && fm.z == 0) {
    StoreWords(dst, lines * strideWords, fm.y);  // whole rows, one store
    return;
  }
  for (uint32_t i = 0; i < lines; ++i) {
    uint32_t* d = dst + static_cast<size_t>(i) * strideWords;
    apply(d[0], fl, left);
    if (n) {
      if (fm.z == 0)
        StoreWords(d + 1, n, fm.y);
      else if (fm.z != kOnes || fm.y != 0)
        TransformWords(d + 1, n, fm.y, fm.z);
    }
    apply(d[b - a], fr, right);
  }
}

// --- span painters without raster operation ---

namespace {

void FillPattern(uint32_t* dst, int32_t xa, int32_t xb, const PatternRow& p) {
  const uint32_t a = static_cast<uint32_t>(xa) >> 5, b = static_cast<uint32_t>(xb) >> 5;
  const uint32_t left = LeftEdgeMask[xa & 31], right = RightEdgeMask[xb & 31];
  PatternCursor pc(p, a);
  if (a == b) {
    dst[0] = Merge(pc.Get(), dst[0], left & right);
    return;
  }
  dst[0] = Merge(pc.Get(), dst[0], left);
  pc.Next();
  const uint32_t n = b - a - 1;
  if (PatternPeriodWords(p.width) == 1)
    StoreWords(dst + 1, n, pc.Get());
  else
    for (uint32_t i = 1; i <= n; ++i, pc.Next()) dst[i] = pc.Get();
  dst[b - a] = Merge(PatternWordAt(p, b), dst[b - a], right);
}

}  // namespace

void FillSpanWord(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t) noexcept {
  FillPattern(dst, xa, xb, BrushPatternRow(row, 1, CurrentJob().spanPhases.image));
}

void FillSpanPatternRow(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept {
  FillPattern(dst, xa, xb, BrushPatternRow(row, n, CurrentJob().spanPhases.image));
}

void FillSpanPatternRowAtOrigin(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept {
  FillPattern(dst, xa, xb, BrushPatternRow(row, n, CurrentJob().spanPhases.brushOrigin));
}

void FillSpanNothing(uint32_t*, int32_t, int32_t, const uint32_t*, uint32_t) noexcept {}

}  // namespace rm
