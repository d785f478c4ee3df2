// Hairline segments cut to a box and to slanted clip pieces.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/clip_region.h"
#include "graphics/scan_convert.h"
#include "graphics/span_sink.h"

namespace rm {
namespace {

constexpr Fixed16 F16(double v) { return static_cast<Fixed16>(v * 65536); }

struct Segments final : SpanSink {
  std::vector<Segment> got;
  int TrapezoidCallback(Fixed16, Fixed16, const Trapezoid*) override { return 0; }
  int SegmentCallback(const Segment* s) override { return got.push_back(*s), 1; }
};

Segment Make(double x0, double y0, double x1, double y1) {
  Segment s{F16(x0), F16(y0), F16(x1), F16(y1), 0};
  if (y1 != y0) s.slope = FixedDiv(F16(x1 - x0), F16(y1 - y0));
  return s;
}

TEST(ClipSegments, AgainstABox) {
  struct Case {
    const char* what;
    Segment s;
    int pieces;
    double x0, y0, x1, y1;  // of the piece
  };
  const Case cases[] = {
      {"inside", Make(120, 110, 180, 190), 1, 120, 110, 180, 190},
      {"above", Make(120, 10, 180, 90), 0, 0, 0, 0, 0},
      {"below", Make(120, 210, 180, 290), 0, 0, 0, 0, 0},
      {"horizontal, cut to the sides", Make(50, 150, 250, 150), 1, 100, 150, 200, 150},
      {"vertical outside", Make(250, 120, 250, 180), 0, 0, 0, 0, 0},
      {"vertical, cut to top and bottom", Make(150, 50, 150, 250), 1, 150, 100, 150, 200},
      {"slanted across the left side", Make(50, 120, 150, 170), 1, 100, 145, 150, 170},
      {"slanted through two corners' sides", Make(50, 50, 250, 250), 1, 100, 100, 200, 200},
      {"slanted past the corner", Make(50, 140, 120, 0), 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Segments out;
    ASSERT_EQ(ClipSegmentToBox(&c.s, F16(100), F16(200), F16(100), F16(200), out), 1);
    ASSERT_EQ(static_cast<int>(out.got.size()), c.pieces);
    if (!c.pieces) continue;
    const Segment& g = out.got[0];
    EXPECT_NEAR(g.x0 / 65536.0, c.x0, 0.01);
    EXPECT_NEAR(g.y0 / 65536.0, c.y0, 0.01);
    EXPECT_NEAR(g.x1 / 65536.0, c.x1, 0.01);
    EXPECT_NEAR(g.y1 / 65536.0, c.y1, 0.01);
    EXPECT_EQ(g.slope, c.s.slope);
  }
}

TEST(ClipSegments, AgainstASlantedPiece) {
  // A piece from line 100 to 200 whose left side runs from x 100 to 200 and
  // whose right side stands at 300.
  ClipPiece p{};
  p.top = F16(100), p.bottom = F16(200);
  p.trapezoid = MakeTrapezoid(F16(100), F16(200), F16(300), F16(300), F16(1), 0);
  Segments out;
  // A horizontal line at 150 starts at the left side's x there.
  const Segment h = Make(0, 150, 400, 150);
  ASSERT_EQ(ClipSegmentToTrapezoid(&h, p, out), 1);
  ASSERT_EQ(out.got.size(), 1u);
  EXPECT_NEAR(out.got[0].x0 / 65536.0, 150, 0.01);
  EXPECT_NEAR(out.got[0].x1 / 65536.0, 300, 0.01);
  // A vertical line at x 120 is inside only above line 120.
  const Segment v = Make(120, 50, 120, 250);
  ASSERT_EQ(ClipSegmentToTrapezoid(&v, p, out), 1);
  ASSERT_EQ(out.got.size(), 2u);
  EXPECT_NEAR(out.got[1].y0 / 65536.0, 100, 0.01);
  EXPECT_NEAR(out.got[1].y1 / 65536.0, 120, 0.01);
  // A refusing sink stops the cut.
  struct Refuse final : SpanSink {
    int TrapezoidCallback(Fixed16, Fixed16, const Trapezoid*) override { return 0; }
    int SegmentCallback(const Segment*) override { return 0; }
  } refuse;
  EXPECT_EQ(ClipSegmentToTrapezoid(&h, p, refuse), 0);
}

}  // namespace
}  // namespace rm
