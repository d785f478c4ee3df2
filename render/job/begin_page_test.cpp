/*
 * Drives the BeginPage operator with built attribute lists and checks what it leaves in the shared
 * state behind CurrentJob(). The helpers at the top build the lists, the fixture's Begin runs
 * them, and the tests then read page size, clip, bands, phases, warnings, errors and job-record
 * fields. The table tests call SetUp again for a row wherever an earlier row's job bytes or
 * warnings would spoil the result. Job-record bytes must be set after SetUp and before Begin,
 * because Begin is what reads them. The last test adds a second thread, the keep-alive thread, and
 * checks that a file job's page start replaces the job record without disturbing that thread's
 * reads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "attr_list.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "base/platform.h"
#include "job/job_lifecycle.h"
#include "job/job_lists.h"
#include "job/media_tables.h"
#include "job/operators.h"
#include "job/page_rules.h"
#include "job/printer_writer.h"
#include "keep_alive_clock.h"
#include "page_fixture.h"

namespace rm {
namespace {

using rmtest::AttrList;

// The list is not complete by itself: orientation is required, but so is a media size or a custom
// size with its units. Tests of custom sizes start from here because BeginPage refuses a list that
// carries both kinds of size.
AttrList Page(uint8_t orientation = 0) { return AttrList().ubyte(aOrientation, orientation); }
AttrList Media(uint8_t media, uint8_t orientation = 0) { return Page(orientation).ubyte(aMediaSize, media); }
// Gives the media size as a character array instead of a number. The two forms differ in the job
// record: A4 by name sets the paper code to 1, while Letter by number leaves the code as it was.
AttrList Named(const char* name, uint8_t orientation = 0) {
  return Page(orientation).ubyte_array(aMediaSize, name);
}

using BeginPageTest = PageFixture;

// Follows a size from the attributes to dots, clip and bands. A plain page's clip ends 98 dots
// before the right and bottom edges, so Letter gives 5100 - 98 = 5002 and 6600 - 98 = 6502. A
// bounding box of 10, 20, 30, 40 takes its last two values off as well: 5002 - 30 = 4972 and 6502
// - 40 = 6462. Metric sizes are cut to whole dots: 297 mm is 7015.7 dots and becomes 7015, whereas
// A4 from the media table is 7016 long.
TEST_F(BeginPageTest, PageGeometry) {
  struct Case {
    const char* what;
    AttrList attrs;
    std::function<void()> job;  // job-record bytes set before the page
    // Media code expected in the page state. A custom size is reported as 11, a code that is
    // itself refused as a media number.
    int media;
    // Expected dots after any feed rotation. The 1200-dot mode doubles only the values across the
    // page: Letter becomes 10200 wide with a clip at 10200 - 196 = 10004, while length and bottom
    // clip stay as they are.
    int32_t width, length, clipRight, clipBottom;
    // The mode is the value in the device record, not the job's byte: job byte 1 gives mode 2, and
    // bytes 0 and 2 both give mode 1.
    int rotated, mode;
    int32_t paperCode;  // -1: left as the record had it (7)
  } cases[] = {
      {"Letter by number", Media(0), nullptr, 0, 5100, 6600, 5002, 6502, 0, 1, -1},
      {"Letter in landscape", Media(0, 1), nullptr, 0, 5100, 6600, 5002, 6502, 0, 1, -1},
      {"A4 by name in any case", Named("a4"), nullptr, 1, 4960, 7016, 4862, 6918, 0, 1, 1},
      {"Legal-14 by name", Named("LEGAL-14"), nullptr, 10, 5100, 8400, 5002, 8302, 0, 1, 9},
      {"Executive by number", Media(6), nullptr, 6, 4350, 6300, 4252, 6202, 0, 1, -1},
      {"custom inches", Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0), nullptr, 11,
       4800, 6000, 4702, 5902, 0, 1, 0},
      {"custom millimetres", Page().real32_xy(aCustomMediaSize, 210, 297).ubyte(aCustomMediaSizeUnits, 1), nullptr,
       11, 4960, 7015, 4862, 6917, 0, 1, 0},
      {"custom tenths", Page().uint16_xy(aCustomMediaSize, 2100, 2970).ubyte(aCustomMediaSizeUnits, 2), nullptr,
       11, 4960, 7015, 4862, 6917, 0, 1, 0},
      {"1200-dot mode", Media(0), [] { SetJobByte(job::kResolutionMode, 1); }, 0, 10200, 6600, 10004, 6502, 0, 2,
       -1},
      {"1200-dot mode custom", Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0),
       [] { SetJobByte(job::kResolutionMode, 1); }, 11, 9600, 6000, 9404, 5902, 0, 2, 0},
      {"resolution byte 2 is the 600-dot mode", Media(0), [] { SetJobByte(job::kResolutionMode, 2); }, 0, 5100,
       6600, 5002, 6502, 0, 1, -1},
      {"A5LEF fed rotated", Media(8), [] { SetJobByte(job::kRotatedFeedRequest, 1); }, 8, 4960, 3496, 4862, 3398,
       1, 1, -1},
      {"A5LEF fed rotated, 1200-dot mode", Media(8),
       [] {
         // Rotated feed swaps the sides before the resolution is applied, so the doubling falls on
         // the side that now runs across: 4960 becomes 9920 and 3496 stays.
         SetJobByte(job::kRotatedFeedRequest, 1);
         SetJobByte(job::kResolutionMode, 1);
       },
       8, 9920, 3496, 9724, 3398, 1, 2, -1},
      {"B6LEF fed rotated, margins turned and left out", Media(9).sint16_box(aBoundingBox, 10, 20, 30, 40),
       [] { SetJobByte(job::kRotatedFeedRequest, 1); }, 9, 4239, 2984, 4181, 2896, 1, 1, -1},
      {"Letter is never fed rotated", Media(0), [] { SetJobByte(job::kRotatedFeedRequest, 1); }, 0, 5100, 6600,
       5002, 6502, 0, 1, -1},
      {"custom fed rotated", Page().uint16_xy(aCustomMediaSize, 5, 8).ubyte(aCustomMediaSizeUnits, 0),
       [] { SetJobByte(job::kRotatedFeedRequest, 1); }, 11, 4800, 3000, 4702, 2902, 1, 1, 0},
      {"margins from the bounding box", Media(0).uint16_box(aBoundingBox, 10, 20, 30, 40), nullptr, 0, 5100, 6600,
       4972, 6462, 0, 1, -1},
      {"margins larger than the page", Media(0).sint16_box(aBoundingBox, 0, 0, 30000, 30000), nullptr, 0, 5100,
       6600, 0, 0, 0, 1, -1},
      {"margins below zero", Media(0).sint16_box(aBoundingBox, 0, 0, -30000, -30000), nullptr, 0, 5100, 6600, 5100,
       6600, 0, 1, -1},
      // The bounding box may come in any data type; its values are 16-bit margins.
      {"margins from a box of bytes", Media(0).ubyte_box(aBoundingBox, 10, 20, 30, 40), nullptr, 0, 5100, 6600,
       4972, 6462, 0, 1, -1},
      {"margins from a box of floats, truncated", Media(0).real32_box(aBoundingBox, 10, 20, 30.7f, 40.2f), nullptr,
       0, 5100, 6600, 4972, 6462, 0, 1, -1},
      {"float margins below the 16-bit range", Media(0).real32_box(aBoundingBox, 0, 0, -40000, -40000), nullptr, 0,
       5100, 6600, 5100, 6600, 0, 1, -1},
      {"uint16 margins beyond the 16-bit range", Media(0).uint16_box(aBoundingBox, 0, 0, 40000, 40000), nullptr, 0,
       5100, 6600, 0, 0, 0, 1, -1},
      {"early page of a duplex type 4 job", Media(0).uint16_box(aBoundingBox, 10, 20, 30, 40),
       [] {
         // With these two values the clip uses the first pair of the box instead of the last: 5002
         // - 10 = 4992 and 6502 - 20 = 6482.
         SetJobU16(job::kDuplex, 4);
         SetJobU16(job::kPageCount, 5);
       },
       0, 5100, 6600, 4992, 6482, 0, 1, -1},
      {"early duplex page of a file job turned by rule", Media(0).uint16_box(aBoundingBox, 10, 20, 30, 40),
       [] {
         // Host mode 0 marks a file job. Together with orientation rule 2 the usual 98 dots are no
         // longer taken off, so only the box counts: 5100 - 10 = 5090 and 6600 - 20 = 6580.
         CurrentJob().input.hostMode = 0;
         SetJobU16(job::kDuplex, 4);
         SetJobU16(job::kPageCount, 5);
         SetJobByte(job::kOrientationRule, 2);
       },
       0, 5100, 6600, 5090, 6580, 0, 1, -1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs the fixture's setup once more for each row, so that a mode or feed byte set by one row
    // does not reach the next.
    SetUp();
    // A marker written before the page. Rows with paperCode -1 expect to find this 7 again, which
    // tells "not written" apart from "written as 0", the code of a custom size.
    SetJobI32(job::kPaperCode, 7);
    if (c.job) c.job();
    ASSERT_EQ(Begin(c.attrs), 1) << CurrentJob().error.code;
    EXPECT_EQ(CurrentJob().page.MediaCode, c.media);
    EXPECT_EQ(CurrentJob().device.PageWidthDots, c.width);
    EXPECT_EQ(CurrentJob().device.PageLengthDots, c.length);
    EXPECT_EQ(CurrentJob().device.PageClipLeft, 0);
    EXPECT_EQ(CurrentJob().device.PageClipTop, 0);
    // The clip stays within the page and the margins saturate rather than wrap. A uint16 margin of
    // 40000 wrapped to 16 bits would be -25536 and would open the clip to the full width, but the
    // row expects 0. In the same way -40000 must give the full 5100.
    EXPECT_EQ(CurrentJob().device.PageClipRight, c.clipRight);
    EXPECT_EQ(CurrentJob().device.PageClipBottom, c.clipBottom);
    EXPECT_EQ(CurrentJob().page.RotatedFeed, c.rotated);
    EXPECT_EQ(CurrentJob().deviceRecord->resolutionMode, c.mode);
    EXPECT_EQ(JobI32(job::kPaperCode), c.paperCode < 0 ? 7 : c.paperCode);
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_EQ(CurrentJob().session.PageOpen, 1);
    // Band geometry always covers the page, in whole 512-dot rows and 256-line bands.
    EXPECT_GE(CurrentJob().device.BandRowPixels, CurrentJob().device.PageWidthDots);
    // Letter shows the rounding: 5100 dots go up to 10 * 512 = 5120 pixels, which is 160 words of
    // 32 pixels, or 640 bytes a row and 163840 bytes a band.
    EXPECT_EQ(CurrentJob().device.BandRowPixels % 512, 0);
    EXPECT_EQ(CurrentJob().device.BandRowPixels, CurrentJob().device.BandRowWords * 32);
    EXPECT_EQ(CurrentJob().device.BandBytes, CurrentJob().device.BandRowWords * 4 * 256);
    EXPECT_GE(CurrentJob().device.BandCount * 256, CurrentJob().device.PageLengthDots);
    // With the check before it this pins the count to the length divided by 256, rounded up.
    // Letter needs 26 bands, as 25 * 256 = 6400 is still short of 6600.
    EXPECT_LT((CurrentJob().device.BandCount - 1) * 256, CurrentJob().device.PageLengthDots);
    EXPECT_LE(CurrentJob().device.BandCount, kMaxBands);
  }
}

// PageBandBudget caps the page length at budget * 256 lines, with one band as the least. A budget
// of 6 gives 1536 lines, 0 counts as 1, and 26 allows 6656 lines, so Letter's 6600 stay whole.
TEST_F(BeginPageTest, BandBudgetCutsLongPagesOnly) {
  // Letter (6600 lines) is cut to the budget's bands, also when the page
  // transform is set up again; a page already shorter keeps its length.
  struct Case {
    int32_t budget;
    int32_t length, bands;
  } cases[] = {{6, 1536, 6}, {1, 256, 1}, {0, 256, 1}, {26, 6600, 26}, {80, 6600, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    SetUp();
    PageBandBudget = c.budget;
    const int begun = Begin(Media(0));
    // Results are copied out before SetPageDefaultCTM runs, since that operator sets the page
    // length again and the test compares both values.
    const int32_t length = CurrentJob().device.PageLengthDots, bands = CurrentJob().device.BandCount;
    const int reset = AttrList().Run(SetPageDefaultCTM);
    const int32_t lengthAfterReset = CurrentJob().device.PageLengthDots;
    // The budget is a global that outlives the test. It is put back before the first ASSERT,
    // because a failing ASSERT returns at once and would leave the small budget to later tests.
    PageBandBudget = kMaxBands;
    ASSERT_EQ(begun, 1);
    ASSERT_EQ(reset, 1);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(bands, c.bands);
    EXPECT_EQ(lengthAfterReset, c.length);
    EXPECT_LE(CurrentJob().device.PageClipBottom, c.length);
    EXPECT_EQ(CurrentJob().device.PageWidthDots, 5100);
  }
}

TEST_F(BeginPageTest, ResolutionScalesAndPhases) {
  SetJobByte(job::kResolutionMode, 1);
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().device.DeviceScaleX, 2.0f);
  EXPECT_EQ(CurrentJob().device.DeviceScaleY, 1.0f);
  // 10200 dots round up to 20 * 512 = 10240 pixels, and 10240 / 32 = 320 words.
  EXPECT_EQ(CurrentJob().device.BandRowWords, 320);
  EXPECT_EQ(CurrentJob().page.HalftonePhaseX + CurrentJob().page.HalftonePhaseY + CurrentJob().page.PatternPhaseY, 0);
  // Media fed rotated take halftone phases from the page's edges.
  SetJobByte(job::kResolutionMode, 0);
  // Both bytes stay set for the whole loop below, which does not call SetUp; only the orientation
  // changes from page to page.
  SetJobByte(job::kRotatedFeedRequest, 1);
  struct Phase {
    uint8_t orientation;
    uint16_t x, y, pattern;
    int16_t dither;
  } phases[] = {{0, 8, 0, 0, 1}, {1, 1, 0, 0, 0}, {2, 1, 15, 9, 3}, {3, 8, 15, 9, 2}};
  for (const auto& p : phases) {
    SCOPED_TRACE(p.orientation);
    ASSERT_EQ(Begin(Media(8, p.orientation)), 1);
    EXPECT_EQ(CurrentJob().page.HalftonePhaseX, p.x);
    EXPECT_EQ(CurrentJob().page.HalftonePhaseY, p.y);
    EXPECT_EQ(CurrentJob().page.PatternPhaseY, p.pattern);
    // In this table the dither rotation is the orientation with its lowest bit flipped: 0 gives 1,
    // 1 gives 0, 2 gives 3 and 3 gives 2.
    EXPECT_EQ(CurrentJob().page.DitherRotation, p.dither);
    EXPECT_EQ(CurrentJob().page.PageOrientation, p.orientation);
    EXPECT_EQ(CurrentJob().page.CurrentOrientation, p.orientation);
  }
}

// An oversized custom page is cut to 7014 dots across and 20480 lines, not refused. In the
// 1200-dot mode the width limit doubles to 14028 and the length limit stays. For example, 20
// inches ask for 12000 dots and get 7014, and 20480 lines are exactly 80 bands of 256.
TEST_F(BeginPageTest, CustomSizesAreLimitedWithAWarning) {
  struct Case {
    const char* what;
    AttrList attrs;
    bool mode2;
    int32_t width, length;
  } cases[] = {
      {"40000 dots long", Page().uint16_xy(aCustomMediaSize, 8, 70).ubyte(aCustomMediaSizeUnits, 0), false, 4800,
       20480},
      {"too wide", Page().uint16_xy(aCustomMediaSize, 20, 10).ubyte(aCustomMediaSizeUnits, 0), false, 7014, 6000},
      {"both at once", Page().uint16_xy(aCustomMediaSize, 20, 70).ubyte(aCustomMediaSizeUnits, 0), false, 7014,
       20480},
      {"1200-dot mode", Page().real32_xy(aCustomMediaSize, 30, 40).ubyte(aCustomMediaSizeUnits, 0), true, 14028,
       20480},
      {"largest real32", Page().real32_xy(aCustomMediaSize, 65535, 65535).ubyte(aCustomMediaSizeUnits, 1), false,
       7014, 20480},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    if (c.mode2) SetJobByte(job::kResolutionMode, 1);
    ASSERT_EQ(Begin(c.attrs), 1);
    EXPECT_EQ(CurrentJob().device.PageWidthDots, c.width);
    EXPECT_EQ(CurrentJob().device.PageLengthDots, c.length);
    // One warning covers the page, even when width and length are both cut.
    EXPECT_EQ(WarningCount(), 1);
    EXPECT_TRUE(Warned(IllegalMediaSize));
    EXPECT_EQ(CurrentJob().page.CustomWidthDots, static_cast<float>(c.width));
    EXPECT_LE(CurrentJob().device.BandCount, kMaxBands);
    // The widest row is 14028 dots, rounded up to 14336 pixels. That is 448 words or 1792 bytes.
    EXPECT_LE(CurrentJob().device.BandRowWords * 4, 3000);  // a row fits the output band buffer
  }
  // The job record keeps the size in thousandths of an inch.
  SetUp();
  ASSERT_EQ(Begin(Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0)), 1);
  EXPECT_EQ(JobI32(job::kCustomWidth), 8000);
  EXPECT_EQ(JobI32(job::kCustomLength), 10000);
  SetJobByte(job::kResolutionMode, 1);
  ASSERT_EQ(Begin(Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0)), 1);
  // The stored size does not depend on the mode: 9600 dots at 1200 to the inch are the same 8000
  // thousandths as 4800 dots at 600.
  EXPECT_EQ(JobI32(job::kCustomWidth), 8000);
  EXPECT_EQ(JobI32(job::kCustomLength), 10000);
  SetJobByte(job::kResolutionMode, 0);
  SetJobByte(job::kRotatedFeedRequest, 1);
  ASSERT_EQ(Begin(Page().uint16_xy(aCustomMediaSize, 5, 8).ubyte(aCustomMediaSizeUnits, 0)), 1);
  EXPECT_EQ(JobI32(job::kCustomWidth), 8000);  // the page turned: its length runs across
  EXPECT_EQ(JobI32(job::kCustomLength), 5000);
}

// Bad but harmless values fall back to a default and leave a single warning without setting an
// error. Unusable media become code 0 and orientation 4 becomes 0. The two media sources differ:
// 10 is warned about yet kept, while 11 is replaced by 0.
TEST_F(BeginPageTest, UnusableValuesWarnAndThePageGoesOn) {
  struct Case {
    const char* what;
    AttrList attrs;
    uint16_t warning;
    int media;
    uint8_t orientation, source;
  } cases[] = {
      {"media 11", Media(11), IllegalMediaSize, 0, 0, 4},
      {"media 200", Media(200), IllegalMediaSize, 0, 0, 4},
      {"Custom by name", Named("Custom"), IllegalMediaSize, 0, 0, 4},
      {"unknown name", Named("Tabloid"), IllegalMediaSize, 0, 0, 4},
      {"name cut at its length", Named("A4 "), IllegalMediaSize, 0, 0, 4},
      {"orientation 4", Media(1, 4), IllegalOrientation, 1, 0, 4},
      {"media source 10", Media(1).ubyte(aMediaSource, 10), IllegalMediaSource, 1, 0, 10},
      {"media source 11", Media(1).ubyte(aMediaSource, 11), IllegalMediaSource, 1, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    ASSERT_EQ(Begin(c.attrs), 1);
    EXPECT_EQ(WarningCount(), 1);
    EXPECT_TRUE(Warned(c.warning));
    EXPECT_EQ(CurrentJob().page.MediaCode, c.media);
    EXPECT_EQ(CurrentJob().page.PageOrientation, c.orientation);
    EXPECT_EQ(CurrentJob().page.MediaSourceCode, c.source);
    EXPECT_FALSE(XlErrorSet());
  }
  SetUp();
  // Two bad attributes in one list give two warnings, so the first does not stop the checking of
  // the second. The name still puts paper code 0 into the record.
  ASSERT_EQ(Begin(Named("Custom").ubyte(aMediaSource, 12)), 1);
  EXPECT_EQ(JobI32(job::kPaperCode), 0);
  EXPECT_EQ(WarningCount(), 2);
}

// These lists make BeginPage return 0, set an error and leave the page closed. Wrong combinations,
// missing attributes, wrong data types and attributes that do not belong here are reported under
// KERNEL; a value out of range in an otherwise proper list is reported under PAGE.
TEST_F(BeginPageTest, RefusedAttributeLists) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Puts x and y into an otherwise complete list, so the value alone can cause the refusal. NaN
  // needs its own row because every ordered comparison with it is false, so a plain range test can
  // let it through. 65536 is refused here, while 65535 passes and is only cut to the limit.
  auto custom = [](float x, float y) { return Page().real32_xy(aCustomMediaSize, x, y).ubyte(aCustomMediaSizeUnits, 0); };
  rmtest::RefusedAttrs cases[] = {
      {"media size then custom size", Media(0).uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0),
       IllegalAttributeCombination, KERNEL},
      {"custom size then media size", Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aMediaSize, 0),
       IllegalAttributeCombination, KERNEL},
      {"media size with custom units", Media(0).ubyte(aCustomMediaSizeUnits, 0), IllegalAttributeCombination,
       KERNEL},
      {"simplex with duplex mode", Media(0).ubyte(aSimplexPageMode, 0).ubyte(aDuplexPageMode, 0),
       IllegalAttributeCombination, KERNEL},
      {"duplex side then simplex", Media(0).ubyte(aDuplexPageSide, 0).ubyte(aSimplexPageMode, 0),
       IllegalAttributeCombination, KERNEL},
      {"duplex side alone", Media(0).ubyte(aDuplexPageSide, 0), IllegalAttributeCombination, KERNEL},
      {"no orientation", AttrList().ubyte(aMediaSize, 0), MissingAttribute, KERNEL},
      {"no media", Page(), MissingAttribute, KERNEL},
      {"custom size without units", Page().uint16_xy(aCustomMediaSize, 8, 10), MissingAttribute, KERNEL},
      {"nothing", AttrList(), MissingAttribute, KERNEL},
      {"simplex 1", Media(0).ubyte(aSimplexPageMode, 1), IllegalAttributeValue, PAGE},
      {"duplex mode 2", Media(0).ubyte(aDuplexPageMode, 2), IllegalAttributeValue, PAGE},
      {"duplex side 2", Media(0).ubyte(aDuplexPageMode, 0).ubyte(aDuplexPageSide, 2), IllegalAttributeValue, PAGE},
      {"custom units 3", Page().uint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 3),
       IllegalAttributeValue, PAGE},
      {"custom uint16 zero", Page().uint16_xy(aCustomMediaSize, 0, 10).ubyte(aCustomMediaSizeUnits, 0),
       IllegalAttributeValue, PAGE},
      {"custom real32 zero", custom(0, 10), IllegalAttributeValue, PAGE},
      {"custom real32 negative", custom(8, -1), IllegalAttributeValue, PAGE},
      {"custom real32 NaN", custom(nan, 10), IllegalAttributeValue, PAGE},
      {"custom real32 infinite", custom(8, inf), IllegalAttributeValue, PAGE},
      {"custom real32 65536", custom(65536, 10), IllegalAttributeValue, PAGE},
      {"orientation as uint16", AttrList().uint16(aOrientation, 0).ubyte(aMediaSize, 0), IllegalAttributeDataType,
       KERNEL},
      {"media as uint16", Page().uint16(aMediaSize, 0), IllegalAttributeDataType, KERNEL},
      {"custom size as sint16", Page().sint16_xy(aCustomMediaSize, 8, 10).ubyte(aCustomMediaSizeUnits, 0),
       IllegalAttributeDataType, KERNEL},
      {"media destination", Media(0).ubyte(aMediaDestination, 0), IllegalAttribute, KERNEL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    EXPECT_EQ(Begin(c.attrs), 0);
    EXPECT_EQ(CurrentJob().error.code, c.code);
    EXPECT_EQ(CurrentJob().error.subsystem, c.subsystem);
    // A refused page must not count as open, or the next BeginPage would fail with a sequence
    // error instead of being judged by its own attributes.
    EXPECT_EQ(CurrentJob().session.PageOpen, 0);
  }
  SetUp();
  ASSERT_EQ(Begin(Media(0).ubyte(aDuplexPageMode, 1).ubyte(aDuplexPageSide, 1)), 1);
  // Runs the operator directly on the open page. The fixture's Begin would not show this refusal,
  // since other tests call it several times in a row and expect success each time.
  EXPECT_EQ(Media(0).Run(BeginPage), 0);  // the page is still open
  EXPECT_EQ(CurrentJob().error.code, IllegalOperatorSequence);
  SetUp();
  CurrentJob().session.SessionOpen = 0;
  EXPECT_EQ(Begin(Media(0)), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalOperatorSequence);
}

TEST_F(BeginPageTest, JobRecordBytesFromThePage) {
  SetJobI32(job::kMediaType, 7);
  // The uint16 value 0x0201 is stored low byte first, so the byte taken for the rotated feed
  // request is 0x01.
  ASSERT_EQ(Begin(Media(0).ubyte(aMediaType, 3).ubyte(0x37, 5).uint16(0x38, 0x0201)), 1);
  EXPECT_EQ(JobI32(job::kMediaType), 7);  // an enumerated media type changes nothing
  EXPECT_EQ(JobByte(job::kPageOptions), 5);
  EXPECT_EQ(JobByte(job::kRotatedFeedRequest), 1);
  struct Type {
    const char* name;
    int32_t code;
  } types[] = {{"thick paper", 3}, {"Label", 5}, {"Recycled Side2", 15}, {"Plain Thick Siede2", 12}, {"Glossy", 7}};
  for (const auto& t : types) {
    // Set again before every name, because a name that is recognised overwrites it. "Glossy" ends
    // with this same 7.
    SetJobI32(job::kMediaType, 7);
    ASSERT_EQ(Begin(Media(0).ubyte_array(aMediaType, t.name)), 1);
    EXPECT_EQ(JobI32(job::kMediaType), t.code) << t.name;
  }
  // Attributes 0x37 and 0x38 take the first byte of any value.
  ASSERT_EQ(Begin(Media(0).ubyte_array(0x37, "\x09z").bare(0x38)), 1);
  // The escape \x09 ends at z, which is not a hexadecimal digit, so the first byte is 9. A letter
  // from a to f in that place would become part of the escape. The attribute with no value at all,
  // 0x38, stores 0.
  EXPECT_EQ(JobByte(job::kPageOptions), 9);
  EXPECT_EQ(JobByte(job::kRotatedFeedRequest), 0);
  ASSERT_EQ(Begin(Media(0).ubyte_array(0x37, "")), 1);
  // An empty array has no first byte; the field becomes 0 and does not keep the 9 of the page
  // before.
  EXPECT_EQ(JobByte(job::kPageOptions), 0);
}

// The media source belongs to the session. A page that names none takes the one in force, which
// starts as the device's default (index 2 gives code 7) and becomes 3 once a page asks for 3.
TEST_F(BeginPageTest, MediaSourcesAcrossASession) {
  CurrentJob().deviceRecord->defaultMediaSourceIndex = 2;
  ResetSessionState();
  // Set after the reset, as BeginPage refuses to run outside an open session.
  CurrentJob().session.SessionOpen = 1;
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().page.MediaSourceCode, 7);  // the first page takes the device's default source
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().page.MediaSourceCode, 7);
  ASSERT_EQ(Begin(Media(0).ubyte(aMediaSource, 3)), 1);
  EXPECT_EQ(CurrentJob().page.MediaSourceCode, 3);
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().page.MediaSourceCode, 3);
  // Counts the four pages begun since ResetSessionState, whether or not they named a source.
  EXPECT_EQ(CurrentJob().session.PagesBegun, 4);
}

// A turn here is a half turn, which adds 2 to the orientation. With mode 0 the rows fit keeping
// raw & 1 and then adding the turn: select 3 turns both kinds, select 1 odd values and select 2
// even ones. So raw 3 gives 1 + 2 = 3 under select 3, but 1 under select 2.
TEST_F(BeginPageTest, DuplexRotationRule) {
  struct Case {
    uint8_t mode29, select30, alternate28, side9;
    int32_t pagesEnded;
    uint8_t raw, expected;
  } cases[] = {
      {0, 3, 0, 0, 0, 0, 2}, {0, 3, 0, 0, 0, 1, 3}, {0, 3, 0, 0, 0, 3, 3}, {0, 1, 0, 0, 0, 3, 3},
      {0, 2, 0, 0, 0, 3, 1}, {0, 0, 0, 0, 0, 2, 0}, {0, 0, 2, 0, 0, 1, 3}, {0, 0, 2, 0, 1, 1, 1},
      {0, 0, 2, 1, 1, 1, 3}, {2, 3, 0, 0, 0, 1, 1}, {2, 0, 2, 0, 2, 0, 2}, {2, 0, 2, 1, 2, 0, 0},
  };
  for (const auto& c : cases) {
    SetJobByte(job::kOrientationMode, c.mode29);
    SetJobByte(job::kOrientationSelect, c.select30);
    // With value 2 here and select 0, the rows turn a page when pagesEnded + side is even. Raw 1
    // becomes 3 for 0 + 0 and for 1 + 1, and stays 1 for 1 + 0.
    SetJobByte(job::kAlternatePages, c.alternate28);
    SetJobByte(job::kDuplexSide, c.side9);
    // Session and page state are written directly because ComputeDuplexRotation reads them without
    // a page being begun.
    CurrentJob().session.PagesEnded = c.pagesEnded;
    CurrentJob().page.RawOrientation = c.raw;
    EXPECT_EQ(ComputeDuplexRotation(), c.expected)
        << int(c.mode29) << " " << int(c.select30) << " " << int(c.alternate28) << " " << c.pagesEnded << " "
        << int(c.raw);
  }
  // BeginPage applies it when the job asks for it, keeping the raw value.
  SetJobByte(job::kOrientationRule, 2);
  SetJobByte(job::kOrientationMode, 0);
  SetJobByte(job::kOrientationSelect, 0);
  SetJobByte(job::kAlternatePages, 2);
  SetJobByte(job::kDuplexSide, 0);
  CurrentJob().session.PagesEnded = 0;
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().page.RawOrientation, 0);
  EXPECT_EQ(CurrentJob().page.PageOrientation, 2);
  // One ended page makes the sum odd, so the same list that gave orientation 2 now gives 0.
  CurrentJob().session.PagesEnded = 1;
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(CurrentJob().page.PageOrientation, 0);
}

// Each field assigned first gets a value other than the one a new page gives it, so a reset that
// is left out shows up as a failure.
TEST_F(BeginPageTest, PageResetsOfTheGraphicsState) {
  // A reference to the live state, not a copy, so the checks after Begin see what the page start
  // wrote.
  GraphicsState& gs = CurrentJob().graphicsState;
  gs.rop3 = 1;
  gs.sourceTxMode = 1;
  gs.charAngle = 45;
  gs.penWidth = 9;
  gs.charTransformOrder[0] = kCharScaleCode;
  gs.currentSymbolSet = 14;
  ASSERT_EQ(Begin(Media(0)), 1);
  EXPECT_EQ(gs.rop3, 252);
  EXPECT_EQ(gs.effectiveRop, 0xC0);
  EXPECT_EQ(gs.sourceTxMode, 0);
  EXPECT_EQ(gs.charAngle, 0);
  EXPECT_EQ(gs.penWidth, 1);
  EXPECT_EQ(gs.charTransformOrder[0], 0);
  EXPECT_EQ(gs.currentSymbolSet, 0xFFFF);
  EXPECT_EQ(gs.currentFont, nullptr);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
}

// A file job's page start takes the host's next job record while the
// keep-alive thread may be reading the current one: a failed keep-alive write
// on a nearly full disk deletes the spooler job named by the record's
// printer name and spooler id. The thread must see one whole record, and the
// hand-over must be ordered with its reads (ThreadSanitizer shows when not).
namespace handover {

// Backing memory for the job list. It is static, so it remains valid for as long as the list and
// the thread can use it.
alignas(16) unsigned char g_listMemory[kManageRecordBytes];
// Written by the keep-alive thread, read after it was joined.
std::string g_openedPrinter;
// A plain variable, like the name above it. That is sound only because the main thread reads it
// after StopKeepAliveThread has ended the writer.
uint32_t g_deletedJob = 0;
// Set once the thread has read the printer name. Relaxed on purpose: the
// test's own signal must not order the thread's reads with the page start,
// or it would hide the very race it looks for.
std::atomic<bool> g_printerOpened{false};
int g_printer;

// Builds a zeroed record holding just a name and an id. The name is copied with its terminator and
// its length is not checked, so it may have at most job::kSize - job::kPrinterName - 1 characters.
std::vector<uint8_t> Record(const std::string& printer, uint32_t spoolerJob) {
  std::vector<uint8_t> r(job::kSize, 0);
  std::memcpy(r.data() + job::kPrinterName, printer.c_str(), printer.size() + 1);
  std::memcpy(r.data() + job::kSpoolerJobId, &spoolerJob, 4);
  return r;
}

// Sets the stage for the cancelling path: the write fails, the disk reports 1024 free bytes and
// the user answers OK. The lambdas capture nothing, so what they see goes into the globals above.
void InstallNearlyFullDisk() {
  g_platform.writePrinter = [](void*, const void*, uint32_t, uint32_t*) { return 0; };
  g_platform.freeDiskBytes = [](const char*, uint64_t* bytes) {
    *bytes = 1024;
    return true;
  };
  g_platform.warningBoxOk = [](const char16_t*, const char16_t*) { return true; };
  g_platform.openPrinter = [](const char* name) -> void* {
    g_openedPrinter = name;
    // Stored after the name has been copied. The main thread may act on the flag but must not read
    // the string yet, since a relaxed store does not make the copy visible to it.
    g_printerOpened.store(true, std::memory_order_relaxed);
    return &g_printer;
  };
  g_platform.closePrinter = [](void*) {};
  g_platform.deleteSpoolerJob = [](void*, uint32_t id) {
    g_deletedJob = id;
    return int32_t{1};
  };
}

}  // namespace handover

// Queues "Next Printer" with id 22 behind a current record with id 11, lets the keep-alive write
// fail, and begins a page while the thread may still be cancelling. The cancelled job must have
// both name and id from the first record; a mixed pair would mean the thread read across the
// hand-over.
TEST_F(BeginPageTest, NextJobRecordIsTakenApartFromTheKeepAliveThreadsReads) {
  using namespace handover;
  g_openedPrinter.clear();
  g_deletedJob = 0;
  g_printerOpened = false;
  ASSERT_EQ(SetJobManageHandle(g_listMemory), 1);
  ASSERT_NE(InitJobManage(), nullptr);
  const auto next = Record("Next Printer", 22);
  // Queued before the page begins, so that the page start of a file job finds a record to take.
  ASSERT_EQ(EnterAJobInfo(next.data()), 1);
  // The current job's printer name runs to the record's last byte: the
  // thread reads up to the terminator the hand-over writes there.
  const std::string firstName(job::kSize - job::kPrinterName - 1, 'F');
  const auto first = Record(firstName, 11);
  std::memcpy(CurrentJob().printJobInfo, first.data(), job::kSize);
  // Makes this a file job, the kind whose page start takes the next record from the list.
  CurrentJob().input.hostMode = 0;
  CurrentJob().writer.PrinterHandle = &g_printer;
  InstallNearlyFullDisk();

  {
    // Cleans up on every way out of the block, including a failed ASSERT, which returns early. The
    // thread is stopped first, because it may still be using the list and the platform hooks that
    // are released after it.
    struct Restore {
      ~Restore() {
        StopKeepAliveThread();
        FreeJobList();
        ResetPlatform();
      }
    } restore;
    // Declared after restore and therefore destroyed before it. It is in place before the thread
    // starts, so the thread's waiting is under the test's control from the beginning.
    rmtest::KeepAliveClock clock;
    SetKeepAliveState(0);
    StartKeepAliveThread();
    clock.Grant(kKeepAliveTicks);  // the command falls due, its write fails, the user answers OK
    // Limits the wait by real time, so a thread that never reaches openPrinter fails the test
    // instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!g_printerOpened.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_TRUE(g_printerOpened.load(std::memory_order_relaxed)) << "the keep-alive thread opened no printer";
    ASSERT_EQ(Begin(Media(0)), 1) << CurrentJob().error.code;  // takes "Next Printer" meanwhile
  }

  // The warning began before the page: the job it cancelled is the current
  // record's, name and id alike; the page then has the next record.
  EXPECT_EQ(CurrentJob().writer.JobAborted, 1);
  EXPECT_EQ(g_openedPrinter, firstName);
  EXPECT_EQ(g_deletedJob, 11u);
  // The current record is now the queued one, so the page start did take it even though the thread
  // was busy with the old one.
  EXPECT_STREQ(PrinterName(), "Next Printer");
  EXPECT_EQ(SpoolerJobId(), 22u);
}

}  // namespace
}  // namespace rm
