#include <gtest/gtest.h>

#include "base/allocator.h"
#include "base/job_context.h"
#include "graphics/device_cut.h"
#include "graphics/scan_convert.h"
#include "heap_faults.h"
#include "painting_page.h"

namespace rm {
namespace {

using rmtest::AttrList;

class ClipTest : public PaintingPage {
 protected:
  static std::vector<PathPoint> Points(const PathRecord& path) {
    std::vector<PathPoint> v;
    for (uint32_t i = 0; i < path.pointCount; ++i) v.push_back(*PathPointAt(path, i));
    return v;
  }
  static void EvenOddClips() { ASSERT_EQ(AttrList().ubyte(aClipMode, 1).Run(SetClipMode), 1); }
};

TEST_F(ClipTest, Refusals) {
  const rmtest::RefusedOp refused[] = {
      {"replace without the attribute", SetClipReplace, AttrList(), MissingAttribute, KERNEL},
      {"replace with another type", SetClipReplace, AttrList().uint16(aClipRegion, 0), IllegalAttributeDataType, KERNEL},
      {"replace with another attribute", SetClipReplace, AttrList().ubyte(aClipRegion, 0).ubyte(aFillMode, 0),
       IllegalAttribute, KERNEL},
      {"replace with value 2", SetClipReplace, AttrList().ubyte(aClipRegion, 2), IllegalAttributeValue, STATE},
      {"replace, exterior under non-zero winding", SetClipReplace, AttrList().ubyte(aClipRegion, 1), ClipModeMismatch,
       VECTOR},
      {"intersect with value 2", SetClipIntersect, AttrList().ubyte(aClipRegion, 2), IllegalAttributeValue, KERNEL},
      {"rectangle without a box", SetClipRectangle, AttrList().ubyte(aClipRegion, 0), MissingAttribute, KERNEL},
      {"rectangle with value 2", SetClipRectangle, AttrList().ubyte(aClipRegion, 2).uint16_box(aBoundingBox, 0, 0, 9, 9),
       IllegalAttributeValue, KERNEL},
      {"clip to page with an attribute", SetClipToPage, AttrList().ubyte(aClipRegion, 0), IllegalAttribute, KERNEL},
      {"path to clip with an attribute", SetPathToClip, AttrList().ubyte(aClipRegion, 0), IllegalAttribute, KERNEL},
  };
  Polygon({{100, 100}, {400, 120}, {300, 400}});
  const std::vector<PathPoint> clip = Points(CurrentJob().pathState.clipPath);
  for (const auto& r : refused) {
    ClearXlError();
    EXPECT_EQ(r.attrs.Run(r.handler), 0) << r.what;
    EXPECT_TRUE(Failed(r.code, r.subsystem)) << r.what << ": " << CurrentJob().error.code;
    EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 4u) << r.what;
    EXPECT_EQ(Points(CurrentJob().pathState.clipPath).size(), clip.size()) << r.what;
  }
  ClearXlError();
}

TEST_F(ClipTest, ReplaceAndPage) {
  // Every page starts clipped to the page rectangle.
  ASSERT_EQ(CurrentJob().pathState.clipPath.pointCount, 5u);
  EXPECT_EQ(CurrentJob().pathState.clipPath.flags & 0x2E, 0x2Eu);
  const std::vector<PathPoint> page = Points(CurrentJob().pathState.clipPath);
  EXPECT_EQ(page[0].x, CurrentJob().device.PageClipLeft);
  EXPECT_EQ(page[0].y, CurrentJob().device.PageClipBottom);
  EXPECT_EQ(page[2].x, CurrentJob().device.PageClipRight);
  EXPECT_EQ(page[2].y, CurrentJob().device.PageClipTop);

  // The current path becomes the clip path; an empty one leaves the clip
  // path empty and keeps the region.
  Polygon({{100, 100}, {400, 120}, {300, 400}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  EXPECT_EQ(CurrentJob().pathState.clipPath.pointCount, 4u);
  EXPECT_EQ(CurrentJob().pathState.clipKind, 0);
  ASSERT_EQ(BuildClipRegion(1), 1);
  ClipRegion* region = CurrentJob().pathState.clipRegion;
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  EXPECT_EQ(CurrentJob().pathState.clipPath.pointCount, 0u);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, region);

  // A clip path all around the page far outside it is the page rectangle.
  Polygon({{-20000, -20000}, {30000, -20000}, {30000, 30000}, {-20000, 30000}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  EXPECT_EQ(Points(CurrentJob().pathState.clipPath).size(), 5u);
  EXPECT_EQ(Points(CurrentJob().pathState.clipPath)[2].x, CurrentJob().device.PageClipRight);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, nullptr);

  // Even-odd, exterior.
  EvenOddClips();
  Polygon({{100, 100}, {400, 120}, {300, 400}});
  ASSERT_EQ(Clip(SetClipReplace, 1), 1);
  EXPECT_EQ(CurrentJob().pathState.clipKind, 3);

  // SetClipRectangle drops the current path; SetClipToPage too.
  Polygon({{10, 10}, {40, 10}, {40, 40}});
  ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).sint16_box(aBoundingBox, 50, 60, 70, 80).Run(SetClipRectangle), 1);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  EXPECT_EQ(CurrentJob().pathState.clipPath.flags & 0x0E, 0x0Eu);
  EXPECT_EQ(CurrentJob().pathState.clipKind, 0);
  Polygon({{10, 10}, {40, 10}, {40, 40}});
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  EXPECT_EQ(Points(CurrentJob().pathState.clipPath)[0].y, CurrentJob().device.PageClipBottom);
}

TEST_F(ClipTest, PathToClipSharesTheChain) {
  ASSERT_EQ(AttrList().Run(SetPathToClip), 1);
  PathRecord& current = CurrentJob().pathState.currentPath;
  ASSERT_EQ(current.pointCount, 5u);
  EXPECT_EQ(current.first, CurrentJob().pathState.clipPath.first);
  EXPECT_EQ(current.first->refCount, 1);
  // Appending copies the chain first; the clip path keeps its points.
  ASSERT_EQ(Line(900, 900), 1);
  EXPECT_NE(current.first, CurrentJob().pathState.clipPath.first);
  EXPECT_EQ(CurrentJob().pathState.clipPath.first->refCount, 0);
  EXPECT_EQ(CurrentJob().pathState.clipPath.pointCount, 5u);
  EXPECT_EQ(current.pointCount, 7u);  // a move after the close, then the line
}

TEST_F(ClipTest, Intersections) {
  // Rectangle with rectangle: one five-point figure of trapezoids.
  ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).sint16_box(aBoundingBox, 100, 100, 500, 400).Run(SetClipRectangle), 1);
  ASSERT_EQ(Box(RectanglePath, 300, 200, 800, 900), 1);
  ASSERT_EQ(Clip(SetClipIntersect, 0), 1);
  ASSERT_EQ(CurrentJob().pathState.clipPath.pointCount, 5u);
  EXPECT_EQ(CurrentJob().pathState.clipPath.flags, 0x1Cu);
  EXPECT_EQ(CurrentJob().pathState.clipPath.minX, 300);
  EXPECT_EQ(CurrentJob().pathState.clipPath.maxY, 400);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  // Disjoint: nothing is left, and nothing paints.
  ASSERT_EQ(Box(RectanglePath, 1000, 1000, 1100, 1100), 1);
  ASSERT_EQ(Clip(SetClipIntersect, 0), 1);
  EXPECT_EQ(CurrentJob().pathState.clipPath.pointCount, 0u);
  ASSERT_EQ(Box(Rectangle, 0, 0, 2000, 2000), 1);
  EXPECT_EQ(CommandsOnPage(), 0);
  // Exterior with no current path: the page rectangle.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  EvenOddClips();
  ASSERT_EQ(Clip(SetClipIntersect, 1), 1);
  EXPECT_EQ(CurrentJob().pathState.clipPath.flags & 0x2E, 0x2Eu);
  EXPECT_EQ(CurrentJob().pathState.clipKind, 0);

  // A triangle, cut by a rectangle, cut by a second triangle: what paints
  // is inside all three.
  ASSERT_EQ(AttrList().ubyte(aClipMode, 0).Run(SetClipMode), 1);
  Polygon({{200, 200}, {2200, 200}, {1200, 2200}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  ASSERT_EQ(Box(RectanglePath, 0, 600, 3000, 1800), 1);
  ASSERT_EQ(Clip(SetClipIntersect, 0), 1);
  EXPECT_EQ(CurrentJob().pathState.clipPath.flags & PathFlagTrapezoids, PathFlagTrapezoids);
  Polygon({{1200, 300}, {2400, 2000}, {0, 2000}});
  ASSERT_EQ(Clip(SetClipIntersect, 0), 1);
  ASSERT_EQ(Box(Rectangle, 0, 0, 3000, 3000), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  int inside = 0;
  for (int y = 150; y < 2300; y += 9)
    for (int x = 0; x < 2500; x += 9) {
      const double a = std::abs(x - 1200.0) - (2200 - y) / 2.0;  // < 0 inside the first triangle
      const double b = std::abs(x - 1200.0) - (y - 300) * 1200.0 / 1700;
      const double margin = std::min({std::abs(a), std::abs(b), std::abs(y - 600.0), std::abs(y - 1800.0)});
      if (margin < 3) continue;
      const bool in = a < 0 && b < 0 && y > 600 && y < 1800;
      inside += in;
      ASSERT_EQ(page.Black(x, y), in) << x << ", " << y;
    }
  EXPECT_GT(inside, 5000);
}

TEST_F(ClipTest, DeviceCut) {
  // A line through the whole range is cut to it; the chain shared with a
  // saved level stays as it was.
  ASSERT_EQ(Move(-20000, 0), 1);
  ASSERT_EQ(Line(20000, 0), 1);
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(ClipPathToDevice(), 1);
  std::vector<PathPoint> cut = Points(CurrentJob().pathState.currentPath);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].x, -13170);
  EXPECT_EQ(cut[1].x, 13170);
  EXPECT_EQ(cut[1].y, 0);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  ASSERT_EQ(Points(CurrentJob().pathState.currentPath).size(), 2u);
  EXPECT_EQ(Points(CurrentJob().pathState.currentPath)[0].x, -20000);

  // A triangle reaching far below the page paints what lies on the page.
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  Polygon({{100, 100}, {1100, 100}, {100, 30000}});
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(150, 6400));
  EXPECT_TRUE(page.Black(1080, 150));
  EXPECT_FALSE(page.Black(1000, 6400));
}

