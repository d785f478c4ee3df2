/*
 * Builds paths point by point, either with the drawing operators or by appending directly, and
 * checks how the points are stored, shared and classified. The current path starts in a static
 * block and spills to the heap when that is full, while other paths live in small blocks that are
 * merged as they grow. Saving the graphics state shares the blocks by reference count, so a later
 * write has to copy them first, and refused allocations must leave the path as it was. The
 * remaining tests cover rectangle detection, figure flags and the transforms.
 */
#include "graphics/path_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics_fixture.h"
#include "heap_faults.h"
#include "base/job_context.h"
#include "graphics/graphics_operators.h"

namespace rm {
namespace {

using rmtest::AttrList;
using rmtest::HeapFaults;

// The default path argument is evaluated at each call, so the helpers follow the current path of
// the job at that moment.
class PathStoreTest : public GraphicsFixture {
 protected:
  static PathRecord& Current() { return CurrentJob().pathState.currentPath; }
  static void Append(float x, float y, int32_t type, PathRecord* path = &CurrentJob().pathState.currentPath) {
    // A failed ASSERT in a helper returns from the helper alone; the calling test records the
    // failure and runs on.
    ASSERT_EQ(AppendPathPoint(path, {x, y}, type), 1);
  }
  // A figure of n points: a move, then lines.
  static void Figure(int n, PathRecord* path = &CurrentJob().pathState.currentPath) {
    // Point i is (i, 2i), so a test can recompute every coordinate after the blocks have been
    // moved or merged.
    for (int i = 0; i < n; ++i) Append(static_cast<float>(i), static_cast<float>(2 * i), i ? PointLine : PointMove, path);
  }
  // n lines to (from, 0), (from + 1, 0) ...
  static void Lines(int n, float from, PathRecord* path) {
    for (int i = 0; i < n; ++i) Append(from + static_cast<float>(i), 0, PointLine, path);
  }
};

TEST_F(PathStoreTest, MovesInARowLeaveOneMoveAndResetTheBox) {
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 100, 200).Run(SetCursor), 1);
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 10, 20).Run(SetCursor), 1);
  ASSERT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 10, 20}}));
  EXPECT_EQ(Current().minX, 10);
  EXPECT_EQ(Current().maxX, 10);
  EXPECT_EQ(Current().minY, 20);
  EXPECT_EQ(Current().maxY, 20);
  // Behind a line a second move replaces the first; the box keeps both.
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 30, 5).Run(LinePath), 1);
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 50, 60).Run(SetCursor), 1);
  ASSERT_EQ(AttrList().sint16_xy(aPoint, -5, 70).Run(SetCursor), 1);
  EXPECT_EQ(Points(), (std::vector<PathPoint>{{PointMove, 10, 20}, {PointLine, 30, 5}, {PointMove, -5, 70}}));
  EXPECT_EQ(Current().minX, -5);
  // 50 comes from the move that was replaced: a move behind a line only widens the box, whereas a
  // path made of moves alone starts the box afresh.
  EXPECT_EQ(Current().maxX, 50);
  EXPECT_EQ(Current().minY, 5);
  EXPECT_EQ(Current().maxY, 70);
}

TEST_F(PathStoreTest, StaticBlockHolds339PointsAndThe340thMovesThemOut) {
  // Taken before the first point, so an equal budget later shows that nothing was allocated and a
  // smaller one that the heap was used.
  const int64_t budget = MemoryBudget;
  Figure(kStaticPathPoints);
  EXPECT_EQ(Blocks(), 1);
  EXPECT_TRUE(IsStaticPathBlock(Current().first));
  EXPECT_EQ(Current().pointsInLast, 339u);
  EXPECT_EQ(MemoryBudget, budget);  // no allocation for 339 points

  // The full static block's 339 points go to a heap block, and the static block is linked behind
  // it as the last one, holding just this new point.
  Append(1000, 2000, PointLine);
  ASSERT_EQ(Blocks(), 2);
  EXPECT_FALSE(IsStaticPathBlock(Current().first));
  EXPECT_EQ(Current().first->capacity, 339);  // exactly the points it took over
  EXPECT_TRUE(IsStaticPathBlock(Current().last));
  EXPECT_EQ(Current().pointsInLast, 1u);
  EXPECT_EQ(Current().pointCount, 340u);
  EXPECT_LT(MemoryBudget, budget);
  // The figure start moved with its point.
  ASSERT_NE(FigureStartPoint(), nullptr);
  EXPECT_EQ(*FigureStartPoint(), (PathPoint{PointMove, 0, 0}));
  EXPECT_FALSE(IsStaticPathBlock(CurrentJob().pathState.figureStartBlock));
  // The close point takes its coordinates from the figure start. Had that still referred to the
  // static block, it would no longer find the move at (0, 0), which now lies in the heap block.
  ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
  EXPECT_EQ(LastPathPoint(Current()), (PathPoint{PointClose, 0, 0}));
  const std::vector<PathPoint> points = Points();
  for (int i = 0; i < kStaticPathPoints; ++i)
    ASSERT_EQ(points[i], (PathPoint{i ? PointLine : PointMove, static_cast<float>(i), static_cast<float>(2 * i)}));
  EXPECT_EQ(points[339], (PathPoint{PointLine, 1000, 2000}));
}

