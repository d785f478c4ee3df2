// The span and blit primitives against a per-pixel model that knows nothing
// of words: for each column of the span the result bit is bit (4p + 2s + d)
// of the ROP code, with p the pattern column (x - phase) mod W and s the
// source column.
#include "raster/span.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "base/job_context.h"
#include "row_bits.h"

namespace rm {
namespace {

using rmtest::RowBit;
using rmtest::SetRowBit;

// The pattern as the model sees it: a solid word, or a row of W columns.
struct ModelPattern {
  uint32_t solid = 0;
  const uint32_t* row = nullptr;
  int64_t width = 0;
  int64_t phase = 0;
  bool At(int64_t c) const {
    if (!row) return (solid >> (31 - (c & 31))) & 1;
    int64_t pc = (c - phase) % width;
    if (pc < 0) pc += width;
    return RowBit(row, pc);
  }
};

// Expected row after painting [xa, xb] with `code`: source(c) gives S.
template <class Source>
std::vector<uint32_t> Model(const std::vector<uint32_t>& before, int xa, int xb, uint8_t code, const ModelPattern& p,
                            Source source) {
  std::vector<uint32_t> out = before;
  for (int c = xa; c <= xb; ++c) {
    const int i = 4 * p.At(c) + 2 * source(c) + RowBit(before.data(), c);
    SetRowBit(out.data(), c, (code >> i) & 1);
  }
  return out;
}

std::vector<uint32_t> RandomRow(std::mt19937& rng, size_t words) {
  std::vector<uint32_t> v(words);
  for (uint32_t& w : v) w = rng();
  return v;
}

RopTarget Target(uint8_t code, bool reference) {
  return RopTarget{&StoreRopPattern, StoreRopFunctions[code], reference};
}

TEST(EdgeMasks, HoldTheColumnsOfEachSide) {
  EXPECT_EQ(LeftEdgeMask[0], 0xFFFFFFFFu);
  EXPECT_EQ(LeftEdgeMask[31], 0x00000001u);
  EXPECT_EQ(RightEdgeMask[0], 0x80000000u);
  EXPECT_EQ(RightEdgeMask[31], 0xFFFFFFFFu);
  for (int n = 0; n < 32; ++n) {
    EXPECT_EQ(LeftEdgeMask[n] & RightEdgeMask[n], 0x80000000u >> n);
    EXPECT_EQ(LeftEdgeMask[n] | RightEdgeMask[n], 0xFFFFFFFFu);
    EXPECT_EQ(SingleBit32[n], 0x80000000u >> n);
  }
  EXPECT_EQ(SingleBit8[0], 0x80);
  EXPECT_EQ(SingleBit8[7], 0x01);
}

// Every span 0 <= xa <= xb < 96 of a three-word row, solid and patterned,
// for codes that use P, S and D in different ways.
TEST(SpanPrimitives, EverySpanOfThreeWordsMatchesTheModel) {
  std::mt19937 rng(11);
  const uint32_t pattern3[3] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};
  const uint32_t pattern40[2] = {0xA5C3F00Fu, 0x96000000u};
  for (uint8_t code : {0x00, 0xFF, 0xAA, 0xC0, 0xF0, 0x5A, 0xCA, 0xB8, 0x66, 0x1E}) {
    for (int form = 0; form < 4; ++form) {
      SCOPED_TRACE(testing::Message() << "code " << int(code) << " form " << form);
      for (int xa = 0; xa < 96; ++xa) {
        for (int xb = xa; xb < 96; ++xb) {
          const std::vector<uint32_t> before = RandomRow(rng, 3);
          std::vector<uint32_t> got = before;
          ModelPattern mp;
          RopTarget t = Target(code, false);
          uint32_t* dst = got.data() + xa / 32;
          switch (form) {
            case 0:  // solid black brush
              StoreRopPattern = 0xFFFFFFFFu;
              mp.solid = 0xFFFFFFFFu;
              RopSpanSolid(t, dst, xa, xb);
              break;
            case 1:  // solid white brush
              StoreRopPattern = 0;
              RopSpanSolid(t, dst, xa, xb);
              break;
            case 2:  // kind-1 pattern of three words with phase 37
              mp = {0, pattern3, 96, 37};
              RopSpanPattern(t, dst, xa, xb, pattern3, 3, 37);
              break;
            case 3:  // a pattern 40 columns wide with phase 5
              mp = {0, pattern40, 40, 5};
              RopSpanPatternPx(t, dst, xa, xb, pattern40, 40, 5);
              break;
          }
          const auto want = Model(before, xa, xb, code, mp, [](int) { return 1; });
          ASSERT_EQ(got, want) << "span " << xa << ".." << xb;
        }
      }
    }
  }
}

TEST(SpanPrimitives, PatternPhases) {
  const uint32_t three[3] = {0xF0000000u, 0x0F000000u, 0x00F00000u};
  const uint32_t forty[2] = {0x80000000u, 0x01000000u};  // columns 0 and 39
  struct Case {
    const char* what;
    const uint32_t* row;
    uint32_t width;
    uint32_t phase;
    bool kind1;
    int column;
    bool dot;
  } cases[] = {
      {"kind 1, three words, phase 32: column 32 shows column 0", three, 3, 32, true, 32, true},
      {"kind 1, three words, phase 32: column 68 shows column 36", three, 3, 32, true, 68, true},
      {"kind 1, three words, phase 32: column 8 shows column 72", three, 3, 32, true, 8, true},
      {"kind 1, three words, phase 32: column 36 shows column 4", three, 3, 32, true, 36, false},
      {"one word, phase 4: rotated right by 4", three, 1, 4, true, 4, true},
      {"one word, phase 4: column 3 shows column 31", three, 1, 4, true, 3, false},
      {"width 40, phase 0: column 40 shows column 0", forty, 40, 0, false, 40, true},
      {"width 40, phase 0: column 79 shows column 39", forty, 40, 0, false, 79, true},
      {"width 40, phase 0: column 41 shows column 1", forty, 40, 0, false, 41, false},
      {"width 40, phase 3: column 42 shows column 39", forty, 40, 3, false, 42, true},
  };
  for (const Case& c : cases) {
    for (bool reference : {true, false}) {
      std::vector<uint32_t> row(40, 0);
      const RopTarget t = Target(0xF0, reference);  // paints P
      if (c.kind1)
        RopSpanPattern(t, row.data(), 0, 40 * 32 - 1, c.row, c.width, c.phase);
      else
        RopSpanPatternPx(t, row.data(), 0, 40 * 32 - 1, c.row, c.width, c.phase);
      EXPECT_EQ(RowBit(row.data(), c.column), c.dot) << c.what << (reference ? " (reference)" : "");
      // The same dot a whole period further on.
      const int period = c.kind1 ? 32 * static_cast<int>(c.width) : static_cast<int>(c.width);
      EXPECT_EQ(RowBit(row.data(), c.column + 7 * period), c.dot) << c.what;
    }
  }
}

TEST(SpanPrimitives, SingleWordAndWholeWordSpans) {
  std::vector<uint32_t> row = {0x55555555u, 0x55555555u};
  StoreRopPattern = 0xFFFFFFFFu;
  RopSpanSolid(Target(0xC0, false), row.data(), 3, 5);
  EXPECT_EQ(row[0], 0x55555555u | 0x1C000000u);
  EXPECT_EQ(row[1], 0x55555555u);
  RopSpanSolid(Target(0xC0, false), row.data() + 1, 32, 63);
  EXPECT_EQ(row[1], 0xFFFFFFFFu);
}

// Blits: a bitmap at every shift, whole and cut on the left and the right,
// from rows allocated to their exact size (so a read outside them is caught).
TEST(BlitPrimitives, EveryShiftClippedBothSidesReadsOnlyTheRow) {
  std::mt19937 rng(5);
  const uint32_t pattern3[3] = {0xDEADBEEFu, 0x01234567u, 0x89ABCDEFu};
  for (int shift = 0; shift < 32; ++shift) {
    for (int width : {1, 2, 31, 32, 33, 64, 65, 300}) {
      const int x = 64 + shift;  // the bitmap's left column
      const size_t words = (width + 31) / 32;
      std::vector<uint32_t> source(words);
      for (uint32_t& w : source) w = rng();
      const int cuts[][2] = {{0, 0}, {1, 0}, {0, 1}, {width / 3, width / 4}, {width - 1, 0}, {0, width - 1}, {31, 33}};
      for (const auto& cut : cuts) {
        const int xa = x + cut[0], xb = x + width - 1 - cut[1];
        if (xa > xb) continue;
        for (uint8_t code : {0xCC, 0xC0, 0x66, 0xB8, 0xE2, 0x8A}) {
          for (int form = 0; form < 2; ++form) {
            for (bool reference : {true, false}) {
              SCOPED_TRACE(testing::Message() << "shift " << shift << " width " << width << " span " << xa << ".." << xb
                                              << " code " << int(code) << " form " << form << " ref " << reference);
              const std::vector<uint32_t> before = RandomRow(rng, 40);
              std::vector<uint32_t> got = before;
              const uint32_t* src = source.data() + (xa / 32 - x / 32);
              ModelPattern mp;
              const RopTarget t = Target(code, reference);
              if (form == 0) {
                StoreRopPattern = 0x0F0F0F0Fu;
                mp.solid = 0x0F0F0F0Fu;
                RopBlitSolid(t, got.data() + xa / 32, xa, xb, x % 32, src);
              } else {
                mp = {0, pattern3, 96, 70};
                RopBlitPattern(t, got.data() + xa / 32, xa, xb, x % 32, src, pattern3, 3, 70);
              }
              const auto want = Model(before, xa, xb, code, mp, [&](int c) { return RowBit(source.data(), c - x); });
              ASSERT_EQ(got, want);
            }
          }
        }
      }
    }
  }
}

TEST(BlitPrimitives, ShiftZeroCopiesWordForWord) {
  const std::vector<uint32_t> source = {0x80000001u, 0xFFFF0000u};
  std::vector<uint32_t> row(4, 0);
  StoreRopPattern = 0xFFFFFFFFu;
  RopBlitSolid(Target(0xCC, false), row.data() + 1, 32, 95, 0, source.data());
  EXPECT_EQ(row, (std::vector<uint32_t>{0, 0x80000001u, 0xFFFF0000u, 0}));
}

TEST(BlitPrimitives, LeftCutTakesLeadingBitsFromTheWordBefore) {
  // Bitmap at column 40 (shift 8), painted from column 64: the first painted
  // word holds columns 64..95 = bitmap columns 24..55, of which 24..31 lie in
  // the word before the source pointer.
  const std::vector<uint32_t> source = {0x000000FFu, 0xAAAAAAAAu};
  std::vector<uint32_t> row(4, 0);
  StoreRopPattern = 0xFFFFFFFFu;
  RopBlitSolid(Target(0xCC, false), row.data() + 2, 64, 95, 8, source.data() + 1);
  EXPECT_EQ(row[2], 0xFFAAAAAAu);
}

// Spans whose result is the source itself (ROP 0xCC under any P, 0xC0 under
// a black brush, 0x3C under a white one) against the per-word reference and
// the model: spans inside one word, across two and across many, starting
// and ending inside words and on word bounds, from word-aligned sources and
// from bitmaps at several shifts. The sources are allocated to the words
// the span needs, so a read past them is caught. 0xC0 under a mixed brush,
// which keeps part of D, is the control.
TEST(SpanPrimitives, SourceCopiesMatchTheReference) {
  struct Case {
    uint8_t code;
    uint32_t pattern;
  };
  const Case cases[] = {{0xCC, 0x0F0F0F0Fu}, {0xC0, 0xFFFFFFFFu}, {0x3C, 0u}, {0xC0, 0x0F0F0F0Fu}};
  // {first column, last column} of the span.
  const int spans[][2] = {{0, 31},    {5, 9},     {33, 62},  {64, 95},  {17, 40},  {32, 95},
                          {31, 32},   {7, 600},   {64, 959}, {1, 1023}, {40, 329}, {63, 64 + 32 * 9}};
  std::mt19937 rng(61);
  for (const Case& c : cases) {
    for (const auto& span : spans) {
      const int xa = 64 + span[0], xb = 64 + span[1];
      for (int shift : {0, 1, 13, 31}) {
        // The bitmap's left column: at or before xa, `shift` columns into
        // its word; its row holds exactly the columns up to xb.
        const int x = (xa - shift) / 32 * 32 + shift;
        const std::vector<uint32_t> source = RandomRow(rng, static_cast<size_t>((xb - x) / 32 + 1));
        const std::vector<uint32_t> before = RandomRow(rng, 36);
        std::vector<uint32_t> out[2];
        uint32_t patternAfter[2];
        for (int pass = 0; pass < 2; ++pass) {
          SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " P " << c.pattern << " span " << xa << ".."
                                          << xb << " shift " << shift << (pass == 0 ? " reference" : ""));
          const RopTarget t = Target(c.code, pass == 0);
          out[pass] = before;
          StoreRopPattern = c.pattern;
          const uint32_t* src = source.data() + (xa / 32 - x / 32);
          if (shift == 0)
            RopCopySolid(t, out[pass].data() + xa / 32, xa, xb, src);
          else
            RopBlitSolid(t, out[pass].data() + xa / 32, xa, xb, static_cast<uint32_t>(shift), src);
          patternAfter[pass] = StoreRopPattern;
          ModelPattern mp;
          mp.solid = c.pattern;
          const auto want =
              Model(before, xa, xb, c.code, mp, [&](int col) { return RowBit(source.data(), col - x); });
          ASSERT_EQ(out[pass], want);
        }
        ASSERT_EQ(out[0], out[1]) << "code " << int(c.code) << " span " << xa << ".." << xb << " shift " << shift;
        ASSERT_EQ(patternAfter[0], patternAfter[1]);
      }
    }
  }
}

