// Span and blit primitives: every executor of the band renderers ends in one
// of these, painting one span of one band row, columns [xa, xb] (inclusive,
// 0 <= xa <= xb, counted from the row start), through the renderer's current
// raster operation.
//
// Word loop. With a = xa / 32, b = xb / 32, L = LeftEdgeMask[xa % 32] and
// R = RightEdgeMask[xb % 32]: a single word (a = b) is merged under L & R;
// otherwise word a is merged under L, the words between are replaced whole,
// and word b is merged under R. Before each call the primitive sets the
// instance's pattern word P for that word (patterned primitives), and the
// source word S is cut to the word's mask: for fills S is the span mask
// itself, so inside the span the result depends on P and D alone.
//
// Speed. The per-word path (one call of the current Rop3Function per word)
// is the reference. Spans with enough middle words are dispatched once into
// loops that the compiler vectorises. They rely only on each result bit
// depending on its own P, S and D bits: with P (and S, for fills) fixed, the
// function of D is R = Y ^ (D & Z), Y = F(S, 0), Z = F(S, ~0) ^ Y; with S
// varying, R = c0 ^ (S & c2) ^ (D & (c1 ^ (S & c3))) from the four values
// F(0, 0), F(0, ~0), F(~0, 0), F(~0, ~0). The coefficients come from calls
// of the current function, so every code and both instances' tables take
// the same loops, and results equal the reference bit for bit. Each class of
// coefficients (the result ignores D, or depends on it) has its own loop;
// where the result is S itself (c0 = c1 = c3 = 0), the source words are
// copied.
//
// Patterns. A pattern row of W columns repeats across the row: device
// column x shows pattern column (x - phase) mod W. A brush cell of kind 1
// (stride n words) has W = 32 n; other kinds give their width in pixels. Rows
// of any width are read in place, 32 columns at a time, so no pattern is too
// wide for a primitive.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "raster/rop.h"

namespace rm {

namespace span_detail {
template <class T, class F, size_t... I>
constexpr std::array<T, sizeof...(I)> Table(F f, std::index_sequence<I...>) {
  return {{f(static_cast<uint32_t>(I))...}};
}
}  // namespace span_detail

// LeftEdgeMask[n]: columns n..31 of a word (0xFFFFFFFF >> n); RightEdgeMask[n]:
// columns 0..n (0x80000000 shifted right arithmetically by n). Column c of a
// word is bit 31 - c.
inline constexpr std::array<uint32_t, 32> LeftEdgeMask =
    span_detail::Table<uint32_t>([](uint32_t n) { return 0xFFFFFFFFu >> n; }, std::make_index_sequence<32>());
inline constexpr std::array<uint32_t, 32> RightEdgeMask = span_detail::Table<uint32_t>(
    [](uint32_t n) { return static_cast<uint32_t>(static_cast<int32_t>(0x80000000u) >> n); }, std::make_index_sequence<32>());
// SingleBit32[n] = 0x80000000 >> n; SingleBit8[n] = 0x80 >> n.
inline constexpr std::array<uint32_t, 32> SingleBit32 =
    span_detail::Table<uint32_t>([](uint32_t n) { return 0x80000000u >> n; }, std::make_index_sequence<32>());
inline constexpr std::array<uint8_t, 8> SingleBit8 =
    span_detail::Table<uint8_t>([](uint32_t n) { return static_cast<uint8_t>(0x80u >> n); }, std::make_index_sequence<8>());

// The raster operation of one renderer instance: the pattern word that its
// functions read, the current function, and whether every word must take the
// per-word path (tests compare the two).
struct RopTarget {
  uint32_t* pattern = nullptr;
  Rop3Function function = nullptr;
  bool reference = false;
  // The coefficients of the last function and pattern word the fast loops
  // worked out (so runs of spans under one brush and ROP call the function
  // only when either changes).
  mutable Rop3Function knownFunction = nullptr;
  mutable uint32_t knownPattern = 0;
  mutable uint32_t known[4] = {};
  // A fill's form y ^ (D & z) under P = 0 (y0, z0) and P = all ones (y1,
  // z1) for the last function they were worked out for: every bit of a
  // result depends on its own P bit alone, so these give the form under any
  // pattern word without a call through the function.
  mutable Rop3Function splitFunction = nullptr;
  mutable uint32_t split[4] = {};
};

// Where P comes from: `width` 0 means the instance's pattern word as it was
// selected (a solid brush); otherwise the row of a pattern `width` columns
// wide, rows padded to whole words, shown with `phase`.
struct PatternRow {
  const uint32_t* row = nullptr;
  uint32_t width = 0;
  uint32_t phase = 0;
};
// A kind-1 row of n words with x phase m; a row of W pixels with phase m; a
// group tile row (tiled: word w mod stride; box mode: word w - box left word).
PatternRow BrushPatternRow(const uint32_t* row, uint32_t n, uint32_t phase);
PatternRow PixelPatternRow(const uint32_t* row, uint32_t width, uint32_t phase);
PatternRow TilePatternRow(const uint32_t* row, uint32_t stride, int32_t boxLeftWord);
// P for destination word w of a row.
uint32_t PatternWordAt(const PatternRow& p, int64_t w);
// The 32 columns of a pattern row `width` columns wide from column c
// (0 <= c < width) on, wrapping.
uint32_t ExtractPattern(const uint32_t* row, uint32_t width, uint32_t c);

// Successive pattern words of a span from destination word w on; the start
// column advances by 32 per word and is reduced only when it wraps.
class PatternCursor {
 public:
  PatternCursor(const PatternRow& p, int64_t w);
  uint32_t Get() const { return ExtractPattern(p_.row, p_.width, column_); }
  uint32_t column() const { return column_; }
  void Next() {
    if (!p_.width) return;
    column_ += 32;
    if (column_ >= p_.width) column_ = p_.width >= 32 ? column_ - p_.width : column_ % p_.width;
  }
  // The same columns from another row of the pattern.
  void SetRow(const uint32_t* row) { p_.row = row; }

