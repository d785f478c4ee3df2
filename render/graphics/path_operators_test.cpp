// The line, rectangle and Bezier path operators.
#include <gtest/gtest.h>

#include <vector>

#include "graphics_fixture.h"
#include "base/job_context.h"
#include "graphics/graphics_operators.h"

namespace rm {
namespace {

using rmtest::AttrList;
using rmtest::RefusedAttrs;

// Helpers for running operators with hand-made attribute lists. The expected points are in device
// space, so most tests set a transform first to make the numbers known.
class PathOperatorTest : public GraphicsFixture {
 protected:
  static PathRecord& Current() { return CurrentJob().pathState.currentPath; }
  // Goes through the operator itself, so it sets the user cursor along with the path's point; the
  // relative line tests depend on that.
  static void Cursor(int16_t x, int16_t y) { ASSERT_EQ(AttrList().sint16_xy(aPoint, x, y).Run(SetCursor), 1); }
  static PathPoint P(int32_t type, DevicePoint d) { return {type, d.x, d.y}; }
  // Embedded points with NumberOfPoints and PointType.
  static AttrList Embedded(uint16_t points, uint8_t type) {
    // The count is written in 16 bits so that 300 points fit. The data itself has to be fed
    // separately.
    return AttrList().uint16(aNumberOfPoints, points).ubyte(aPointType, type);
  }
  // 16-bit values in the given byte order (DataOrg 0 high byte first).
  static std::vector<uint8_t> Words(std::initializer_list<int> values, int dataOrg) {
    std::vector<uint8_t> out;
    for (int v : values) {
      // The conversion wraps, so -2 and 65534 yield the same bytes, FF FE with the high byte
      // first; the point type alone decides how they are read back.
      const uint16_t u = static_cast<uint16_t>(v);
      if (dataOrg == 0) out.insert(out.end(), {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
      else out.insert(out.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
    }
    return out;
  }
};

TEST_F(PathOperatorTest, RefusedAttributeLists) {
  // The last case shows that a repeated attribute is checked too: a good first Point does not
  // excuse a bad second one.
  const RefusedAttrs cases[] = {
      {"SetCursor without Point", AttrList(), MissingAttribute, KERNEL},
      {"SetCursor with another attribute", AttrList().sint16_xy(aPoint, 1, 1).ubyte(aPointType, 0), IllegalAttribute, KERNEL},
      {"SetCursor with a real Point", AttrList().real32_xy(aPoint, 1, 1), IllegalAttributeDataType, KERNEL},
      {"SetCursor with a bad second Point", AttrList().sint16_xy(aPoint, 1, 1).real32_xy(aPoint, 2, 2),
       IllegalAttributeDataType, KERNEL},
  };
  for (const auto& c : cases) {
    // Without this the error of the case before could satisfy the check.
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(SetCursor), 0) << c.what;
    if (c.code == 0)
      EXPECT_FALSE(XlErrorSet()) << c.what;
    else
      EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code;
    EXPECT_EQ(Current().pointCount, 0u) << c.what;
  }
  // Gives the operators a current point, so that none of the refusals below can come from the lack
  // of one.
  Cursor(10, 10);
  // A copy of the path, which must be the same after each refusal.
  const std::vector<PathPoint> path = Points();
  // Conflicting attributes are tried in both orders where the order could matter. No data is fed
  // for the embedded cases, as the refusal has to come before any is read.
  const rmtest::RefusedOp ops[] = {
      {"NewPath with an attribute", NewPath, AttrList().ubyte(aPointType, 0), IllegalAttribute, KERNEL},
      {"CloseSubPath with an attribute", CloseSubPath, AttrList().ubyte(aPointType, 0), IllegalAttribute, KERNEL},
      {"SetCursorRel without Point", SetCursorRel, AttrList(), MissingAttribute, KERNEL},
      {"LinePath with EndPoint then NumberOfPoints", LinePath,
       AttrList().sint16_xy(aEndPoint, 1, 1).ubyte(aNumberOfPoints, 1), IllegalAttributeCombination, KERNEL},
      {"LinePath with NumberOfPoints then EndPoint", LinePath,
       AttrList().ubyte(aNumberOfPoints, 1).sint16_xy(aEndPoint, 1, 1), IllegalAttributeCombination, KERNEL},
      {"LinePath with PointType and EndPoint", LinePath,
       AttrList().ubyte(aPointType, 1).sint16_xy(aEndPoint, 1, 1), IllegalAttributeCombination, KERNEL},
      {"LinePath with NumberOfPoints alone", LinePath, AttrList().ubyte(aNumberOfPoints, 1), MissingAttribute, KERNEL},
      {"LinePath with nothing", LinePath, AttrList(), MissingAttribute, KERNEL},
      {"LinePath with PointType 4", LinePath, Embedded(1, 4), IllegalAttributeValue, VECTOR},
      {"LineRelPath with a uint32 count", LineRelPath,
       AttrList().sint16(aNumberOfPoints, 1).ubyte(aPointType, 0), IllegalAttributeDataType, KERNEL},
      {"RectanglePath without a box", RectanglePath, AttrList(), MissingAttribute, KERNEL},
      {"RectanglePath with a real box", RectanglePath, AttrList().real32_box(aBoundingBox, 0, 0, 1, 1),
       IllegalAttributeDataType, KERNEL},
      {"BezierPath with NumberOfPoints 4", BezierPath, Embedded(4, 0), IllegalDataLength, VECTOR},
      {"BezierRelPath with NumberOfPoints 4", BezierRelPath, Embedded(4, 0), IllegalDataLength, VECTOR},
      {"BezierPath with PointType 4", BezierPath, Embedded(3, 4), IllegalAttributeValue, VECTOR},
      {"BezierPath with two control points", BezierPath,
       AttrList().sint16_xy(aControlPoint1, 1, 1).sint16_xy(aEndPoint, 2, 2), MissingData, KERNEL},
      {"BezierPath with NumberOfPoints alone", BezierPath, AttrList().ubyte(aNumberOfPoints, 3), MissingData, KERNEL},
      {"BezierPath with an end point and a point type", BezierPath,
       AttrList().sint16_xy(aEndPoint, 1, 1).ubyte(aPointType, 0), IllegalAttributeCombination, KERNEL},
      {"BezierPath with a point type and a control point", BezierPath,
       AttrList().ubyte(aPointType, 0).sint16_xy(aControlPoint2, 1, 1), IllegalAttributeCombination, KERNEL},
  };
  for (const auto& op : ops) {
    ClearXlError();
    EXPECT_EQ(op.attrs.Run(op.handler), 0) << op.what;
    EXPECT_TRUE(Failed(op.code, op.subsystem)) << op.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    EXPECT_EQ(Points(), path) << op.what;
  }
}

TEST_F(PathOperatorTest, OperatorsThatNeedACurrentPoint) {
  struct Op {
    const char* what;
    int (*handler)();
    AttrList attrs;
  };
  // The attributes are complete and valid here, so the empty path is the one thing left to refuse.
  // BezierRelPath gets no data, since the missing point has to be noticed first.
  const Op ops[] = {
      {"SetCursorRel", SetCursorRel, AttrList().sint16_xy(aPoint, 1, 1)},
      {"LinePath", LinePath, AttrList().sint16_xy(aEndPoint, 1, 1)},
      {"LineRelPath", LineRelPath, AttrList().sint16_xy(aEndPoint, 1, 1)},
      {"BezierPath", BezierPath,
       AttrList().sint16_xy(aControlPoint1, 1, 1).sint16_xy(aControlPoint2, 2, 2).sint16_xy(aEndPoint, 3, 3)},
      {"BezierRelPath", BezierRelPath, Embedded(3, 0)},
  };
  for (const auto& op : ops) {
    ClearXlError();
    EXPECT_EQ(op.attrs.Run(op.handler), 0) << op.what;
    EXPECT_TRUE(Failed(CurrentCursorUndefined, GE)) << op.what;
    EXPECT_EQ(Current().pointCount, 0u);
  }
  // NewPath and CloseSubPath on an empty path succeed and add nothing.
  EXPECT_EQ(AttrList().Run(NewPath), 1);
  // Succeeds although there is no figure to close.
  EXPECT_EQ(AttrList().Run(CloseSubPath), 1);
  EXPECT_EQ(Current().pointCount, 0u);
}

TEST_F(PathOperatorTest, LinesAndCloseInDeviceCoordinates) {
  // Maps x to 2x + 100 and y to 3y + 200, so the cursor at (10, 10) lands on (120, 230).
  SetTransform({2, 0, 0, 3, 100, 200});
  Cursor(10, 10);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 20, 10).Run(LinePath), 1);
  ASSERT_EQ(AttrList().uint16_xy(aEndPoint, 20, 30).Run(LinePath), 1);
  ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
  ASSERT_EQ(AttrList().Run(CloseSubPath), 1);  // already closed: nothing more
  // A line after a close starts a new figure: a move to the closed figure's start, (120, 230),
  // comes before the line's own point.
  ASSERT_EQ(AttrList().ubyte_xy(aEndPoint, 0, 0).Run(LinePath), 1);
  EXPECT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 120, 230},
                                              {PointLine, 140, 230},
                                              {PointLine, 140, 290},
                                              {PointClose, 120, 230},
                                              {PointMove, 120, 230},
                                              {PointLine, 100, 200}}));
  // The bounds are those of the device points; the last line, to the user origin, sets both
  // minimums at (100, 200).
  EXPECT_EQ(Current().minX, 100);
  EXPECT_EQ(Current().maxX, 140);
  EXPECT_EQ(Current().minY, 200);
  EXPECT_EQ(Current().maxY, 290);
  // SetCursorRel moves by the transformed vector from the last point.
  ASSERT_EQ(AttrList().sint16_xy(aPoint, -5, 4).Run(SetCursorRel), 1);
  // The vector (-5, 4) becomes (-10, 12), scaled but not shifted, and is added to the last point
  // (100, 200).
  EXPECT_EQ(LastPathPoint(Current()), (PathPoint{PointMove, 90, 212}));
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  EXPECT_EQ(Current().pointCount, 0u);
  // The figure start must go with the path, or a later close could return to a point that no
  // longer exists.
  EXPECT_EQ(FigureStartPoint(), nullptr);
}

