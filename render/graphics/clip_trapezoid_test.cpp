#include <gtest/gtest.h>
#include <cstring>

#include "graphics/scan_convert.h"
#include "base/job_context.h"
#include "trapezoid_oracle.h"

namespace rm {
namespace {

using rmtest::Collect;
using rmtest::Collected;
using rmtest::Px;

constexpr Fixed16 F(double v) { return static_cast<Fixed16>(v * 65536.0); }

struct Shape {
  double top, bottom, lt, rt, lb, rb;
};

Trapezoid Make(const Shape& s) {
  const double h = s.bottom - s.top;
  return MakeTrapezoid(F(s.lt), F(s.lb), F(s.rt), F(s.rb), F((s.lb - s.lt) / h), F((s.rb - s.rt) / h));
}

struct Box {
  double xa, xb, top, bottom;
};

// Cuts the shape to the box; checks that the pieces come top to bottom and
// cover every sample clear of the edges exactly once where the shape and
// the box overlap, and nowhere else.
std::vector<rmtest::Piece> Cut(const Shape& s, const Box& b) {
  Collected().clear();
  const Trapezoid t = Make(s);
  EXPECT_EQ(ClipTrapezoidToBox(&t, F(s.top), F(s.bottom), F(b.xa), F(b.xb), F(b.top), F(b.bottom), Collect), 1);
  const std::vector<rmtest::Piece> pieces = Collected();
  for (size_t i = 1; i < pieces.size(); ++i) EXPECT_LE(pieces[i - 1].bottom, pieces[i].top) << "piece " << i;
  const rmtest::Polygon shape = {{s.lt, s.top}, {s.rt, s.top}, {s.rb, s.bottom}, {s.lb, s.bottom}};
  const double x0 = std::min(b.xa, b.xb), x1 = std::max(b.xa, b.xb);
  const rmtest::Polygon box = {{x0, b.top}, {x1, b.top}, {x1, b.bottom}, {x0, b.bottom}};
  const rmtest::EdgeClearance clearance({shape, box});
  int wrong = 0;
  for (double y = -5.17; y < 60; y += 0.59)
    for (double x = -5.13; x < 60; x += 0.59) {
      if (!clearance.Clear(x, y)) continue;
      const bool inside = rmtest::Winding({shape}, x, y) != 0 && rmtest::Winding({box}, x, y) != 0;
      const int n = rmtest::CoverCount(pieces, x, y);
      if (n != (inside ? 1 : 0) && ++wrong <= 3) ADD_FAILURE() << "(" << x << ", " << y << ") covered " << n << " times";
    }
  return pieces;
}

TEST(ClipTrapezoidToBox, CutsToTheBox) {
  struct Case {
    const char* name;
    Shape shape;
    Box box;
    size_t pieces;
  };
  const Case cases[] = {
      {"inside the box", {10, 20, 12, 30, 14, 28}, {0, 50, 0, 50}, 1},
      {"the box inside", {0, 50, 0, 50, -10, 60}, {10, 30, 10, 40}, 1},
      {"the box inside over its height only", {0, 50, 10, 30, -10, 50}, {5, 35, 30, 45}, 1},
      {"left of the box", {10, 20, 0, 5, 0, 6}, {10, 40, 0, 50}, 0},
      {"right of the box", {10, 20, 45, 50, 46, 50}, {10, 40, 0, 50}, 0},
      {"above the box", {0, 10, 10, 30, 10, 30}, {0, 50, 12, 50}, 0},
      {"box sides given right to left", {10, 20, 12, 30, 14, 28}, {50, 0, 0, 50}, 1},
      {"cut in y only", {0, 50, 10, 40, 12, 38}, {0, 50, 10, 30}, 1},
      {"left edge crosses the left side", {0, 40, 0, 45, 20, 45}, {10, 50, 0, 50}, 2},
      {"left and right sides crossed at other heights", {0, 40, 0, 45, 20, 60}, {10, 50, 0, 50}, 3},
      {"right edge leaves across the left side", {0, 40, 0, 30, 0, 5}, {10, 50, 0, 50}, 1},
      {"left edge leaves across the right side", {0, 40, 20, 50, 45, 50}, {0, 40, 0, 50}, 1},
      {"slanted both ways, cut on every side", {0, 50, 25, 30, -10, 60}, {5, 45, 5, 45}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cut(c.shape, c.box).size(), c.pieces);
  }
}

TEST(ClipTrapezoidToBox, WholeShapesPassUnchanged) {
  // A trapezoid inside the box goes on as it is, bounds and all.
  const Shape inside{10, 20, 12, 30, 14, 28};
  const Trapezoid t = Make(inside);
  const auto pieces = Cut(inside, {0, 50, 0, 50});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(std::memcmp(&pieces[0].t, &t, sizeof t), 0);
  EXPECT_EQ(pieces[0].top, F(10));
  // A box inside the trapezoid comes out as exactly the box.
  const auto box = Cut({0, 50, 0, 50, -10, 60}, {30, 10, 10.5, 40.25});
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(box[0].top, F(10.5));
  EXPECT_EQ(box[0].bottom, F(40.25));
  EXPECT_EQ(box[0].t.leftTopX, F(10));
  EXPECT_EQ(box[0].t.leftBottomX, F(10));
  EXPECT_EQ(box[0].t.rightTopX, F(30));
  EXPECT_EQ(box[0].t.leftSlope, 0);
  EXPECT_EQ(box[0].t.rightBound, F(30));
}

TEST(ClipTrapezoidToBox, ThinPiecesAreDropped) {
  // After the y cut the trapezoid is 1/512 of a pixel high: dropped, unless
  // images or scan lines are being placed.
  JobContext job;
  JobScope scope(job);
  const Trapezoid t = Make({0, 50, 10, 40, 10, 40});
  for (int keep : {0, 1}) {
    Collected().clear();
    CurrentJob().scan.keepThinClipPieces = keep;
    EXPECT_EQ(ClipTrapezoidToBox(&t, F(0), F(50), F(0), F(50), F(20), F(20) + 128, Collect), 1);
    EXPECT_EQ(Collected().size(), static_cast<size_t>(keep)) << keep;
  }
  // A piece split off at a box side that thin goes in every case: the
  // left edge meets the side 1/1000 pixel below the top.
  const Trapezoid slant = Make({0, 40, 9.999, 45, 49.999, 45});
  for (int keep : {0, 1}) {
    Collected().clear();
    CurrentJob().scan.keepThinClipPieces = keep;
    EXPECT_EQ(ClipTrapezoidToBox(&slant, F(0), F(40), F(10), F(60), F(0), F(50), Collect), 1);
    ASSERT_EQ(Collected().size(), 1u);
    EXPECT_EQ(Collected()[0].top, F(0));
  }
}

TEST(ClipTrapezoidToBox, AFailingSinkStopsTheRest) {
  int calls = 0;
  rmtest::TrapezoidSink second([&calls](Fixed16, Fixed16, const Trapezoid*) { return ++calls == 1 ? 1 : 0; });
  const Trapezoid t = Make({0, 40, 0, 45, 20, 60});  // three pieces
  EXPECT_EQ(ClipTrapezoidToBox(&t, F(0), F(40), F(10), F(50), F(0), F(50), second), 0);
  EXPECT_EQ(calls, 2);
  rmtest::TrapezoidSink refuse([](Fixed16, Fixed16, const Trapezoid*) { return 0; });
  EXPECT_EQ(ClipTrapezoidToBox(&t, F(0), F(40), F(-100), F(100), F(-100), F(100), refuse), 0);
}

}  // namespace
}  // namespace rm
