// The name lists and captions from the string tables linked into this
// program (the library's own), in every interface language.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "ui/resource.h"
#include "ui/ui_strings.h"

namespace {

const LANGID kTableLanguages[] = {1025, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035,
                                  1036, 1038, 1040, 1041, 1043, 1044, 1045, 1046, 1049, 1053,
                                  1054, 1055, 1056, 1057, 1066, 1081, 1093, 2052, 2070};

std::set<uint32_t> InterfaceIds() {
  std::set<uint32_t> ids = {kUnitsLabelString, IDS_WARNING, IDS_NO_MEMORY_OR_DISK};
  int count = 0;
  const UiListEntry* entries = UiListEntries(&count);
  for (int i = 0; i < count; ++i) ids.insert(entries[i].stringId);
  for (const UiCaption& c : kMainDialogCaptions) ids.insert(c.stringId);
  for (uint32_t textless : kTextlessStringIds) ids.erase(textless);
  return ids;
}

}  // namespace

TEST(UiStringTables, EveryInterfaceTextLoadsInEveryLanguage) {
  HMODULE self = GetModuleHandleW(nullptr);
  for (LANGID lang : kTableLanguages) {
    for (uint32_t id : InterfaceIds()) {
      // The block is this language's own, not a fallback's.
      EXPECT_NE(FindResourceExW(self, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), lang), nullptr)
          << lang << " " << id;
      WCHAR buffer[261];
      EXPECT_GT(CPellawaineDsApp::LoadUIStringFrom(self, lang, id, buffer, 261), 0) << lang << " " << id;
    }
    for (uint32_t textless : kTextlessStringIds) {
      WCHAR buffer[16];
      EXPECT_EQ(CPellawaineDsApp::LoadUIStringFrom(self, lang, textless, buffer, 16), 0) << lang;
    }
  }
}

TEST(UiStringLists, LoadInTheInterfaceLanguage) {
  uint32_t saved = g_uiLangId;
  g_uiLangId = 1033;
  LoadStringLists(&CPellawaineDsApp::LoadUIString, false);
  EXPECT_EQ(g_sourceNames[0], L"Document Glass");
  EXPECT_EQ(g_imageTypeLabels[0], L"Black && White");
  EXPECT_EQ(g_glassPaperNames[3], L"Letter (8.5 x 11 in)");
  EXPECT_EQ(g_feederPaperNames[5], L"");
  EXPECT_EQ(g_feederPaperNames[7], L"Typical Size");
  EXPECT_EQ(g_descreenNames[1], L"HQ Press (175lpi)");
  EXPECT_EQ(g_portNames[2], L"Network Device");
  EXPECT_EQ(g_unitNames[1], L"Millimeters");
  EXPECT_EQ(LabelText(&CPellawaineDsApp::LoadUIString, kUnitsLabelString), L"&Units:");

  g_uiLangId = 1025;
  LoadStringLists(&CPellawaineDsApp::LoadUIString, true);
  EXPECT_NE(g_sourceNames[0], L"Document Glass");
  EXPECT_EQ(g_edgeWidthNames[3], L"(\"1.50mm (0.06");
  g_uiLangId = saved;
}

namespace {

// The Japanese interface's dialog font asks for Arial in character set 186
// (the Baltic set), as the font table gives it. What the system makes of
// that: a Baltic font with no glyphs for the Japanese texts of the string
// table (they show as boxes), not a Japanese font.
TEST(UiDialogFont, JapaneseCharacterSet186GivesABalticFontWithoutJapaneseGlyphs) {
  DialogFontSpec spec = DialogFontForLanguage(1041, 1.0f);
  ASSERT_EQ(spec.charset, 186);
  HFONT font = CreateFontW(spec.height, 0, 0, 0, spec.weight, 0, 0, 0, static_cast<DWORD>(spec.charset), 0, 0,
                           static_cast<DWORD>(spec.quality), static_cast<DWORD>(spec.pitchAndFamily), spec.face);
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  EXPECT_EQ(GetTextCharset(dc), BALTIC_CHARSET);
  EXPECT_NE(GetTextCharset(dc), SHIFTJIS_CHARSET);
  WCHAR text[64] = L"";
  ASSERT_GT(CPellawaineDsApp::LoadUIStringFrom(GetModuleHandleW(nullptr), 1041, 3, text, 64), 0);  // "Image Quality"
  WORD glyphs[64] = {};
  int n = lstrlenW(text);
  ASSERT_NE(GetGlyphIndicesW(dc, text, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS), GDI_ERROR);
  int missing = 0;
  for (int i = 0; i < n; ++i) missing += glyphs[i] == 0xFFFF;
  EXPECT_GT(missing, 0) << "the Japanese tab text has glyphs in the Baltic font";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
}

}  // namespace
