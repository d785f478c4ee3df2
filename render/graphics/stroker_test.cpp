// Strokes through PaintPath onto a page, checked against the ideal stroke.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <cmath>
#include <vector>

#include "base/job_context.h"
#include "graphics/paint_path.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker.h"
#include "graphics/stroker_p.h"
#include "job/job_lifecycle.h"
#include "painting_page.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "thin_dashed_lines.h"

namespace rm {
namespace {

constexpr double kPiD = 3.14159265358979323846;

using rmtest::AttrList;

struct V {
  double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(double k, V a) { return {k * a.x, k * a.y}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
double Cross(V a, V b) { return a.x * b.y - a.y * b.x; }
double Len(V a) { return std::hypot(a.x, a.y); }
V Unit(V a) { return (1 / Len(a)) * a; }
V Perp(V a) { return {-a.y, a.x}; }

// The ideal stroke as convex polygons and discs.
struct Ideal {
  std::vector<std::vector<V>> polygons;
  std::vector<std::pair<V, double>> discs;

  // Signed distance of p into the shape: positive inside.
  static double Into(const std::vector<V>& poly, V p) {
    double area = 0;
    for (size_t i = 0; i < poly.size(); ++i) area += Cross(poly[i], poly[(i + 1) % poly.size()]);
    const double sign = area > 0 ? 1 : -1;
    double inside = INFINITY, outside = 0;
    bool in = true;
    for (size_t i = 0; i < poly.size(); ++i) {
      const V a = poly[i], b = poly[(i + 1) % poly.size()];
      const double d = sign * Cross(b - a, p - a) / Len(b - a);
      inside = std::min(inside, d);
      if (d < 0) in = false;
    }
    if (in) return inside;
    for (size_t i = 0; i < poly.size(); ++i) {
      const V a = poly[i], b = poly[(i + 1) % poly.size()];
      const double t = std::clamp(Dot(p - a, b - a) / Dot(b - a, b - a), 0.0, 1.0);
      const double d = Len(p - (a + t * (b - a)));
      outside = outside == 0 ? d : std::min(outside, d);
    }
    return -outside;
  }
  double Depth(V p) const {
    double best = -INFINITY;
    for (const auto& poly : polygons) best = std::max(best, Into(poly, p));
    for (const auto& [c, r] : discs) best = std::max(best, r - Len(p - c));
    return best;
  }
};

enum Cap { kButt, kRound, kSquare, kTriangle };
enum Join { kMiter, kRoundJoin, kBevel, kNone };

Ideal IdealStroke(const std::vector<V>& pts, double h, int cap, int join, double miterLimit) {
  Ideal s;
  const size_t n = pts.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const V a = pts[i], b = pts[i + 1], p = h * Perp(Unit(b - a));
    s.polygons.push_back({a - p, b - p, b + p, a + p});
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    const V j = pts[i], d1 = Unit(pts[i] - pts[i - 1]), d2 = Unit(pts[i + 1] - pts[i]);
    const double turn = Cross(d1, d2);
    // The outer corners.
    const V c1 = j + (turn > 0 ? -h : h) * Perp(d1), c2 = j + (turn > 0 ? -h : h) * Perp(d2);
    const double theta = std::acos(std::clamp(Dot(-1 * d1, d2), -1.0, 1.0));  // the angle between the segments
    if (join == kRoundJoin || (join == kNone && cap == kRound)) {
      s.discs.push_back({j, h});
    } else if (join == kNone && cap == kTriangle) {
      s.polygons.push_back({j - h * Perp(d1), j + h * Perp(d1), j + h * d1});
      s.polygons.push_back({j - h * Perp(d2), j + h * Perp(d2), j - h * d2});
    } else if (join == kBevel || (join == kMiter && 1 / std::sin(theta / 2) > miterLimit)) {
      s.polygons.push_back({j, c1, c2});
    } else if (join == kMiter) {
      const V m = j + (h / std::sin(theta / 2)) * Unit((c1 - j) + (c2 - j));
      s.polygons.push_back({j, c1, m, c2});
    }
  }
  const V s0 = pts[0], e0 = pts[n - 1];
  const V ds = Unit(pts[1] - pts[0]), de = Unit(pts[n - 1] - pts[n - 2]);
  if (cap == kRound) {
    s.discs.push_back({s0, h});
    s.discs.push_back({e0, h});
  } else if (cap == kSquare) {
    s.polygons.push_back({s0 - h * ds - h * Perp(ds), s0 - h * Perp(ds), s0 + h * Perp(ds), s0 - h * ds + h * Perp(ds)});
    s.polygons.push_back({e0 - h * Perp(de), e0 + h * de - h * Perp(de), e0 + h * de + h * Perp(de), e0 + h * Perp(de)});
  } else if (cap == kTriangle) {
    s.polygons.push_back({s0 - h * Perp(ds), s0 + h * Perp(ds), s0 - h * ds});
    s.polygons.push_back({e0 - h * Perp(de), e0 + h * Perp(de), e0 + h * de});
  }
  return s;
}

class StrokerTest : public PaintingPage {
 protected:
  void SetUp() override {
    PaintingPage::SetUp();
    ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
    ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
  }
  static void Pen(uint16_t width, uint8_t cap, uint8_t join, uint16_t miter = 10) {
    ASSERT_EQ(AttrList().uint16(aPenWidth, width).Run(SetPenWidth), 1);
    ASSERT_EQ(AttrList().ubyte(aLineCapStyle, cap).Run(SetLineCap), 1);
    ASSERT_EQ(AttrList().ubyte(aLineJoinStyle, join).Run(SetLineJoin), 1);
    ASSERT_EQ(AttrList().uint16(aMiterLength, miter).Run(SetMiterLimit), 1);
  }
  static void Dash(const std::vector<uint8_t>& pattern, int16_t offset) {
    ASSERT_EQ(AttrList().ubyte_array(aLineDashStyle, pattern).sint16(aDashOffset, offset).Run(SetLineDash), 1);
  }
  static void Polyline(const std::vector<V>& pts, bool close = false) {
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    ASSERT_EQ(Move(static_cast<int>(pts[0].x), static_cast<int>(pts[0].y)), 1);
    for (size_t i = 1; i < pts.size(); ++i) ASSERT_EQ(Line(static_cast<int>(pts[i].x), static_cast<int>(pts[i].y)), 1);
    if (close) {
      ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
    }
  }
};

// Every cap and join on a path with a right angle, a sharp turn and a
// gentle one: every pixel whose centre lies a pixel inside the ideal stroke
// is painted, none lies more than 1.5 pixels outside it.
TEST_F(StrokerTest, WideStrokesCoverTheIdealStroke) {
  const std::vector<V> pts = {{300, 700}, {900, 700}, {900, 1200}, {500, 1000}, {1300, 1150}};
  for (int cap = 0; cap < 4; ++cap)
    for (int join = 0; join < 4; ++join) {
      SCOPED_TRACE(testing::Message() << "cap " << cap << ", join " << join);
      ResetPageLists();
      BeginAt(600);
      SetUp();
      Pen(30, static_cast<uint8_t>(cap), static_cast<uint8_t>(join));
      Polyline(pts);
      ASSERT_EQ(Paint(), 1);
      const rmtest::PagePixels page = rmtest::RecordedPage();
      const Ideal ideal = IdealStroke(pts, 15, cap, join, 10);
      int inside = 0;
      for (int y = 600; y < 1300; y += 2)
        for (int x = 200; x < 1400; x += 3) {
          const double depth = ideal.Depth({x + 0.5, y + 0.5});
          if (depth >= 1) {
            ++inside;
            ASSERT_TRUE(page.Black(x, y)) << x << ", " << y;
          } else if (depth < -1.5) {
            ASSERT_FALSE(page.Black(x, y)) << x << ", " << y << " lies " << -depth << " outside";
          }
        }
      EXPECT_GT(inside, 7000);
    }
}

// The same under a clip region (a triangle) and a clip rectangle list: the
// pieces go through the clip walkers and stay inside.
TEST_F(StrokerTest, StrokesStayInsideTheClip) {
  Polygon({{400, 300}, {1400, 300}, {900, 1300}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  Pen(40, 1, 0);
  Polyline({{300, 500}, {1500, 600}, {600, 1100}});
  ASSERT_EQ(Paint(), 1);
  Pen(0, 0, 0);
  Polyline({{300, 900}, {1500, 400}});  // a hairline
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  auto outsideClip = [](int x, int y) { return y < 298 || y > 1302 || std::abs(x - 900) > (1300 - y) / 2 + 2; };
  int black = 0;
  for (int y = 250; y < 1350; ++y)
    for (int x = 250; x < 1550; ++x) {
      if (!page.Black(x, y)) continue;
      ++black;
      ASSERT_FALSE(outsideClip(x, y)) << x << ", " << y;
    }
  EXPECT_GT(black, 20000);
  // The hairline is there inside the clip: one pixel column each.
  EXPECT_TRUE(page.Black(900, 650) || page.Black(900, 649) || page.Black(900, 651));
}

// Dashes along a horizontal line: runs of the pattern's lengths, starting
// at the offset.
TEST_F(StrokerTest, DashRunsAlongALine) {
  Pen(8, 0, 0);
  Dash({30, 20}, 10);
  Polyline({{100, 500}, {1100, 500}});
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  std::vector<std::pair<int, int>> runs;  // first, last column
  for (int x = 90; x < 1110; ++x) {
    if (!page.Black(x, 500)) continue;
    if (!runs.empty() && runs.back().second == x - 1)
      runs.back().second = x;
    else
      runs.push_back({x, x});
  }
  // The offset of 10 leaves 20 units of the first dash; the last dash is
  // cut short by the line's end.
  ASSERT_EQ(runs.size(), 21u);
  EXPECT_NEAR(runs[0].first, 100, 1);
  EXPECT_NEAR(runs[0].second - runs[0].first + 1, 20, 1);
  EXPECT_NEAR(runs[20].second - runs[20].first + 1, 10, 1);
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_NEAR(runs[i].first, 140 + 50 * (i - 1), 1) << i;
    EXPECT_NEAR(runs[i].second - runs[i].first + 1, 30, 1) << i;
  }
}

// Dashes along a circle: lengths measured along the flattened curve.
TEST_F(StrokerTest, DashRunsAlongACurve) {
  Pen(6, 0, 0);
  Dash({40, 40}, 0);
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(EllipsePath, 400, 400, 1000, 1000), 1);
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  // Walk the circle in steps of a quarter pixel; count the dashes.
  const double r = 300, step = 0.25 / r;
  int dashes = 0;
  bool was = page.Black(1000, 700);
  std::vector<double> lengths;
  double runStart = 0;
  for (double a = step; a < 2 * kPiD; a += step) {
    const bool now = page.Black(static_cast<int>(std::floor(700 + r * std::cos(a))),
                                static_cast<int>(std::floor(700 - r * std::sin(a))));
    if (now && !was) runStart = a, ++dashes;
    if (!now && was && runStart > 0) lengths.push_back((a - runStart) * r);
    was = now;
  }
  const double circumference = 2 * kPiD * r;
  EXPECT_NEAR(dashes, circumference / 80, 1.5);
  ASSERT_GT(lengths.size(), 10u);
  // Each line of a piece runs to the outermost reach of its sides, so a
  // dash may show up to a pixel more at either end.
  for (double l : lengths) EXPECT_NEAR(l, 40, 3);
}

// Joins by the miter limit and by the size of the corner.
TEST_F(StrokerTest, MiterLimitAndSmallCorners) {
  struct Case {
    const char* what;
    uint16_t width, miter;
    V turn;  // end of the second segment from the joint (300, 300) after (100, 300)
    bool tip;  // the miter's tip is painted
  };
  const Case cases[] = {
      {"a 90 degree corner, limit 10: a miter", 10, 10, {300, 500}, true},
      {"a 90 degree corner, limit 1: a bevel", 10, 1, {300, 500}, false},
      {"a 10 degree turn back, limit 10: a bevel", 10, 10, {300 - 200 * std::cos(10 * kPiD / 180), 300 + 200 * std::sin(10 * kPiD / 180)}, false},
      {"a 4-pixel pen: outer corners too close for a miter", 4, 10, {300, 500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPageLists();
    BeginAt(600);
    SetUp();
    Pen(c.width, 0, 0, c.miter);
    Polyline({{100, 300}, {300, 300}, c.turn});
    ASSERT_EQ(Paint(), 1);
    const rmtest::PagePixels page = rmtest::RecordedPage();
    // The pixel inside the tip (300 + h, 300 - h) of the miter square.
    const int h = c.width / 2;
    if (c.turn.x == 300) {
      EXPECT_EQ(page.Black(300 + h - 1, 300 - h), c.tip);
    } else {
      // A sharp turn: nothing far beyond the joint.
      for (int x = 300 + c.width; x < 300 + 4 * c.width; ++x) EXPECT_FALSE(page.Black(x, 300)) << x;
    }
  }
}

// A closed square shows no caps; the same square left open shows round
// caps at its two ends.
TEST_F(StrokerTest, ClosedFiguresHaveNoCaps) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "open");
    ResetPageLists();
    BeginAt(600);
    SetUp();
    Pen(40, 1, 2);
    Polyline({{400, 400}, {800, 400}, {800, 800}, {400, 800}, {400, 400}}, closed);
    ASSERT_EQ(Paint(), 1);
    const rmtest::PagePixels page = rmtest::RecordedPage();
    // A round cap reaches beyond the bevelled corner's diagonal there.
    EXPECT_EQ(page.Black(388, 388), !closed);
    EXPECT_TRUE(page.Black(400, 400));
  }
}

// A pen of width 1 at one dot per unit is 1.5 pixels wide (not a hairline);
// width 0 always draws one-pixel lines.
TEST_F(StrokerTest, PenWidthsNearAPixel) {
  Pen(1, 0, 0);
  Polyline({{100, 100}, {500, 100}});
  ASSERT_EQ(Paint(), 1);
  EXPECT_FLOAT_EQ(StrokerPenWidth(), 1.5f);
  Pen(0, 0, 0);
  Polyline({{100, 300}, {500, 420}});
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  for (int x = 110; x < 490; x += 7) {
    int n = 0;
    for (int y = 280; y < 440; ++y) n += page.Black(x, y);
    EXPECT_GE(n, 1) << x;
    EXPECT_LE(n, 2) << x;
  }
}

// A pen of 65535 units at 7200 units per inch over a page scaled up:
// widths saturate instead of overflowing, and the stroke still covers the
// page's middle.
TEST_F(StrokerTest, HugePensSaturate) {
  ASSERT_EQ(AttrList().real32_xy(aPageScale, 30, 30).Run(SetPageScale), 1);
  Pen(65535, 1, 1);
  Polyline({{10, 10}, {20, 30}, {5, 40}});
  ASSERT_EQ(Paint(), 1);
  EXPECT_FALSE(XlErrorSet());
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(2500, 3300));
}

// An elliptical pen: one pen width is two lines' thickness across a
// horizontal line where y units are half as many per inch.
TEST_F(StrokerTest, ElliptialPenUnderNonUniformUnits) {
  ResetPageLists();
  Session(0, 600, 300);
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).Run(SetColorSpace), 1);
  ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
  Pen(20, 0, 0);
  Polyline({{200, 200}, {800, 200}});  // horizontal: 40 lines thick
  ASSERT_EQ(Paint(), 1);
  Polyline({{1200, 100}, {1200, 700}});  // vertical: 20 columns wide
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  int rows = 0, columns = 0;
  for (int y = 300; y < 500; ++y) rows += page.Black(500, y);
  for (int x = 1100; x < 1300; ++x) columns += page.Black(x, 800);
  EXPECT_NEAR(rows, 40, 1);
  EXPECT_NEAR(columns, 20, 1);
}

