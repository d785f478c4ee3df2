#include "graphics/scan_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/paint_path.h"
#include "graphics/scan_edges_p.h"
#include "heap_faults.h"
#include "trapezoid_oracle.h"

namespace rm {
namespace {

using rmtest::Collect;
using rmtest::Collected;
using rmtest::Polygon;
using rmtest::TestPath;

class ScanConvert : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    ResetHeapOps();
    ResetModuleAllocator();
    Collected().clear();
    budget_ = MemoryBudget;
  }
  void TearDown() override {
    EXPECT_EQ(MemoryBudget, budget_);  // every edge block and array went back
  }

  // Fills the figures and checks every sample clear of the edges: covered
  // exactly once where the rule says inside (outside, in exterior mode,
  // between the top and bottom of the figures), never elsewhere.
  static void ExpectExactCover(const std::vector<Polygon>& figures, int16_t rule, double step, bool exterior = false) {
    TestPath path;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const Polygon& f : figures) {
      path.Polygon(f);
      for (const auto& [x, y] : f) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    Collected().clear();
    CurrentJob().scan.exteriorFill = exterior ? 1 : 0;
    ASSERT_EQ(FillPathArea(path.rec, rule, Collect), 1);
    CurrentJob().scan.exteriorFill = 0;
    const rmtest::EdgeClearance clearance(figures);
    int checked = 0, wrong = 0;
    for (double y = y0 - 2 + 0.3183 * step; y < y1 + 2; y += step)
      for (double x = x0 - 2 + 0.1414 * step; x < x1 + 2; x += step) {
        if (!clearance.Clear(x, y)) continue;
        bool inside = rmtest::Inside(rmtest::Winding(figures, x, y), rule);
        if (exterior) inside = !inside && y > y0 && y < y1;
        const int n = rmtest::CoverCount(Collected(), x, y);
        ++checked;
        if (n != (inside ? 1 : 0) && ++wrong <= 5)
          ADD_FAILURE() << "(" << x << ", " << y << ") covered " << n << " times, inside " << inside;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 100);
  }

 private:
  int64_t budget_ = 0;
};

Polygon Square(double x, double y, double s, bool clockwise) {
  if (clockwise) return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
  return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}};
}

// An n-point star drawn in one stroke, each point to the one k further on.
Polygon Star(double cx, double cy, double r, int n, int k) {
  Polygon p;
  for (int i = 0; i < n; ++i) {
    const double a = 3.14159265358979 * 2 * (i * k % n) / n + 0.3;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return p;
}

// A wheel of n teeth: its outline runs between two radii, 4n edges.
Polygon Wheel(double cx, double cy, double inner, double outer, int n) {
  Polygon p;
  for (int i = 0; i < 2 * n; ++i) {
    const double a = 3.14159265358979 * i / n + 0.01, r = i % 2 ? outer : inner;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    p.push_back({cx + r * std::cos(a + 3.14159265358979 / n), cy + r * std::sin(a + 3.14159265358979 / n)});
  }
  return p;
}

TEST_F(ScanConvert, CoverageMatchesTheWindingRule) {
  struct Case {
    const char* name;
    std::vector<Polygon> figures;
  };
  const std::vector<Case> cases = {
      {"rectangle", {{{10, 10}, {50, 10}, {50, 30}, {10, 30}}}},
      {"bow tie", {{{10, 10}, {50, 40}, {50, 10}, {10, 40}}}},
      {"nested squares, same direction", {Square(10, 10, 60, true), Square(25, 25, 30, true)}},
      {"nested squares, opposite directions", {Square(10, 10, 60, true), Square(25, 25, 30, false)}},
      {"five-point star", {Star(40, 40, 35, 5, 2)}},
      {"seven-point star", {Star(40, 40, 35, 7, 3)}},
      {"overlapping figures", {Square(10, 10, 40, true), Square(30, 20, 40, true), Square(20, 5, 15, false)}},
  };
  for (const Case& c : cases)
    for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
      SCOPED_TRACE(testing::Message() << c.name << (rule == kEvenOddRule ? ", even-odd" : ", non-zero"));
      ExpectExactCover(c.figures, rule, 0.7);
    }
}