// The vector loops against the per-word reference: every code, long spans,
// all sources and pattern kinds, seeded random rows.
TEST(SpanPrimitives, FastLoopsMatchTheReferenceForEveryCode) {
  std::mt19937 rng(99);
  const uint32_t p1[1] = {0x3C3CA5A5u};
  const uint32_t p3[3] = {0x11111111u, 0x22222222u, 0x44444444u};
  const uint32_t p5[5] = {0x01010101u, 0xF0F0F0F0u, 0x0u, 0xFFFFFFFFu, 0x12481248u};
  const uint32_t p40[2] = {0xFEDCBA98u, 0x76000000u};
  const uint32_t p7[1] = {0xB6000000u};
  std::vector<uint32_t> source = RandomRow(rng, 80);
  for (int code = 0; code < 256; ++code) {
    for (int form = 0; form < 6; ++form) {
      for (int trial = 0; trial < 4; ++trial) {
        const int xa = static_cast<int>(rng() % 200), xb = xa + 300 + static_cast<int>(rng() % 1800);
        const int x = xa - static_cast<int>(rng() % 64);
        const std::vector<uint32_t> before = RandomRow(rng, 80);
        std::vector<uint32_t> fast = before, slow = before;
        uint32_t patternAfter[2];
        const uint32_t shift = static_cast<uint32_t>(x) & 31;
        const uint32_t* src = source.data() + 2 + ((xa >> 5) - (x >> 5));
        for (int pass = 0; pass < 2; ++pass) {
          const RopTarget t = Target(static_cast<uint8_t>(code), pass == 0);
          std::vector<uint32_t>& out = pass == 0 ? slow : fast;
          uint32_t* dst = out.data() + xa / 32;
          StoreRopPattern = 0x5A5AF00Fu;
          switch (form) {
            case 0: RopSpanSolid(t, dst, xa, xb); break;
            case 1: RopSpanPattern(t, dst, xa, xb, p1, 1, 13); break;
            case 2: RopSpanPattern(t, dst, xa, xb, p3, 3, 50); break;
            case 3: RopSpanPatternPx(t, dst, xa, xb, trial & 1 ? p40 : p7, trial & 1 ? 40 : 7, 3); break;
            case 4: RopBlitPattern(t, dst, xa, xb, shift, src, p5, 5, 9); break;
            case 5: RopCopyPattern(t, dst, xa, xb, source.data(), trial & 1 ? p3 : p1, trial & 1 ? 3 : 1, 70); break;
          }
          patternAfter[pass] = StoreRopPattern;
        }
        ASSERT_EQ(fast, slow) << "code " << code << " form " << form << " span " << xa << ".." << xb;
        ASSERT_EQ(patternAfter[0], patternAfter[1]) << "code " << code << " form " << form;
      }
    }
  }
}