 private:
  PatternRow p_;
  uint32_t column_;
};

// --- primitives through the current Rop3Function ---
// `dst` points at the destination word that holds column xa. Blits: `shift`
// is the bitmap's left column mod 32 and `src` the bitmap row's word
// (xa / 32 - left column / 32); the word before it is read only when the
// first destination word needs its bits (xa % 32 < shift) and the word for
// the last destination word only when that word needs it (xb % 32 >= shift),
// so exactly the source words holding the span's columns are read. Copies:
// S for destination word a + k is src[k].

// Fills: S is the span mask.
void RopSpanSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb) noexcept;
void RopSpanPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n,
                    uint32_t phase) noexcept;
void RopSpanPatternPx(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t width,
                      uint32_t phase) noexcept;
// Shifted bitmap rows.
void RopBlitSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src) noexcept;
void RopBlitPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                    const uint32_t* row, uint32_t n, uint32_t phase) noexcept;
void RopBlitPatternPx(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                      const uint32_t* row, uint32_t width, uint32_t phase) noexcept;
// Word-aligned sources.
void RopCopySolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src) noexcept;
void RopCopyPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src, const uint32_t* row,
                    uint32_t n, uint32_t phase) noexcept;
// Second pattern of image fills: S is one word for the whole line (the first
// word of the second pattern's row, or 0 / all ones for a solid second brush:
// `solid` 0 or -1); P the kind-1 row.
void RopSecondPattern(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t second, const uint32_t* row,
                      uint32_t n, uint32_t phase) noexcept;
void RopSecondSolid(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, int32_t solid, const uint32_t* row,
                    uint32_t n, uint32_t phase) noexcept;
// The group tile as P: the `RopSpanFill` family, which the group executors
// paint with.
void RopSpanFillMask(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const PatternRow& tile) noexcept;
void RopSpanFillBitmap(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
                       const PatternRow& tile) noexcept;
void RopSpanFillWords(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src,
                      const PatternRow& tile) noexcept;