TEST_F(PathOperatorTest, EmbeddedPointsInBothByteOrders) {
  // The identity transform lets the decoded values show up unchanged in the path.
  SetTransform({1, 0, 0, 1, 0, 0});
  for (int order : {0, 1}) {
    CurrentJob().session.DataOrg = static_cast<uint16_t>(order);
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    Cursor(0, 0);
    // Type 3, signed 16-bit. 513 and 258 are each other with their bytes swapped, so a wrong byte
    // order would show as (258, 513).
    FeedData(Words({300, -2, -32768, 1000, 513, 258}, order));
    ASSERT_EQ(Embedded(3, 3).Run(LinePath), 1) << order;
    // Type 2 reads the same width unsigned: the bytes that meant -2 above now give 65534.
    FeedData(Words({300, 65534, 65535, 1000}, order));
    ASSERT_EQ(Embedded(2, 2).Run(LinePath), 1) << order;
    // Type 1, signed bytes: 200 reads as -56 and 0x80 as -128. Single bytes have no order, so both
    // rounds expect the same.
    FeedData({200, 0xFF, 7, 0x80});
    ASSERT_EQ(Embedded(2, 1).Run(LinePath), 1) << order;
    // Type 0 reads the same two bytes unsigned, as 200 and 255.
    FeedData({200, 0xFF});
    ASSERT_EQ(Embedded(1, 0).Run(LinePath), 1) << order;
    // The four operators extend one path, so the list holds the move and 3 + 2 + 2 + 1 line
    // points.
    EXPECT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 0, 0},
                                                {PointLine, 300, -2},
                                                {PointLine, -32768, 1000},
                                                {PointLine, 513, 258},
                                                {PointLine, 300, 65534},
                                                {PointLine, 65535, 1000},
                                                {PointLine, -56, -1},
                                                {PointLine, 7, -128},
                                                {PointLine, 200, 255}}))
        << "data organisation " << order;
  }
}

