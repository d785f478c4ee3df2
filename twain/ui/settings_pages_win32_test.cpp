// The three settings pages in a sheet of their own, driven by the messages
// their controls send, over a host that records what the pages ask of it.
// Every step checks the live record. The program runs with a display.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "testing/ds_fakes.h"
#include "ui/dialog_support.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"
#include "scan/settings_record.h"
#include "ui/ui_strings.h"

namespace {

class CRecordingHost : public CPageHost {
 public:
  CRecordingHost() { ResetSettings(&settings, g_customScanArea, false); }
  ScanSettings& LiveSettings() override { return settings; }
  bool ApplySettings(bool reload) override {
    calls.push_back(reload ? "ApplySettings(true)" : "ApplySettings(false)");
    if (reload) ResetSettings(&settings, g_customScanArea, false);
    for (CSettingsPage* page : pages) {
      if (page && page->m_hWnd) page->RefreshFromSettings();
    }
    return true;
  }
  void RefreshPreview() override { calls.push_back("RefreshPreview"); }
  int ReprocessPreview() override {
    calls.push_back("ReprocessPreview");
    return -1;
  }
  void UpdateSizeInfo() override { calls.push_back("UpdateSizeInfo"); }
  void UpdatePreviewArea() override { calls.push_back("UpdatePreviewArea"); }
  void ApplyUnits() override { calls.push_back("ApplyUnits"); }
  void SaveMainSettings() override { calls.push_back("SaveMainSettings"); }
  void UpdateTitle() override { calls.push_back("UpdateTitle"); }
  void EnableDialog(bool enable) override { calls.push_back(enable ? "EnableDialog(true)" : "EnableDialog(false)"); }
  void EnablePreviewButton(bool enable) override {
    calls.push_back(enable ? "EnablePreviewButton(true)" : "EnablePreviewButton(false)");
  }
  const int32_t* PreviewHistogram(int channel) override { return hasHistogram ? histograms[channel] : nullptr; }
  int UnitsIndex() override { return 2; }
  bool RunCustomResolutionDialog(int32_t values[3], int* slot, bool feeder) override {
    calls.push_back(feeder ? "CustomResolution(feeder)" : "CustomResolution(glass)");
    customSlotShown = *slot;
    if (!customOk) return false;
    std::memcpy(values, customValues, sizeof customValues);
    *slot = customSlot;
    return true;
  }
  bool RunPortDialog() override {
    calls.push_back("PortDialog");
    return false;
  }
  bool RunFavoritesDialog(std::wstring* name) override {
    calls.push_back("FavoritesDialog");
    (void)name;
    return false;
  }
  std::vector<FavoriteEntry> LoadFavorites() override { return favorites; }

