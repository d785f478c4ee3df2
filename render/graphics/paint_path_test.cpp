/*
 * Checks path painting at three levels: the box relation from a table, refused or empty paints by
 * their result and command count, and real paints by reading pixels back from the recorded page.
 * The fixture tests share one job, and commands add up on its page until BeginAt starts another.
 * BeginAt also sets the units per inch on a 600-dot page, so at 600 a unit is one dot, at 240 it
 * is 2.5 dots and at 6000 a tenth. Pixel checks leave a margin around slanted or clipped edges,
 * where rounding decides.
 */
#include "graphics/paint_path.h"

#include <gtest/gtest.h>

#include "base/job_context.h"
#include "graphics/scan_convert.h"
#include "painting_page.h"
#include "raster/band_command.h"

namespace rm {
namespace {

using rmtest::AttrList;

// Runs without the fixture, so the page limits that PathClipRelation reads from the job are
// written here first.
TEST(PathClipRelation, Table) {
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = 5000;
  CurrentJob().device.PageClipBottom = 6500;
  struct Case {
    PixelBox path, clip;
    int16_t relation;
  };
  // The order of the checks decides the results: boxes off the page are ruled out first, then a
  // clip box reaching past the page gives partly, and only then is containment judged. In the
  // third row the clip's right edge, 100, is less than the path's 200, so containment fails
  // although the boxes overlap.
  const Case cases[] = {
      {{10, 10, 20, 20}, {0, 0, 5000, 6500}, kClipContained},
      {{10, 10, 20, 20}, {5, 5, 100, 100}, kClipContained},
      {{10, 10, 200, 20}, {5, 5, 100, 100}, kClipPartly},
      {{200, 200, 300, 300}, {5, 5, 100, 100}, kClipInvisible},  // disjoint
      {{10, 10, 20, 20}, {-5, 0, 100, 100}, kClipPartly},        // the clip reaches off the page
      {{10, 10, 20, 20}, {5100, 0, 6000, 100}, kClipInvisible},  // the clip lies off the page
      {{-300, 10, -200, 20}, {-500, 0, 6000, 7000}, kClipInvisible},  // the path lies off the page
      {{10, 6600, 20, 6700}, {0, 0, 5000, 6500}, kClipInvisible},
  };
  for (const Case& c : cases) EXPECT_EQ(PathClipRelation(c.path, c.clip), c.relation) << c.path.x0 << ", " << c.clip.x0;
}

class PaintPathTest : public PaintingPage {};

TEST_F(PaintPathTest, NothingToPaint) {
  struct Case {
    const char* what;
    void (*set)();
  };
  const Case cases[] = {
      {"null brush and null pen", [] { ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1); }},
      {"ROP 0xAA", [] { ASSERT_EQ(AttrList().ubyte(aROP3, 0xAA).Run(SetROP), 1); }},
      {"an empty clip path", [] {
         ASSERT_EQ(AttrList().Run(NewPath), 1);
         ASSERT_EQ(Clip(SetClipReplace, 0), 1);
       }},
      {"a path of one point", [] { ASSERT_EQ(AttrList().Run(NewPath), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BeginAt(600);
    Polygon({{100, 100}, {400, 120}, {300, 400}});
    c.set();
    // Cases that emptied the path get a single move, which leaves it one point short of the two
    // that PaintPath needs before it paints.
    if (CurrentJob().pathState.currentPath.pointCount == 0) {
      ASSERT_EQ(Move(100, 100), 1);
    }
    EXPECT_EQ(Paint(), 1);
    EXPECT_EQ(CommandsOnPage(), 0);
  }
}

TEST_F(PaintPathTest, APenStrokesAfterTheFill) {
  Polygon({{100, 100}, {400, 120}, {300, 400}});
  ASSERT_EQ(Paint(), 1);
  const int fillOnly = CommandsOnPage();
  ASSERT_GT(fillOnly, 0);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
  Polygon({{100, 100}, {400, 120}, {300, 400}});
  EXPECT_EQ(Paint(), 1);
  EXPECT_FALSE(XlErrorSet());
  // The second fill repeats the first and so accounts for about fillOnly more commands; what goes
  // beyond double comes from the stroke.
  EXPECT_GT(CommandsOnPage(), 2 * fillOnly);
}

TEST_F(PaintPathTest, FillsThroughAClipRegion) {
  // A triangle as the clip: neither rectangular nor axis-aligned.
  Polygon({{500, 300}, {2500, 300}, {1500, 2300}});
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  // A general path and a filled rectangle over it.
  Polygon({{400, 250}, {1500, 250}, {1500, 1200}, {400, 1600}});
  ASSERT_EQ(Paint(), 1);
  ASSERT_EQ(Box(Rectangle, 1600, 200, 2600, 1000), 1);
  EXPECT_GT(ClipRegionNodeCount(), 7);  // one per band from line 300 to 2300
  const rmtest::PagePixels page = rmtest::RecordedPage();
  // The triangle narrows by half a dot per side and line: at y = 1300 its half width is 500, so
  // distances below 498 from x = 1500 count as inside and those above 502 as outside.
  auto inTriangle = [](int x, int y) { return y > 302 && y < 2298 && std::abs(x - 1500) < (2300 - y) / 2 - 2; };
  auto outside = [](int x, int y) { return y < 298 || y > 2302 || std::abs(x - 1500) > (2300 - y) / 2 + 2; };
  int checked = 0;
  for (int y = 210; y < 2400; y += 13)
    for (int x = 350; x < 2700; x += 17) {
      // The first polygon's lower edge slants from y = 1600 at x = 400 to y = 1200 at x = 1500.
      // Only rows above 1198 are surely filled across its whole width, and only those below 1602
      // are surely clear of it.
      const bool inFill = (x > 402 && x < 1498 && y > 252 && y < 1198) || (x > 1602 && x < 2598 && y > 202 && y < 998);
      const bool outFill = x < 398 || (x > 1502 && x < 1598) || x > 2602 || y < 248 || y > 1602;
      if (inTriangle(x, y) && inFill) {
        ++checked;
        ASSERT_TRUE(page.Black(x, y)) << x << ", " << y;
      } else if (outside(x, y) || outFill) {
        ASSERT_FALSE(page.Black(x, y)) << x << ", " << y;
      }
    }
  // Guards against predicates that hardly ever hold, which would let the loops pass without
  // testing black pixels.
  EXPECT_GT(checked, 1000);
}

TEST_F(PaintPathTest, ExteriorRectangleClip) {
  ASSERT_EQ(AttrList().ubyte(aClipMode, 1).Run(SetClipMode), 1);
  ASSERT_EQ(Box(SetClipRectangle, 0, 0, 0, 0), 0);  // the ClipRegion is missing
  ASSERT_EQ(AttrList().ubyte(aClipRegion, 1).sint16_box(aBoundingBox, 600, 600, 1200, 1100).Run(SetClipRectangle), 1);
  // The leg to (900, 200) and back encloses no area; it only keeps the figure from being a plain
  // four-cornered rectangle.
  Polygon({{300, 300}, {1500, 300}, {1500, 1400}, {300, 1400}, {300, 300}, {900, 200}});
  ASSERT_EQ(Paint(), 1);
  // A rectangle clear of the clip rectangle and half off the page: what
  // reaches the band lists stays on the page.
  ASSERT_EQ(Box(Rectangle, -500, 1600, 9000, 1700), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  for (int y = 320; y < 1390; y += 11)
    for (int x = 320; x < 1490; x += 11) {
      const bool hole = x > 598 && x < 1202 && y > 598 && y < 1102;
      const bool edge = std::abs(x - 600) < 3 || std::abs(x - 1200) < 3 || std::abs(y - 600) < 3 || std::abs(y - 1100) < 3;
      if (!edge) {
        ASSERT_EQ(page.Black(x, y), !hole) << x << ", " << y;
      }
    }
  EXPECT_TRUE(page.Black(10, 1650));
  EXPECT_TRUE(page.Black(CurrentJob().device.PageClipRight - 1, 1650));
  BandListReader in(CurrentJob().bandLists.heads[1650 / 256].first);
  bool sawRectangle = false;
  for (int i = 0; i < CurrentJob().bandLists.heads[1650 / 256].commandCount; ++i) {
    const uint32_t w = in.Next();
    if (OpcodeOf(w) == kOpRop || OpcodeOf(w) == kOpMode) continue;
    // The reader has to step over the operands of other commands, five words per piece here, or it
    // would take an operand for the next command word.
    if (OpcodeOf(w) != kOpRectangle) {
      in.Skip(5 * PieceCountOf(w));
      continue;
    }
    const uint32_t a = in.Next(), b = in.Next();
    sawRectangle = true;
    EXPECT_GE(PointX(a), CurrentJob().device.PageClipLeft);
    EXPECT_LE(PointX(b), CurrentJob().device.PageClipRight);
  }
  EXPECT_TRUE(sawRectangle);
}

TEST_F(PaintPathTest, RectangleCutToASingleClipBox) {
  // 2.5 dots per unit: the clip box's left and top edges fall on half dots.
  BeginAt(240);
  ASSERT_EQ(AttrList().ubyte(aClipRegion, 0).sint16_box(aBoundingBox, 41, 41, 121, 121).Run(SetClipRectangle), 1);
  // The rectangle spans dots 0 to 200, and the clip box ends at 302.5, so the right edge stays at
  // 200 and 199 is the last black column.
  ASSERT_EQ(Box(Rectangle, 0, 0, 80, 80), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  // The left edge moves onto the clip box's edge rounded to the nearest
  // dot: 102.5 becomes 103.
  EXPECT_FALSE(page.Black(102, 150));
  EXPECT_TRUE(page.Black(103, 150));
  EXPECT_FALSE(page.Black(150, 102));
  EXPECT_TRUE(page.Black(150, 103));
  EXPECT_TRUE(page.Black(199, 199));
  EXPECT_FALSE(page.Black(200, 150));
}

TEST_F(PaintPathTest, PathsThinnerThanAPixel) {
  // 0.1 dot per unit: a path 4 units wide lies inside one dot column and
  // fills it; one 1 unit wide is not filled.
  BeginAt(6000);
  // The edges fall at 100.1 and 100.5, both in column 100. The extent of 0.4 dot is 4 units, above
  // the 1.999 limit, so the right edge moves to 101.
  Polygon({{1001, 1000}, {1005, 1000}, {1005, 3000}, {1001, 3000}});
  ASSERT_EQ(Paint(), 1);
  EXPECT_GT(CommandsOnPage(), 0);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(100, 200));
  BeginAt(6000);
  // Here the extent is 1 unit, so the edges stay in one column and the paint succeeds without
  // recording anything.
  Polygon({{1001, 1000}, {1002, 1000}, {1002, 3000}, {1001, 3000}});
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(CommandsOnPage(), 0);
}

TEST_F(PaintPathTest, RectangleOperator) {
  const rmtest::RefusedAttrs refused[] = {
      {"no attribute", AttrList(), MissingAttribute, KERNEL},
      {"an xy value", AttrList().ubyte_xy(aBoundingBox, 1, 2), IllegalAttributeDataType, KERNEL},
      {"another attribute", AttrList().uint16_box(aBoundingBox, 1, 2, 3, 4).ubyte(aPenWidth, 1), IllegalAttribute, KERNEL},
  };
  for (const auto& r : refused) {
    ClearXlError();
    EXPECT_EQ(r.attrs.Run(Rectangle), 0) << r.what;
    EXPECT_TRUE(Failed(r.code, r.subsystem)) << r.what;
  }
  ClearXlError();
  ASSERT_EQ(AttrList().uint16_box(aBoundingBox, 100, 200, 300, 400).Run(Rectangle), 1);
  // Painting consumes the box's path and leaves one move at its first corner, from which the line
  // below continues.
  ASSERT_EQ(CurrentJob().pathState.currentPath.pointCount, 1u);
  const PathPoint& p = *PathPointAt(CurrentJob().pathState.currentPath, 0);
  EXPECT_EQ(p.type, PointMove);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200);
  ASSERT_EQ(Line(150, 250), 1);
  EXPECT_EQ(PathPointAt(CurrentJob().pathState.currentPath, 0)->x, 100);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(100, 200));
  EXPECT_TRUE(page.Black(299, 399));
  EXPECT_FALSE(page.Black(300, 300));
  EXPECT_FALSE(page.Black(99, 300));
}

}  // namespace
}  // namespace rm