TEST_F(PathOperatorTest, EmbeddedDataErrors) {
  struct Case {
    const char* what;
    int (*handler)();
    std::vector<uint8_t> input;
    bool dataSourceOpen;
    // 0 stands for an operator that returns 0 without raising an error.
    uint16_t code;
    uint8_t subsystem;
  };
  // The cases run with three points of type 3, which take 12 bytes; the other two lengths miss
  // that by one on either side.
  const std::vector<uint8_t> eleven(11, 1), twelve(12, 1), thirteen(13, 1);
  // Puts the tag 0xFB and a one-byte length in front. The length is given apart from the data, so
  // a block can promise more bytes than it holds.
  auto block = [](uint8_t n, std::vector<uint8_t> data) {
    data.insert(data.begin(), {0xFB, n});
    return data;
  };
  // Without a length tag, the first data byte stands where the tag should be. The line operators
  // report that under KERNEL and BezierPath under GE, so the subsystem is compared as well as the
  // code.
  const Case cases[] = {
      {"LinePath, 11 bytes for 3 points", LinePath, block(11, eleven), true, MissingData, VECTOR},
      {"LinePath, 13 bytes for 3 points", LinePath, block(13, thirteen), true, ExtraData, VECTOR},
      {"LinePath, no length tag", LinePath, twelve, true, MissingData, KERNEL},
      {"LinePath, no data source", LinePath, block(12, twelve), false, DataSourceNotOpened, VECTOR},
      // Input that runs dry inside the length or the data ends the operator
      // without an error (code 0), as the end of input ends the job.
      {"LinePath, input ends inside the data", LinePath, block(12, {1, 2, 3, 4, 5}), true, 0, 0},
      {"LinePath, input ends inside the length", LinePath, {0xFA, 12, 0}, true, 0, 0},
      {"LinePath, input ends before the data", LinePath, {}, true, MissingData, KERNEL},
      {"LineRelPath, 13 bytes for 3 points", LineRelPath, block(13, thirteen), true, ExtraData, VECTOR},
      {"LineRelPath, input ends inside the data", LineRelPath, block(12, {0x42, 0x42}), true, 0, 0},
      {"BezierPath, no length tag", BezierPath, twelve, true, MissingData, GE},
      {"BezierPath, no data source", BezierPath, block(12, twelve), false, DataSourceNotOpened, VECTOR},
      {"BezierPath, 11 bytes for 3 points", BezierPath, block(11, eleven), true, MissingData, VECTOR},
      {"BezierPath, 13 bytes for 3 points", BezierPath, block(13, thirteen), true, ExtraData, VECTOR},
      {"BezierPath, input ends inside the data", BezierPath, block(12, {1, 2, 3}), true, 0, 0},
      {"BezierRelPath, input ends inside the data", BezierRelPath, block(12, {}), true, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    Cursor(5, 5);
    // Ends the path in a close, so that the operator has to add a move before it reads its data;
    // that move stays when the data turns out to be bad.
    ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
    CurrentJob().session.DataSourceOpen = c.dataSourceOpen ? 1 : 0;
    ClearXlError();
    // Feed and not FeedData, because the cases bring their own length tags or leave them out on
    // purpose.
    Feed(c.input);
    EXPECT_EQ(Embedded(3, 3).Run(c.handler), 0) << c.what;
    if (c.code == 0)
      EXPECT_FALSE(XlErrorSet()) << c.what;
    else
      EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    // Only the move after the close was added.
    EXPECT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 5, 5}, {PointClose, 5, 5}, {PointMove, 5, 5}})) << c.what;
  }
  // BezierRelPath reads its data without an open data source.
  CurrentJob().session.DataSourceOpen = 0;
  ClearXlError();
  // The counterpart of the closed data source cases above, where LinePath and BezierPath fail with
  // DataSourceNotOpened.
  FeedData(Words({1, 1, 2, 2, 3, 3}, 1));
  EXPECT_EQ(Embedded(3, 3).Run(BezierRelPath), 1);
}

