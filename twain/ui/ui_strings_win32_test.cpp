// The name lists and captions from the string tables linked into this
// program (the library's own), in every interface language.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "testing/string_table_walk_win32.h"
#include "ui/resource.h"
#include "scan/scan_flow.h"
#include "ui/size_info.h"
#include "ui/ui_strings.h"

namespace {

// The ids the interface asks for by table: the name lists, the captions, the
// size bar's labels, the message box texts and the scan warnings.
std::set<uint32_t> InterfaceIds() {
  std::set<uint32_t> ids = {kUnitsLabelString, IDS_WARNING, IDS_NO_MEMORY_OR_DISK, kStringNoOriginalInFeeder,
                            kStringImageOver2GB};
  int count = 0;
  const UiListEntry* entries = UiListEntries(&count);
  for (int i = 0; i < count; ++i) ids.insert(entries[i].stringId);
  for (const UiCaption& c : kMainDialogCaptions) ids.insert(c.stringId);
  for (uint32_t label : kSizeBarLabels) ids.insert(label);
  for (uint32_t textless : kTextlessStringIds) ids.erase(textless);
  return ids;
}

// Texts that read the same in English and in some interface languages: the
// paper sizes in millimetres, units and interfaces, the web address, and
// words the languages share with English.
const std::set<std::wstring> kSameInEnglish = {
    L"A4 (210 x 297 mm)", L"A5 (148 x 210 mm)", L"B5 (182 x 257 mm)", L"4 x 6 in", L"RGB", L"USB", L"&USB", L"dpi",
    L"www.rulesforuse.org", L"&OK", L"Normal", L"Standard", L"Ma&x", L"Mi&n", L"&Gamma", L"P&ort", L"Pixels",
    L"&Help...", L"&Scan", L"&Top", L"H", L"&Name", L"Version", L"Community", L"&Information...", L"No"};

}  // namespace

TEST(UiStringTables, EveryTextIsInEveryLanguageInThatLanguage) {
  std::vector<std::string> faults = stringwalk::Faults(GetModuleHandleW(nullptr), InterfaceIds(), kSameInEnglish);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_TRUE(faults.empty());
  HMODULE self = GetModuleHandleW(nullptr);
  for (LANGID lang : stringwalk::kTableLanguages) {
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

// The glyphs a font has for a text: the count of characters it has none for.
int MissingGlyphs(HDC dc, const WCHAR* text) {
  WORD glyphs[256] = {};
  int n = lstrlenW(text);
  if (n > 256 || GetGlyphIndicesW(dc, text, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return -1;
  int missing = 0;
  for (int i = 0; i < n; ++i) missing += glyphs[i] == 0xFFFF && text[i] >= 0x20;  // line breaks have none
  return missing;
}

// The Japanese interface's dialog font is a Japanese one: every character of
// the Japanese texts the dialogs show has a glyph in it, and the text paints.
TEST(UiDialogFont, JapaneseTextsHaveGlyphsInTheJapaneseDialogFont) {
  DialogFontSpec spec = DialogFontForLanguage(1041, 1.0f);
  HFONT font = CreateFontW(spec.height, 0, 0, 0, spec.weight, 0, 0, 0, static_cast<DWORD>(spec.charset), 0, 0,
                           static_cast<DWORD>(spec.quality), static_cast<DWORD>(spec.pitchAndFamily), spec.face);
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 200, 40);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ old = SelectObject(dc, font);
  EXPECT_EQ(GetTextCharset(dc), SHIFTJIS_CHARSET);
  for (UINT id : {3u, 6u, 11u, 200u, 1013u, 30001u}) {
    WCHAR text[261] = L"";
    ASSERT_GT(CPellawaineDsApp::LoadUIStringFrom(GetModuleHandleW(nullptr), 1041, id, text, 261), 0) << id;
    EXPECT_EQ(MissingGlyphs(dc, text), 0) << id;
  }
  // "Image Quality" paints ink: black pixels on the white bitmap.
  RECT all = {0, 0, 200, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  WCHAR tab[64] = L"";
  CPellawaineDsApp::LoadUIStringFrom(GetModuleHandleW(nullptr), 1041, 3, tab, 64);
  TextOutW(dc, 2, 2, tab, lstrlenW(tab));
  int ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) ink += GetPixel(dc, x, y) != RGB(255, 255, 255);
  EXPECT_GT(ink, 20);
  SelectObject(dc, old);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DeleteObject(font);
}

}  // namespace