// A transform with no inverse gives the elliptical pen no directions: it
// draws hairlines instead of using a stale inverse.
TEST_F(StrokerTest, SingularPenTransformDrawsHairlines) {
  Pen(20, 0, 0);
  Polyline({{100, 100}, {400, 300}});
  Transform& t = CurrentJob().graphicsState.CurrentTransform;
  ASSERT_EQ(SetupPenTransform(), 1);  // an invertible elliptical pen first
  t.a = 1, t.b = 2, t.c = 0.5f, t.d = 1;  // determinant 0
  ASSERT_EQ(SetupPenTransform(), 1);
  int segments = 0, others = 0;
  struct Count final : SpanSink {
    int* segments;
    int* others;
    int TrapezoidCallback(Fixed16, Fixed16, const Trapezoid*) override { return ++*others, 1; }
    int SegmentCallback(const Segment*) override { return ++*segments, 1; }
  } count;
  count.segments = &segments, count.others = &others;
  CurrentJob().scan.paintPhase = PaintPhase::kStroke;
  CurrentJob().recorder.clip.kind = kBandClipRectangle;
  CurrentJob().recorder.clip.left = CurrentJob().recorder.clip.top = 0;
  CurrentJob().recorder.clip.right = CurrentJob().recorder.clip.bottom = 5000 << 16;
  EXPECT_EQ(StrokeCurrentPath(CurrentJob().pathState.currentPath, count), 1);
  EXPECT_GT(segments, 0);
  EXPECT_EQ(others, 0);
}