TEST_F(PathOperatorTest, LongDataComesFromTheHeapAndGoesBack) {
  Cursor(0, 0);
  std::vector<int> values;
  // Every point differs from its neighbours, so a lost, repeated or misplaced one would show in
  // the comparison at the end.
  for (int i = 1; i <= 300; ++i) values.insert(values.end(), {i, -i});
  FeedData(Words(std::initializer_list<int>(), 1));  // a zero-point block first
  // A count of zero with an empty block is valid and adds nothing, which the total of 301 points
  // below confirms.
  ASSERT_EQ(Embedded(0, 3).Run(LinePath), 1);
  std::vector<uint8_t> data;
  // Written low byte first by hand; the cast to 16 bits before the shift gives negative values
  // their proper high byte.
  for (int v : values) data.insert(data.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)});
  FeedData(data);  // 1200 bytes
  ASSERT_EQ(Embedded(300, 3).Run(LinePath), 1);
  // The move from SetCursor and 300 lines.
  ASSERT_EQ(Current().pointCount, 301u);
  const std::vector<PathPoint> points = Points();
  // Index 0 is the move, so point i of the data is also point i of the path, across the borders of
  // the decoded pieces too.
  for (int i = 1; i <= 300; ++i)
    ASSERT_EQ(points[i], (PathPoint{PointLine, static_cast<float>(i), static_cast<float>(-i)})) << i;
}