// Fills of many edges, ending above and below y = 0 (one a square well
// above the rest, which ends there).
TEST_F(ScanConvert, ManyEdgesAreCoveredExactlyOnce) {
  const std::vector<Polygon> wheel = {Wheel(40, 0, 30, 35, 150), Square(30, -80, 20, true)};
  const std::vector<Polygon> wheels = {Wheel(40, 0, 30, 35, 100), Wheel(60, 10, 20, 24, 100)};
  for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
    SCOPED_TRACE(rule == kEvenOddRule ? "even-odd" : "non-zero");
    ExpectExactCover(wheel, rule, 2.1);
    ExpectExactCover(wheels, rule, 2.1);
  }
}

TEST_F(ScanConvert, RandomPolygonsAreCoveredExactlyOnce) {
  std::mt19937 random(20240917);
  for (int i = 0; i < 24; ++i) {
    const int n = 3 + static_cast<int>(random() % 24);
    const double size = i % 6 == 5 ? 3000 : 60;  // some large ones: coordinates beyond 16 bits of fraction
    Polygon p;
    for (int k = 0; k < n; ++k)
      p.push_back({std::floor(std::uniform_real_distribution<double>(0, size)(random) * 8) / 8,
                   std::floor(std::uniform_real_distribution<double>(0, size)(random) * 8) / 8});
    for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
      SCOPED_TRACE(testing::Message() << "polygon " << i << " of " << n << " points, rule " << rule);
      ExpectExactCover({p}, rule, size / 45);
    }
  }
}

// More edges than one edge block holds, many of them active at once and
// crossing: overlapping random figures.
TEST_F(ScanConvert, FillsOfManyEdgesAreCoveredExactlyOnce) {
  std::mt19937 random(20261217);
  std::vector<Polygon> overlapping;
  for (int f = 0; f < 6; ++f) {
    Polygon p;
    for (int k = 0; k < 19; ++k)
      p.push_back({std::floor(std::uniform_real_distribution<double>(0, 40)(random) * 8) / 8,
                   std::floor(std::uniform_real_distribution<double>(0, 40)(random) * 8) / 8});
    overlapping.push_back(p);
  }
  for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
    SCOPED_TRACE(testing::Message() << "rule " << rule);
    ExpectExactCover(overlapping, rule, 1.1);
  }
}

// A sink that keeps every trapezoid in order and gives a chosen answer to
// which line-less ones it drops.
class SweepRecord final : public SpanSink {
 public:
  explicit SweepRecord(Lineless drops) : drops_(drops) {}
  int TrapezoidCallback(Fixed16 top, Fixed16 bottom, const Trapezoid* t) override {
    pieces.push_back({top, bottom, *t});
    return 1;
  }
  Lineless LinelessTrapezoids() const override { return drops_; }
  std::vector<rmtest::Piece> pieces;

 private:
  Lineless drops_;
};

// The edges of `path` swept into `sink` by the sweep for large fills or the
// general one, in an edge list of their own; *edges their number, *sorted
// whether they were sorted. The large fill's sweep may hand the fill over
// to the general one when mayHandOver, at *handedOverAt.
int SweepEdges(const PathRecord& path, int16_t rule, bool large, SpanSink& sink, int32_t* edges = nullptr,
               bool* sorted = nullptr, bool mayHandOver = true, Fixed16* handedOverAt = nullptr) {
  scan::EdgeList list;
  list.firstBlock = list.lastBlock = &list.first;
  list.first.next = nullptr;
  list.blockCount = 1;
  list.usedInLast = list.edgeCount = list.failed = 0;
  list.sorted = nullptr;
  scan::EdgeList* const outer = CurrentJob().scan.currentEdges;
  CurrentJob().scan.currentEdges = &list;
  PathToEdges(path);
  const Fixed16 limit = scan::PathFixed(path.maxY);
  const int result = large ? scan::FillLargePathSpans(limit, rule, sink, false, mayHandOver, handedOverAt)
                           : scan::FillPathSpans(limit, rule, sink);
  CurrentJob().scan.currentEdges = outer;
  if (edges) *edges = list.edgeCount;
  if (sorted) *sorted = list.sorted != nullptr;
  for (scan::EdgeBlock* b = list.first.next; b;) {
    scan::EdgeBlock* const next = b->next;
    ModuleFree(b);
    b = next;
  }
  if (list.sorted && list.sorted != list.sortedSpace) ModuleFree(list.sorted);
  return result;
}