TEST(SpanPrimitives, SecondPatternSourceIsOneWordPerLine) {
  const uint32_t row[1] = {0xFF00FF00u};
  std::vector<uint32_t> got(20, 0);
  // 0xCC: the result is S, the second pattern's word, in every word.
  RopSecondPattern(Target(0xCC, false), got.data(), 0, 20 * 32 - 1, 0x12345678u, row, 1, 0);
  for (uint32_t w : got) EXPECT_EQ(w, 0x12345678u);
  RopSecondSolid(Target(0xC0, false), got.data(), 0, 20 * 32 - 1, -1, row, 1, 8);
  for (uint32_t w : got) EXPECT_EQ(w, 0x00FF00FFu);  // P rotated by 8
}

TEST(SpanFillCallbacks, CopyTheRotatedPatternUnderTheMasks) {
  JobContext job;  // the phases are the job's
  JobScope scope(job);
  const uint32_t one[1] = {0xF0000000u};
  const uint32_t three[3] = {0x80000000u, 0x40000000u, 0x20000000u};
  for (uint32_t phase : {0u, 4u, 33u, 95u}) {
    for (int xa : {0, 5, 40}) {
      for (int xb : {xa, 70, 700}) {
        if (xb < xa) continue;
        std::vector<uint32_t> before(25, 0x0000FFFFu), got = before;
        CurrentJob().spanPhases.image = phase;
        FillSpanWord(got.data() + xa / 32, xa, xb, one, 1);
        std::vector<uint32_t> want = before;
        ModelPattern m1{0, one, 32, phase % 32};
        for (int c = xa; c <= xb; ++c) SetRowBit(want.data(), c, m1.At(c));
        EXPECT_EQ(got, want) << "word phase " << phase << " span " << xa << ".." << xb;

        got = before;
        FillSpanPatternRow(got.data() + xa / 32, xa, xb, three, 3);
        want = before;
        ModelPattern m3{0, three, 96, phase % 96};
        for (int c = xa; c <= xb; ++c) SetRowBit(want.data(), c, m3.At(c));
        EXPECT_EQ(got, want) << "row phase " << phase << " span " << xa << ".." << xb;

        got = before;
        CurrentJob().spanPhases.brushOrigin = phase + 1;
        FillSpanPatternRowAtOrigin(got.data() + xa / 32, xa, xb, three, 3);
        want = before;
        ModelPattern mo{0, three, 96, (phase + 1) % 96};
        for (int c = xa; c <= xb; ++c) SetRowBit(want.data(), c, mo.At(c));
        EXPECT_EQ(got, want) << "origin phase " << phase + 1;

        got = before;
        FillSpanNothing(got.data(), xa, xb, three, 3);
        EXPECT_EQ(got, before);
      }
    }
  }
}