TEST_F(PathOperatorTest, RelativeLinesFollowTheUserCursorOrTheDevicePoint) {
  SetTransform({1.5f, 0, 0, 1, 0, 0});
  // Right after SetCursor the cursor is in step: whole user units, wrapping at 16 bits.
  Cursor(32000, 10);
  // Takes the cursor to 32767, the largest signed 16-bit value, and leaves it in step with the
  // path for the next line.
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 767, 1).Run(LineRelPath), 1);
  // One more unit wraps x to -32768, while y goes on to 12.
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 1, 1).Run(LineRelPath), 1);
  EXPECT_EQ(LastPathPoint(Current()), P(PointLine, TransformPoint(-32768, 12)));
  EXPECT_EQ(CurrentJob().pathStore.userCursor.x, -32768);
  EXPECT_EQ(CurrentJob().pathStore.userCursor.y, 12);
  // After SetCursorRel it is not: device vectors, clamped to 30000.
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 2, 0).Run(SetCursorRel), 1);
  // Out of step, the result is measured from this device point and no longer from the user cursor.
  const DevicePoint from = {LastPathPoint(Current()).x, LastPathPoint(Current()).y};
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 30000, 0).Run(LineRelPath), 1);
  // The scale of 1.5 would make 45000 of the vector; the clamp holds it at 30000.
  EXPECT_EQ(LastPathPoint(Current()), (PathPoint{PointLine, from.x + 30000, from.y}));
  // A line drawn by device vectors leaves the user cursor where the in-step lines had put it.
  EXPECT_EQ(CurrentJob().pathStore.userCursor.x, -32768);
  // The same for embedded vectors.
  Cursor(1, 1);
  // Two signed byte vectors, (10, 0) and (-1, 3). From the cursor (1, 1) they lead to (11, 1) and
  // then (10, 4).
  FeedData({10, 0, 0xFF, 3});
  ASSERT_EQ(Embedded(2, 1).Run(LineRelPath), 1);
  EXPECT_EQ(LastPathPoint(Current()), P(PointLine, TransformPoint(10, 4)));
}