bool SamePieces(const std::vector<rmtest::Piece>& a, const std::vector<rmtest::Piece>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(rmtest::Piece)) == 0;
}

// The sweep of a large fill looks only at the neighbour pairs near a
// crossing and at the edges that end: it must still hand its sink the
// trapezoids of the general sweep, in the same order, whatever the sink
// drops. The fills cross often, have bands thinner than a line, edges of
// one slope a few units apart (their x rounds to the same value and apart
// again), edges that meet in one point, upright edges, and edges that end
// together.
TEST_F(ScanConvert, TheSweepOfALargeFillEmitsWhatTheGeneralSweepDoes) {
  std::mt19937 random(20261218);
  const auto grid = [&](double size) {
    return std::floor(std::uniform_real_distribution<double>(0, size)(random) * 8) / 8;
  };
  struct Case {
    const char* name;
    TestPath path;
  };
  std::vector<Case> cases(8);
  cases[0].name = "random walks";
  for (int f = 0; f < 4; ++f) {
    Polygon p;
    double x = grid(40), y = grid(40);
    for (int k = 0; k < 160; ++k) {
      x = std::clamp(x + grid(6) - 3, 0.0, 40.0), y = std::clamp(y + grid(6) - 3, 0.0, 40.0);
      p.push_back({x, y});
    }
    cases[0].path.Polygon(p);
  }
  cases[1].name = "strips of one slope, a few units apart";
  for (int i = 0; i < 300; ++i) {
    const double o = 10 + i * 7.0 / 65536, w = 3.0 / 65536 * (1 + i % 5);
    cases[1].path.Polygon({{o, 1}, {o + w, 1}, {o + w + 20, 51}, {o + 20, 51}});
  }
  cases[2].name = "a fan of triangles meeting in one point";
  for (int i = 0; i < 270; ++i) {
    const double x = i * 0.37, y = i % 2 ? 0.5 : 99.5;
    cases[2].path.Polygon({{50, 50}, {x, y}, {x + 0.2, y}});
  }
  cases[3].name = "upright edges among slanted ones";
  for (int i = 0; i < 140; ++i) {
    const double x = 5 + 0.25 * i;
    cases[3].path.Polygon({{x, 2 + i % 7}, {x + 0.125, 2 + i % 7}, {x + 0.125, 60}, {x, 60}});
    cases[3].path.Polygon({{grid(40), 0}, {grid(40), 30 + grid(8)}, {grid(40), 64}});
  }
  cases[4].name = "looping curves";
  for (int i = 0; i < 60; ++i) {
    const double a = i * 3.14159265358979 / 30, b = a + 0.9;
    const double x0 = 50 + 30 * std::cos(a), y0 = 50 + 30 * std::sin(a);
    const double x3 = 50 + 30 * std::cos(b), y3 = 50 + 30 * std::sin(b);
    cases[4].path.Move(x0, y0).Curve(50 + 70 * std::cos(b), 50 + 70 * std::sin(b), 50 - 20 * std::cos(a),
                                     50 - 20 * std::sin(a), x3, y3).Close();
  }
  cases[5].name = "long edges crossed by many short ones";
  {
    Polygon tall = {{20, 0}, {21, 0}, {60, 400}, {59, 400}};
    cases[5].path.Polygon(tall);
    for (int i = 0; i < 200; ++i) {
      const double y = 2 * i, x = 20 + y * 39 / 400;
      cases[5].path.Polygon({{x - 1.5, y}, {x + 1.5, y + 0.75}, {x - 1.5, y + 1.5}});
    }
  }
  // (So many crossings in so small a square that the watch heap of the
  // sweep fills with stale entries and is compacted.)
  cases[6].name = "random figures crossing everywhere";
  random.seed(20261218);
  for (int f = 0; f < 4; ++f) {
    Polygon p;
    for (int k = 0; k < 131; ++k) p.push_back({grid(4), grid(4)});
    cases[6].path.Polygon(p);
  }
  // (Each of its long edges crosses most of the others: the sweep hands
  // the fill over to the general one part of the way down.)
  cases[7].name = "a star of long edges crossing each other";
  {
    Polygon star;
    for (int i = 0; i < 512; ++i) {
      const double a = i * 181 * 3.14159265358979 / 256, r = i % 2 ? 46 : 50;
      star.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    cases[7].path.Polygon(star);
  }
  using Lineless = SpanSink::Lineless;
  for (const Case& c : cases)
    for (Lineless drops : {Lineless::kKept, Lineless::kSlantedDropped, Lineless::kDropped})
      for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
        // (The star's many crossings take long: one answer of the sink, one
        // rule.)
        if (&c == &cases[7] && (drops != Lineless::kSlantedDropped || rule != kNonZeroRule)) continue;
        SCOPED_TRACE(testing::Message() << c.name << ", drops " << static_cast<int>(drops) << ", rule " << rule);
        SweepRecord general(drops), large(drops);
        int32_t edges = 0;
        ASSERT_EQ(SweepEdges(c.path.rec, rule, false, general, &edges), 1);
        ASSERT_GE(edges, 500);  // (about as many as FillPathArea gives this sweep)
        EXPECT_GT(general.pieces.size(), 20u);
        Fixed16 handedOverAt = 0;
        ASSERT_EQ(SweepEdges(c.path.rec, rule, true, large, nullptr, nullptr, true, &handedOverAt), 1);
        EXPECT_TRUE(SamePieces(general.pieces, large.pieces))
            << general.pieces.size() << " pieces against " << large.pieces.size();
        if (&c == &cases[7]) {
          // Handed over inside the star, between its top and bottom.
          EXPECT_GT(handedOverAt, 4 << 16);
          EXPECT_LT(handedOverAt, 96 << 16);
        }
        if (handedOverAt == INT32_MIN) continue;
        // Kept to the end, the sweep of a large fill emits the same.
        SweepRecord kept(drops);
        ASSERT_EQ(SweepEdges(c.path.rec, rule, true, kept, nullptr, nullptr, false, &handedOverAt), 1);
        EXPECT_EQ(handedOverAt, INT32_MIN);
        EXPECT_TRUE(SamePieces(general.pieces, kept.pieces))
            << general.pieces.size() << " pieces against " << kept.pieces.size();
      }
}

