/*
 * Runs tables of worked cases through the resolution, paper slot and scan area functions. Most
 * tests keep their lists and custom areas local; the one that goes through ResolutionDpiOfSettings
 * has to use the shared g_scanResolutionList and resets it before and after. Lengths are compared
 * with a small tolerance, because millimetres, centimetres and pixels are converted in float.
 */
#include "scan/scan_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/twain.h"

TEST(Resolutions, IndicesOfBothSources) {
  int32_t list[kResolutionCount];
  ResetResolutionList(list);
  // Values found nowhere among the standard entries, so a wrong shift to the custom ones cannot
  // pass by chance.
  list[9] = 111;
  list[10] = 222;
  list[11] = 333;
  // Feeder index 6 is its first custom entry, list[6 + 9 - 6] = 111, while the glass reaches the
  // same value at index 9. Source 7 is neither of the two and counts as the glass, so its index 11
  // is valid and gives 333.
  struct Case {
    int32_t source, index, dpi;
  } cases[] = {
      {kSourceGlass, 0, 75},    {kSourceGlass, 4, 300},   {kSourceGlass, 6, 1200},  {kSourceGlass, 8, 4800},
      {kSourceGlass, 9, 111},   {kSourceGlass, 10, 222},  {kSourceGlass, 11, 333},  {kSourceFeeder, 0, 75},
      {kSourceFeeder, 5, 600},  {kSourceFeeder, 6, 111},  {kSourceFeeder, 7, 222},  {kSourceFeeder, 8, 333},
      // Outside the source's list (a damaged favourite): the default 300 dpi.
      {kSourceFeeder, 9, 300},  {kSourceGlass, 12, 300},  {kSourceGlass, -1, 300},  {7, 11, 333},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolutionDpi(list, c.source, c.index), c.dpi) << c.source << "/" << c.index;
  }
  EXPECT_EQ(LimitsOfSource(kSourceGlass).maximumDpi, 4800);
  EXPECT_EQ(LimitsOfSource(kSourceFeeder).maximumDpi, 600);
  EXPECT_EQ(LimitsOfSource(kSourceFeeder).listCount, 9);
  EXPECT_EQ(LimitsOfSource(kSourceFeeder).minimumDpi, 75);
}

TEST(Resolutions, TheRecordsCustomEntriesAndIndex) {
  AreaInches areas[2];
  ScanSettings s;
  ResetSettings(&s, areas, true);
  ResetResolutionList(g_scanResolutionList);
  EXPECT_EQ(ResolutionDpiOfSettings(s), 300);
  s.scanSource = kSourceFeeder;
  // Feeder index 7 is the second custom entry, list index 10, which is filled from
  // customResolution[1].
  s.resolutionIndex = 7;
  s.customResolution[1] = 555;
  CustomResolutionsToList(s, g_scanResolutionList);
  EXPECT_EQ(ResolutionDpiOfSettings(s), 555);
  // The way back: list entry 11 belongs to customResolution[2]. Entry 9 was not changed, so
  // customResolution[0] comes back as 125.
  g_scanResolutionList[11] = 480;
  CustomResolutionsFromList(g_scanResolutionList, &s);
  EXPECT_EQ(s.customResolution[2], 480);
  EXPECT_EQ(s.customResolution[0], 125);
  // The list is global, so 555 and 480 would otherwise stay in it for later tests.
  ResetResolutionList(g_scanResolutionList);
}

TEST(Resolutions, AboveTwelveHundredTheDeviceScansAt1200AndLinesAreStretched) {
  // 1201 is the first value above the device's limit; its scale of 1201 / 1200 shows that the
  // division is not done in integers.
  struct Case {
    int32_t dpi, device;
    float scale;
  } cases[] = {{75, 75, 1}, {1200, 1200, 1}, {1201, 1200, 1201 / 1200.0f}, {2400, 1200, 2}, {4800, 1200, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceDpi(c.dpi), c.device);
    EXPECT_FLOAT_EQ(StretchScale(c.dpi), c.scale);
  }
}

