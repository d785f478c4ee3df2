// Pen stamps: their sizes and forms, the cache across paints and pages, the
// low-memory handler, and stamps through the paint recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "graphics/paint_path.h"
#include "graphics/scan_convert.h"
#include "graphics/paint_recorder.h"
#include "graphics/stroker.h"
#include "graphics/stroker_p.h"
#include "heap_faults.h"
#include "job/job_lifecycle.h"
#include "painting_page.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder.h"

namespace rm {
namespace {

using namespace stroke;
using rmtest::AttrList;

constexpr Fixed16 kOne = 0x10000;

int StampCount() {
  int n = 0;
  for (const PenBitmap* s = FirstPenStamp(); s; s = s->next) ++n;
  return n;
}

// The stamp's rows, unpacked when packed.
std::vector<uint32_t> Rows(const PenBitmap* s) {
  const uint32_t words = StampRowWords(s->stamp.width) * static_cast<uint32_t>(s->stamp.height);
  if (!s->stamp.packed) {
    const auto* rows = reinterpret_cast<const uint32_t*>(StampBitmapData(&s->stamp));
    return {rows, rows + words};
  }
  int fromScratch = 0;
  uint32_t* rows = UnpackSmallBitmap(&s->stamp, &fromScratch);
  EXPECT_NE(rows, nullptr);
  if (!rows) return {};
  std::vector<uint32_t> out(rows, rows + words);
  ModuleFree(rows);
  return out;
}

bool Bit(const std::vector<uint32_t>& rows, int width, int x, int y) {
  return (rows[static_cast<size_t>(y) * StampRowWords(width) + x / 32] >> (31 - x % 32)) & 1;
}

class PenStamps : public PaintingPage {
 protected:
  void SetUp() override {
    PaintingPage::SetUp();
    CurrentJob().recorder.costElsewhere = 0;
  }
  void TearDown() override {
    CurrentJob().recorder.costElsewhere = 0;
    PaintingPage::TearDown();
  }
  static void RoundPen(uint16_t width) {
    ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
    ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetPenSource), 1);
    ASSERT_EQ(AttrList().uint16(aPenWidth, width).Run(SetPenWidth), 1);
    ASSERT_EQ(AttrList().ubyte(aLineCapStyle, 1).Run(SetLineCap), 1);
    ASSERT_EQ(AttrList().ubyte(aLineJoinStyle, 1).Run(SetLineJoin), 1);
  }
  static void OpenCorner(int x, int y) {
    ASSERT_EQ(AttrList().Run(NewPath), 1);
    ASSERT_EQ(Move(x, y), 1);
    ASSERT_EQ(Line(x + 300, y), 1);
    ASSERT_EQ(Line(x + 300, y + 200), 1);
  }
};

// Width and height (odd, the pen's reach rounded each side of the centre
// pixel), the raw or packed form and the cost flag, for round, elliptical
// and turned pens; every stamp is symmetric about its centre point and
// holds about the pen's area.
TEST_F(PenStamps, SizesAndForms) {
  struct Case {
    const char* what;
    PenKey key;
    int width, height;
    bool packed, costly;
    double area;  // the pen's area in pixels
  };
  const double pi = 3.14159265358979323846;
  const Case cases[] = {
      {"10 pixels", {kOne, 0, 0, kOne, 10}, 11, 11, false, false, pi * 25},
      {"40 pixels", {kOne, 0, 0, kOne, 40}, 41, 41, false, false, pi * 400},
      {"100 pixels: 404 words, packed", {kOne, 0, 0, kOne, 100}, 101, 101, true, false, pi * 2500},
      {"200 pixels: 1407 words", {kOne, 0, 0, kOne, 200}, 201, 201, true, true, pi * 10000},
      {"twice as wide as high", {2 * kOne, 0, 0, kOne, 10}, 21, 11, false, false, pi * 50},
      {"a quarter turn", {0, kOne, -kOne, 0, 10}, 11, 11, false, false, pi * 25},
      {"units of 1/12 pixel", {kOne / 12, 0, 0, kOne / 12, 240}, 21, 21, false, false, pi * 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentJob().recorder.costElsewhere = 0;
    const PenBitmap* s = BuildPenStamp(c.key);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CurrentPenStamp(), s);
    EXPECT_EQ(s->stamp.width, c.width);
    EXPECT_EQ(s->stamp.height, c.height);
    EXPECT_EQ(s->stamp.packed != 0, c.packed);
    EXPECT_EQ(CurrentJob().recorder.costElsewhere != 0, c.costly);
    EXPECT_EQ(s->inUse, 1);
    const std::vector<uint32_t> rows = Rows(s);
    ASSERT_FALSE(rows.empty());
    // The pen's centre is the centre pixel's top-left corner: column i
    // mirrors column width - 2 - i, row j row height - 2 - j.
    int black = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const bool b = Bit(rows, c.width, x, y);
        black += b;
        if (x < c.width - 1 && y < c.height - 1) {
          ASSERT_EQ(b, Bit(rows, c.width, c.width - 2 - x, y)) << x << ", " << y;
          ASSERT_EQ(b, Bit(rows, c.width, x, c.height - 2 - y)) << x << ", " << y;
        } else {
          ASSERT_FALSE(b) << "beyond the reach: " << x << ", " << y;
        }
      }
    // Flattened at one pixel, the outline lies a little inside the circle.
    EXPECT_LE(black, c.area * 1.05 + 4);
    EXPECT_GE(black, c.area * 0.85 - 4);
  }
  EXPECT_EQ(StampCount(), 7);
}