  ScanSettings settings;
  std::vector<std::string> calls;
  std::vector<CSettingsPage*> pages;
  std::vector<FavoriteEntry> favorites;
  bool customOk = false;
  int32_t customValues[3] = {111, 222, 333};
  int customSlot = 1;
  int customSlotShown = -1;
  bool hasHistogram = false;
  int32_t histograms[4][256] = {};
};

using Calls = std::vector<std::string>;

// The boxes the pages show themselves: their owner and text.
struct PageBox {
  HWND owner;
  std::wstring text;
};
std::vector<PageBox> g_pageBoxes;
int RecordPageBox(HWND owner, const wchar_t* text, const wchar_t*, UINT) {
  g_pageBoxes.push_back({owner, text});
  return IDOK;
}

class SettingsPages : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDsPlatform(&platform);
    g_pageBoxes.clear();
    SetDialogMessageBoxForTesting(RecordPageBox);
    savedLang = g_uiLangId;
    savedMetric = g_defaultMetric;
    g_uiLangId = 1033;
    g_defaultMetric = 0;
    g_msgBoxRtlFlag = 0;
    LoadStringLists([](uint32_t id, wchar_t* buffer, int count) { return CPellawaineDsApp::LoadUIString(id, buffer, count); },
                    false);
    std::memset(&g_qualityDefaultsSnapshot, 0, sizeof g_qualityDefaultsSnapshot);
    std::memset(&g_optionsDefaultsSnapshot, 0, sizeof g_optionsDefaultsSnapshot);
    ASSERT_NO_FATAL_FAILURE(MakeSheet());
  }
  void TearDown() override {
    sheet.reset();  // the pages' windows go with it
    basic.reset();
    quality.reset();
    options.reset();
    parent.DestroyWindow();
    g_uiLangId = savedLang;
    g_defaultMetric = savedMetric;
    SetDsPlatform(nullptr);
    SetDialogMessageBoxForTesting(nullptr);
  }
  void MakeSheet() {
    ASSERT_TRUE(parent.CreateEx(WS_EX_CONTROLPARENT, L"pages", WS_POPUP | WS_VISIBLE, 0, 0, 420, 480, nullptr, 0));
    basic = std::make_unique<CBasicScanningDlg>(&host);
    quality = std::make_unique<CImageQualityDlg>(&host);
    options = std::make_unique<CImageOptionsDlg>(&host);
    host.pages = {basic.get(), quality.get(), options.get()};
    sheet = std::make_unique<CSettingsSheet>(L"Scan Settings PropertySheet", nullptr, 0);
    sheet->AddPage(basic.get());
    sheet->AddPage(quality.get());
    sheet->AddPage(options.get());
    ASSERT_TRUE(sheet->Create(&parent, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT));
    sheet->MoveWindow(0, 0, 350, 414);
    for (int i : {1, 2, 0}) sheet->SetActivePage(i);
    ASSERT_TRUE(IsWindow(quality->m_hWnd));
    ASSERT_TRUE(IsWindow(options->m_hWnd));
    host.calls.clear();
  }
  // A list's selection changed as the user would change it.
  void Choose(CSettingsPage* page, int id, int item) {
    HWND list = page->GetDlgItem(id);
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  void Click(CSettingsPage* page, int id, bool check) {
    HWND button = page->GetDlgItem(id);
    SendMessageW(button, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
    SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  // Typing: the edit's new text (which sends EN_CHANGE itself).
  void Type(CSettingsPage* page, int id, const wchar_t* text) { SetDlgItemTextW(page->m_hWnd, id, text); }
  void Leave(CSettingsPage* page, int id) {
    SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                 reinterpret_cast<LPARAM>(page->GetDlgItem(id)));
  }
  static std::wstring Text(HWND w) {
    wchar_t buffer[300] = L"";
    GetWindowTextW(w, buffer, 300);
    return buffer;
  }
  static std::wstring Item(HWND list, int i) {
    wchar_t buffer[300] = L"";
    if (SendMessageW(list, CB_GETLBTEXTLEN, i, 0) >= 300) return L"";
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  // Shown on its page (the page itself may be behind another tab).
  static bool Shown(HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; }
  static int Count(HWND list) { return static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0)); }
  static int Selected(HWND list) { return static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)); }
  // The warnings shown since the last call, as string ids: the platform's
  // boxes, and those the Image Quality page owns (which must be its own).
  std::vector<UINT> Warnings() {
    std::vector<UINT> ids;
    for (auto& m : platform.messages) ids.push_back(m.first);
    platform.messages.clear();
    for (const PageBox& box : g_pageBoxes) {
      EXPECT_EQ(box.owner, quality->m_hWnd) << "the page owns its warning";
      UINT id = 0;
      for (UINT candidate = 1; candidate < 1100 && !id; ++candidate) {
        if (UiText(candidate) == box.text) id = candidate;
      }
      ids.push_back(id);
    }
    g_pageBoxes.clear();
    return ids;
  }
  ScanSettings& S() { return host.settings; }

  CFakePlatform platform;
  CRecordingHost host;
  CWnd parent;
  std::unique_ptr<CBasicScanningDlg> basic;
  std::unique_ptr<CImageQualityDlg> quality;
  std::unique_ptr<CImageOptionsDlg> options;
  std::unique_ptr<CSettingsSheet> sheet;
  uint32_t savedLang = 1033;
  uint8_t savedMetric = 1;
};

// ---- Basic Scanning ------------------------------------------------------------