TEST_F(PathOperatorTest, MostNegativeCoordinateIsHalvedIn1200DotMode) {
  // With x doubled, -16383.5 lands on -32767 again, while the full value would go to -65534.
  SetTransform({2, 0, 0, 1, 0, 0});
  SetResolutionMode(2);
  Cursor(-32767, -32767);
  EXPECT_EQ(LastPathPoint(Current()), P(PointMove, TransformPoint(-16383.5f, -16383.5f)));
  // The user cursor keeps the halved value, as otherwise it would no longer map to the path's last
  // point.
  EXPECT_EQ(CurrentJob().pathStore.userCursor.x, -16383.5f);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, -32767, -32767).Run(LinePath), 1);
  // LinePath halves x alone, unlike SetCursor, so y is expected at its full value.
  EXPECT_EQ(LastPathPoint(Current()), P(PointLine, TransformPoint(-16383.5f, -32767)));
  // Embedded points take the same route as a single EndPoint and must come out alike.
  FeedData(Words({-32767, -32767}, 1));
  ASSERT_EQ(Embedded(1, 3).Run(LinePath), 1);
  EXPECT_EQ(LastPathPoint(Current()), P(PointLine, TransformPoint(-16383.5f, -32767)));
  // Not for relative lines, nor in 600-dpi mode.
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, -32767, 0).Run(LineRelPath), 1);
  // Out of the 1200-dot mode the same cursor is taken as it stands.
  SetResolutionMode(1);
  Cursor(-32767, -32767);
  EXPECT_EQ(LastPathPoint(Current()), P(PointMove, TransformPoint(-32767, -32767)));
}

TEST_F(PathOperatorTest, RectanglePathAndItsFlag) {
  struct Case {
    const char* what;
    Transform transform;
    bool flagged;
  };
  // A quarter turn swaps the axes but keeps the sides upright, so it is flagged like the plain
  // scale; at 45 degrees the sides are slanted.
  const Case cases[] = {
      {"upright", {2, 0, 0, 2, 5, 5}, true},
      {"a quarter turn", {0, -1, 1, 0, 0, 100}, true},
      {"turned 45 degrees", {0.7f, 0.7f, -0.7f, 0.7f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    SetTransform(c.transform);
    ASSERT_EQ(AttrList().uint16_box(aBoundingBox, 10, 20, 30, 40).Run(RectanglePath), 1) << c.what;
    // The corners go down the x1 side first: (10, 20), (10, 40), (30, 40), (30, 20). The close
    // repeats the first corner.
    EXPECT_EQ(Points(), (std::vector<PathPoint>{P(PointMove, TransformPoint(10, 20)), P(PointLine, TransformPoint(10, 40)),
                                                P(PointLine, TransformPoint(30, 40)), P(PointLine, TransformPoint(30, 20)),
                                                P(PointClose, TransformPoint(10, 20))}))
        << c.what;
    // Compared as a yes or no, so that other flags of the path don't matter.
    EXPECT_EQ((Current().flags & PathFlagRectangle) != 0, c.flagged) << c.what;
  }
  // A rectangle behind a cursor move replaces the move and is flagged; one
  // added to a path that holds more is not.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  SetTransform({1, 0, 0, 1, 0, 0});
  Cursor(1, 1);
  ASSERT_EQ(AttrList().sint16_box(aBoundingBox, -5, -5, 5, 5).Run(RectanglePath), 1);
  EXPECT_NE(Current().flags & PathFlagRectangle, 0u);
  // The path now holds more than the five points of one box, so the flag of the first rectangle
  // must be gone.
  ASSERT_EQ(AttrList().sint16_box(aBoundingBox, 10, 10, 20, 20).Run(RectanglePath), 1);
  EXPECT_EQ(Current().flags & PathFlagRectangle, 0u);
  // Anything appended to a rectangle makes it one no longer.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(AttrList().sint16_box(aBoundingBox, -5, -5, 5, 5).Run(RectanglePath), 1);
  // Makes sure that the flag was set, or its absence after the line would prove nothing.
  ASSERT_NE(Current().flags & PathFlagRectangle, 0u);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 50, 50).Run(LinePath), 1);
  EXPECT_EQ(Current().flags & PathFlagRectangle, 0u);
  // The query has to agree with the flag.
  EXPECT_EQ(IsRectanglePath(&Current()), 0);
}