// A filled and stroked path: the fill lands first, the stroke over it.
TEST_F(StrokerTest, FillAndStrokeInOneWalk) {
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 255).Run(SetBrushSource), 1);  // white fill
  Pen(20, 0, 0);
  Polyline({{300, 300}, {900, 300}, {900, 900}, {300, 900}}, true);
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(300, 600));   // the outline
  EXPECT_TRUE(page.Black(905, 600));
  EXPECT_FALSE(page.Black(600, 600));  // the white inside
}

// The painting forms fill and stroke the shape and leave one move at its
// last point; a refused shape leaves an empty path.
TEST_F(StrokerTest, PaintedShapesLeaveAMove) {
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetBrushSource), 1);
  Pen(10, 0, 0);
  ASSERT_EQ(Box(Ellipse, 400, 400, 1000, 800), 1);
  ASSERT_EQ(CurrentJob().pathState.currentPath.pointCount, 1u);
  EXPECT_EQ(CurrentJob().pathState.currentPath.first ? PathPointAt(CurrentJob().pathState.currentPath, 0)->x : -1, 400.0f);
  ASSERT_EQ(AttrList()
                .sint16_box(aBoundingBox, 1200, 400, 1600, 800)
                .sint16_xy(aStartPoint, 1600, 600)
                .sint16_xy(aEndPoint, 1400, 400)
                .Run(Pie),
            1);
  ASSERT_EQ(AttrList().sint16_box(aBoundingBox, 0, 0, 100, 100).uint16_xy(aEllipseDimension, 300, 10).Run(RoundRectangle),
            0);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(700, 600));    // the ellipse's inside
  EXPECT_TRUE(page.Black(1000, 600));   // its outline's right end
  EXPECT_TRUE(page.Black(1500, 550));   // the pie's quarter
  EXPECT_FALSE(page.Black(1300, 700));  // the rest of its box
}