// Fills it does not take are left to the general sweep, unsorted and with
// nothing emitted: exterior mode, and an edge whose line would leave 32 bits
// (a long edge barely more than 1/256 pixel high has a saturated slope).
TEST_F(ScanConvert, TheSweepOfALargeFillLeavesWhatItCannotTake) {
  TestPath ring, flat;
  Polygon many;
  for (int i = 0; i < 600; ++i) {
    const double r = i % 2 ? 150 : 120, a = i * 3.14159265358979 / 300;
    many.push_back({200 + r * std::cos(a), 200 + r * std::sin(a)});
  }
  ring.Polygon(many);
  flat.Polygon(many).Polygon({{0, 10}, {500, 10.008}, {500, 20}});
  SweepRecord sink(SpanSink::Lineless::kKept);
  bool sorted = true;
  CurrentJob().scan.exteriorFill = 1;
  EXPECT_EQ(SweepEdges(ring.rec, kNonZeroRule, true, sink, nullptr, &sorted), -1);
  CurrentJob().scan.exteriorFill = 0;
  EXPECT_FALSE(sorted);
  EXPECT_EQ(SweepEdges(flat.rec, kNonZeroRule, true, sink, nullptr, &sorted), -1);
  EXPECT_FALSE(sorted);
  EXPECT_TRUE(sink.pieces.empty());
  sorted = false;
  EXPECT_EQ(SweepEdges(ring.rec, kNonZeroRule, true, sink, nullptr, &sorted), 1);
  EXPECT_TRUE(sorted);
  EXPECT_GT(sink.pieces.size(), 500u);
}

