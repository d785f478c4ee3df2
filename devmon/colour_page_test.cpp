/*
 * Checks the page arithmetic of the colour job against worked figures, with no device or session
 * behind it. A helper builds a plain page, each table row changes the few fields it is about, and
 * one loop compares the computed page with the row's figures. Two further tests take up what the
 * table has no column for: the filter's value and kind, the threshold, the clearing flag, and the
 * scale and gap-table functions called on their own. Inputs are plain values built inside each
 * test, so tests and rows do not depend on their order.
 */
#include "devmon/colour_page.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

KoraxPageInput Page(int32_t mode, uint32_t devX, uint32_t devPixels, uint32_t outPixels, uint32_t devLines,
                    uint32_t outLines) {
  KoraxPageInput in;
  in.mode = mode;
  in.threshold = 128;
  in.deviceXResolution = devX;
  in.devicePixels = devPixels;
  in.outputPixels = outPixels;
  in.deviceLines = devLines;
  in.outputLines = outLines;
  // Mode 2 gets three bytes a pixel, so 2560 pixels make 7680 bytes; the other modes get 2560. The
  // rows for modes 3 and -1 therefore go in with a 2560-byte device line and still expect 7680
  // bytes of output.
  in.deviceLineBytes = devPixels * (mode == 2 ? 3 : 1);
  return in;
}

TEST(ColourPage, Table) {
  struct Case {
    const char* what;
    KoraxPageInput in;
    uint32_t flags;
    // Scales are times 10000. For 2560 to 3413 pixels the divisor is 2560 x 32768 / 3413 = 24578,
    // and 327680000 / 24578 gives 13332, not the 13333 that rounding up would give.
    int32_t xScale, yScale, colourMode, descreen;
    uint8_t format;
    uint32_t inputWidth;
    // Black and white packs eight pixels into a byte: 2560 / 8 = 320. Colour on two sides is 2560
    // x 3 x 2 = 15360.
    uint64_t lineBytes;
    // At half scale eight device lines give four, so 4 + 8 = 12; at full scale 8 + 8 = 16, and a
    // filter step makes that 20.
    uint64_t bufferLines;
    uint32_t adjustment;  // the adjustment word afterwards
    bool filterJob;
  };
  // Takes the page by value, so a row's change does not reach the shared grey and colour pages
  // that later rows start from.
  auto with = [](KoraxPageInput in, auto change) {
    change(in);
    return in;
  };
  const KoraxPageInput grey = Page(1, 300, 2560, 2560, 3508, 3508);
  const KoraxPageInput colour = Page(2, 300, 2560, 2560, 3508, 3508);
  const Case cases[] = {
      {"grey at the device's resolution", grey, 0x8, 10000, 10000, 5, 0, 1, 2560, 2560, 16, 0, false},
      // Eight device lines give sixteen output lines: 24 lines of room.
      {"1200 dpi", Page(2, 1200, 10208, 10208, 600, 1200), 0x104, 10000, 20000, 5, 0, 2, 10208, 30624, 24, 0, false},
      {"150 over 300", Page(1, 300, 2560, 1280, 3508, 1754), 0x108, 5000, 5000, 5, 0, 1, 2560, 1280, 12, 0, false},
      {"an enlargement that is not whole", Page(1, 1200, 2560, 3413, 600, 600), 0x108, 13332, 10000, 5, 0, 1, 2560,
       3413, 16, 0, false},
      {"black and white", Page(0, 300, 2560, 2560, 3508, 3508), 0x28, 10000, 10000, 5, 0, 1, 2560, 320, 16, 0, false},
      {"black and white, push mode 3",
       with(Page(0, 300, 2560, 2560, 3508, 3508), [](auto& i) { i.pushMode = 3; }), 0x18, 10000, 10000, 7, 0, 1, 2560,
       320, 16, 0, false},
      {"media 4, descreen 0, colour", with(colour, [](auto& i) { i.adjustmentWord = 0x040000; }), 0x204, 10000, 10000,
       5, 0, 2, 2560, 7680, 16, 0x040000, false},
      {"media 4, descreen 0, grey", with(grey, [](auto& i) { i.adjustmentWord = 0x040000; }), 0x200, 10000, 10000, 5,
       0, 1, 2560, 2560, 16, 0x040000, false},
      {"media 4, descreen 3", with(colour, [](auto& i) { i.adjustmentWord = 0x040003; }), 0x204, 10000, 10000, 5, 3,
       2, 2560, 7680, 16, 0x040003, false},
      {"media 1", with(colour, [](auto& i) { i.adjustmentWord = 0x010000; }), 0x4, 10000, 10000, 6, 0, 2, 2560, 7680,
       16, 0x010000, false},
      {"media 2", with(colour, [](auto& i) { i.adjustmentWord = 0x020000; }), 0x4, 10000, 10000, 7, 0, 2, 2560, 7680,
       16, 0x020000, false},
      {"media 3", with(colour, [](auto& i) { i.adjustmentWord = 0x030000; }), 0x4, 10000, 10000, 8, 0, 2, 2560, 7680,
       16, 0x030000, false},
      {"media 5 clears the flags", with(colour, [](auto& i) { i.adjustmentWord = 0x050000; }), 0x0, 10000, 10000, 5,
       0, 2, 2560, 7680, 16, 0x050000, false},
      {"push mode 2 descreens", with(colour, [](auto& i) { i.pushMode = 2; }), 0x204, 10000, 10000, 6, 1, 2, 2560,
       7680, 16, 0x000001, false},
      {"push mode 4 filters", with(colour, [](auto& i) { i.pushMode = 4; }), 0x4, 10000, 10000, 7, 0, 2, 2560, 7680,
       20, 0x001400, true},
      {"filter from the adjustment word", with(grey, [](auto& i) { i.adjustmentWord = 0x000500; }), 0x8, 10000, 10000,
       5, 0, 1, 2560, 2560, 20, 0x000500, true},
      {"two sides", with(colour, [](auto& i) {
         // The pixel count stays that of one side: the computation has to double it itself, to an
         // input width of 5120.
         i.scanSource = 2;
         i.deviceLineBytes *= 2;
       }),
       0x4004, 10000, 10000, 5, 0, 2, 5120, 15360, 16, 0, false},
      {"test flag 2 starts from no flags", with(grey, [](auto& i) { i.testFlag = 0x32; }), 0x0, 10000, 10000, 5, 0, 1,
       2560, 2560, 16, 0, false},
      {"mode 3 clears the adjustments", with(Page(3, 300, 2560, 2560, 3508, 3508), [](auto& i) {
         // Media 4, filter 0x14 and descreen 3 together, so the row shows that all three lose
         // their effect: no flags, no descreen, no filter job and 16 buffer lines.
         i.adjustmentWord = 0x041403;
       }),
       0x0, 10000, 10000, 5, 0, 2, 2560, 7680, 16, 0, false},
      {"a mode below 0 is colour", Page(-1, 300, 2560, 2560, 3508, 3508), 0x4, 10000, 10000, 5, 0, 2, 2560, 7680, 16,
       0, false},
  };
  for (const Case& c : cases) {
    const KoraxPage p = ComputeKoraxPage(c.in);
    EXPECT_EQ(p.flags, c.flags) << c.what;
    EXPECT_EQ(p.xScale, c.xScale) << c.what;
    EXPECT_EQ(p.yScale, c.yScale) << c.what;
    EXPECT_EQ(p.colourMode, c.colourMode) << c.what;
    EXPECT_EQ(p.descreen, c.descreen) << c.what;
    EXPECT_EQ(p.format, c.format) << c.what;
    EXPECT_EQ(p.inputWidth, c.inputWidth) << c.what;
    EXPECT_EQ(p.outputLineBytes, c.lineBytes) << c.what;
    EXPECT_EQ(p.colourOutputLines, c.bufferLines) << c.what;
    EXPECT_EQ(p.colourOutputSize, c.bufferLines * c.lineBytes) << c.what;
    EXPECT_EQ(p.adjustmentWord, c.adjustment) << c.what;
    EXPECT_EQ(p.filterJob, c.filterJob) << c.what;
    // Whole division by 50: 300 dpi gives 6 and 1200 dpi gives 24.
    EXPECT_EQ(p.resolution, static_cast<int32_t>(c.in.deviceXResolution / 50)) << c.what;
    EXPECT_EQ(p.setsThreshold, c.in.mode == 0) << c.what;
  }
}