TEST_F(PathStoreTest, OtherPathsGrowIn30PointBlocksAndAreConsolidated) {
  // A zeroed record is an empty path. As it is not the job's current path, its blocks come from
  // the heap and the test has to free them.
  PathRecord other = {};
  auto capacities = [&] {
    std::vector<int> c;
    for (PathBlock* b = other.first; b; b = b->next) c.push_back(b->capacity);
    return c;
  };
  Figure(330, &other);
  EXPECT_EQ(capacities(), std::vector<int>(11, 30));
  // Past 30 + 270 points a full last block makes the chain one block.
  Lines(1, 1000, &other);
  // The 331st point finds eleven full blocks: their 330 points and the new one fill a single block
  // exactly. The mark keeps the count before that point, 330.
  EXPECT_EQ(capacities(), std::vector<int>{331});
  EXPECT_EQ(CurrentJob().pathStore.consolidationMark, 330);
  // Then 30-point blocks again until the next 270 points are there.
  Lines(271, 1001, &other);
  // The first 270 lines fill nine blocks and bring the count to 601. The last line merges those
  // nine with itself into a block of 271, and the block of 331 stays as it is.
  EXPECT_EQ(capacities(), (std::vector<int>{331, 271}));
  EXPECT_EQ(other.pointCount, 602u);
  EXPECT_EQ(CurrentJob().pathStore.consolidationMark, 601);
  const std::vector<PathPoint> points = Points(other);
  for (int i = 0; i < 330; ++i)
    ASSERT_EQ(points[i], (PathPoint{i ? PointLine : PointMove, static_cast<float>(i), static_cast<float>(2 * i)}));
  // Both runs of lines form one sequence: point 330 has x = 1000 and point 331 has x = 1001, hence
  // 670 + i.
  for (int i = 330; i < 602; ++i) ASSERT_EQ(points[i], (PathPoint{PointLine, 670.0f + static_cast<float>(i), 0}));
  FreePathBlocks(other.first);
}

TEST_F(PathStoreTest, SavedLevelKeepsThePathAndNeverTheStaticBlock) {
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 1, 2).Run(SetCursor), 1);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 3, 4).Run(LinePath), 1);
  const std::vector<PathPoint> before = Points();
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  EXPECT_FALSE(IsStaticPathBlock(Current().first));
  // The count is of holders beyond the first: 1 means the current path and the saved level share
  // the block, 0 that a single holder is left.
  EXPECT_EQ(Current().first->refCount, 1);
  PathBlock* shared = Current().first;

  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 5, 6).Run(LinePath), 1);
  EXPECT_NE(Current().first, shared);  // written into a copy
  EXPECT_EQ(shared->refCount, 0);
  EXPECT_EQ(Points().size(), 3u);
  // The second level saves the three-point path, so discarding the current path and starting
  // another must not reach it. The two pops then bring back three points and, after that, the
  // original two.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 9, 9).Run(SetCursor), 1);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(Points().size(), 3u);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(Points(), before);
  EXPECT_EQ(Current().first, shared);
  EXPECT_EQ(Current().first->refCount, 0);
  // The restored path goes on growing.
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 7, 8).Run(LinePath), 1);
  EXPECT_EQ(Points().size(), 3u);
}

TEST_F(PathStoreTest, CopyOnWriteThatRunsOutOfMemoryLeavesThePath) {
  Figure(400);  // a heap block of 339 and the static block
  // The save also moves the 61 points of the static block to the heap. Both blocks are now shared,
  // so the next write needs two copies.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(Blocks(), 2);
  const std::vector<PathPoint> before = Points();
  PathBlock* shared = Current().first;
  // When the second copy is refused the first already exists, so the append must drop it and leave
  // the shared chain and its counts untouched.
  for (int64_t failing : {1, 2}) {  // the first or the second copy refused
    HeapFaults heap;
    heap.FailFrom(failing);
    // Reset on each pass, or the second would find the flag and error left by the first.
    CurrentJob().page.PageOutOfMemory = 0;
    ClearXlError();
    EXPECT_EQ(AttrList().sint16_xy(aEndPoint, 5, 6).Run(LinePath), 0);
    EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
    EXPECT_EQ(Points(), before);
    EXPECT_EQ(Current().first, shared);
    EXPECT_EQ(shared->refCount, 1);
    // Shows that an allocation really was refused, so the failure has the intended cause.
    EXPECT_GT(heap.refused(), 0);
  }
  CurrentJob().page.PageOutOfMemory = 0;
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 5, 6).Run(LinePath), 1);
  EXPECT_EQ(Points().size(), 401u);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(Points(), before);
}

TEST_F(PathStoreTest, SaveThatCannotMoveTheStaticBlockOutSavesNothing) {
  Figure(3);
  HeapFaults heap;
  heap.FailAlways();
  // Saving needs a heap block even for three points, because a saved level may not hold the static
  // block. The refusal must come through before the stack depth or the reference count changes.
  EXPECT_EQ(AttrList().Run(PushGS), 0);
  EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
  EXPECT_EQ(CurrentJob().graphicsStack.depth, 0);
  EXPECT_TRUE(IsStaticPathBlock(Current().first));
  EXPECT_EQ(Current().first->refCount, 0);
}