TEST_F(ScanConvert, ExteriorModeCoversTheOutside) {
  for (int16_t rule : {kEvenOddRule, kNonZeroRule}) {
    SCOPED_TRACE(rule);
    ExpectExactCover({Star(40, 40, 35, 5, 2)}, rule, 0.9, true);
    ExpectExactCover({Square(10, 10, 60, true), Square(25, 25, 30, false)}, rule, 0.9, true);
  }
  // Two figures one above the other: the rows between them are outside
  // from one end of the row to the other.
  TestPath path;
  path.Polygon(Square(10, 10, 10, true)).Polygon(Square(10, 40, 10, true));
  CurrentJob().scan.exteriorFill = 1;
  ASSERT_EQ(FillPathArea(path.rec, kEvenOddRule, Collect), 1);
  CurrentJob().scan.exteriorFill = 0;
  EXPECT_EQ(CurrentJob().scan.sweepFirstY, 10 << 16);
  EXPECT_EQ(CurrentJob().scan.sweepLimitY, 50 << 16);
  bool fullWidth = false;
  for (const rmtest::Piece& p : Collected())
    if (p.top == 20 << 16 && p.bottom == 40 << 16)
      fullWidth = p.t.leftTopX == INT32_MIN && p.t.rightTopX == INT32_MAX;
  EXPECT_TRUE(fullWidth);
}

TEST_F(ScanConvert, CurvesAreFlattenedWithinAPixel) {
  // A blob of four curves, against a polyline of 400 points on the curves:
  // samples more than a pixel and a bit from the curve are decided exactly.
  TestPath path;
  const double c[4][8] = {{20, 60, 20, 10, 80, 5, 100, 40},
                          {100, 40, 120, 70, 90, 110, 60, 100},
                          {60, 100, 40, 95, 50, 70, 30, 80},
                          {30, 80, 10, 90, 20, 75, 20, 60}};
  path.Move(c[0][0], c[0][1]);
  Polygon dense;
  for (const auto& q : c) {
    path.Curve(q[2], q[3], q[4], q[5], q[6], q[7]);
    for (int i = 0; i < 100; ++i) {
      const double t = i / 100.0, u = 1 - t;
      dense.push_back({u * u * u * q[0] + 3 * u * u * t * q[2] + 3 * u * t * t * q[4] + t * t * t * q[6],
                       u * u * u * q[1] + 3 * u * u * t * q[3] + 3 * u * t * t * q[5] + t * t * t * q[7]});
    }
  }
  path.Close();
  ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, Collect), 1);
  EXPECT_GT(Collected().size(), 20u);
  int checked = 0;
  for (double y = 2.3; y < 115; y += 1.3)
    for (double x = 2.1; x < 125; x += 1.3) {
      double d = 1e9;
      for (size_t i = 0; i < dense.size(); ++i) d = std::min(d, rmtest::SegmentDistance(x, y, dense[i], dense[(i + 1) % dense.size()]));
      if (d < 1.1) continue;
      ++checked;
      ASSERT_EQ(rmtest::CoverCount(Collected(), x, y), rmtest::Winding({dense}, x, y) != 0 ? 1 : 0) << x << ", " << y;
    }
  EXPECT_GT(checked, 3000);
}