// Rectangles of a solid brush in one dispatch against a reference span per
// row, whole rows (one store) included.
TEST(SpanPrimitives, SolidRectanglesMatchRowByRowSpans) {
  std::mt19937 rng(17);
  const uint32_t stride = 12;
  for (int code = 0; code < 256; ++code) {
    for (int xa : {0, 3, 40}) {
      for (int xb : {xa, 45, 300, 383}) {
        for (uint32_t p : {0u, 0xFFFFFFFFu}) {
          const std::vector<uint32_t> before = RandomRow(rng, stride * 5);
          std::vector<uint32_t> fast = before, slow = before;
          StoreRopPattern = p;
          RopRectSolid(Target(static_cast<uint8_t>(code), false), fast.data() + xa / 32, stride, 5, xa, xb);
          for (int line = 0; line < 5; ++line)
            RopSpanSolid(Target(static_cast<uint8_t>(code), true), slow.data() + line * stride + xa / 32, xa, xb);
          ASSERT_EQ(fast, slow) << "code " << code << " span " << xa << ".." << xb << " P " << p;
        }
      }
    }
  }
}

// A trapezoid piece's lines under a solid brush, one span a line of its own
// columns (an empty line among them), against the reference span per line:
// every code, spans from one word to past the vector loops' start, and the
// reference mode itself.
TEST(SpanPrimitives, SolidLinesMatchLineByLineSpans) {
  std::mt19937 rng(29);
  const uint32_t stride = 12, lines = 6;
  const int32_t xa[lines] = {0, 5, 31, 40, 7, 2};
  const int32_t xb[lines] = {0, 33, 383, 300, 6, 40};  // line 4 paints nothing
  for (int code = 0; code < 256; ++code) {
    for (uint32_t p : {0u, 0x5A5A5A5Au, 0xFFFFFFFFu}) {
      for (bool reference : {false, true}) {
        const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
        std::vector<uint32_t> fast = before, slow = before;
        StoreRopPattern = p;
        RopSpanLinesSolid(Target(static_cast<uint8_t>(code), reference), fast.data(), stride, lines, xa, xb);
        for (uint32_t i = 0; i < lines; ++i)
          if (xa[i] <= xb[i])
            RopSpan(Target(static_cast<uint8_t>(code), true), slow.data() + i * stride + xa[i] / 32, xa[i], xb[i], {});
        ASSERT_EQ(fast, slow) << "code " << code << " P " << p << (reference ? " reference" : "");
      }
    }
  }
}