TEST_F(SettingsPages, BasicListsWriteTheRecord) {
  HWND types = basic->GetDlgItem(21002), resolutions = basic->GetDlgItem(21004), sizes = basic->GetDlgItem(21003);
  EXPECT_EQ(Text(basic->GetDlgItem(10155)), L"Image &Type:");
  EXPECT_EQ(Count(types), 3);
  ASSERT_EQ(Count(resolutions), 13);  // 9 standard, 3 custom, "Custom"
  EXPECT_EQ(Item(resolutions, 4), L"300 dpi");
  EXPECT_EQ(Item(resolutions, 9), L"125 dpi");
  EXPECT_EQ(Item(resolutions, 12), L"Custom");
  EXPECT_EQ(Selected(resolutions), 4);
  ASSERT_EQ(Count(sizes), 6);
  EXPECT_EQ(Item(sizes, 5), L"Typical Size");

  struct Case {
    int list, item;
    int32_t ScanSettings::*field;
    int32_t value;
    Calls calls;
  } cases[] = {
      {21002, 0, &ScanSettings::imageType, 0, {"RefreshPreview", "UpdateSizeInfo"}},
      {21002, 0, &ScanSettings::imageType, 0, {}},  // unchanged: nothing
      {21002, 1, &ScanSettings::imageType, 1, {"RefreshPreview", "UpdateSizeInfo"}},
      {21004, 6, &ScanSettings::resolutionIndex, 6, {"ApplyUnits", "UpdateSizeInfo"}},
      {21004, 10, &ScanSettings::resolutionIndex, 10, {"ApplyUnits", "UpdateSizeInfo"}},
      {21003, 1, &ScanSettings::scanSizeIndex, 1, {"UpdatePreviewArea", "UpdateSizeInfo"}},
      {21003, 5, &ScanSettings::scanSizeIndex, 5, {"UpdatePreviewArea", "UpdateSizeInfo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.list << " item " << c.item);
    host.calls.clear();
    Choose(basic.get(), c.list, c.item);
    EXPECT_EQ(S().*c.field, c.value);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST_F(SettingsPages, BasicCustomResolution) {
  HWND resolutions = basic->GetDlgItem(21004);
  Choose(basic.get(), 21004, 6);  // 1200 dpi
  host.calls.clear();
  // "Custom" and Cancel: the dialog opened on slot 0, 1200 dpi comes back.
  Choose(basic.get(), 21004, 12);
  EXPECT_EQ(host.customSlotShown, 0);
  EXPECT_EQ(S().resolutionIndex, 6);
  EXPECT_EQ(Selected(resolutions), 6);
  EXPECT_EQ(host.calls, (Calls{"CustomResolution(glass)", "ApplyUnits", "UpdateSizeInfo"}));
  // OK: the three values reach the list and the record, the chosen slot is
  // selected.
  host.customOk = true;
  Choose(basic.get(), 21004, 12);
  EXPECT_EQ(S().resolutionIndex, 10);
  EXPECT_EQ(S().customResolution[0], 111);
  EXPECT_EQ(S().customResolution[1], 222);
  EXPECT_EQ(S().customResolution[2], 333);
  EXPECT_EQ(Item(resolutions, 10), L"222 dpi");
  EXPECT_EQ(Selected(resolutions), 10);
  // The next time it opens on the slot chosen.
  Choose(basic.get(), 21004, 12);
  EXPECT_EQ(host.customSlotShown, 1);

  // The feeder: 10 items; a custom value above 600 dpi is listed as its
  // default, while the record keeps it.
  S().scanSource = kSourceFeeder;
  S().resolutionIndex = 7;
  S().customResolution[0] = 125;
  S().customResolution[1] = 3000;
  S().customResolution[2] = 400;
  basic->RefreshFromSettings(false);
  ASSERT_EQ(Count(resolutions), 10);
  EXPECT_EQ(Item(resolutions, 7), L"250 dpi");
  EXPECT_EQ(S().customResolution[1], 3000);
  host.customOk = false;
  Choose(basic.get(), 21004, 9);
  EXPECT_EQ(host.calls.back(), "UpdateSizeInfo");
  EXPECT_EQ(S().resolutionIndex, 7);
}

TEST_F(SettingsPages, BasicFeederSizesAndDefaults) {
  HWND sizes = basic->GetDlgItem(21003);
  S().scanSource = kSourceFeeder;
  S().scanSizeIndex = 6;  // 8.5 x 14 in: no name, so no item shows it
  basic->RefreshFromSettings(false);
  EXPECT_EQ(Count(sizes), 6);
  EXPECT_EQ(Selected(sizes), -1);
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "EnablePreviewButton(false)"), host.calls.end());
  // "Typical Size" on the feeder is the feeder's custom area, slot 7.
  Choose(basic.get(), 21003, 5);
  EXPECT_EQ(S().scanSizeIndex, 7);

  S().imageType = 0;
  S().resolutionIndex = 2;
  S().customResolution[2] = 555;
  S().sharpness = 2;
  host.calls.clear();
  SendMessageW(basic->m_hWnd, WM_COMMAND, MAKEWPARAM(21006, BN_CLICKED), reinterpret_cast<LPARAM>(basic->GetDlgItem(21006)));
  EXPECT_EQ(S().scanSource, kSourceGlass);
  EXPECT_EQ(S().imageType, 2);
  EXPECT_EQ(S().scanSizeIndex, 3);  // Letter, not metric
  EXPECT_EQ(S().resolutionIndex, 4);
  EXPECT_EQ(S().customResolution[2], 400);
  EXPECT_EQ(S().sharpness, 2);  // not a field of this page
  EXPECT_EQ(g_customScanArea[kSourceFeeder].width, 8.5f);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls[0], "ApplySettings(false)");
}

TEST_F(SettingsPages, BasicPorts) {
  HWND ports = basic->GetDlgItem(21008);
  EXPECT_EQ(Count(ports), 1);
  EXPECT_EQ(Item(ports, 0), L"USB");
  S().port.portKind = kPortNetwork;
  CopyPortText(S().port.portName, "Office scanner", 14);
  CopyPortText(S().port.portAddress, "192.168.1.20", 12);
  basic->RefreshFromSettings(false);
  ASSERT_EQ(Count(ports), 2);
  EXPECT_EQ(Item(ports, 1), L"Office scanner");
  EXPECT_EQ(Selected(ports), 1);
  EXPECT_STREQ(basic->Device(0).address, "192.168.1.20");

  host.calls.clear();
  Choose(basic.get(), 21008, 0);
  EXPECT_EQ(S().port.portKind, kPortUsb);
  EXPECT_EQ(host.calls, (Calls{"SaveMainSettings", "UpdateTitle"}));
  std::memset(S().port.portAddress, 0, kPortTextSize);
  Choose(basic.get(), 21008, 1);
  EXPECT_EQ(S().port.portKind, kPortNetwork);
  EXPECT_STREQ(S().port.portAddress, "192.168.1.20");

  // A name wider than the list is shortened there, whole in the record.
  std::string wide(200, 'W');
  CopyPortText(S().port.portName, wide.c_str(), wide.size());
  basic->RefreshFromSettings(false);
  std::wstring shown = Item(ports, 1);
  ASSERT_GE(shown.size(), 4u);
  EXPECT_LT(shown.size(), wide.size());
  EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
  EXPECT_EQ(std::strlen(S().port.portName), 200u);

  // The port button disables and enables the dialog around its dialog.
  host.calls.clear();
  SendMessageW(basic->m_hWnd, WM_COMMAND, MAKEWPARAM(21010, BN_CLICKED), reinterpret_cast<LPARAM>(basic->GetDlgItem(21010)));
  EXPECT_EQ(host.calls, (Calls{"EnableDialog(false)", "PortDialog", "EnableDialog(true)"}));
}

TEST_F(SettingsPages, BasicFavoritesAndTheCurrentSettingWatch) {
  FavoriteEntry fine{L"Fine grey", host.settings};
  fine.record.imageType = 1;
  fine.record.resolutionIndex = 5;
  fine.record.scanArea[2] = 4;
  fine.record.scanArea[3] = 5;
  FavoriteEntry named{L"Current Setting", host.settings};
  named.record.imageType = 0;
  auto reopen = [this](std::vector<FavoriteEntry> favorites) {
    host.favorites = std::move(favorites);
    sheet.reset();
    basic.reset();
    quality.reset();
    options.reset();
    parent.DestroyWindow();
    ASSERT_NO_FATAL_FAILURE(MakeSheet());
  };
  reopen({fine});

  HWND list = basic->GetDlgItem(21009);
  ASSERT_EQ(Count(list), 2);
  EXPECT_EQ(Item(list, 0), L"Standard");
  EXPECT_EQ(Item(list, 1), L"Fine grey");

  Choose(basic.get(), 21009, 1);
  EXPECT_EQ(S().imageType, 1);
  EXPECT_EQ(S().resolutionIndex, 5);
  EXPECT_EQ(g_customScanArea[kSourceGlass].width, 4.0f);
  ASSERT_GE(host.calls.size(), 3u);  // the pages' refresh in between
  EXPECT_EQ(host.calls.front(), "ApplySettings(false)");
  EXPECT_EQ(Calls(host.calls.end() - 2, host.calls.end()), (Calls{"SaveMainSettings", "UpdateTitle"}));

  // Nothing changed: the watch leaves the list alone.
  SendMessageW(basic->m_hWnd, WM_TIMER, CBasicScanningDlg::kTimerWatch, 0);
  EXPECT_EQ(Count(list), 2);
  // A changed resolution: "Current Setting" is added and selected.
  Choose(basic.get(), 21004, 3);
  SendMessageW(basic->m_hWnd, WM_TIMER, CBasicScanningDlg::kTimerWatch, 0);
  ASSERT_EQ(Count(list), 3);
  EXPECT_EQ(Item(list, 2), L"Current Setting");
  EXPECT_EQ(Selected(list), 2);
  EXPECT_EQ(basic->SelectedFavorite(), 2);
  // So does an area drawn on the preview.
  Choose(basic.get(), 21009, 1);
  EXPECT_EQ(S().resolutionIndex, 5);
  EXPECT_EQ(Count(list), 2);  // applied again, the item is gone
  g_customScanArea[kSourceGlass].left = 1;
  SendMessageW(basic->m_hWnd, WM_TIMER, CBasicScanningDlg::kTimerWatch, 0);
  EXPECT_EQ(Count(list), 3);

  // "Standard": the defaults again.
  host.calls.clear();
  Choose(basic.get(), 21009, 0);
  EXPECT_EQ(S().imageType, 2);
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front(), "ApplySettings(true)");
  EXPECT_EQ(host.calls.back(), "UpdateTitle");

  // A favourite named like the watch's item is never applied.
  reopen({named, fine});
  host.calls.clear();
  Choose(basic.get(), 21009, 1);
  EXPECT_EQ(S().imageType, 2);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(basic->SelectedFavorite(), 1);
}