TEST(PaperSizes, AreasOfEverySlot) {
  // The two areas differ in each number, so reading the wrong source's entry shows.
  AreaInches custom[2] = {{0.1f, 0.2f, 3, 4}, {1, 2, 5, 6}};
  // The same slot can mean different things: 5 is the custom area on the glass but the 13-inch
  // page on the feeder. Glass slot 6 and feeder slot -3 lie outside the standard slots and also
  // give the custom area. A 4-inch page on the feeder starts at (8.5 - 4) / 2 = 2.25.
  struct Case {
    int32_t source, slot;
    AreaInches area;
  } cases[] = {
      {kSourceGlass, 0, {0, 0, 210 / 25.4f, 297 / 25.4f}},
      {kSourceGlass, 3, {0, 0, 8.5f, 11}},
      {kSourceGlass, 4, {0, 0, 4, 6}},
      {kSourceGlass, 5, {0.1f, 0.2f, 3, 4}},
      {kSourceGlass, 6, {0.1f, 0.2f, 3, 4}},
      {kSourceFeeder, 1, {1.3366142f, 0, 148 / 25.4f, 210 / 25.4f}},
      {kSourceFeeder, 3, {0, 0, 8.5f, 11}},
      {kSourceFeeder, 4, {2.25f, 0, 4, 6}},
      {kSourceFeeder, 5, {0, 0, 8.5f, 13}},
      {kSourceFeeder, 6, {0, 0, 8.5f, 14}},
      {kSourceFeeder, 7, {1, 2, 5, 6}},
      {kSourceFeeder, -3, {1, 2, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << "/" << c.slot);
    AreaInches a = PaperArea(c.source, c.slot, custom);
    EXPECT_NEAR(a.left, c.area.left, 1e-4);
    EXPECT_NEAR(a.top, c.area.top, 1e-4);
    EXPECT_NEAR(a.width, c.area.width, 1e-4);
    EXPECT_NEAR(a.height, c.area.height, 1e-4);
    // The edges are checked against PaperArea's result, so this part tests just the step from
    // width and height to right and bottom.
    ScanRect r = ScanAreaOfSlot(c.source, c.slot, custom);
    EXPECT_NEAR(r.left, a.left, 1e-5);
    EXPECT_NEAR(r.right, a.left + a.width, 1e-5);
    EXPECT_NEAR(r.bottom, a.top + a.height, 1e-5);
  }
}

TEST(PaperSizes, DrawnAreaBecomesTheCustomSlotOfItsSource) {
  AreaInches areas[2];
  ScanSettings s;
  ResetSettings(&s, areas, false);
  for (int32_t source : {kSourceGlass, kSourceFeeder}) {
    s.scanSource = source;
    UseCustomArea(&s, {1, 2, 3, 4}, areas);
    EXPECT_EQ(s.scanSizeIndex, source == kSourceFeeder ? 7 : 5);
    // Reading the area back through the slot just stored shows that the slot and the entry written
    // belong to the same source.
    EXPECT_FLOAT_EQ(PaperArea(source, s.scanSizeIndex, areas).height, 4);
  }
  EXPECT_FLOAT_EQ(areas[kSourceGlass].left, 1);
}

TEST(ScanAreaWithoutDialog, FramesOfTheApplication) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Frames are given as top, left, right, bottom. In centimetres 21.59 / 2.54 = 8.5 and 27.94 /
  // 2.54 = 11; in pixels 150 / 300 = 0.5 and 900 / 300 = 3. A width of 0.001 inch at 75 dpi is
  // 0.075 of a pixel and is refused. The huge frame is 3e9 x 4800 = 1.44e13 pixels across, too
  // many for a 32-bit count.
  struct Case {
    const char* what;
    ScanRect frame;
    int32_t units, dpi;
    bool accepted;
    ScanRect area;
  } cases[] = {
      {"centimetres", {0, 0, 21.59f, 27.94f}, TWUN_CENTIMETERS, 300, true, {0, 0, 8.5f, 11}},
      {"pixels", {150, 300, 900, 1200}, TWUN_PIXELS, 300, true, {0.5f, 1, 3, 4}},
      {"points taken as inches", {1, 1, 4, 6}, TWUN_POINTS, 300, true, {1, 1, 4, 6}},
      {"right edge 0", {0, 0, 0, 11}, TWUN_INCHES, 300, false, {}},
      {"bottom edge 0", {0, 0, 8.5f, 0}, TWUN_INCHES, 300, false, {}},
      {"inverted", {5, 4, 2, 8}, TWUN_INCHES, 300, false, {}},
      {"empty", {2, 2, 2, 2}, TWUN_INCHES, 300, false, {}},
      {"narrower than a pixel", {0, 0, 0.001f, 1}, TWUN_INCHES, 75, false, {}},
      {"not a number", {0, 0, nan, 11}, TWUN_INCHES, 300, false, {}},
      {"infinite", {0, 0, inf, 11}, TWUN_INCHES, 300, false, {}},
      {"pixels without dpi", {0, 0, 100, 100}, TWUN_PIXELS, 0, false, {}},
      {"huge", {0, 0, 3e9f, 3e9f}, TWUN_INCHES, 4800, true, {0, 0, 3e9f, 3e9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The -1 values mark the output, so a refused frame that still wrote to it is noticed.
    ScanRect area = {-1, -1, -1, -1};
    EXPECT_EQ(ScanAreaFromFrame(c.frame, c.units, c.dpi, &area), c.accepted);
    ScanRect expected = c.accepted ? c.area : ScanRect{-1, -1, -1, -1};
    EXPECT_NEAR(area.top, expected.top, 1e-4);
    EXPECT_NEAR(area.left, expected.left, 1e-4);
    // The tolerance grows with the value because neighbouring floats near 3e9 are 256 apart.
    EXPECT_NEAR(area.right, expected.right, 1e-3 * std::fabs(expected.right) + 1e-4);
    EXPECT_NEAR(area.bottom, expected.bottom, 1e-3 * std::fabs(expected.bottom) + 1e-4);
  }
}

TEST(ScanAreaWithoutDialog, TheJobScansTheFrameOnlyWithoutTheDialog) {
  const AreaInches custom[2] = {{1, 1, 2, 2}, {0, 0, 8.5f, 14}};
  // Slot 0 is the 210 x 297 mm page, about 8.27 by 11.69 inches from the corner. It is the
  // expected area wherever the paper slot is used instead of the frame.
  const ScanRect letter = ScanAreaOfSlot(kSourceGlass, 0, custom);
  // The source comes last with a default, so only the feeder's row has to name it. That row has
  // the same frame as the one before it and keeps its 14 inches, while the glass cuts it to 11.69.
  struct Case {
    const char* what;
    bool withDialog;
    ScanRect frame;
    int32_t units, dpi;
    ScanRect area;
    int32_t source = kSourceGlass;
  } cases[] = {
      {"the dialog scans its paper slot", true, {1, 1, 3, 4}, TWUN_INCHES, 300, letter},
      {"inches", false, {1, 1, 3, 4}, TWUN_INCHES, 300, {1, 1, 3, 4}},
      {"centimetres", false, {0, 0, 21.59f, 27.94f}, TWUN_CENTIMETERS, 300, {0, 0, 8.5f, 11}},
      {"pixels at the scan's dpi", false, {150, 300, 900, 1200}, TWUN_PIXELS, 300, {0.5f, 1, 3, 4}},
      // A frame that gives no area (as none set can): the paper slot.
      {"no area", false, {0, 0, 0, 11}, TWUN_INCHES, 300, letter},
      // A frame fitted to the 14-inch bed reaches past the glass, which the
      // scanner refused (the transfer failed): the glass's part is scanned.
      {"past the glass's end", false, {10, 7, 8.5f, 14}, TWUN_INCHES, 300, {10, 7, 8.5f, 11.69f}},
      {"the feeder's 14 inches", false, {10, 7, 8.5f, 14}, TWUN_INCHES, 300, {10, 7, 8.5f, 14}, kSourceFeeder},
      {"wholly below the glass", false, {12, 0, 4, 14}, TWUN_INCHES, 300, letter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScanRect area = ScanAreaOfJob(c.withDialog, c.source, 0, custom, c.frame, c.units, c.dpi);
    EXPECT_NEAR(area.top, c.area.top, 1e-4);
    EXPECT_NEAR(area.left, c.area.left, 1e-4);
    EXPECT_NEAR(area.right, c.area.right, 1e-4);
    EXPECT_NEAR(area.bottom, c.area.bottom, 1e-4);
  }
}

TEST(PaperSizeList, ItemsMapToSlotsWhateverTheListLeavesOut) {
  // The feeder's list: slots 5 and 6 have no names and are not listed.
  std::wstring feeder[8] = {L"A4", L"A5", L"B5", L"Letter", L"4 x 6 in", L"", L"", L"Typical Size"};
  CPaperSizeList list(feeder, 8);
  ASSERT_EQ(list.Count(), 6);
  // Items 0 to 4 are slots 0 to 4; with 5 and 6 left out, item 5 is slot 7.
  EXPECT_EQ(list.SlotOfItem(5), kFeederCustomSlot);
  EXPECT_EQ(list.ItemOfSlot(kFeederCustomSlot), 5);
  EXPECT_EQ(list.ItemOfSlot(3), 3);
  EXPECT_EQ(list.ItemOfSlot(5), -1);
  EXPECT_EQ(list.SlotOfItem(6), -1);
  EXPECT_EQ(list.SlotOfItem(-1), -1);
  // Once names for slots 5 and 6 exist, the custom area keeps its slot.
  feeder[5] = L"8.5 x 13 in";
  feeder[6] = L"8.5 x 14 in";
  // The constructor keeps slot numbers, not the names, so a changed set of names needs a new list.
  CPaperSizeList full(feeder, 8);
  EXPECT_EQ(full.SlotOfItem(full.ItemOfSlot(kFeederCustomSlot)), kFeederCustomSlot);
  EXPECT_EQ(full.ItemOfSlot(kFeederCustomSlot), 7);
}