// Lines as a trapezoid piece's lines lie: runs of one to nine lines whose
// ends stay in the same two words, for every word count up to past the
// vector loops' start, their ends moving inside those words; a line of a
// one-word run with xa > xb (it paints nothing); empty lines between runs;
// the start moving by one word from run to run and the end from one word
// count to the next. Every code against the reference span per line.
TEST(SpanPrimitives, SolidLinesInRunsOfTheSameWordsMatchLineByLineSpans) {
  std::mt19937 rng(37);
  const uint32_t stride = 16;
  std::vector<int32_t> xa, xb;
  // From run to run the start moves one word right or left (word 2 or 3),
  // and from one word count to the next only the end moves.
  for (uint32_t n = 0; n <= 10; ++n) {
    uint32_t run = 0;
    for (uint32_t length : {1u, 3u, 4u, 5u, 9u}) {
      const uint32_t a = 2 + run++ % 2;
      for (uint32_t k = 0; k < length; ++k) {
        int32_t l = static_cast<int32_t>(32 * a + rng() % 32), r = static_cast<int32_t>(32 * (a + n) + rng() % 32);
        if (n == 0 && k == 1) std::swap(l, r), l += l == r;  // xa > xb in the run's word
        xa.push_back(l), xb.push_back(r);
      }
      if (length == 4) xa.push_back(0), xb.push_back(-1);  // an empty line between runs
    }
  }
  const uint32_t lines = static_cast<uint32_t>(xa.size());
  for (int code = 0; code < 256; ++code) {
    for (uint32_t p : {0u, 0x5A5A5A5Au, 0xFFFFFFFFu}) {
      const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
      std::vector<uint32_t> fast = before, slow = before;
      StoreRopPattern = p;
      RopSpanLinesSolid(Target(static_cast<uint8_t>(code), false), fast.data(), stride, lines, xa.data(), xb.data());
      for (uint32_t i = 0; i < lines; ++i)
        if (xa[i] <= xb[i])
          RopSpan(Target(static_cast<uint8_t>(code), true), slow.data() + i * stride + xa[i] / 32, xa[i], xb[i], {});
      ASSERT_EQ(fast, slow) << "code " << code << " P " << p;
    }
  }
}

