// The main dialog's placement rules, the settings pages' frame, the title
// and the help file name, without windows.
#include "ui/main_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace ui_layout;

Rect Find(const MainLayout& layout, int id) {
  for (const Placement& p : layout.controls) {
    if (p.id == id) return p.rect;
  }
  ADD_FAILURE() << "no control " << id;
  return {};
}

TEST(MainLayout, BottomButtonsPerLanguage) {
  struct Row {
    uint32_t lang;
    int previewW, scanX, aboutX, aboutW, helpX, closeX, closeW;
  } rows[] = {
      {1033, 100, 134, 324, 100, 434, 544, 100},  // About, Help, Close at 324, 434, 544
      {1031, 100, 134, 324, 100, 434, 544, 100},
      {1049, 103, 137, 328, 102, 440, 552, 102},  // a = 14 + 206 + 20 - 64 + 102 + 50
      {1093, 113, 147, 326, 100, 436, 546, 100},  // a = 14 + 226 + 20 - 84 + 100 + 50
      {1041, 100, 134, 308, 116, 434, 544, 100},  // the About caption's room, to the left
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lang);
    MainLayout l = LayoutMainDialog(r.lang, 1.0f, 1024, 768, 6);
    EXPECT_EQ(Find(l, kPreviewButton), (Rect{14, 8, r.previewW, 25}));
    EXPECT_EQ(Find(l, kScan), (Rect{r.scanX, 8, r.previewW, 25}));
    EXPECT_EQ(Find(l, kAbout), (Rect{r.aboutX, 435, r.aboutW, 25}));
    EXPECT_EQ(Find(l, kHelp), (Rect{r.helpX, 435, r.closeW, 25}));
    EXPECT_EQ(Find(l, kClose), (Rect{r.closeX, 435, r.closeW, 25}));
    EXPECT_EQ(l.clientHeight, 435 + 25 + 20);
  }
}

TEST(MainLayout, ScaleUnitsLabelAndCentring) {
  // "&Units" is 6 long: the label grows by 2 and the combo moves along.
  MainLayout l = LayoutMainDialog(1033, 1.0f, 1024, 768, 6);
  EXPECT_EQ(Find(l, kUnitsLabel), (Rect{14, 438, 72, 15}));
  EXPECT_EQ(Find(l, kUnitsCombo), (Rect{75, 435, 100, 322}));
  EXPECT_EQ(UnitsLabelWidening(3), 0);
  EXPECT_EQ(l.dialog, (Rect{177, 134, 670, 500}));
  EXPECT_EQ(l.sheet, (Rect{304, 9, 350, 414}));
  EXPECT_EQ(l.sheetTab, (Rect{6, 6, 345, 409}));

  // 144 dpi: every number times 1.5, truncated; a small screen clamps to 0.
  MainLayout big = LayoutMainDialog(1033, DpiScale(144), 800, 600, 6);
  EXPECT_EQ(big.dialog, (Rect{0, 0, 1005, 750}));
  EXPECT_EQ(Find(big, kVScroll), (Rect{400, 52, 30, 517}));
  EXPECT_EQ(big.sheetTab, (Rect{9, 9, 517, 613}));
}

TEST(MainLayout, FontHeights) {
  EXPECT_EQ(DialogFontHeight(1033, 1.0f), 14);
  EXPECT_EQ(DialogFontHeight(1093, 1.0f), 16);
  EXPECT_EQ(DialogFontHeight(1081, 1.0f), 16);
  EXPECT_EQ(DialogFontHeight(1033, 1.5f), 18);  // 1.5 x 0.9 x 14 = 18.9
  EXPECT_EQ(DialogFontHeight(1093, 2.0f), 28);
}

TEST(MainLayout, MirroringKeepsPreviewLeftToRight) {
  EXPECT_TRUE(KeepsLeftToRight(kPreview));
  EXPECT_TRUE(KeepsLeftToRight(kSizeInfo));
  EXPECT_FALSE(KeepsLeftToRight(kClose));
  // Close at 544..644 of a 670 wide client shows at 26..126 when mirrored.
  EXPECT_EQ(MirroredOnScreen({544, 435, 100, 25}, 670), (Rect{26, 435, 100, 25}));
}

TEST(PageFrame, DefaultsButtonPerLanguage) {
  for (uint32_t lang : {1033u, 1025u, 1041u, 1093u}) {
    PageFrame f = LayoutPageFrame(lang, 1.0f);
    EXPECT_EQ(f.separator, (Rect{15, 330, 299, 1}));
    EXPECT_EQ(f.defaults, (Rect{175, 345, 130, 25}));
  }
  EXPECT_EQ(LayoutPageFrame(1049, 1.0f).defaults, (Rect{145, 345, 160, 25}));
  EXPECT_EQ(LayoutPageFrame(1049, 1.25f).defaults, (Rect{181, 431, 200, 31}));
}

TEST(Title, PortsAndFitting) {
  EXPECT_EQ(MainTitle(0, L"a", L"b"), L"ORVEX LX 300SC TWAIN Driver (USB)");
  EXPECT_EQ(MainTitle(1, L"NET-1", L"NET-2"), L"ORVEX LX 300SC TWAIN Driver (NET-1)");
  EXPECT_EQ(MainTitle(2, L"NET-1", L"NET-2"), L"ORVEX LX 300SC TWAIN Driver (NET-2)");

  auto tenPerLetter = [](const std::wstring& s) { return static_cast<int>(s.size()) * 10; };
  std::wstring title = MainTitle(1, L"A-VERY-LONG-NETWORK-DEVICE-NAME", L"");
  EXPECT_EQ(FitTitle(L"short", 50, tenPerLetter), L"short");
  std::wstring fitted = FitTitle(title, 300, tenPerLetter);
  EXPECT_EQ(fitted, title.substr(0, 26) + L"...)");
  EXPECT_LE(tenPerLetter(fitted), 300);
  // A client area too narrow for anything (available below zero, or below
  // the width of "...)"): the search ends with an empty title.
  for (int available : {-200, 0, 39}) EXPECT_EQ(FitTitle(title, available, tenPerLetter), L"") << available;
  EXPECT_EQ(FitTitle(title, 40, tenPerLetter), L"...)");
}

TEST(Help, FileNames) {
  struct Row {
    uint32_t lang;
    const wchar_t* file;
  } rows[] = {{1025, L"VEXORaratwn.chm"}, {1031, L"VEXORdeutwn.chm"}, {1041, L"VEXORjpntwn.chm"},
              {2070, L"VEXORptttwn.chm"}, {1033, L"VEXORengtwn.chm"}, {1050, L"VEXORengtwn.chm"}};
  for (const Row& r : rows) EXPECT_EQ(HelpFileName(r.lang), r.file) << r.lang;
}

}  // namespace