TEST(ColourPage, FilterStepAndThreshold) {
  KoraxPageInput in = Page(2, 300, 2560, 2560, 3508, 3508);
  in.pushMode = 4;
  KoraxPage p = ComputeKoraxPage(in);
  EXPECT_EQ(p.filter, 0x14);
  EXPECT_EQ(p.filterKind, 16) << "colour output in colour mode 7";
  // Push mode 4 is still set, so the change of kind comes from the grey output alone.
  in.mode = 1;
  p = ComputeKoraxPage(in);
  EXPECT_EQ(p.filterKind, 0) << "grey output";

  in = Page(0, 300, 2560, 2560, 3508, 3508);
  in.threshold = 200;
  p = ComputeKoraxPage(in);
  EXPECT_TRUE(p.setsThreshold);
  EXPECT_EQ(p.threshold, 200);
  in.mode = 3;
  in.adjustmentWord = 0x040000;
  EXPECT_TRUE(ComputeKoraxPage(in).clearsAdjustments);
}

TEST(ColourPage, ScaleAndSensorChip) {
  EXPECT_EQ(ColourScale(2560, 2560), 10000);
  // 1707 x 10000 / 2560 is 6667.97, which must not be cut to 6667.
  EXPECT_EQ(ColourScale(1707, 2560), 6668) << "rounded up";
  EXPECT_EQ(ColourScale(5120, 2560), 20000);
  EXPECT_EQ(ColourScale(0, 2560), 0);
  // A zero input must answer 0 instead of dividing by it.
  EXPECT_EQ(ColourScale(10, 0), 0);

  GapInfo gap{};
  // 864 x 300 / 1200 = 216.
  EXPECT_EQ(ChipSize(gap.a, 300), 216u);
  EXPECT_EQ(ChipSize(gap.a, 1200), 864u);
  // It is the sum over triples 12 to 14 that counts, not whether a value is set: 5 and -5 cancel,
  // and the larger chip stays. The 1 added below tips the sum, giving 688 x 300 / 1200 = 172.
  gap.a[13].position = 5;
  gap.a[14].low = -5;
  EXPECT_EQ(ChipSize(gap.a, 300), 216u) << "the nine values add up to 0";
  gap.a[12].high = 1;
  EXPECT_EQ(ChipSize(gap.a, 300), 172u);
  EXPECT_EQ(ChipSize(gap.a, 600), 344u);
  EXPECT_EQ(GapTableFor(gap, 1200), gap.b);
  EXPECT_EQ(GapTableFor(gap, 600), gap.a);
}

}  // namespace
}  // namespace dm