TEST_F(ClipTest, RegionsAreSharedAndRolledBack) {
  // A clip triangle from line 100 to 700: a node per band, its piece cut
  // at the band boundaries.
  Polygon({{100, 100}, {900, 100}, {500, 700}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  ASSERT_EQ(BuildClipRegion(1), 1);
  EXPECT_EQ(ClipRegionNodeCount(), 3);
  EXPECT_EQ(ClipRegionPieceCount(), 3);

  // A saved level shares the built region; painting after the restore does
  // not build it again.
  ClipRegion* region = CurrentJob().pathState.clipRegion;
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(Box(Rectangle, 0, 0, 1000, 1000), 1);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, region);
  EXPECT_EQ(region->refCount, 1);
  ASSERT_EQ(Box(Rectangle, 0, 0, 1000, 1000), 1);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, region);

  // A clip change at a deeper level leaves the saved region alone.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  Polygon({{100, 100}, {900, 100}, {100, 900}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, nullptr);
  ASSERT_EQ(Box(Rectangle, 0, 0, 1000, 1000), 1);
  EXPECT_NE(CurrentJob().pathState.clipRegion, nullptr);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(CurrentJob().pathState.clipRegion, region);

  // A build that runs out of memory (of a clip path reaching off the page,
  // so cut to the page on its way into the region) is rolled back; the next
  // paint tries again.
  BeginAt(600);
  Polygon({{-300, 100}, {900, 100}, {500, 700}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  const int64_t budget = MemoryBudget;
  {
    rmtest::HeapFaults faults;
    faults.FailFrom(2, 2 * rmtest::HeapFaults::kAttemptsPerBlock);  // the build's second block
    ASSERT_EQ(Box(RectanglePath, 0, 0, 1000, 1000), 1);
    EXPECT_EQ(Paint(), 0);
    EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
    EXPECT_GT(faults.refused(), 0);
  }
  ClearXlError();
  EXPECT_LE(MemoryBudget, budget);
  EXPECT_EQ(ClipRegionNodeCount(), 0);
  EXPECT_EQ(Paint(), 1);
  EXPECT_EQ(ClipRegionNodeCount(), 3);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(500, 200));
  EXPECT_TRUE(page.Black(2, 110));
  EXPECT_FALSE(page.Black(150, 650));
}

}  // namespace
}  // namespace rm