TEST_F(ScanConvert, ShapesOfFewEdges) {
  // A closed rectangle: two edges, one trapezoid without a sweep.
  {
    TestPath path;
    path.Polygon({{10, 10}, {50, 10}, {50, 30.5}, {10, 30.5}});
    ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, Collect), 1);
    ASSERT_EQ(Collected().size(), 1u);
    const rmtest::Piece& p = Collected()[0];
    EXPECT_EQ(p.top, 10 << 16);
    EXPECT_EQ(p.bottom, 30 << 16 | 0x8000);
    EXPECT_EQ(p.t.leftTopX, 10 << 16);
    EXPECT_EQ(p.t.leftBottomX, 10 << 16);
    EXPECT_EQ(p.t.rightTopX, 50 << 16);
    EXPECT_EQ(p.t.rightBottomX, 50 << 16);
    EXPECT_EQ(p.t.leftSlope, 0);
  }
  // The same corners as a bow tie: two triangles meeting at the crossing.
  {
    Collected().clear();
    TestPath path;
    path.Polygon({{10, 10}, {50, 10}, {10, 30}, {50, 30}});
    ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, Collect), 1);
    ASSERT_EQ(Collected().size(), 2u);
    EXPECT_EQ(Collected()[0].top, 10 << 16);
    EXPECT_NEAR(rmtest::Px(Collected()[0].bottom), 20, 1e-3);
    EXPECT_EQ(Collected()[0].bottom, Collected()[1].top);
    EXPECT_EQ(Collected()[1].bottom, 30 << 16);
    EXPECT_NEAR(rmtest::Px(Collected()[0].t.leftBottomX), 30, 1e-3);
  }
  // Nothing to fill: one point, or segments horizontal to within 1/256.
  {
    Collected().clear();
    TestPath one, flat;
    one.Move(5, 5);
    flat.Polygon({{0, 10}, {40, 10.002}, {80, 10}});
    EXPECT_EQ(FillPathArea(one.rec, kNonZeroRule, Collect), 1);
    EXPECT_EQ(FillPathArea(flat.rec, kNonZeroRule, Collect), 1);
    EXPECT_TRUE(Collected().empty());
  }
}

// Beyond the device range a path is cut on a private copy: the record being
// converted stays as it is (it may be the clip path, or shared), and the
// sweep ends with the last edge even though the path's box says otherwise.
TEST_F(ScanConvert, PathsBeyondTheDeviceRangeAreCutOnACopy) {
  TestPath path;
  path.Polygon({{-20000, 0}, {100, 0}, {100, 40000}, {-20000, 40000}});
  const std::vector<PathPoint> before = [&] {
    std::vector<PathPoint> v;
    for (uint32_t i = 0; i < path.rec.pointCount; ++i) v.push_back(*PathPointAt(path.rec, i));
    return v;
  }();
  const PathBlock* first = path.rec.first;
  ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, Collect), 1);
  ASSERT_EQ(path.rec.first, first);
  for (uint32_t i = 0; i < path.rec.pointCount; ++i) {
    EXPECT_EQ(PathPointAt(path.rec, i)->x, before[i].x);
    EXPECT_EQ(PathPointAt(path.rec, i)->y, before[i].y);
  }
  for (double y : {0.5, 5000.5, 13169.5})
    for (double x : {-13169.5, -50.5, 99.5}) EXPECT_EQ(rmtest::CoverCount(Collected(), x, y), 1) << x << ", " << y;
  for (double y : {13170.5, 20000.5}) EXPECT_EQ(rmtest::CoverCount(Collected(), 50, y), 0);
  EXPECT_EQ(rmtest::CoverCount(Collected(), -13170.5, 50), 0);
}

// An axis-aligned rectangle skips the cut; its points beyond +-32767 are
// pulled onto that line instead of being dropped.
TEST_F(ScanConvert, FarRectanglePointsArePulledIn) {
  TestPath path;
  path.Polygon({{100, 10}, {40000, 10}, {40000, 20}, {100, 20}});
  path.rec.flags |= PathFlagRectangle;
  ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, Collect), 1);
  ASSERT_EQ(Collected().size(), 1u);
  EXPECT_EQ(Collected()[0].t.leftTopX, 100 << 16);
  EXPECT_EQ(Collected()[0].t.rightTopX, 32767 << 16);
  EXPECT_EQ(Collected()[0].top, 10 << 16);
  EXPECT_EQ(Collected()[0].bottom, 20 << 16);
}