// A pen smaller than a pixel makes no stamp; one wider than a stamp may be
// is drawn as its outline.
TEST_F(PenStamps, PensTooSmallOrTooLargeForAStamp) {
  EXPECT_EQ(BuildPenStamp({kOne, 0, 0, kOne, 1.5f}), nullptr);
  const Pt* outline = nullptr;
  EXPECT_EQ(LargePenOutline(&outline), 0);
  EXPECT_EQ(BuildPenStamp({kOne, 0, 0, kOne, 9000}), nullptr);
  const int n = LargePenOutline(&outline);
  ASSERT_GE(n, 64);
  ASSERT_LE(n, kPenOutlinePoints);
  // The outline goes all the way round: its points reach the four sides.
  int64_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < n; ++i) {
    minX = std::min(minX, outline[i].x), maxX = std::max(maxX, outline[i].x);
    minY = std::min(minY, outline[i].y), maxY = std::max(maxY, outline[i].y);
  }
  for (int64_t v : {-minX, maxX, -minY, maxY}) EXPECT_NEAR(static_cast<double>(v) / kOne, 4500, 2);
  EXPECT_EQ(StampCount(), 0);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);

  // Painted: the huge pen's cap covers its disc.
  RoundPen(9000);
  ASSERT_EQ(AttrList().Run(NewPath), 1);
  ASSERT_EQ(Move(2500, 3300), 1);
  ASSERT_EQ(Line(2510, 3300), 1);
  ASSERT_EQ(Paint(), 1);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_TRUE(page.Black(2500, 100));
  EXPECT_TRUE(page.Black(100, 3300));
}

// One stamp per transform and width, across paints and pages: its page
// number follows the page that used it last.
TEST_F(PenStamps, OneStampPerPenAcrossPaintsAndPages) {
  RoundPen(30);
  for (int i = 0; i < 3; ++i) {
    OpenCorner(300, 300 + 400 * i);
    ASSERT_EQ(Paint(), 1);
  }
  ASSERT_EQ(StampCount(), 1);
  const PenBitmap* first = FirstPenStamp();
  EXPECT_EQ(first->page, static_cast<uint32_t>(CurrentJob().recorder.pageCounter));
  RoundPen(31);
  OpenCorner(1000, 300);
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(StampCount(), 2);

  // The page's lists gone, the next page reuses both.
  ResetPageLists();
  EXPECT_EQ(first->inUse, 0);
  const int page = CurrentJob().recorder.pageCounter;
  BeginAt(600);
  ASSERT_GT(CurrentJob().recorder.pageCounter, page);
  RoundPen(30);
  OpenCorner(300, 300);
  ASSERT_EQ(Paint(), 1);
  EXPECT_EQ(StampCount(), 2);
  EXPECT_EQ(FirstPenStamp(), first);
  EXPECT_EQ(first->inUse, 1);
  EXPECT_EQ(first->page, static_cast<uint32_t>(CurrentJob().recorder.pageCounter));
  EXPECT_EQ(first->next->inUse, 0);
}

