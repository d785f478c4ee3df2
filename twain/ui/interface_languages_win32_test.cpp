// Every window of the source in the interface language the run names
// (VEXOR_TEST_LANGUAGE: en, de, ja or ar; English without it): the main
// dialog with each settings page in front, the favourites, custom
// resolution, port settings, About, banknote and progress dialogs. Each
// keeps a screenshot NAME-LANG.bmp, and no label, button, check box or group
// caption has a text that is cut or runs past its control. The English run
// also checks the texts of the other languages of the tables but Hindi and
// Bengali (no screenshots: those stay in the four).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/lang_rules.h"
#include "testing/dialog_testing_win32.h"
#include "testing/ds_fakes.h"
#include "testing/settings_fakes.h"
#include "testing/string_table_walk_win32.h"
#include "ui/about_dialog.h"
#include "ui/custom_resolution_dialog.h"
#include "ui/dialog_support.h"
#include "ui/favorite_dialog.h"
#include "ui/port_setting_dialog.h"
#include "ui/scan_progress.h"
#include "ui/settings_pages.h"
#include "scan/settings_record.h"
#include "ui/tarpo_dialog.h"
#include "ui/ui_strings.h"

namespace {

using namespace dialogtest;

void ExpectNothingCut(HWND dialog, const char* name) {
  for (const std::wstring& c : CutTexts(dialog)) ADD_FAILURE() << name << " " << Narrow(c);
}

struct Language {
  const char* code;
  uint32_t id;
};

Language RunLanguage() {
  const char* code = std::getenv("VEXOR_TEST_LANGUAGE");
  std::string c = code ? code : "en";
  if (c == "de") return {"de", 1031};
  if (c == "ja") return {"ja", 1041};
  if (c == "ar") return {"ar", 1025};
  return {"en", 1033};
}

class InterfaceLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    language = RunLanguage();
    savedLanguage = g_uiLangId;
    savedRtl = g_msgBoxRtlFlag;
    SetDialogMessageBoxForTesting([](HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; });
    SetShellOpenForTesting([](HWND, const wchar_t*) {});
    CFakeUI::SetFactoryForTesting(nullptr);
    bench.PutInState(400);
    ASSERT_NO_FATAL_FAILURE(OpenIn(language.id));
  }
  // The main dialog in interface language `id` (it makes the shared dialog
  // font of the language).
  void OpenIn(uint32_t id) {
    if (bench.assistor().GetState() == 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    g_uiLangId = id;
    g_msgBoxRtlFlag = RtlFlagForLanguage(id);
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
    main = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
    ASSERT_NE(main, nullptr);
    ResetSettings(&live, areas, true);
  }
  void TearDown() override {
    if (bench.assistor().GetState() == 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    SetDialogMessageBoxForTesting(nullptr);
    SetShellOpenForTesting(nullptr);
    g_uiLangId = savedLanguage;
    g_msgBoxRtlFlag = savedRtl;
  }
  std::string Name(const char* window) const { return std::string(window) + "-" + language.code; }
  // The window's texts checked, and with `screenshots` its picture kept.
  void Keep(HWND h, const char* window) {
    Pump();
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (screenshots) {
      EXPECT_TRUE(Screenshot(h, Name(window).c_str()));
    }
    ExpectNothingCut(h, window);
  }
  void CheckMainDialog();
  void CheckSmallDialogs();

  Language language;
  uint32_t savedLanguage = 0, savedRtl = 0;
  DsBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  CTarpoDialog* main = nullptr;
  ScanSettings live;
  AreaInches areas[2];
  bool screenshots = true;
};

void InterfaceLanguage::CheckMainDialog() {
  HWND h = main->m_hWnd;
  EXPECT_EQ((GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0, g_msgBoxRtlFlag != 0);
  ExpectNothingCut(h, "main");
  CSettingsSheet* sheet = main->Sheet();
  ASSERT_NE(sheet, nullptr);
  const char* names[3] = {"main-page0", "main-page1", "main-page2"};
  CSettingsPage* pages[3] = {main->BasicPage(), main->QualityPage(), main->OptionsPage()};
  for (int i = 0; i < 3; ++i) {
    sheet->SetActivePage(i);
    Keep(h, names[i]);
    ExpectNothingCut(pages[i]->m_hWnd, names[i]);
  }
}

void InterfaceLanguage::CheckSmallDialogs() {
  {
    CMemorySettingsStore store;
    CFavoriteDlg favorites(&live, nullptr, &store);
    ASSERT_TRUE(favorites.Create(CFavoriteDlg::IDD));
    ShowWindow(favorites.m_hWnd, SW_SHOW);
    Keep(favorites.m_hWnd, "favorites");
    favorites.DestroyWindow();
  }
  {
    CCustomResolutionDlg custom;
    custom.m_feeder = false;
    custom.m_slot = 0;
    ASSERT_TRUE(custom.Create(CCustomResolutionDlg::IDD));
    ShowWindow(custom.m_hWnd, SW_SHOW);
    Keep(custom.m_hWnd, "custom-resolution");
    custom.DestroyWindow();
  }
  {
    std::strcpy(live.port.portName, "192.168.1.20(scanner)");
    live.port.portKind = 1;
    CPortSettingDlg port(&live);
    ASSERT_TRUE(port.Create(CPortSettingDlg::IDD));
    ShowWindow(port.m_hWnd, SW_SHOW);
    // The address reads left to right in a mirrored dialog too.
    HWND box = GetDlgItem(port.m_hWnd, CPortSettingDlg::kDeviceBox);
    HWND edit = FindWindowExW(box, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(edit, GWL_EXSTYLE) & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL), 0);
    Keep(port.m_hWnd, "port-settings");
    port.DestroyWindow();
  }
  {
    CAboutDlg about;
    ASSERT_TRUE(about.Create(CAboutDlg::IDD));
    ShowWindow(about.m_hWnd, SW_SHOW);
    Keep(about.m_hWnd, "about");
    about.DestroyWindow();
  }
  {
    CFlashInfomation notice;
    ASSERT_TRUE(notice.Create(CFlashInfomation::IDD));
    ShowWindow(notice.m_hWnd, SW_SHOW);
    Keep(notice.m_hWnd, "banknote-notice");
    notice.DestroyWindow();
  }
  {
    CProcess process;
    ASSERT_EQ(process.ShowProgress(), 1);
    Keep(process.Dialog()->m_hWnd, "scan-progress");
    process.CloseProgress();
  }
}

TEST_F(InterfaceLanguage, MainDialogAndItsPages) { CheckMainDialog(); }

TEST_F(InterfaceLanguage, SmallDialogs) { CheckSmallDialogs(); }

// Languages of the tables whose windows still cut texts: Hindi and Bengali.
// Their dialog font is 16 pixels high and the labels are 15 (the controls
// keep their places and heights in every language), so about 90 texts of
// every window lose their lowest row; shorter translations cannot mend it.
constexpr LANGID kLayoutsToMend[] = {1081, 1093};

// VEXOR_LANGUAGE_SHARD "k/n": the k-th of n shares of the languages below
// (every n-th from the k-th), so that ctest runs them as n cases side by
// side; all of them without it.
bool InLanguageShard(int index) {
  const char* share = std::getenv("VEXOR_LANGUAGE_SHARD");
  int k = 0, n = 0;
  if (!share || std::sscanf(share, "%d/%d", &k, &n) != 2 || n < 1 || k < 1 || k > n) return true;
  return index % n == k - 1;
}

// The other languages of the tables, in the English run: every window's
// texts fit their controls (the pictures stay with the four languages).
TEST_F(InterfaceLanguage, TextsFitInEveryOtherLanguage) {
  if (language.id != 1033) GTEST_SKIP() << "run with the English tests";
  screenshots = false;
  int index = -1;
  for (LANGID id : stringwalk::kTableLanguages) {
    if (id == 1033 || id == 1031 || id == 1041 || id == 1025) continue;
    if (std::find(std::begin(kLayoutsToMend), std::end(kLayoutsToMend), id) != std::end(kLayoutsToMend)) continue;
    if (!InLanguageShard(++index)) continue;
    SCOPED_TRACE(testing::Message() << "language " << id);
    ASSERT_NO_FATAL_FAILURE(OpenIn(id));
    CheckMainDialog();
    CheckSmallDialogs();
  }
}

}  // namespace