// Path coordinates in Fixed16: truncated toward zero, pulled onto +-32767
// pixels beyond it, and 0 for a point that is not a number.
TEST(PathCoordinates, AreTruncatedAndPulledIn) {
  const struct {
    float v;
    Fixed16 fixed;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {1.5f, 3 << 15},
      {-1.5f, -(3 << 15)},
      {-1e-6f, 0},
      {1e-6f, 0},
      {32767.0f, 32767 << 16},
      {32768.0f, 32767 << 16},
      {1e30f, 32767 << 16},
      {std::numeric_limits<float>::infinity(), 32767 << 16},
      {-32768.0f, -(32767 << 16)},
      {-std::numeric_limits<float>::infinity(), -(32767 << 16)},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(scan::PathFixed(c.v), c.fixed) << c.v;
}

// A sink that refuses, or memory that runs out, ends the fill
// with 0 and leaves nothing allocated (the fixture checks the budget).
TEST_F(ScanConvert, FailuresLeakNothing) {
  rmtest::TrapezoidSink stopAtOnce([](Fixed16, Fixed16, const Trapezoid*) { return 0; });
  TestPath star, rectangle;
  Polygon many;
  for (int i = 0; i < 240; ++i) {  // a jagged ring: more edges than one edge block holds
    const double r = i % 2 ? 150 : 120, a = i * 3.14159265358979 / 120;
    many.push_back({200 + r * std::cos(a), 200 + r * std::sin(a)});
  }
  star.Polygon(many);
  rectangle.Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(FillPathArea(star.rec, kEvenOddRule, stopAtOnce), 0);
  EXPECT_EQ(FillPathArea(rectangle.rec, kEvenOddRule, stopAtOnce), 0);
  CurrentJob().scan.exteriorFill = 1;
  EXPECT_EQ(FillPathArea(rectangle.rec, kEvenOddRule, stopAtOnce), 0);
  CurrentJob().scan.exteriorFill = 0;
  // A fill inside a fill: the inner one refuses, the outer goes on with its
  // own edges.
  int innerResult = -1;
  rmtest::TrapezoidSink nested([&](Fixed16 top, Fixed16 bottom, const Trapezoid* t) {
    if (innerResult < 0) innerResult = FillPathArea(rectangle.rec, kNonZeroRule, stopAtOnce);
    return Collect.TrapezoidCallback(top, bottom, t);
  });
  ASSERT_EQ(FillPathArea(star.rec, kEvenOddRule, nested), 1);
  EXPECT_EQ(innerResult, 0);
  EXPECT_GT(Collected().size(), 100u);
  // A large fill whose sweep cannot have its room is swept by the general
  // sweep, as is one whose edge block came after the bands were flushed:
  // with the same trapezoids. The other refusals end it with 0.
  {
    TestPath ring;  // (a comb of 300 tall teeth: many edges a band, as that sweep wants)
    for (int i = 0; i < 300; ++i) ring.Polygon({{i * 1.0, 0}, {i + 0.6, 0}, {i + 0.3 + (i % 3) * 0.5, 200}});
    Collected().clear();
    ASSERT_EQ(FillPathArea(ring.rec, kEvenOddRule, Collect), 1);
    const std::vector<rmtest::Piece> whole = Collected();
    int completed = 0, failed = 0;
    for (int64_t k = 1; k < 50; ++k) {
      Collected().clear();
      rmtest::HeapFaults faults;
      faults.FailFrom(k);
      const int result = FillPathArea(ring.rec, kEvenOddRule, Collect);
      if (faults.refused() == 0) break;
      if (result == 1) {
        ++completed;
        EXPECT_TRUE(SamePieces(Collected(), whole)) << "allocation " << k;
      } else {
        ++failed;
        EXPECT_EQ(result, 0) << "allocation " << k;
      }
    }
    // Five edge blocks and the sweep's room are had another way; the
    // sorted edges are not.
    EXPECT_EQ(completed, 6);
    EXPECT_EQ(failed, 1);
    Collected().clear();
  }
  // Every allocation the fill makes, refused in turn (an edge block is
  // asked for again after the bands were flushed: six refusals).
  for (int64_t k = 1; k < 50; ++k) {
    rmtest::HeapFaults faults;
    faults.FailFrom(k, 2 * rmtest::HeapFaults::kAttemptsPerBlock);
    const int result = FillPathArea(star.rec, kEvenOddRule, Collect);
    if (faults.refused() == 0) {
      EXPECT_EQ(result, 1);
      EXPECT_GT(k, 3);  // two edge blocks beyond the one the list holds, and the sorted array
      break;
    }
    EXPECT_EQ(result, 0) << "allocation " << k;
  }
}

}  // namespace
}  // namespace rm
