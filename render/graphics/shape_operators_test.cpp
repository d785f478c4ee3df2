// Ellipses, rounded rectangles, chords, pies and arcs as paths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/graphics_operators.h"
#include "graphics_fixture.h"

namespace rm {
namespace {

using rmtest::AttrList;

class ShapeOperatorTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    SetTransform({1, 0, 0, 1, 0, 0});
  }
  static AttrList Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return AttrList().sint16_box(aBoundingBox, x1, y1, x2, y2);
  }
  static AttrList Arc(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t sx, int16_t sy, int16_t ex, int16_t ey) {
    return Box(x1, y1, x2, y2).sint16_xy(aStartPoint, sx, sy).sint16_xy(aEndPoint, ex, ey);
  }
  static std::vector<int> Types() {
    std::vector<int> t;
    for (const PathPoint& p : Points()) t.push_back(p.type);
    return t;
  }
  static int Count(int type) {
    int n = 0;
    for (const PathPoint& p : Points()) n += p.type == type;
    return n;
  }
  // Every point of the elliptical pieces lies on (or, for control points,
  // near) the ellipse; the end points of each piece lie on it.
  static void ExpectOnEllipse(double cx, double cy, double rx, double ry) {
    const std::vector<PathPoint> p = Points();
    int curve = 0;
    for (const PathPoint& q : p) {
      if (q.type != PointCurve && q.type != PointArcCurve) {
        curve = 0;
        continue;
      }
      if (++curve % 3 == 0) {
        const double u = (q.x - cx) / rx, v = (q.y - cy) / ry;
        EXPECT_NEAR(u * u + v * v, 1.0, 1e-3) << q;
      }
    }
  }
};

TEST_F(ShapeOperatorTest, Ellipses) {
  ASSERT_EQ(Box(0, 0, 100, 50).Run(EllipsePath), 1);
  // A move at the left end, 12 curve points, the close and a move to (0, 0).
  std::vector<int> want = {PointMove};
  want.insert(want.end(), 12, PointArcCurve);
  want.insert(want.end(), {PointClose, PointMove});
  EXPECT_EQ(Types(), want);
  EXPECT_EQ(Points()[0], (PathPoint{PointMove, 0, 25}));
  EXPECT_EQ(Points()[14], (PathPoint{PointMove, 0, 0}));
  ExpectOnEllipse(50, 25, 50, 25);

  // From a radius of 2000 units on: eighth segments.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(0, 0, 5000, 100).Run(EllipsePath), 1);
  EXPECT_EQ(Count(PointArcCurve), 24);
  ExpectOnEllipse(2500, 50, 2500, 50);

  // The box the other way round in x: the opposite end, the other way.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(100, 0, 0, 50).Run(EllipsePath), 1);
  EXPECT_EQ(Points()[0], (PathPoint{PointMove, 100, 25}));
  EXPECT_EQ(Points()[12], (PathPoint{PointArcCurve, 100, 25}));
  EXPECT_LT(Points()[3].y, 25);  // first quarter runs up the page from the right end

  // A flat box: a line there and back.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(10, 20, 90, 20).Run(EllipsePath), 1);
  EXPECT_EQ(Types(), (std::vector<int>{PointMove, PointLine, PointClose}));
}

TEST_F(ShapeOperatorTest, RoundRectangles) {
  ASSERT_EQ(Box(0, 0, 200, 100).uint16_xy(aEllipseDimension, 40, 20).Run(RoundRectanglePath), 1);
  // Move, then per side a line and a quarter, the close and the move.
  EXPECT_EQ(Types().size(), 1u + 4 * 4 + 2);
  EXPECT_EQ(Points()[0], (PathPoint{PointMove, 0, 10}));
  EXPECT_EQ(Points()[1], (PathPoint{PointLine, 0, 90}));
  EXPECT_EQ(Points()[4], (PathPoint{PointCurve, 20, 100}));  // the bottom-left corner's end
  EXPECT_EQ(Points()[17], (PathPoint{PointClose, 0, 10}));

  // Square corners: a plain five-point rectangle with no final move.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(0, 0, 200, 100).uint16_xy(aEllipseDimension, 0, 0).Run(RoundRectanglePath), 1);
  EXPECT_EQ(Types(), (std::vector<int>{PointMove, PointLine, PointLine, PointLine, PointClose}));

  // Corners as large as the box: a whole ellipse.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(0, 0, 200, 100).uint16_xy(aEllipseDimension, 200, 100).Run(RoundRectanglePath), 1);
  EXPECT_EQ(Count(PointCurve), 12);
  ExpectOnEllipse(100, 50, 100, 50);

  // A flat box: a move to (x2, y2) closed at (x1, y1), so that a stroke
  // draws the line between them (no final move).
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(10, 20, 90, 20).uint16_xy(aEllipseDimension, 4, 0).Run(RoundRectanglePath), 1);
  const std::vector<PathPoint> flat = Points();
  ASSERT_EQ(flat.size(), 2u);
  const DevicePoint far = TransformPoint(90, 20), near = TransformPoint(10, 20);
  EXPECT_EQ(flat[0], (PathPoint{PointMove, far.x, far.y}));
  EXPECT_EQ(flat[1], (PathPoint{PointClose, near.x, near.y}));

  const rmtest::RefusedOp refused[] = {
      {"corners larger than the box", RoundRectanglePath, Box(0, 0, 200, 100).uint16_xy(aEllipseDimension, 300, 20),
       IllegalAttributeValue, VECTOR},
      {"a box turned in x only", RoundRectanglePath, Box(200, 0, 0, 100).uint16_xy(aEllipseDimension, 20, 20),
       IllegalAttributeValue, VECTOR},
      {"no corner size", RoundRectanglePath, Box(0, 0, 200, 100), MissingAttribute, KERNEL},
      {"a real box", EllipsePath, AttrList().real32_box(aBoundingBox, 0, 0, 1, 1), IllegalAttributeDataType, KERNEL},
      {"a start point in the centre", ChordPath, Arc(0, 0, 100, 100, 50, 50, 100, 0), IllegalAttributeValue, VECTOR},
      {"a direction of 2", ArcPath, Arc(0, 0, 100, 100, 0, 0, 100, 0).ubyte(aArcDirection, 2), IllegalAttributeValue,
       VECTOR},
      {"a direction for a pie", PiePath, Arc(0, 0, 100, 100, 0, 0, 100, 0).ubyte(aArcDirection, 1), IllegalAttribute,
       KERNEL},
      {"no end point", PiePath, Box(0, 0, 100, 100).sint16_xy(aStartPoint, 0, 0), MissingAttribute, KERNEL},
  };
  for (const auto& c : refused) {
    ClearXlError();
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    EXPECT_EQ(c.attrs.Run(c.handler), 0) << c.what;
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code;
    EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u) << c.what;
  }
}