// The pixels of a window of the page, as a set of (x, y).
std::set<std::pair<int, int>> BlackIn(const rmtest::PagePixels& page, int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (page.Black(x, y)) out.insert({x, y});
  return out;
}

// Sets a clip kind by hand: one box, or a list of `boxes` (page-wide unless
// given).
void ClipTo(int32_t kind, std::vector<std::array<Fixed16, 4>> boxes = {{0, 0, 4000 << 16, 4000 << 16}}) {
  BandClip& clip = CurrentJob().recorder.clip;
  clip.kind = kind;
  clip.boxCount = static_cast<int32_t>(boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) std::copy(boxes[i].begin(), boxes[i].end(), clip.boxes[i]);
  clip.left = boxes[0][0], clip.top = boxes[0][1], clip.right = boxes[0][2], clip.bottom = boxes[0][3];
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xF0);
  CurrentJob().recorder.brushId = kBrushBlack;
}

// Under a clip-box list a wide line's parallelogram is cut into trapezoids
// in the stroker's right-edge mode: the pieces keep their edges where they
// are, take every line from the one their top lies in to the one their
// bottom lies in, and each line takes its right column: line k from the
// top spans the columns of the two sides' x at the top of the line, the
// last line those of the sides' bottom ends. Exactly, on a small case.
TEST_F(StrokerTest, CutParallelogramsTakeTheirRightEdgeUnderABoxList) {
  auto fx = [](double v) { return static_cast<int64_t>(v * 65536); };
  // Top side from (100, 200) to (120, 200), long sides sloping 1/4 pixel a
  // line down to (110, 240)-(130, 240).
  const stroke::Pt o{fx(100), fx(200)}, across{fx(20), 0}, along{fx(10), fx(40)};
  std::set<std::pair<int, int>> expected;
  for (int k = 0; k <= 40; ++k) {
    const int left = k < 40 ? static_cast<int>(std::floor(100 + k / 4.0)) : 110;
    const int right = k < 40 ? static_cast<int>(std::floor(120 + k / 4.0)) : 130;
    for (int x = left; x <= right; ++x) expected.insert({x, 200 + k});
  }
  ResetPageLists();
  BeginAt(600);
  ClipTo(kBandClipBoxes);
  BandSink band;
  ASSERT_EQ(stroke::PutParallelogram(band, o, across, along), 1);
  EXPECT_EQ(CurrentJob().recorder.rightEdgeMode, 0);  // only while the shape is cut
  EXPECT_EQ(BlackIn(rmtest::RecordedPage(), 80, 180, 160, 260), expected);
}