// ---- Image Quality -------------------------------------------------------------

TEST_F(SettingsPages, QualityIntegerEditsAndGamma) {
  ASSERT_EQ(S().imageType, 2);
  quality->RefreshFromSettings();
  host.calls.clear();
  const int kMax = 10115, kMin = 10116, kShadow = 10117, kGamma = 10042, kHighlight = 10119;
  struct Case {
    int edit;
    const wchar_t* typed;
    bool leave;
    const wchar_t* shown;
    int value;  // level value index
    float stored;
    std::vector<UINT> warnings;
  } cases[] = {
      {kMax, L"300", false, L"255", kLevelMaximum, 255, {62}},
      // Longer than any int: above the range, never wrapped into it.
      {kMax, L"4294967496", false, L"255", kLevelMaximum, 255, {62}},
      {kMax, L"200", false, L"200", kLevelMaximum, 200, {}},
      // Not a number (pasted past the digits-only style): the last valid
      // number comes back.
      {kMax, L"2x1", false, L"200", kLevelMaximum, 200, {}},
      {kMin, L"007", false, L"7", kLevelMinimum, 7, {}},
      {kMin, L"250", false, L"199", kLevelMinimum, 199, {63}},
      {kMin, L"10", false, L"10", kLevelMinimum, 10, {}},
      // Below Min + 1: kept while typing, corrected on leaving.
      {kMax, L"5", false, L"5", kLevelMaximum, 200, {}},
      {kMax, L"5", true, L"11", kLevelMaximum, 11, {62}},
      {kMax, L"255", false, L"255", kLevelMaximum, 255, {}},
      {kHighlight, L"999", false, L"255", kLevelHighlight, 255, {65}},
      {kShadow, L"260", false, L"254", kLevelShadow, 254, {64}},
      {kShadow, L"0", false, L"0", kLevelShadow, 0, {}},
      {kGamma, L"1.234", false, L"1.00", kLevelGamma, 1.0f, {68}},
      {kGamma, L"12", false, L"10.00", kLevelGamma, 10.0f, {67}},
      {kGamma, L".5", false, L"0.5", kLevelGamma, 0.5f, {}},
      {kGamma, L"2", true, L"2.00", kLevelGamma, 2.0f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edit << " " << c.typed << (c.leave ? " left" : ""));
    Type(quality.get(), c.edit, c.typed);
    if (c.leave) Leave(quality.get(), c.edit);
    EXPECT_EQ(Text(quality->GetDlgItem(c.edit)), c.shown);
    EXPECT_FLOAT_EQ(S().levels[0][c.value], c.stored);
    EXPECT_EQ(Warnings(), c.warnings);
  }
  EXPECT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.back(), "RefreshPreview");
}