TEST_F(ShapeOperatorTest, ChordsPiesAndArcs) {
  // A quarter chord: from the right end counterclockwise on the page to the
  // top.
  ASSERT_EQ(Arc(0, 0, 200, 200, 200, 100, 100, 0).Run(ChordPath), 1);
  std::vector<PathPoint> p = Points();
  ASSERT_EQ(p.size(), 1u + 3 + 2);
  EXPECT_EQ(p[0], (PathPoint{PointMove, 200, 100}));
  EXPECT_EQ(p[1].type, PointCurve);
  EXPECT_NEAR(p[3].x, 100, 1e-3);
  EXPECT_NEAR(p[3].y, 0, 1e-3);
  EXPECT_EQ(p[4], (PathPoint{PointClose, 200, 100}));
  EXPECT_EQ(p[5], (PathPoint{PointMove, 0, 0}));

  // The same end points on the same ray: a whole ellipse closed at its start.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Arc(0, 0, 200, 100, 300, 50, 250, 50).Run(ChordPath), 1);
  EXPECT_EQ(Count(PointArcCurve) + Count(PointCurve), 12);
  ExpectOnEllipse(100, 50, 100, 50);

  // A pie from rays off the axes: centre, the arc from the start ray, back.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Arc(0, 0, 400, 200, 390, 10, 10, 190).Run(PiePath), 1);
  p = Points();
  EXPECT_EQ(p[0], (PathPoint{PointMove, 200, 100}));
  EXPECT_EQ(p[1].type, PointLine);
  EXPECT_EQ(p[p.size() - 3], (PathPoint{PointLine, 200, 100}));
  EXPECT_EQ(p[p.size() - 2], (PathPoint{PointClose, 200, 100}));
  ExpectOnEllipse(200, 100, 200, 100);
  // The ray (190, -90) from the centre meets the ellipse at x = 200 / sqrt(1 + (90/190)^2 * 4).
  const double sx = 200 / std::sqrt(1 + 4 * (90.0 / 190) * (90.0 / 190));
  EXPECT_NEAR(p[1].x, 200 + sx, 0.05);

  // Clockwise and counterclockwise arcs between the same points are each
  // other's complement: a quarter and three quarters.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Arc(0, 0, 200, 200, 200, 100, 100, 0).ubyte(aArcDirection, 1).Run(ArcPath), 1);
  const int ccw = static_cast<int>(Points().size());
  EXPECT_EQ(Points()[0], (PathPoint{PointMove, 200, 100}));
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Arc(0, 0, 200, 200, 200, 100, 100, 0).ubyte(aArcDirection, 0).Run(ArcPath), 1);
  p = Points();
  EXPECT_EQ(ccw, 1 + 3);
  EXPECT_EQ(p.size(), 1u + 9);
  // From the start point clockwise on the page: down through the bottom
  // and the left end to the end point.
  EXPECT_EQ(p[0], (PathPoint{PointMove, 200, 100}));
  EXPECT_NEAR(p[3].y, 200, 1e-3);
  EXPECT_NEAR(p[6].x, 0, 1e-3);
  EXPECT_NEAR(p.back().x, 100, 1e-3);
  EXPECT_NEAR(p.back().y, 0, 1e-3);

  // A flat box: an arc adds nothing, a chord only the final move.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Arc(0, 50, 200, 50, 200, 40, 0, 40).Run(ArcPath), 1);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  ASSERT_EQ(Arc(0, 50, 200, 50, 200, 40, 0, 40).Run(ChordPath), 1);
  EXPECT_EQ(Types(), (std::vector<int>{PointMove}));
}

// A shape may be the path's first figure (it used to read a last point
// that was not there).
TEST_F(ShapeOperatorTest, ShapesStartPathsOfTheirOwn) {
  ASSERT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  ASSERT_EQ(Box(0, 0, 100, 50).Run(EllipsePath), 1);
  ASSERT_EQ(Arc(0, 0, 100, 100, 100, 50, 50, 0).Run(ArcPath), 1);
  // The arc's move takes the place of the ellipse's final move.
  const std::vector<PathPoint> p = Points();
  ASSERT_EQ(p.size(), 15u + 3);
  EXPECT_EQ(p[14], (PathPoint{PointMove, 100, 50}));
}

}  // namespace
}  // namespace rm