// Word-aligned source rows of many lines under a solid brush (an image
// piece's lines) against the same rows copied line by line, both through the
// per-word reference and through the one-line fast path: every code (the
// copy codes 0xCC, and 0xC0 under a black brush, among them), spans of one
// word, of a few words and past the vector loops' start, edges inside words
// and on word boundaries, an empty line, and source rows read from their
// own words on.
TEST(SpanPrimitives, CopyLinesMatchLineByLineCopies) {
  std::mt19937 rng(31);
  const uint32_t stride = 14, srcStride = 16, lines = 8;
  const int32_t xa[lines] = {0, 5, 31, 40, 7, 2, 64, 33};
  const int32_t xb[lines] = {0, 33, 383, 300, 6, 40, 447, 62};  // line 4 paints nothing
  for (int code = 0; code < 256; ++code) {
    for (uint32_t p : {0u, 0x5A5A5A5Au, 0xFFFFFFFFu}) {
      for (bool reference : {false, true}) {
        const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
        const std::vector<uint32_t> source = RandomRow(rng, srcStride * lines);
        const uint32_t* src[lines];
        for (uint32_t i = 0; i < lines; ++i) src[i] = source.data() + i * srcStride + 1 + xa[i] / 32;
        std::vector<uint32_t> many = before, slow = before, fast = before;
        StoreRopPattern = p;
        RopCopyLinesSolid(Target(static_cast<uint8_t>(code), reference), many.data(), stride, lines, xa, xb, src);
        for (uint32_t i = 0; i < lines; ++i) {
          if (xa[i] > xb[i]) continue;
          const size_t at = i * stride + xa[i] / 32;
          RopCopySolid(Target(static_cast<uint8_t>(code), true), slow.data() + at, xa[i], xb[i], src[i]);
          RopCopySolid(Target(static_cast<uint8_t>(code), false), fast.data() + at, xa[i], xb[i], src[i]);
        }
        ASSERT_EQ(many, slow) << "code " << code << " P " << p << (reference ? " reference" : "");
        ASSERT_EQ(many, fast) << "code " << code << " P " << p << (reference ? " reference" : "");
      }
    }
  }
}