// The low-memory handler frees the stamps the page being built does not
// use; a freed current stamp is made again at the next stamp.
TEST_F(PenStamps, LowMemoryFreesOnlyUnusedStamps) {
  BuildPenStamp({kOne, 0, 0, kOne, 20});
  BuildPenStamp({kOne, 0, 0, kOne, 30});
  const PenBitmap* forty = BuildPenStamp({kOne, 0, 0, kOne, 40});
  ClearPenStampMarks();
  const PenBitmap* twenty = BuildPenStamp({kOne, 0, 0, kOne, 20});
  ReclaimBandMemory();
  ASSERT_EQ(StampCount(), 1);
  EXPECT_EQ(FirstPenStamp(), twenty);
  EXPECT_EQ(CurrentPenStamp(), twenty);

  // The current stamp unused and freed: the pen looks it up again.
  BuildPenStamp({kOne, 0, 0, kOne, 40});
  ClearPenStampMarks();
  PenLookedUp();
  ReclaimBandMemory();
  EXPECT_EQ(StampCount(), 0);
  EXPECT_EQ(CurrentPenStamp(), nullptr);
  EXPECT_TRUE(PenLookupMarked());
  (void)forty;
}

// A stamp whose memory is refused raises PageOutOfMemory and leaves the
// pen without stamps; nothing is cached.
TEST_F(PenStamps, RefusedStampRaisesPageOutOfMemory) {
  for (float width : {20.0f, 200.0f}) {  // raw, and packed through a scratch copy
    SCOPED_TRACE(width);
    CurrentJob().page.PageOutOfMemory = 0;
    {
      rmtest::HeapFaults faults;
      faults.FailAlways();
      EXPECT_EQ(BuildPenStamp({kOne, 0, 0, kOne, width}), nullptr);
    }
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
    EXPECT_EQ(CurrentPenStamp(), nullptr);
    EXPECT_EQ(StampCount(), 0);
  }
}

// Round caps and joins are bitmap commands (opcode 0x05) naming the stamp;
// recorded in the paint recorder and replayed they land as drawn directly.
TEST_F(PenStamps, StampsThroughRecordAndReplay) {
  RoundPen(30);
  OpenCorner(300, 300);
  auto stroke = [](bool record) {
    ASSERT_EQ(PrepareBandClip(), 1);
    CurrentJob().recorder.brushId = kBrushBlack;
    ASSERT_EQ(SetupPenTransform(), 1);
    CurrentJob().scan.paintPhase = PaintPhase::kStroke;
    BandSink band;
    PaintRecorderSink recorder;
    if (record) {
      ASSERT_EQ(StartPaintRecording(), 1);
    }
    ASSERT_EQ(StrokeCurrentPath(CurrentJob().pathState.currentPath, record ? static_cast<SpanSink&>(recorder) : band), 1);
    if (record) {
      ASSERT_EQ(ReplayPaintCommands(band), 1);
    }
    CurrentJob().scan.paintPhase = PaintPhase::kFillOnly;
  };
  stroke(false);
  const std::string direct = DumpBandList(CurrentJob().bandLists.heads[1]);
  const PenBitmap* s = FirstPenStamp();
  ASSERT_NE(s, nullptr);
  // Two caps and the join, each the stamp's box about its point.
  size_t bitmaps = 0;
  for (size_t at = direct.find("BITMAP"); at != std::string::npos; at = direct.find("BITMAP", at + 1)) ++bitmaps;
  EXPECT_EQ(bitmaps, 3u) << direct;
  EXPECT_NE(direct.find("(285,285)"), std::string::npos) << direct;
  EXPECT_NE(direct.find("(585,285)"), std::string::npos) << direct;
  EXPECT_NE(direct.find("(585,485)"), std::string::npos) << direct;

  ResetPageLists();
  BeginAt(600);
  RoundPen(30);
  OpenCorner(300, 300);
  stroke(true);
  EXPECT_EQ(DumpBandList(CurrentJob().bandLists.heads[1]), direct);
  EXPECT_EQ(StampCount(), 1);
  EXPECT_EQ(FirstPenStamp(), s);
}

}  // namespace
}  // namespace rm