TEST_F(SettingsPages, QualityChannelsPerImageType) {
  HWND channels = quality->GetDlgItem(10145);
  S().imageType = 2;
  S().channel = 2;
  quality->RefreshFromSettings();
  EXPECT_EQ(Count(channels), 4);
  EXPECT_EQ(Selected(channels), 2);
  EXPECT_TRUE(Shown(quality->GetDlgItem(10207)));

  // Red chosen: a new maximum goes to the red row only.
  Choose(quality.get(), 10145, 1);
  EXPECT_EQ(S().channel, 1);
  Type(quality.get(), 10115, L"180");
  EXPECT_FLOAT_EQ(S().levels[1][kLevelMaximum], 180);
  EXPECT_FLOAT_EQ(S().levels[0][kLevelMaximum], 255);
  // Back to RGB: the edit shows RGB's own value.
  host.calls.clear();
  Choose(quality.get(), 10145, 0);
  EXPECT_EQ(Text(quality->GetDlgItem(10115)), L"255");
  EXPECT_TRUE(host.calls.empty());  // a channel change does not re-render

  // Grey: RGB only, the channel forced to 0, no sRGB box.
  S().imageType = 1;
  S().channel = 3;
  quality->RefreshFromSettings();
  EXPECT_EQ(Count(channels), 1);
  EXPECT_EQ(S().channel, 0);
  EXPECT_FALSE(Shown(quality->GetDlgItem(10207)));
  EXPECT_TRUE(Shown(quality->GetDlgItem(10147)));

  // Black and white: the threshold controls instead of the levels.
  S().imageType = 0;
  S().threshold = 90;
  quality->RefreshFromSettings();
  for (int id : {10200, 10043, 10235, 10236}) EXPECT_TRUE(Shown(quality->GetDlgItem(id))) << id;
  for (int id : {10145, 10115, 10042, 10147, 10207}) EXPECT_FALSE(Shown(quality->GetDlgItem(id))) << id;
  EXPECT_EQ(SendMessageW(quality->GetDlgItem(10236), TBM_GETPOS, 0, 0), 90);

  Warnings();
  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
    int stored;
    std::vector<UINT> warnings;
  } cases[] = {
      {L"200", L"200", 200, {}},  {L"", L"1", 1, {66}}, {L"999", L"255", 255, {}},  // within 50 ms of the last: quiet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.typed);
    Type(quality.get(), 10043, c.typed);
    EXPECT_EQ(Text(quality->GetDlgItem(10043)), c.shown);
    EXPECT_EQ(S().threshold, c.stored);
    EXPECT_EQ(SendMessageW(quality->GetDlgItem(10236), TBM_GETPOS, 0, 0), c.stored);
    std::vector<UINT> w = Warnings();
    if (!c.warnings.empty()) {
      EXPECT_EQ(w, c.warnings);
    }
  }
  // The slider writes the edit, which writes the record.
  SendMessageW(quality->GetDlgItem(10236), TBM_SETPOS, TRUE, 42);
  SendMessageW(quality->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 42),
               reinterpret_cast<LPARAM>(quality->GetDlgItem(10236)));
  EXPECT_EQ(S().threshold, 42);
}