// Pattern fills of many lines (trapezoid pieces and shapes under a halftone
// brush or a group tile) against the reference span per line, P from each
// line's pattern row: every code, patterns of one word, of several words and
// of pixel widths that do and do not divide a word, the rows wrapping past
// the pattern's last, spans from one word to past the vector loops' start,
// an empty line, and spans that cover one another's columns (in order) on
// the same row. P is left as the last reference span leaves it.
TEST(SpanPrimitives, PatternLinesMatchLineByLineSpans) {
  std::mt19937 rng(31);
  const uint32_t stride = 12, lines = 8;
  const int32_t xa[lines] = {0, 5, 31, 40, 7, 2, 64, 9};
  const int32_t xb[lines] = {0, 33, 383, 300, 6, 40, 70, 8};  // lines 4 and 7 (the last) paint nothing
  struct Case {
    uint32_t width, words, height, first, phase;
  };
  const Case cases[] = {{32, 1, 3, 2, 13}, {32, 1, 4, 3, 0}, {96, 3, 2, 0, 50}, {8, 1, 5, 4, 3}, {7, 1, 4, 1, 6}, {40, 2, 3, 1, 39}};
  std::vector<uint32_t> pattern = RandomRow(rng, 3 * 5);
  for (int code = 0; code < 256; ++code) {
    for (const Case& c : cases) {
      const PatternLines p{pattern.data(), c.words, c.height, c.first, c.width, c.phase};
      const auto row = [&](uint32_t line) { return pattern.data() + ((c.first + line) % c.height) * c.words; };
      for (bool reference : {false, true}) {
        const RopTarget t = Target(static_cast<uint8_t>(code), reference), slowTarget = Target(static_cast<uint8_t>(code), true);
        const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
        uint32_t after[2];
        // Lines, each of its own columns.
        std::vector<uint32_t> fast = before, slow = before;
        StoreRopPattern = 0x0F0F0F0Fu;
        RopSpanLinesPattern(t, fast.data(), stride, lines, xa, xb, p);
        after[0] = StoreRopPattern;
        StoreRopPattern = 0x0F0F0F0Fu;
        for (uint32_t i = 0; i < lines; ++i)
          if (xa[i] <= xb[i])
            RopSpan(slowTarget, slow.data() + i * stride + xa[i] / 32, xa[i], xb[i], PatternRow{row(i), c.width, c.phase});
        after[1] = StoreRopPattern;
        ASSERT_EQ(fast, slow) << "lines: code " << code << " width " << c.width << (reference ? " reference" : "");
        ASSERT_EQ(after[0], after[1]) << "lines: code " << code << " width " << c.width;
        // The same columns on every line.
        for (const auto& [a, b] : {std::pair{3, 20}, std::pair{33, 383}}) {
          fast = before, slow = before;
          RopRectPattern(t, fast.data() + a / 32, stride, lines, a, b, p);
          after[0] = StoreRopPattern;
          for (uint32_t i = 0; i < lines; ++i)
            RopSpan(slowTarget, slow.data() + i * stride + a / 32, a, b, PatternRow{row(i), c.width, c.phase});
          after[1] = StoreRopPattern;
          ASSERT_EQ(fast, slow) << "rectangle: code " << code << " width " << c.width << " " << a << ".." << b;
          ASSERT_EQ(after[0], after[1]) << "rectangle: code " << code << " width " << c.width;
        }
        // Spans on rows in any order, two of them over the same columns.
        const int32_t rowOf[5] = {6, 0, 3, 3, 5}, sa[5] = {1, 0, 10, 20, 60}, sb[5] = {2, 383, 40, 50, 299};
        fast = before, slow = before;
        RopSpansPattern(t, fast.data(), stride, 5, rowOf, sa, sb, p);
        after[0] = StoreRopPattern;
        for (int i = 0; i < 5; ++i)
          RopSpan(slowTarget, slow.data() + rowOf[i] * stride + sa[i] / 32, sa[i], sb[i],
                  PatternRow{row(static_cast<uint32_t>(rowOf[i])), c.width, c.phase});
        after[1] = StoreRopPattern;
        ASSERT_EQ(fast, slow) << "spans: code " << code << " width " << c.width << (reference ? " reference" : "");
        ASSERT_EQ(after[0], after[1]) << "spans: code " << code << " width " << c.width;
      }
    }
  }
}

