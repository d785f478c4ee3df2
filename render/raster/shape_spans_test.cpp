// The band player's parallelograms and triangles.
#include "raster/shape_spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "band_page.h"
#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "recorded_page.h"

namespace rm {
namespace {

using rmtest::Fx;

struct P {
  double x, y;
};

// Signed distance of q into the convex polygon (positive inside).
double Into(const P* c, int n, P q) {
  double area = 0;
  for (int i = 0; i < n; ++i) area += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
  double d = INFINITY;
  for (int i = 0; i < n; ++i) {
    const P a = c[i], b = c[(i + 1) % n];
    const double cross = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
    d = std::min(d, (area > 0 ? cross : -cross) / std::hypot(b.x - a.x, b.y - a.y));
  }
  return d;
}

// Random parallelograms, thin and wide, steep and flat: every pixel whose
// centre lies inside is painted; none whose centre lies more than a pixel
// outside.
TEST(ShapeSpans, ParallelogramsPaintTheirPixelCentres) {
  std::mt19937 rng(19);
  std::uniform_real_distribution<double> pos(100, 300), vec(-80, 80), thin(0.2, 3);
  for (int k = 0; k < 300; ++k) {
    SCOPED_TRACE(k);
    const double ax = vec(rng), ay = k % 3 == 0 ? thin(rng) : std::fabs(vec(rng)), bx = vec(rng),
                 by = std::fabs(vec(rng)) + ay + 0.5;
    const Fixed16 v[6] = {Fx(pos(rng)), Fx(pos(rng)), Fx(ax), Fx(ay), Fx(bx), Fx(by)};
    const P c[4] = {{v[0] / 65536.0, v[1] / 65536.0},
                    {(v[0] + v[2]) / 65536.0, (v[1] + v[3]) / 65536.0},
                    {(v[0] + v[2] + v[4]) / 65536.0, (v[1] + v[3] + v[5]) / 65536.0},
                    {(v[0] + v[4]) / 65536.0, (v[1] + v[5]) / 65536.0}};
    int32_t first, last;
    ParallelogramLines(v, &first, &last);
    for (int32_t y = first - 2; y <= last + 2; ++y) {
      int32_t xa = 1, xb = 0;
      const bool any = ParallelogramLine(v, y, &xa, &xb);
      for (int32_t x = 0; x < 700; ++x) {
        const double d = Into(c, 4, {x + 0.5, y + 0.5});
        const bool painted = any && x >= xa && x <= xb;
        if (d > 1e-6) {
          ASSERT_TRUE(painted) << x << ", " << y;
        }
        if (d < -1) {
          ASSERT_FALSE(painted) << x << ", " << y;
        }
      }
    }
  }
}

TEST(ShapeSpans, TrianglesPaintTheirPixelCentres) {
  std::mt19937 rng(6115);
  std::uniform_int_distribution<int> pos(0, 120);
  for (int k = 0; k < 300; ++k) {
    SCOPED_TRACE(k);
    int16_t p[6];
    for (int16_t& v : p) v = static_cast<int16_t>(pos(rng) - 20);  // negative coordinates too
    const P c[3] = {{double(p[0]), double(p[1])}, {double(p[2]), double(p[3])}, {double(p[4]), double(p[5])}};
    int32_t first, last;
    TriangleLines(p, &first, &last);
    for (int32_t y = first - 1; y <= last + 1; ++y) {
      int32_t xa = 1, xb = 0;
      const bool any = TriangleLine(p, y, &xa, &xb);
      for (int32_t x = -30; x < 130; ++x) {
        const double d = Into(c, 3, {double(x), double(y)});
        const bool painted = any && x >= xa && x <= xb;
        if (d > 1e-6) {
          ASSERT_TRUE(painted) << x << ", " << y;
        }
        if (d < -1) {
          ASSERT_FALSE(painted) << x << ", " << y;
        }
      }
    }
  }
}

TEST(ShapeSpans, TriangleEdgeCases) {
  int32_t xa, xb;
  // Three vertices on one line: one span across them.
  const int16_t flat[6] = {10, 50, 30, 50, 20, 50};
  ASSERT_TRUE(TriangleLine(flat, 50, &xa, &xb));
  EXPECT_EQ(xa, 10);
  EXPECT_EQ(xb, 30);
  // A pointed bottom ends in its vertex's single column; a flat bottom
  // spans its two lower vertices.
  const int16_t pointed[6] = {10, 0, 40, 10, 20, 30};
  ASSERT_TRUE(TriangleLine(pointed, 30, &xa, &xb));
  EXPECT_EQ(xa, 20);
  EXPECT_EQ(xb, 20);
  const int16_t flatBottom[6] = {25, 0, 40, 30, 10, 30};
  ASSERT_TRUE(TriangleLine(flatBottom, 30, &xa, &xb));
  EXPECT_EQ(xa, 10);
  EXPECT_EQ(xb, 40);
}

class ShapeBands : public rmtest::BandPage {};

// Shapes across band boundaries and two parallelograms sharing an edge,
// painted with XOR: the page shows each pixel of their union exactly once
// (a pixel painted twice would be white again), and the bands meet without
// a gap.
TEST_F(ShapeBands, BandSeamsAndSharedEdgesUnderXor) {
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0x5A);  // pattern XOR destination
  CurrentJob().recorder.brushId = kBrushBlack;
  // Two parallelograms side by side: the second starts on the first's right
  // side. Both cross the band boundaries at lines 256 and 512.
  const Fixed16 a[6] = {Fx(100.3), Fx(200.7), Fx(40.25), Fx(10.5), Fx(60.1), Fx(400.2)};
  const Fixed16 b[6] = {a[0] + a[2], a[1] + a[3], Fx(35.5), Fx(30.75), a[4], a[5]};
  ASSERT_NE(BandPutParallelogram(a[0], a[1], a[2], a[3], a[4], a[5]), 0);
  ASSERT_NE(BandPutParallelogram(b[0], b[1], b[2], b[3], b[4], b[5]), 0);
  const int16_t t[6] = {400, 240, 520, 700, 330, 560};
  ASSERT_NE(BandPutTriangle(Fx(t[0]), Fx(t[1]), Fx(t[2]), Fx(t[3]), Fx(t[4]), Fx(t[5])), 0);
  const rmtest::PagePixels page = rmtest::RecordedPage();