TEST_F(PathOperatorTest, BezierSegments) {
  // Maps v to 2v + 1 on both axes, so the cursor at (10, 10) is at (21, 21).
  SetTransform({2, 0, 0, 2, 1, 1});
  Cursor(10, 10);
  ASSERT_EQ(AttrList()
                .sint16_xy(aControlPoint1, 20, 10)
                .sint16_xy(aControlPoint2, 20, 20)
                .sint16_xy(aEndPoint, 10, 20)
                .Run(BezierPath),
            1);
  // Relative: all three from the segment's start.
  ASSERT_EQ(AttrList()
                .sint16_xy(aEndPoint, -5, 0)
                .sint16_xy(aControlPoint2, 0, -5)
                .sint16_xy(aControlPoint1, 5, 5)
                .Run(BezierRelPath),
            1);
  // The relative segment starts at (21, 41). Its vectors double to (10, 10), (0, -10) and (-10,
  // 0), which give (31, 51), (21, 31) and (11, 41). They were passed in reverse, but the points
  // come out in curve order.
  EXPECT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 21, 21},
                                              {PointCurve, 41, 21},
                                              {PointCurve, 41, 41},
                                              {PointCurve, 21, 41},
                                              {PointCurve, 31, 51},
                                              {PointCurve, 21, 31},
                                              {PointCurve, 11, 41}}));
  // Embedded segments in more than one piece; relative ones chain.
  for (int (*op)() : {BezierPath, BezierRelPath}) {
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    Cursor(0, 0);
    // Closing first makes the operator add its own move, which the point count and index 2 below
    // rely on.
    ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
    std::vector<int> values;
    // 99 points are 33 segments of three; y is 1 throughout, so x alone tells the points apart.
    for (int i = 0; i < 99; ++i) values.insert(values.end(), {i, 1});
    std::vector<uint8_t> data;
    for (int v : values) data.insert(data.end(), {static_cast<uint8_t>(v), 0});
    FeedData(data);  // 396 bytes
    ASSERT_EQ(Embedded(99, 2).Run(op), 1);
    const std::vector<PathPoint> points = Points();
    // Move, close and the added move, then the 99 curve points.
    ASSERT_EQ(points.size(), 102u);
    EXPECT_EQ(points[2], (PathPoint{PointMove, 1, 1}));  // the move after the close
    if (op == BezierPath) {
      // Absolute points don't depend on each other, so each is simply its own value transformed.
      for (int i = 0; i < 99; ++i) ASSERT_EQ(points[3 + i], P(PointCurve, TransformPoint(static_cast<float>(i), 1)));
    } else {
      // Segment k starts at the end of segment k - 1: x 3k + 2 + ... accumulates.
      float startX = 1, startY = 1;
      // Follows the chain by hand. Segment 0 starts at (1, 1) and has x = 1, 3, 5 at y = 3;
      // segment 1 starts at (5, 3) and has x = 11, 13, 15 at y = 5.
      for (int k = 0; k < 33; ++k) {
        for (int j = 0; j < 3; ++j) {
          const PathPoint& p = points[3 + 3 * k + j];
          ASSERT_EQ(p, (PathPoint{PointCurve, startX + 2.0f * static_cast<float>(3 * k + j), startY + 2})) << k;
        }
        // Moves the start by the segment's last vector, its end point, whose x is 3k + 2 before
        // the scale of 2; the two control points don't count.
        startX += 2.0f * static_cast<float>(3 * k + 2);
        startY += 2;
      }
    }
  }
}

}  // namespace
}  // namespace rm