// Bitmap rectangles (glyph rows) against a reference blit per row: every
// code, every shift, spans of one word up to past the vector loops' start,
// source rows of their own stride. The short spans start and end on both
// sides of the shift within their words, so that the first word does and
// does not take bits of the source word before, and the last word does and
// does not need a source word of its own.
TEST(BlitPrimitives, BitmapRectanglesMatchRowByRowBlits) {
  std::mt19937 rng(23);
  const uint32_t stride = 16, srcStride = 15, lines = 4;
  for (int code = 0; code < 256; ++code) {
    for (uint32_t shift : {0u, 1u, 7u, 31u}) {
      const int x = 64 + static_cast<int>(shift);  // the bitmap's left column
      for (const auto& span : {std::pair{x, x + 5}, {x + 3, x + 40}, {x + 31, x + 97}, {x, x + 100}, {x, x + 159},
                               {x + 1, x + 1}, {x + 2, x + 30}, {x + 33, x + 62}, {x + 5, x + 70}, {x + 40, x + 41},
                               {x + 20, x + 130}, {x, x + 400}, {x + 7, x + 330}}) {
        const int xa = span.first, xb = span.second;
        const std::vector<uint32_t> source = RandomRow(rng, srcStride * lines);
        const uint32_t* src = source.data() + (xa / 32 - x / 32);
        const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
        std::vector<uint32_t> fast = before, slow = before;
        StoreRopPattern = rng();
        RopBlitRectSolid(Target(static_cast<uint8_t>(code), false), fast.data() + xa / 32, stride, lines, xa, xb,
                         shift, src, srcStride);
        for (uint32_t line = 0; line < lines; ++line)
          RopBlitSolid(Target(static_cast<uint8_t>(code), true), slow.data() + line * stride + xa / 32, xa, xb, shift,
                       src + line * srcStride);
        ASSERT_EQ(fast, slow) << "code " << code << " shift " << shift << " span " << xa << ".." << xb;
      }
    }
  }
}

// Glyph rows whose source rows hold only the bitmap's own words, packed one
// after the other and ending with the last row: when the last destination
// word's columns all come from the source word before, the word after is
// never read (past the last row it lies outside the bitmap). S | D (black
// glyphs) and a mode through the coefficients, rows of one and two words
// and rows long enough for the vector loops.
TEST(BlitPrimitives, BitmapRectanglesReadOnlyTheBitmapsWords) {
  std::mt19937 rng(31);
  const uint32_t stride = 16, lines = 3;
  struct Case {
    uint32_t shift;
    int width;  // the last column lies left of the shift within its word
  } cases[] = {{7, 30}, {7, 62}, {20, 20}, {31, 20}, {12, 25}, {7, 350}, {12, 345}};
  for (int code : {0xEE, 0xB8}) {
    for (const Case& c : cases) {
      const int x = 64 + static_cast<int>(c.shift), xa = x, xb = x + c.width - 1;
      ASSERT_LT(static_cast<uint32_t>(xb & 31), c.shift);
      const uint32_t rowWords = static_cast<uint32_t>(c.width + 31) / 32;
      const std::vector<uint32_t> source = RandomRow(rng, rowWords * lines);  // exactly the bitmap
      const std::vector<uint32_t> before = RandomRow(rng, stride * lines);
      std::vector<uint32_t> fast = before, slow = before;
      StoreRopPattern = rng();
      RopBlitRectSolid(Target(static_cast<uint8_t>(code), false), fast.data() + xa / 32, stride, lines, xa, xb, c.shift,
                       source.data(), rowWords);
      for (uint32_t line = 0; line < lines; ++line)
        RopBlitSolid(Target(static_cast<uint8_t>(code), true), slow.data() + line * stride + xa / 32, xa, xb, c.shift,
                     source.data() + line * rowWords);
      ASSERT_EQ(fast, slow) << "code " << code << " shift " << c.shift << " width " << c.width;
    }
  }
}

}  // namespace
}  // namespace rm