// A path that is filled and stroked is walked once, its stroke recorded and
// played after the fill: under a clip-box list the played pieces of its
// wide lines keep the right-edge rule and their fractional edges, so that
// the stroke prints exactly as the same stroke without a fill. Slanted
// lines crossing the clip rectangle's hole, a white brush (the open path
// fills nothing black).
TEST_F(StrokerTest, FilledAndStrokedWideLinesUnderABoxListPrintAsTheStrokeAlone) {
  struct Case {
    const char* name;
    std::vector<V> pts;
    uint16_t width;
  };
  const Case cases[] = {{"steep", {{100, 200}, {160, 420}}, 20},
                        {"flat", {{90, 250}, {450, 330}}, 15},
                        {"across the hole", {{420, 180}, {110, 440}}, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto print = [&](bool fill) {
      BeginAt(600);
      ASSERT_EQ(AttrList().ubyte(aClipMode, 1).Run(SetClipMode), 1);  // exterior clips are even-odd
      ASSERT_EQ(AttrList().ubyte(aClipRegion, 1).sint16_box(aBoundingBox, 120, 290, 400, 320).Run(SetClipRectangle), 1);
      if (fill) {
        ASSERT_EQ(AttrList().ubyte(aGrayLevel, 255).Run(SetBrushSource), 1);
      } else {
        ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
      }
      ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
      Pen(c.width, 0, 0);
      Polyline(c.pts);
      ASSERT_EQ(Paint(), 1);
      ASSERT_EQ(CurrentJob().recorder.clip.kind, kBandClipBoxes);
    };
    print(false);
    const std::set<std::pair<int, int>> alone = BlackIn(rmtest::RecordedPage(), 50, 150, 500, 500);
    print(true);
    const std::set<std::pair<int, int>> filled = BlackIn(rmtest::RecordedPage(), 50, 150, 500, 500);
    EXPECT_GT(alone.size(), 1000u);
    EXPECT_EQ(filled, alone);
  }
}

// A wide segment along an axis is one rectangle under a single clip box:
// its columns and lines are those whose centres it covers (the pen
// rectangle is not reached one pixel further right and down, which would
// make every such line a pixel thicker than the same line slanted and than
// Ghostscript's). Pen 10 at one dot a unit: 5 pixels each side.
TEST_F(StrokerTest, AxisAlignedWideSegmentsCoverTheirPixelCentres) {
  Pen(10, 0, 0);
  Polyline({{100, 200}, {300, 200}});
  ASSERT_EQ(Paint(), 1);
  Polyline({{500, 100}, {500, 300}});
  ASSERT_EQ(Paint(), 1);
  const DevicePoint a = TransformPoint(100, 200), b = TransformPoint(300, 200), c = TransformPoint(500, 100),
                    d = TransformPoint(500, 300);
  // The first pixel whose centre lies past v (a centre on the left or top
  // side is outside, one on the right or bottom side inside).
  auto first = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  std::set<std::pair<int, int>> expected;
  for (int y = first(a.y - 5); y < first(a.y + 5); ++y)
    for (int x = first(a.x); x < first(b.x); ++x) expected.insert({x, y});
  for (int y = first(c.y); y < first(d.y); ++y)
    for (int x = first(c.x - 5); x < first(c.x + 5); ++x) expected.insert({x, y});
  EXPECT_EQ(BlackIn(rmtest::RecordedPage(), 50, 50, 600, 350), expected);
}

// What each stroke hands its sink.
struct ShapeCount final : SpanSink {
  int segments = 0, rectangles = 0, others = 0, stamps = 0;
  int TrapezoidCallback(Fixed16, Fixed16, const Trapezoid*) override { return ++others, 1; }
  int RectangleCallback(Fixed16, Fixed16, Fixed16, Fixed16) override { return ++rectangles, 1; }
  int SegmentCallback(const Segment*) override { return ++segments, 1; }
  int ParallelogramCallback(Fixed16, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16) override { return ++others, 1; }
  int TriangleCallback(Fixed16, Fixed16, Fixed16, Fixed16, Fixed16, Fixed16) override { return ++others, 1; }
  int StampCallback(Fixed16, Fixed16, Fixed16, Fixed16, const StampBitmap*) override { return ++stamps, 1; }
};

ShapeCount StrokeInto() {
  ShapeCount count;
  EXPECT_EQ(SetupPenTransform(), 1);
  CurrentJob().scan.paintPhase = PaintPhase::kStroke;
  ClipTo(kBandClipRectangle);
  EXPECT_EQ(StrokeCurrentPath(CurrentJob().pathState.currentPath, count), 1);
  return count;
}

// A pen at most half a pixel each side draws one-pixel hairlines, unless it
// is dashed: then it is a wide pen whose pieces are pen rectangles. At 1200
// units per inch a pen of 1 unit is half a pixel wide.
TEST_F(StrokerTest, ThinDashedPensAreWidePens) {
  BeginAt(1200);
  ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
  Pen(1, 0, 0);
  Polyline({{200, 401}, {600, 401}});  // device line 200.5 from x 100 to 300
  const ShapeCount solid = StrokeInto();
  EXPECT_EQ(solid.segments, 1);
  EXPECT_EQ(solid.rectangles, 0);
  Dash({20, 20}, 0);  // 10 pixels on, 10 off
  Polyline({{200, 401}, {600, 401}});
  const ShapeCount dashed = StrokeInto();
  EXPECT_EQ(dashed.segments, 0);
  EXPECT_EQ(dashed.rectangles, 10);
  EXPECT_EQ(dashed.others, 0);
  // On the page: ten dashes of ten pixels on the line the pen's middle lies in.
  ASSERT_EQ(Paint(), 1);
  const DevicePoint s = TransformPoint(200, 401);
  std::set<std::pair<int, int>> expected;
  const int x0 = static_cast<int>(std::ceil(s.x - 0.5)), y = static_cast<int>(std::floor(s.y));
  for (int i = 0; i < 10; ++i)
    for (int x = x0 + 20 * i; x < x0 + 20 * i + 10; ++x) expected.insert({x, y});
  EXPECT_EQ(BlackIn(rmtest::RecordedPage(), 50, 150, 350, 250), expected);
}

// The end cap of an open dashed figure: none where a gap ended exactly at
// the end point (its last dash drew its own cap), but a dot pattern's dot
// of no length that begins there is drawn. Round caps, pen 4.
TEST_F(StrokerTest, NoEndCapAfterAGapThatEndsAtTheEndPoint) {
  struct Case {
    const char* what;
    std::vector<uint8_t> pattern;
    int stamps;
  } cases[] = {
      // dashes 0-6, 9-15, 18-24, the gap 24-27: the start cap and two caps
      // for each of the dashes but the first, whose start cap is the figure's
      {"6 on, 3 off over three periods", {6, 3}, 6},
      // dots at 0, 9 and 18 (one stamp for the first, two for the others),
      // the start cap, and the end cap for the dot at 27, the end point
      {"dots every 9 over three periods", {0, 9}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pen(4, 1, 0);
    Dash(c.pattern, 0);
    Polyline({{100, 100}, {127, 100}});
    EXPECT_EQ(StrokeInto().stamps, c.stamps);
  }
  ResetPageLists();
  BeginAt(600);
  SetUp();
  Pen(4, 1, 0);
  Dash({6, 3}, 0);
  Polyline({{100, 100}, {127, 100}});
  ASSERT_EQ(Paint(), 1);
  Dash({0, 9}, 0);
  Polyline({{100, 200}, {127, 200}});
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  const DevicePoint e1 = TransformPoint(127, 100), e2 = TransformPoint(127, 200);
  EXPECT_FALSE(page.Black(static_cast<int>(e1.x), static_cast<int>(e1.y)));  // the gap's end
  EXPECT_TRUE(page.Black(static_cast<int>(e2.x), static_cast<int>(e2.y)));   // the last dot
}

// A rectangle path stroked with a circular pen and the miter join is four
// bands with square corners when the miter threshold allows the right
// angle's miter (limit 10); with limit 1 its sides are drawn one by one
// with bevels at the corners (whose triangles then add pixels of their
// own). Pen 3 at one dot a unit; the bands cover exactly the pixels whose
// centres lie within 1.5 pixels of the outline.
TEST_F(StrokerTest, StrokedRectangles) {
  struct Case {
    uint16_t miter;
    int rectangles;
    bool bands;  // exactly the four bands' pixels are painted
  } cases[] = {{10, 4, true}, {1, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "miter limit " << c.miter);
    // The rectangle path's stroke on a new page, into `out`.
    auto stroke = [&](SpanSink& out) {
      ResetPageLists();
      BeginAt(600);
      SetUp();
      Pen(3, 0, 0, c.miter);
      ASSERT_EQ(AttrList().Run(NewPath), 1);
      ASSERT_EQ(Box(RectanglePath, 200, 200, 400, 300), 1);
      ASSERT_EQ(SetupPenTransform(), 1);
      ClipTo(kBandClipRectangle);
      CurrentJob().scan.paintPhase = PaintPhase::kStroke;
      ASSERT_EQ(StrokeRectangle(out), 1);
    };
    ShapeCount count;
    stroke(count);
    EXPECT_EQ(count.rectangles, c.rectangles);
    EXPECT_EQ(count.others, c.miter == 1 ? 4 : 0);  // one bevel triangle per corner
    BandSink band;
    stroke(band);
    const rmtest::PagePixels page = rmtest::RecordedPage();
    const DevicePoint p0 = TransformPoint(200, 200), p1 = TransformPoint(400, 300);
    auto first = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    // The pixels whose centres lie within 1.5 of the outline, square
    // corners included.
    std::set<std::pair<int, int>> inBands;
    for (int y = first(p0.y - 1.5); y < first(p1.y + 1.5); ++y)
      for (int x = first(p0.x - 1.5); x < first(p1.x + 1.5); ++x) {
        const bool nearSide = x < first(p0.x + 1.5) || x >= first(p1.x - 1.5) || y < first(p0.y + 1.5) ||
                              y >= first(p1.y - 1.5);
        if (nearSide) inBands.insert({x, y});
      }
    const auto black = BlackIn(page, first(p0.x) - 10, first(p0.y) - 10, first(p1.x) + 10, first(p1.y) + 10);
    EXPECT_EQ(black == inBands, c.bands);
  }
}

// A rounded rectangle of no height or width is a move to (x2, y2) closed
// at (x1, y1): stroked, it draws the line between its corners; filled, its
// one edge encloses no area and nothing beside it is painted (in the fill
// alone and in the fill-and-stroke walk).
TEST_F(StrokerTest, FlatRoundRectangles) {
  struct Case {
    const char* what;
    bool brush, pen;
    int16_t x1, y1, x2, y2;
  } cases[] = {
      {"stroked, no height", false, true, 100, 300, 400, 300},
      {"filled, no width", true, false, 300, 100, 300, 400},
      {"filled and stroked, no width", true, true, 300, 100, 300, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPageLists();
    BeginAt(600);
    ASSERT_EQ((c.brush ? AttrList().ubyte(aGrayLevel, 0) : AttrList().ubyte(aNullBrush, 0)).Run(SetBrushSource), 1);
    if (c.pen) {
      ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
      Pen(4, 0, 0);
    }
    ASSERT_EQ(AttrList()
                  .sint16_box(aBoundingBox, c.x1, c.y1, c.x2, c.y2)
                  .uint16_xy(aEllipseDimension, c.x1 == c.x2 ? 0 : 20, c.y1 == c.y2 ? 0 : 20)
                  .Run(RoundRectangle),
              1);
    const rmtest::PagePixels page = rmtest::RecordedPage();
    const DevicePoint m = TransformPoint((c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2);
    const int mx = static_cast<int>(m.x), my = static_cast<int>(m.y);
    EXPECT_EQ(page.Black(mx, my), c.pen);  // the line's middle
    // Right of the middle: the stroked line to its end, else nothing.
    const int lineEnd = c.y1 == c.y2 ? static_cast<int>(TransformPoint(c.x2, c.y2).x) - 2 : mx;
    for (int x = mx + 4; x < mx + 400; x += 7) EXPECT_EQ(page.Black(x, my), x <= lineEnd) << x;
  }
}

}  // namespace
}  // namespace rm

namespace rm {
namespace {

// Thin dashed pens print whole: 60 dashed lines (30 on, 20 off), 1490 dots
// long, at 600 dpi, with pens from 0.3 to 1.5 dots (user units of a tenth
// of a dot, butt caps; the page's points stay below 32768 units). A page
// of steep lines, from half a degree off vertical to 45 degrees, leaning
// right and leaning left, and a page of shallow ones, from 45 degrees to
// half a degree off horizontal, both ways. Each line holds 30 dashes, the
// last 10 dots of gap; counted as 8-connected black pieces each page shows
// each dash as one piece, none broken and none run into the next.
TEST_F(StrokerTest, ThinDashedLinesPrintOnePiecePerDash) {
  using rmtest::ThinLayout;
  constexpr int kLines = rmtest::kThinLines, kDashesPerLine = rmtest::kThinDashesPerLine;
  for (const ThinLayout& layout : rmtest::kThinLayouts)
    for (int pen = 3; pen <= 15; ++pen) {
      SCOPED_TRACE(testing::Message() << layout.what << ", pen " << pen / 10.0 << " dots");
      BeginAt(6000);
      ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
      ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
      Pen(static_cast<uint16_t>(pen), 0, 0);
      ASSERT_EQ(AttrList().uint16_array(aLineDashStyle, {300, 200}).sint16(aDashOffset, 0).Run(SetLineDash), 1);
      ASSERT_EQ(AttrList().Run(NewPath), 1);
      for (int i = 0; i < kLines; ++i) {
        std::pair<int, int> from, to;
        rmtest::ThinLine(layout, i, &from, &to);
        ASSERT_EQ(Move(from.first, from.second), 1);
        ASSERT_EQ(Line(to.first, to.second), 1);
      }
      ASSERT_EQ(Paint(), 1);
      const rmtest::PagePixels page = rmtest::RecordedPage();
      EXPECT_EQ(rmtest::ConnectedPieces(page, 150, 150, 3200, 3100), kLines * kDashesPerLine);
    }
}

}  // namespace
}  // namespace rm

namespace rm {
namespace {

// The pieces of a wide stroke overlap where they meet: a triangle cap or a
// bevel join shares an edge with its segment's body, and each paints its
// lines to the outermost reach of that edge, so some pixels are painted by
// both (shown on the pieces themselves, recorded under an XOR raster
// operation, where such a pixel turns white again). A stroke lays its
// pieces down as the pen's pattern where they are (ROP 0xE2), whatever the
// raster operation of the graphics state, so a pixel painted twice prints
// as once: under the XOR operations the stroke prints exactly as under the
// default one.
TEST_F(StrokerTest, OverlappingStrokePiecesPrintOnceUnderXorOperations) {
  // The pieces on their own: a body and its triangle cap, under XOR.
  {
    const auto Fx = [](double v) { return FixedFromDouble(v); };
    std::vector<Fixed16> body = {Fx(300.3), Fx(300.6), Fx(14.1), Fx(6.2), Fx(-30.7), Fx(90.4)};
    const Fixed16 capTip[2] = {body[0] + body[2] / 2 + Fx(3.3), body[1] + body[3] / 2 - Fx(9.1)};
    CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0x5A);
    CurrentJob().recorder.brushId = kBrushBlack;
    PrepareBandClip();
    ASSERT_NE(BandPutParallelogram(body[0], body[1], body[2], body[3], body[4], body[5]), 0);
    ASSERT_NE(BandPutTriangle(capTip[0], capTip[1], body[0] + body[2], body[1] + body[3], body[0], body[1]), 0);
    const rmtest::PagePixels xored = rmtest::RecordedPage();
    ResetPageLists();
    BeginAt(600);
    CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFA);  // pattern OR destination
    CurrentJob().recorder.brushId = kBrushBlack;
    PrepareBandClip();
    ASSERT_NE(BandPutParallelogram(body[0], body[1], body[2], body[3], body[4], body[5]), 0);
    ASSERT_NE(BandPutTriangle(capTip[0], capTip[1], body[0] + body[2], body[1] + body[3], body[0], body[1]), 0);
    const rmtest::PagePixels ored = rmtest::RecordedPage();
    int twice = 0;
    for (int y = 250; y < 450; ++y)
      for (int x = 200; x < 400; ++x) twice += ored.Black(x, y) && !xored.Black(x, y);
    EXPECT_GT(twice, 0);
  }
  // Strokes with triangle caps and bevel joins, pens 4 to 20 pixels.
  const std::vector<V> pts = {{300, 700}, {900, 760}, {700, 1200}, {1250, 1000}};
  for (int pen : {4, 9, 20}) {
    SCOPED_TRACE(testing::Message() << "pen " << pen);
    rmtest::PagePixels pages[3];
    const int rops[3] = {-1, 0x66, 0x5A};  // the default, S xor D, P xor D
    for (int i = 0; i < 3; ++i) {
      BeginAt(600);
      SetUp();
      if (rops[i] >= 0) {
        ASSERT_EQ(AttrList().ubyte(aROP3, static_cast<uint8_t>(rops[i])).Run(SetROP), 1);
      }
      Pen(static_cast<uint16_t>(pen), 3, 2);
      Polyline(pts);
      ASSERT_EQ(Paint(), 1);
      pages[i] = rmtest::RecordedPage();
    }
    EXPECT_GT(pages[0].BlackCount(), 1000u * pen);
    EXPECT_EQ(pages[1].words, pages[0].words);
    EXPECT_EQ(pages[2].words, pages[0].words);
  }
}

}  // namespace
}  // namespace rm
