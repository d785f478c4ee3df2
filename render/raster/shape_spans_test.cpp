// The band player's parallelograms and triangles: the spans of each form,
// worked out by hand from the rules, and the shapes played through the band
// lists.
#include "raster/shape_spans.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "band_page.h"
#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "recorded_page.h"

namespace rm {
namespace {

using rmtest::Fx;

// A span [a, b] of a line.
struct Span {
  int32_t line, a, b;
  bool operator==(const Span& o) const { return line == o.line && a == o.a && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Span& s) {
  return out << "line " << s.line << " [" << s.a << ", " << s.b << "]";
}

std::vector<Span> SpansOf(const ShapeBand& band) {
  std::vector<Span> out;
  for (int32_t r = band.first; r <= band.last; ++r)
    if (band.xa[r] <= band.xb[r]) out.push_back({band.top + r, band.xa[r], band.xb[r]});
  return out;
}

// Lines first..last (inclusive) each from a to b.
std::vector<Span> Lines(int32_t first, int32_t last, int32_t a, int32_t b) {
  std::vector<Span> out;
  for (int32_t y = first; y <= last; ++y) out.push_back({y, a, b});
  return out;
}
std::vector<Span> operator+(std::vector<Span> a, const std::vector<Span>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

ShapeBand Band(int32_t top) {
  ShapeBand band;
  band.top = top, band.bottom = top + kBandLines - 1;
  return band;
}

ShapeBand ClipBand(int32_t top, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  ShapeBand band = Band(top);
  band.clipX0 = x0, band.clipY0 = y0, band.clipX1 = x1, band.clipY1 = y1;
  return band;
}

constexpr uint32_t kUnclipped = CommandWord(kOpParallelogram, (kBrushBlack << 12) | kClipInside);
constexpr uint32_t kClipped = CommandWord(kOpParallelogram, (kBrushBlack << 12) | 1);

struct ParallelogramCase {
  const char* what;
  double v[6];  // X, Y, AX, AY, BX, BY
  int32_t bandTop;
  uint32_t command;
  ShapeBand band;  // band lines and clip box (top set from bandTop)
  std::vector<Span> spans;
};

// Every rule of the single-band thin and general forms, the across-bands
// forms and the clipped form. The shape "AY just below 1.5": X 100, Y 10,
// A (1, AY), B (0, 10).
TEST(ShapeSpans, ParallelogramForms) {
  const double belowThin = 0x17FFF / 65536.0, thin = 1.5;
  const ParallelogramCase cases[] = {
      {"short thin shape of three lines: half spans on its first and last lines",
       {10.25, 20.5, 1, 0.5, 1, 1.5}, 0, kUnclipped, Band(0),
       {{20, 9, 11}, {21, 9, 13}, {22, 11, 13}}},
      {"short thin shape of one line: its first line's half span alone",
       {10.25, 20.25, 1, 0.25, 1, 0.25}, 0, kUnclipped, Band(0), {{20, 9, 11}}},
      {"AY just below 1.5 lines: the thin form (first line to the middle of A, last line at the bottom corner)",
       {100, 10, 1, belowThin, 0, 10}, 0, kUnclipped, Band(0),
       std::vector<Span>{{10, 100, 100}} + Lines(11, 20, 100, 101) + std::vector<Span>{{21, 101, 101}}},
      {"AY of exactly 1.5 lines: the general form", {100, 10, 1, thin, 0, 10}, 0, kUnclipped, Band(0),
       std::vector<Span>{{10, 100, 100}} + Lines(11, 21, 100, 101)},
      {"thin, rightward (F = 1, s > 0): first line, two-line memory, last line",
       {20, 5.5, 0.75, 0.25, 4, 8}, 0, kUnclipped, Band(0),
       {{5, 19, 20}, {6, 20, 20}, {7, 20, 21}, {8, 20, 21}, {9, 21, 22}, {10, 21, 22}, {11, 22, 23}, {12, 22, 23},
        {13, 23, 24}}},
      {"thin, leftward (F = 0, s < 0): the mirror rules",
       {20, 5.5, -0.75, 0.25, -4, 8}, 0, kUnclipped, Band(0),
       {{5, 19, 20}, {6, 19, 19}, {7, 18, 19}, {8, 18, 19}, {9, 17, 18}, {10, 17, 18}, {11, 16, 17}, {12, 16, 17},
        {13, 15, 16}}},
      {"general form: both sides from P0, the side from P0 + A, the sides from both corners, line yB",
       {50.5, 3.25, 4, 2, -3, 6}, 0, kUnclipped, Band(0),
       {{3, 50, 52}, {4, 49, 54}, {5, 49, 54}, {6, 48, 54}, {7, 48, 53}, {8, 47, 53}, {9, 47, 52}, {10, 49, 52},
        {11, 51, 51}}},
      // The thin shape of the third row moved down across line 256: no
      // special first or last line in either band.
      {"thin shape across the band bottom: from its top line on, no first-line rule", {100, 250, 1, belowThin, 0, 10}, 0,
       kUnclipped, Band(0), Lines(250, 255, 100, 101)},
      {"thin shape across the band top: to its bottom line, no last-line rule", {100, 250, 1, belowThin, 0, 10}, 256,
       kUnclipped, Band(256), Lines(256, 261, 100, 101)},
      // The general shape above moved down by 250 lines (lines 253 to 261).
      {"general shape across the band bottom: as in one band", {50.5, 253.25, 4, 2, -3, 6}, 0, kUnclipped, Band(0),
       {{253, 50, 52}, {254, 49, 54}, {255, 49, 54}}},
      {"general shape across the band top: its sides at line 256 between the corners, corner B and line yB in the band",
       {50.5, 253.25, 4, 2, -3, 6}, 256, kUnclipped, Band(256),
       {{256, 48, 54}, {257, 48, 53}, {258, 47, 53}, {259, 47, 52}, {260, 49, 52}, {261, 51, 51}}},
      {"clipped general shape whose first line lies below corner B: the sides from both corners", {50.5, 253.25, 4, 2, -3, 6}, 256,
       kClipped, ClipBand(256, 0, 260, 1000, 300), {{260, 49, 52}, {261, 51, 51}}},
      {"a thin shape under a clip box takes the general form", {100, 10, 1, belowThin, 0, 10}, 0, kClipped,
       ClipBand(0, 0, 0, 1000, 255), std::vector<Span>{{10, 100, 100}} + Lines(11, 21, 100, 101)},
      {"a clip box cuts lines and columns: nothing outside it", {100, 10, 1, belowThin, 0, 10}, 0, kClipped,
       ClipBand(0, 101, 12, 300, 18), Lines(12, 18, 101, 101)},
      {"a clip box left of the shape: every cut span is empty", {100, 10, 1, belowThin, 0, 10}, 0, kClipped,
       ClipBand(0, 0, 0, 99, 255), {}},
      // A's slope taken as 0 would make A (pointing right) the left side
      // while B leans right too: line 10 would run from 104 to 100, and so
      // on down, painting nothing. A flat A is the left side only when it
      // points left.
      {"clipped, AY = 0, A and B leaning the same way: the shape is painted", {100, 10.5, 4, 0, 2, 4}, 0, kClipped,
       ClipBand(0, 0, 0, 1000, 255),
       {{10, 100, 104}, {11, 100, 104}, {12, 100, 105}, {13, 101, 105}, {14, 102, 106}}},
  };
  for (const ParallelogramCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeBand band = c.band;
    Fixed16 v[6];
    for (int i = 0; i < 6; ++i) v[i] = Fx(c.v[i]);
    PlayParallelogramSpans(band, c.command, v);
    EXPECT_EQ(SpansOf(band), c.spans);
  }
}

// Each line's span touches the span of the line above (8-connected).
bool LinesConnected(const std::vector<Span>& spans) {
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].line != spans[i - 1].line + 1 || spans[i].a > spans[i - 1].b + 1 || spans[i].b < spans[i - 1].a - 1)
      return false;
  return !spans.empty();
}

// Thin slanted shapes whose slope passes their width. As the rules stood,
// worked by hand (`asGiven`), a line stepped clear of the line above: a
// leftward shape's first line (the step to the next line links only
// left = min(int(Ls), right above), which holds a rightward shape
// together), and across a band boundary every line of the first two in
// each band (no link at all, and the two-line memory starting afresh at
// the band top). Played, each line reaches the line above, and only those
// lines differ.
TEST(ShapeSpans, ThinShapesStayConnectedFromLineToLine) {
  struct Case {
    const char* what;
    double v[6];
    std::vector<int32_t> bandTops;
    std::vector<Span> asGiven, played;
  } cases[] = {
      {"leftward, in one band: the first line", {40, 10, 0.125, 0.375, -12, 4}, {0},
       {{10, 40, 40}, {11, 37, 38}, {12, 34, 40}, {13, 31, 37}, {14, 28, 34}},
       {{10, 40, 40}, {11, 37, 40}, {12, 34, 40}, {13, 31, 37}, {14, 28, 34}}},
      {"rightward, across line 256", {40, 254, -0.0625, 0.125, 16, 4}, {0, 256},
       {{254, 39, 40}, {255, 43, 44}, {256, 47, 48}, {257, 51, 52}, {258, 48, 56}},
       {{254, 39, 40}, {255, 40, 44}, {256, 40, 48}, {257, 44, 52}, {258, 48, 56}}},
      {"leftward, across line 256", {40, 254, 0.0625, 0.125, -16, 4}, {0, 256},
       {{254, 40, 40}, {255, 36, 36}, {256, 32, 32}, {257, 28, 28}, {258, 24, 32}},
       {{254, 40, 40}, {255, 36, 40}, {256, 32, 40}, {257, 28, 36}, {258, 24, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(LinesConnected(c.asGiven));
    Fixed16 v[6];
    for (int i = 0; i < 6; ++i) v[i] = Fx(c.v[i]);
    std::vector<Span> played;
    for (int32_t top : c.bandTops) {
      ShapeBand band = Band(top);
      PlayParallelogramSpans(band, kUnclipped, v);
      played = played + SpansOf(band);
    }
    EXPECT_EQ(played, c.played);
    EXPECT_TRUE(LinesConnected(played));
  }
}

struct TriangleCase {
  const char* what;
  int16_t p[6];  // x0, y0 (top), x1, y1 (lower right), x2, y2 (lower left)
  ShapeBand band;
  uint32_t command;
  std::vector<Span> spans;
};

TEST(ShapeSpans, TriangleForms) {
  constexpr uint32_t unclipped = CommandWord(kOpTriangle, (kBrushBlack << 12) | kClipInside);
  constexpr uint32_t clipped = CommandWord(kOpTriangle, (kBrushBlack << 12) | 1);
  const TriangleCase cases[] = {
      {"three vertices on one line: from min(x0, x2) to max(x0, x1)", {25, 5, 30, 5, 12, 5}, Band(0), unclipped,
       {{5, 12, 30}}},
      {"flat bottom: its last line from min(x1, x2) to max(x1, x2)", {20, 0, 30, 4, 10, 4}, Band(0), unclipped,
       {{0, 20, 20}, {1, 17, 22}, {2, 15, 25}, {3, 12, 27}, {4, 10, 30}}},
      {"pointed bottom: the long side's slope kept, the short side replaced at P1, one column at the bottom",
       {20, 0, 30, 2, 16, 6}, Band(0), unclipped,
       {{0, 20, 20}, {1, 19, 25}, {2, 18, 30}, {3, 17, 26}, {4, 17, 23}, {5, 16, 19}, {6, 16, 16}}},
      {"P2 on the top line: sides from x2 and x0, then P1's column", {20, 10, 24, 14, 10, 10}, Band(0), unclipped,
       {{10, 10, 20}, {11, 13, 21}, {12, 17, 22}, {13, 20, 23}, {14, 24, 24}}},
      {"P1 on the top line: sides from x0 and x1, then P2's column", {10, 10, 20, 10, 14, 14}, Band(0), unclipped,
       {{10, 10, 20}, {11, 11, 18}, {12, 12, 17}, {13, 13, 15}, {14, 14, 14}}},
      {"lower vertices the other way round: sorted line by line inside one band", {20, 0, 10, 4, 30, 4}, Band(0),
       unclipped, {{0, 20, 20}, {1, 17, 22}, {2, 15, 25}, {3, 12, 27}, {4, 10, 30}}},
      {"the same across the band bottom: not sorted, so its lines below the top are empty",
       {20, 254, 10, 258, 30, 258}, Band(0), unclipped, {{254, 20, 20}}},
      {"the same across the band top: the last line alone", {20, 254, 10, 258, 30, 258}, Band(256), unclipped,
       {{258, 10, 30}}},
      {"crossing the band bottom: lines to the band's last", {100, 250, 110, 270, 90, 262}, Band(0), unclipped,
       {{250, 100, 100}, {251, 99, 100}, {252, 98, 101}, {253, 97, 101}, {254, 96, 102}, {255, 95, 102}}},
      {"crossing the band top: sides advanced by whole lines from their vertices", {100, 250, 110, 270, 90, 262},
       Band(256), unclipped,
       {{256, 95, 103}, {257, 94, 103}, {258, 93, 104}, {259, 92, 104}, {260, 91, 105}, {261, 90, 105},
        {262, 90, 106}, {263, 92, 106}, {264, 95, 107}, {265, 97, 107}, {266, 100, 108}, {267, 102, 108},
        {268, 105, 109}, {269, 107, 109}, {270, 110, 110}}},
      {"under a clip box: the box's rows and columns", {100, 250, 110, 270, 90, 262},
       ClipBand(256, 95, 260, 106, 264), clipped,
       {{260, 95, 105}, {261, 95, 105}, {262, 95, 106}, {263, 95, 106}, {264, 95, 106}}},
      {"under a clip box right of the bottom vertex: the last line is skipped", {100, 250, 110, 270, 90, 262},
       ClipBand(256, 111, 256, 200, 300), clipped, {}},
  };
  for (const TriangleCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeBand band = c.band;
    PlayTriangleSpans(band, c.command, c.p);
    EXPECT_EQ(SpansOf(band), c.spans);
  }
}

class ShapeBands : public rmtest::BandPage {};

// With a clip box the lines and columns stay inside it, thin and wide
// parallelograms and triangles, across the band boundary at line 256.
TEST_F(ShapeBands, ClippedShapesStayInTheBox) {
  CurrentJob().recorder.clip.left = Fx(150), CurrentJob().recorder.clip.top = Fx(230);
  CurrentJob().recorder.clip.right = Fx(260), CurrentJob().recorder.clip.bottom = Fx(300);
  CurrentJob().recorder.clip.kind = kBandClipRectangle;
  CurrentJob().recorder.brushId = kBrushBlack;
  ASSERT_NE(BandPutParallelogram(Fx(100), Fx(200), Fx(200), Fx(1), Fx(30), Fx(200)), 0);
  ASSERT_NE(BandPutParallelogram(Fx(140.5), Fx(210.25), Fx(20), Fx(40), Fx(-5), Fx(120)), 0);
  ASSERT_NE(BandPutTriangle(Fx(200), Fx(180), Fx(400), Fx(400), Fx(120), Fx(350)), 0);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  size_t black = 0;
  for (int y = 150; y < 450; ++y)
    for (int x = 50; x < 450; ++x) {
      if (!page.Black(x, y)) continue;
      ++black;
      ASSERT_TRUE(x >= 150 && x <= 260 && y >= 230 && y <= 300) << x << ", " << y;
    }
  EXPECT_GT(black, 3000u);
}

// A shape played from the band lists paints in each band exactly the spans
// its form gives there: the single-band form for one inside a band, the
// across-bands form in both bands for one crossing line 256.
TEST_F(ShapeBands, PlayedShapesPaintTheirFormsSpans) {
  CurrentJob().recorder.brushId = kBrushBlack;
  const Fixed16 inBand[6] = {Fx(20), Fx(5.5), Fx(0.75), Fx(0.25), Fx(4), Fx(8)};
  const Fixed16 across[6] = {Fx(100), Fx(250), Fx(1), 0x17FFF, 0, Fx(10)};
  const int16_t triangle[6] = {300, 250, 310, 270, 290, 262};
  ASSERT_NE(BandPutParallelogram(inBand[0], inBand[1], inBand[2], inBand[3], inBand[4], inBand[5]), 0);
  ASSERT_NE(BandPutParallelogram(across[0], across[1], across[2], across[3], across[4], across[5]), 0);
  ASSERT_NE(BandPutTriangle(Fx(triangle[0]), Fx(triangle[1]), Fx(triangle[2]), Fx(triangle[3]), Fx(triangle[4]),
                            Fx(triangle[5])),
            0);
  std::map<std::pair<int, int>, int> expected;
  for (int32_t top : {0, 256}) {
    ShapeBand a = Band(top), b = Band(top), c = Band(top);
    PlayParallelogramSpans(a, kUnclipped, inBand);
    PlayParallelogramSpans(b, kUnclipped, across);
    PlayTriangleSpans(c, CommandWord(kOpTriangle, (kBrushBlack << 12) | kClipInside), triangle);
    for (const ShapeBand* band : {&a, &b, &c})
      for (const Span& s : SpansOf(*band))
        for (int32_t x = s.a; x <= s.b; ++x) expected[{x, s.line}] = 1;
  }
  const rmtest::PagePixels page = rmtest::RecordedPage();
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(page.Black(x, y), expected.count({x, y}) > 0) << x << ", " << y;
}

}  // namespace
}  // namespace rm