TEST_F(SettingsPages, QualityMarkerDragSuppressionAndDefaults) {
  quality->RefreshFromSettings();
  CImageQualityStatic& view = quality->View();
  const level_view::LevelGeometry& g = view.Geometry();
  // Press on the shadow marker, drag it right, release: the drag's loop
  // takes the move and the release from the queue.
  level_view::Centre c = g.CentreOf(level_view::kShadow);
  const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
  host.calls.clear();
  PostMessageW(view.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + 40, y));
  PostMessageW(view.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x + 40, y));
  SendMessageW(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_FALSE(view.Dragging());
  // The record holds the exact value, the edit and the marker its integer.
  const float v = S().levels[0][kLevelShadow];
  EXPECT_GT(v, 30);
  EXPECT_NE(v, std::floor(v));
  EXPECT_EQ(Text(quality->GetDlgItem(10117)), std::to_wstring(static_cast<int>(v)));
  EXPECT_EQ(g.Value(level_view::kShadow), std::floor(v));
  // Only the release re-renders (the edit's own update and the page's);
  // the move during the drag did not.
  ASSERT_FALSE(host.calls.empty());
  EXPECT_LE(host.calls.size(), 2u);
  for (const std::string& call : host.calls) EXPECT_EQ(call, "RefreshPreview");
  // A press beside every marker moves nothing.
  const float before = S().levels[0][kLevelShadow];
  PostMessageW(view.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(140, 60));
  SendMessageW(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(140, 60));
  MSG pending;
  while (PeekMessageW(&pending, view.m_hWnd, 0, 0, PM_REMOVE)) DispatchMessageW(&pending);
  EXPECT_EQ(S().levels[0][kLevelShadow], before);
  EXPECT_FALSE(view.Dragging());

  // Brought to the front: the next 13 re-renders are skipped, the 14th runs.
  SendMessageW(quality->m_hWnd, WM_CHILDACTIVATE, 0, 0);
  EXPECT_EQ(quality->RefreshSuppressCount(), 13);
  host.calls.clear();
  for (int i = 0; i < 13; ++i) Click(quality.get(), 10207, i % 2 == 0);
  EXPECT_TRUE(host.calls.empty());
  Click(quality.get(), 10207, true);
  EXPECT_EQ(host.calls, (Calls{"RefreshPreview"}));
  EXPECT_EQ(S().useSRGB, 1);

  // Defaults reset the levels once; a second press changes nothing.
  S().levels[2][kLevelGamma] = 3.0f;
  S().threshold = 9;
  HWND defaults = quality->GetDlgItem(10151);
  SendMessageW(quality->m_hWnd, WM_COMMAND, MAKEWPARAM(10151, BN_CLICKED), reinterpret_cast<LPARAM>(defaults));
  EXPECT_FLOAT_EQ(S().levels[2][kLevelGamma], 1.0f);
  EXPECT_FLOAT_EQ(S().levels[0][kLevelShadow], 0.0f);
  EXPECT_EQ(S().threshold, 127);
  EXPECT_EQ(std::memcmp(&S(), &g_qualityDefaultsSnapshot, sizeof S()), 0);
  host.calls.clear();
  SendMessageW(quality->m_hWnd, WM_COMMAND, MAKEWPARAM(10151, BN_CLICKED), reinterpret_cast<LPARAM>(defaults));
  EXPECT_TRUE(host.calls.empty());
}

