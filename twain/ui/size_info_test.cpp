// The size bar's texts: units and the languages without a blank, the image
// size's thresholds, and where the texts go in either reading direction.
#include "ui/size_info.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rows that differ only in language check the blank before the unit; the image type is fixed at 2
// because it affects the size text alone.
TEST(SizeInfo, AreaInEveryUnit) {
  struct Case {
    float w, h;
    int unit, dpi;
    uint32_t lang;
    const wchar_t* width;
    const wchar_t* height;
  };
  // 210 mm is 8.2677 inches and 297 mm is 11.6929, so the inch rows expect 8.27 and 11.69, and the
  // millimetre rows must come back to 210.0 and 297.0.
  const float a4w = 210 / 25.4f, a4h = 297 / 25.4f;
  const Case cases[] = {
      {a4w, a4h, 0, 300, 1033, L": 8.27 in", L": 11.69 in"},
      {a4w, a4h, 1, 300, 1033, L": 210.0 mm", L": 297.0 mm"},
      {8.5f, 11, 2, 300, 1033, L": 2550 px", L": 3300 px"},
      {a4w, a4h, 0, 300, 1081, L": 8.27in", L": 11.69in"},
      {a4w, a4h, 1, 300, 1093, L": 210.0mm", L": 297.0mm"},
      {1.0f / 600, 1, 2, 300, 1093, L": 1px", L": 300px"},  // rounded: 0.5 up
  };
  for (const Case& c : cases) {
    SizeInfoTexts t;
    MakeSizeInfoTexts(&t, c.w, c.h, c.unit, c.dpi, 2, c.lang);
    EXPECT_EQ(t.width, c.width);
    EXPECT_EQ(t.height, c.height);
  }
  // Marker texts show whether the call touched width and height. The size is still written: 300 x
  // 300 grey pixels are 90000 bytes, or 87.89 KB.
  SizeInfoTexts kept{L"w", L"h", L""};
  MakeSizeInfoTexts(&kept, 1, 1, 7, 300, 1, 1033);
  EXPECT_EQ(kept.width, L"w") << "an unknown unit leaves the texts";
  EXPECT_EQ(kept.height, L"h");
  EXPECT_EQ(kept.size, L": 87.89KB");
}

// At 1 dpi an inch is one pixel, so the small rows hit a threshold exactly: 32 x 32 is 1024 bytes,
// while 33 x 32 is 1056 and shows as 1.03 KB.
TEST(SizeInfo, ImageSizeAndItsThresholds) {
  struct Case {
    float w, h;
    int dpi, type;
    const wchar_t* size;
  };
  const Case cases[] = {
      {8.5f, 11, 300, 2, L": 24.08MB"},    // 2550 x 3 x 3300 bytes
      {8.5f, 11, 300, 0, L": 1.00MB"},     // 319 bytes x 3300 lines, just above 1 MB
      {8.5f, 11, 300, 1, L": 8.03MB"},
      {32, 32, 1, 1, L": 1024.00B"},       // 1024 bytes: still bytes
      {33, 32, 1, 1, L": 1.03KB"},
      {1024, 1024, 1, 1, L": 1024.00KB"},  // exactly 1 MB: still kilobytes
      {8.5f, 14, 4800, 2, L": 7.66GB"},
  };
  for (const Case& c : cases) {
    SizeInfoTexts t;
    MakeSizeInfoTexts(&t, c.w, c.h, 0, c.dpi, c.type, 1033);
    EXPECT_EQ(t.size, c.size) << c.w << " x " << c.h << " type " << c.type;
  }
  // Checks the byte count itself, which the two decimals of the text would hide: 2550 pixels need
  // 318.75 bytes, so each row takes 319.
  EXPECT_FLOAT_EQ(ScanImageBytes(8.5f, 11, 300, 0), 319.0f * 3300);
}

TEST(SizeInfo, AreasOfDamagedSettingsGiveTextsNotUndefinedConversions) {
  SizeInfoTexts t;
  // NaN counts as 0 pixels, and 1e30 inches at 4800 dpi is far above an int and stops at its
  // maximum. The size only has to give some text.
  MakeSizeInfoTexts(&t, NAN, 1e30f, 2, 4800, 0, 1033);
  EXPECT_EQ(t.width, L": 0 px");
  EXPECT_EQ(t.height, L": 2147483647 px");
  EXPECT_FALSE(t.size.empty());
  MakeSizeInfoTexts(&t, -INFINITY, 2, 2, 300, 2, 1033);
  EXPECT_EQ(t.width, L": -2147483647 px");
}

// The column is (290 - 20) / 3 = 90 wide, which gives labels at 90 - 4 = 86 and 180 - 2 = 178.
// Right to left, the last value is at 180 + 24 = 204 for language 1025, and 1056 has its own
// offsets.
TEST(SizeInfo, PlacementInBothReadingDirections) {
  SizeInfoPlacement ltr = PlaceSizeInfo(290, 25, false, 1033);
  EXPECT_EQ(ltr.leftPanelRight, 170);
  EXPECT_EQ(ltr.y, 6);
  EXPECT_EQ(ltr.labelX[1], 86);
  EXPECT_EQ(ltr.labelX[2], 178);
  EXPECT_EQ(ltr.valueX[0], -1);
  SizeInfoPlacement ar = PlaceSizeInfo(290, 25, true, 1025);
  EXPECT_EQ(ar.valueX[0], 12);
  EXPECT_EQ(ar.valueX[2], 204);
  SizeInfoPlacement ur = PlaceSizeInfo(290, 25, true, 1056);
  EXPECT_EQ(ur.valueX[0], 16);
  EXPECT_EQ(ur.valueX[1], 95);
}

}  // namespace