TEST_F(PathStoreTest, RectangleTest) {
  struct Case {
    const char* what;
    std::vector<PathPoint> points;
    bool rectangle;
  };
  // The first number of a point is its type: 0 move, 1 line, 2 curve, 3 close. An edge may lean by
  // up to and including half a pixel, so 0.5 passes and 0.51 fails.
  const Case cases[] = {
      {"upright", {{0, 0, 0}, {1, 0, 10}, {1, 20, 10}, {1, 20, 0}, {3, 0, 0}}, true},
      {"turned order", {{0, 0, 0}, {1, 20, 0}, {1, 20, 10}, {1, 0, 10}, {3, 0, 0}}, true},
      {"half a pixel off", {{0, 0, 0}, {1, 0.5f, 10}, {1, 20, 10.5f}, {1, 20, 0}, {3, 0, 0}}, true},
      {"more than half off", {{0, 0, 0}, {1, 0.51f, 10}, {1, 20, 10}, {1, 20, 0}, {3, 0, 0}}, false},
      {"the close point is not looked at", {{0, 0, 0}, {1, 0, 10}, {1, 20, 10}, {1, 20, 0}, {3, 7, 7}}, true},
      {"a diamond", {{0, 10, 0}, {1, 20, 10}, {1, 10, 20}, {1, 0, 10}, {3, 10, 0}}, false},
      {"no close", {{0, 0, 0}, {1, 0, 10}, {1, 20, 10}, {1, 20, 0}, {1, 0, 0}}, false},
      {"a curve", {{0, 0, 0}, {2, 0, 10}, {2, 20, 10}, {2, 20, 0}, {3, 0, 0}}, false},
      {"four points", {{0, 0, 0}, {1, 0, 10}, {1, 20, 10}, {3, 20, 0}}, false},
      {"far off the page", {{0, 1e30f, -1e30f}, {1, 1e30f, 1e30f}, {1, -1e30f, 1e30f}, {1, -1e30f, -1e30f}, {3, 0, 0}}, true},
  };
  for (const Case& c : cases) {
    PathRecord path = {};
    for (const PathPoint& p : c.points) ASSERT_EQ(AppendPathPoint(&path, {p.x, p.y}, p.type), 1);
    EXPECT_EQ(IsRectanglePath(&path), c.rectangle ? 1 : 0) << c.what;
    // The flag in the record must agree with the returned answer, for rejected shapes too.
    EXPECT_EQ((path.flags & PathFlagRectangle) != 0, c.rectangle) << c.what;
    FreePathBlocks(path.first);
  }
}

TEST_F(PathStoreTest, FiguresKeepTheirFlags) {
  // One closed figure: single and closed.
  Figure(3);
  ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
  EXPECT_EQ(Current().flags & (PathFlagSingleFigure | PathFlagClosed), PathFlagSingleFigure | PathFlagClosed);
  // A second figure: no longer single; closed while every figure is.
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 50, 50).Run(SetCursor), 1);
  EXPECT_EQ(Current().flags & (PathFlagSingleFigure | PathFlagClosed), PathFlagClosed);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 60, 50).Run(LinePath), 1);
  // Left open before a third figure: not closed any more, even by a later close.
  ASSERT_EQ(AttrList().sint16_xy(aPoint, 80, 80).Run(SetCursor), 1);
  // The second figure, from (50, 50) to (60, 50), was left without a close, and it is the move to
  // (80, 80) that settles this.
  EXPECT_EQ(Current().flags & PathFlagClosed, 0u);
  ASSERT_EQ(AttrList().sint16_xy(aEndPoint, 90, 80).Run(LinePath), 1);
  ASSERT_EQ(AttrList().Run(CloseSubPath), 1);
  EXPECT_EQ(Current().flags & PathFlagClosed, 0u);
  EXPECT_EQ(CurrentJob().pathStore.openFigureSeen, 1);
}

TEST_F(PathStoreTest, TransformsMapPointsAndClampVectors) {
  // With these values x' = 2x - y + 100 and y' = 0.5x + 3y + 200, so (10, 20) maps to (100, 265).
  SetTransform({2, 0.5f, -1, 3, 100, 200});
  const DevicePoint p = TransformPoint(10, 20);
  EXPECT_EQ(p.x, 2 * 10 - 20 + 100.0f);
  EXPECT_EQ(p.y, 0.5f * 10 + 3 * 20 + 200.0f);
  // A vector leaves out the translation: the same input gives (0, 65). Each component is then
  // limited to 30000 either way.
  const DevicePoint v = TransformVector(10, 20);
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 65.0f);
  const DevicePoint far = TransformVector(20000, -20000);
  EXPECT_EQ(far.x, 30000.0f);   // 60000 clamped
  EXPECT_EQ(far.y, -30000.0f);  // 10000 - 60000 clamped
}

}  // namespace
}  // namespace rm