// ---- Image Options -------------------------------------------------------------

TEST_F(SettingsPages, OptionsControlsWriteTheRecord) {
  options->RefreshFromSettings();
  HWND first = options->GetDlgItem(10028), second = options->GetDlgItem(10029);
  ASSERT_EQ(Count(first), 21);
  EXPECT_EQ(Item(first, 20), L"10.00mm (0.39\")");
  EXPECT_EQ(Selected(first), 3);

  struct Case {
    int id, item;
    int32_t ScanSettings::*field;
    int32_t value;
    Calls calls;
  } cases[] = {
      {10148, 2, &ScanSettings::sharpness, 2, {"RefreshPreview"}},
      {10148, 2, &ScanSettings::sharpness, 2, {}},
      {10027, 3, &ScanSettings::descreen, 3, {"RefreshPreview"}},
      // Rotation shows in the preview at once as well.
      {10237, 1, &ScanSettings::rotation, 1, {"RefreshPreview"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " item " << c.item);
    host.calls.clear();
    Choose(options.get(), c.id, c.item);
    EXPECT_EQ(S().*c.field, c.value);
    EXPECT_EQ(host.calls, c.calls);
  }

  // Edge erase: off disables its controls, on enables the width of the
  // chosen sides; the choices survive.
  host.calls.clear();
  EXPECT_FALSE(IsWindowEnabled(options->GetDlgItem(10264)));
  Click(options.get(), 10203, true);
  EXPECT_EQ(S().edgeErase, 1);
  EXPECT_TRUE(IsWindowEnabled(options->GetDlgItem(10264)));
  EXPECT_TRUE(IsWindowEnabled(first));
  EXPECT_FALSE(IsWindowEnabled(second));
  Click(options.get(), 10265, true);
  EXPECT_EQ(S().edgeEraseSides, 0);
  EXPECT_FALSE(IsWindowEnabled(first));
  EXPECT_TRUE(IsWindowEnabled(second));
  Choose(options.get(), 10029, 20);
  EXPECT_EQ(S().edgeWidth[1], 20);
  Click(options.get(), 10202, true);
  EXPECT_EQ(S().autoFit, 1);
  Click(options.get(), 10203, false);
  EXPECT_EQ(S().edgeErase, 0);
  EXPECT_FALSE(IsWindowEnabled(second));
  EXPECT_FALSE(IsWindowEnabled(options->GetDlgItem(10202)));
  Click(options.get(), 10203, true);
  EXPECT_TRUE(IsWindowEnabled(second));
  EXPECT_EQ(S().edgeEraseSides, 0);
  EXPECT_EQ(S().edgeWidth[1], 20);
  EXPECT_TRUE(host.calls.empty());  // edge erase never touches the preview

  // Black and white: sharpness and descreen show their first items,
  // disabled, and the record keeps its values.
  S().imageType = 0;
  options->RefreshFromSettings();
  EXPECT_EQ(Selected(options->GetDlgItem(10148)), 0);
  EXPECT_FALSE(IsWindowEnabled(options->GetDlgItem(10148)));
  EXPECT_EQ(S().sharpness, 2);
  S().imageType = 1;
  options->RefreshFromSettings();
  EXPECT_EQ(Selected(options->GetDlgItem(10148)), 2);

  // Defaults once, then nothing.
  SendMessageW(options->m_hWnd, WM_COMMAND, MAKEWPARAM(10151, BN_CLICKED),
               reinterpret_cast<LPARAM>(options->GetDlgItem(10151)));
  EXPECT_EQ(S().sharpness, 0);
  EXPECT_EQ(S().rotation, 0);
  EXPECT_EQ(S().edgeEraseSides, 1);
  EXPECT_EQ(S().edgeWidth[0], 3);
  EXPECT_EQ(S().edgeWidth[1], 3);
  EXPECT_EQ(host.calls, (Calls{"RefreshPreview"}));
  host.calls.clear();
  SendMessageW(options->m_hWnd, WM_COMMAND, MAKEWPARAM(10151, BN_CLICKED),
               reinterpret_cast<LPARAM>(options->GetDlgItem(10151)));
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