// A solid fill of columns [xa, xb] on `lines` rows `strideWords` apart (P as
// selected): one dispatch for the whole rectangle, the same result as a
// RopSpanSolid per row.
void RopRectSolid(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb) noexcept;
// Shifted bitmap rows `srcStrideWords` apart onto `lines` rows (P as
// selected, no pattern row): the same result as a RopBlitSolid per row, the
// set-up of a short row done once.
void RopBlitRectSolid(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb,
                      uint32_t shift, const uint32_t* src, uint32_t srcStrideWords) noexcept;

// Spans under a solid brush (P the pattern word as selected), one a line:
// line i, at rows + i x strideWords, from column xa[i] to xb[i] (none where
// xa[i] > xb[i]). The same words as RopSpan line by line, with the brush's
// coefficients found once (a trapezoid piece's lines).
void RopSpanLinesSolid(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                       const int32_t* xb) noexcept;

// Word-aligned source rows under a solid brush (P as selected), one a line:
// line i, at rows + i x strideWords, from column xa[i] to xb[i] (none where
// xa[i] > xb[i]), S for the word holding xa[i] at src[i] and for the words
// after it the source words after that. The same words as RopCopySolid line
// by line, the brush's coefficients found once (an image piece's lines).
void RopCopyLinesSolid(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                       const int32_t* xb, const uint32_t* const* src) noexcept;

// The rows of a pattern for successive lines: line i takes row
// (first + i) mod height, `stride` words from the next, `width` columns wide
// and shown with `phase` as in PatternRow (phase < width, first < height).
struct PatternLines {
  const uint32_t* rows = nullptr;
  uint32_t stride = 1;
  uint32_t height = 1;
  uint32_t first = 0;
  uint32_t width = 32;
  uint32_t phase = 0;
};
// Spans under a pattern, one a line: line i, at rows + i x strideWords, from
// column xa[i] to xb[i] (none where xa[i] > xb[i]), P from the line's
// pattern row. The same words, and the same pattern word left behind, as
// RopSpan line by line.
void RopSpanLinesPattern(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t lines, const int32_t* xa,
                         const int32_t* xb, const PatternLines& p) noexcept;
// The same columns [xa, xb] on `lines` rows from dst (the word holding xa).
void RopRectPattern(const RopTarget& t, uint32_t* dst, uint32_t strideWords, uint32_t lines, int32_t xa, int32_t xb,
                    const PatternLines& p) noexcept;
// Spans under a pattern, one after another: span i on band row rowOf[i]
// (rows + rowOf[i] x strideWords, 0 <= rowOf[i] < 65536) from column xa[i]
// to xb[i] (xa[i] <= xb[i]), P from pattern row (first + rowOf[i]) mod
// height. The same as RopSpan span by span.
void RopSpansPattern(const RopTarget& t, uint32_t* rows, uint32_t strideWords, uint32_t count, const int32_t* rowOf,
                     const int32_t* xa, const int32_t* xb, const PatternLines& p) noexcept;

// The general forms behind them (any P source).
void RopSpan(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const PatternRow& p) noexcept;
void RopSpanConstant(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t s, const PatternRow& p) noexcept;
void RopBlit(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, uint32_t shift, const uint32_t* src,
             const PatternRow& p) noexcept;
void RopCopy(const RopTarget& t, uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* src, const PatternRow& p) noexcept;

// --- span painters of the image code (no raster operation) ---
// D' = (Pw & M) | (D & ~M) with the span's masks, Pw the rotated pattern word
// for word w. One signature for all four, so the image code can install any.
using SpanFillFunction = void (*)(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n);
// Their phases, the job's (CurrentJob().spanPhases).
struct SpanFillPhases {
  uint32_t image = 0;        // the image's x phase (set when an image begins)
  uint32_t brushOrigin = 0;  // the x origin of the current brush's dither matrix
};
// The one-word row rotated right by the image phase mod 32, in every word.
void FillSpanWord(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept;
// The n-word row rotated right by the image phase (kind-1 rule), word w
// taking rotated word w mod n.
void FillSpanPatternRow(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept;
// The same rotated by the brush origin phase.
void FillSpanPatternRowAtOrigin(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept;
void FillSpanNothing(uint32_t* dst, int32_t xa, int32_t xb, const uint32_t* row, uint32_t n) noexcept;

}  // namespace rm