  std::set<std::pair<int, int>> expected;
  for (const Fixed16* v : {a, b}) {
    int32_t first, last;
    ParallelogramLines(v, &first, &last);
    for (int32_t y = first; y <= last; ++y) {
      int32_t xa, xb;
      if (!ParallelogramLine(v, y, &xa, &xb)) continue;
      for (int32_t x = xa; x <= xb; ++x) ASSERT_TRUE(expected.insert({x, y}).second) << "twice: " << x << ", " << y;
    }
  }
  for (int32_t y = 240; y <= 700; ++y) {
    int32_t xa, xb;
    if (TriangleLine(t, y, &xa, &xb))
      for (int32_t x = xa; x <= xb; ++x) expected.insert({x, y});
  }
  size_t black = 0;
  for (int y = 150; y < 750; ++y)
    for (int x = 50; x < 650; ++x) {
      const bool want = expected.count({x, y}) > 0;
      ASSERT_EQ(page.Black(x, y), want) << x << ", " << y;
      black += want;
    }
  EXPECT_GT(black, 40000u);
}

// Many parallelograms under XOR, each line painted as ParallelogramLine
// gives it: corners on and a 1/65536 either side of pixel centres and of
// line centres, flat ones too thin for any line centre, ones with
// horizontal sides, across the band boundaries at lines 256 and 512. A
// pixel is black where an odd number of them hold it.
TEST_F(ShapeBands, PlayedLinesAreTheParallelogramLines) {
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0x5A);  // pattern XOR destination
  CurrentJob().recorder.brushId = kBrushBlack;
  std::mt19937 rng(41);
  const Fixed16 nudges[] = {0, 1, -1, 0x8000, 0x8001, 0x7FFF};
  auto at = [&](int lo, int span) {
    return Fx(lo + static_cast<int>(rng() % static_cast<uint32_t>(span))) + nudges[rng() % 6];
  };
  std::set<std::pair<int, int>> odd;
  for (int k = 0; k < 60; ++k) {
    Fixed16 v[6] = {at(60, 400), at(200, 360), at(-40, 80), at(0, 40), at(-40, 80), at(0, 120)};
    if (k % 5 == 0) v[3] = 0;                                     // a horizontal side
    if (k % 7 == 0) v[3] = nudges[rng() % 6] & 0xFFFF, v[5] = 0x4000;  // too flat for a line centre
    ASSERT_NE(BandPutParallelogram(v[0], v[1], v[2], v[3], v[4], v[5]), 0);
    int32_t first, last;
    ParallelogramLines(v, &first, &last);
    for (int32_t y = first; y <= last; ++y) {
      int32_t xa, xb;
      if (!ParallelogramLine(v, y, &xa, &xb)) continue;
      for (int32_t x = xa; x <= xb; ++x)
        if (!odd.insert({x, y}).second) odd.erase({x, y});
    }
  }
  const rmtest::PagePixels page = rmtest::RecordedPage();
  for (int y = 150; y < 750; ++y)
    for (int x = 0; x < 600; ++x) ASSERT_EQ(page.Black(x, y), odd.count({x, y}) > 0) << x << ", " << y;
  EXPECT_GT(odd.size(), 10000u);
}

// With a clip box the lines and columns stay inside it.
TEST_F(ShapeBands, ClippedShapesStayInTheBox) {
  CurrentJob().recorder.clip.left = Fx(150), CurrentJob().recorder.clip.top = Fx(230);
  CurrentJob().recorder.clip.right = Fx(260), CurrentJob().recorder.clip.bottom = Fx(300);
  CurrentJob().recorder.clip.kind = kBandClipRectangle;
  CurrentJob().recorder.brushId = kBrushBlack;
  ASSERT_NE(BandPutParallelogram(Fx(100), Fx(200), Fx(200), Fx(1), Fx(30), Fx(200)), 0);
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

}  // namespace
}  // namespace rm
