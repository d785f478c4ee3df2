// The main scanning dialog made for real through the core (the program runs
// with a display): its sheet and page frames, the host's messages, the close
// request, an application that disables the source from inside the close
// request, and the banknote notice of a refused banknote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ds_globals.h"
#include "core/facades.h"
#include "testing/ds_fakes.h"
#include "scan/scan_area.h"
#include "ui/main_layout.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"

namespace {

class MainDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    CFakeUI::SetFactoryForTesting(nullptr);  // the real factory
    bench.PutInState(400);
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
    dialog = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(IsWindow(dialog->m_hWnd));
  }
  void TearDown() override {
    if (bench.assistor().GetState() == 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  }
  // A host's message through MSG_PROCESSEVENT.
  TW_UINT16 Event(MSG* msg) {
    TW_EVENT event = {msg, MSG_NULL};
    return bench.Control(DAT_EVENT, MSG_PROCESSEVENT, &event);
  }
  MSG ClickOf(int id) {
    MSG msg = {};
    msg.hwnd = dialog->m_hWnd;
    msg.message = WM_COMMAND;
    msg.wParam = MAKEWPARAM(id, BN_CLICKED);
    msg.lParam = reinterpret_cast<LPARAM>(dialog->GetDlgItem(id));
    return msg;
  }

  DsBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  CTarpoDialog* dialog = nullptr;
};

TEST_F(MainDialog, OpensWithSheetPagesAndNoScannerWarning) {
  EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
  // No scanner behind the device monitor: the USB check says so.
  ASSERT_EQ(bench.platform.messages.size(), 1u);
  EXPECT_EQ(bench.platform.messages[0].first, 1000u);

  CSettingsSheet* sheet = dialog->Sheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(GetParent(sheet->m_hWnd), dialog->m_hWnd);
  EXPECT_EQ(sheet->GetPageCount(), 3);
  // All three page windows exist; Basic Scanning is in front.
  EXPECT_TRUE(IsWindow(dialog->BasicPage()->m_hWnd));
  EXPECT_TRUE(IsWindow(dialog->QualityPage()->m_hWnd));
  EXPECT_TRUE(IsWindow(dialog->OptionsPage()->m_hWnd));
  EXPECT_EQ(sheet->GetActivePage(), dialog->BasicPage());
  CTabCtrl tabs(sheet->GetTabControl());
  EXPECT_EQ(tabs.GetItemText(0), L"Basic Scanning");
  EXPECT_EQ(tabs.GetItemText(1), L"Image Quality");
  EXPECT_EQ(tabs.GetItemText(2), L"Image Options");

  // Placement in pixels, at the scale of this screen.
  ui_layout::Rect close = ui_layout::Scaled(544, 435, 100, 25, g_dpiScale);
  RECT r;
  GetWindowRect(dialog->GetDlgItem(ui_layout::kClose), &r);
  MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, close.x);
  EXPECT_EQ(r.top, close.y);
  RECT client;
  dialog->GetClientRect(&client);
  EXPECT_EQ(client.bottom, close.y + close.height + 20);
  ui_layout::Rect defaults = ui_layout::LayoutPageFrame(1033, g_dpiScale).defaults;
  HWND button = dialog->OptionsPage()->GetDlgItem(10151);
  GetWindowRect(button, &r);
  MapWindowPoints(nullptr, dialog->OptionsPage()->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, defaults.x);
  EXPECT_EQ(r.right - r.left, defaults.width);
  wchar_t text[64] = L"";
  GetWindowTextW(button, text, 64);
  EXPECT_STREQ(text, L"De&faults");

  CComboBox units(dialog->GetDlgItem(ui_layout::kUnitsCombo));
  EXPECT_EQ(units.GetCount(), 3);
  EXPECT_EQ(units.GetCurSel(), 2);
  EXPECT_FALSE(IsWindowEnabled(dialog->GetDlgItem(ui_layout::kToolZoomOut)));
  EXPECT_EQ(dialog->GetWindowText(), L"ORVEX LX 300SC TWAIN Driver (USB)");
}

TEST_F(MainDialog, HostMessagesToolsEnableAndEnterOnDefaults) {
  MSG zoom = ClickOf(ui_layout::kToolZoomIn);
  EXPECT_EQ(SendMessageW(dialog->m_hWnd, zoom.message, zoom.wParam, zoom.lParam), 0);
  EXPECT_EQ(dialog->PreviewTool(), 1);
  // A message for another window is not the source's.
  MSG other = {};
  EXPECT_EQ(Event(&other), TWRC_NOTDSEVENT);

  dialog->EnableDialog(false);
  EXPECT_FALSE(IsWindowEnabled(dialog->m_hWnd));
  dialog->EnableDialog(true);
  EXPECT_TRUE(IsWindowEnabled(dialog->m_hWnd));

  // Enter on a page's Defaults button runs its Defaults command.
  CSettingsPage* basic = dialog->BasicPage();
  HWND defaults = basic->GetDlgItem(basic->DefaultsId());
  SetActiveWindow(dialog->m_hWnd);
  SetFocus(defaults);
  ASSERT_EQ(GetFocus(), defaults);
  MSG enter = {defaults, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  int before = basic->defaultsRuns;
  Event(&enter);
  EXPECT_GT(basic->defaultsRuns, before);
}

TEST_F(MainDialog, CloseButtonAsksToCloseTheSource) {
  MSG click = ClickOf(ui_layout::kClose);
  PostMessageW(click.hwnd, click.message, click.wParam, click.lParam);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, dialog->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(Event(&msg), TWRC_DSEVENT);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  // The button only asks: the dialog stays as it is until the application
  // disables the source.
  EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
  // The window's close asks the same, then has its default handling, the
  // dialog's cancel command (Escape's handler: the request again, and the
  // base cancel, which hides the modeless dialog).
  SendMessageW(dialog->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(bench.platform.notifications.size(), 2u);
  ASSERT_TRUE(PeekMessageW(&msg, dialog->m_hWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), IDCANCEL);
  EXPECT_TRUE(IsWindowVisible(dialog->m_hWnd));
  EXPECT_EQ(Event(&msg), TWRC_DSEVENT);
  EXPECT_EQ(bench.platform.notifications.size(), 3u);
  EXPECT_FALSE(IsWindowVisible(dialog->m_hWnd));
  EXPECT_TRUE(IsWindow(dialog->m_hWnd));  // the application disables it
  HWND h = dialog->m_hWnd;
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
}

// An application whose source manager hands it the close request at once,
// and which disables the source right there: the dialog and the interface
// object are deleted inside the Close button's message, and nothing of them
// is used afterwards.
TEST_F(MainDialog, DisabledFromInsideTheCloseRequest) {
  HWND h = dialog->m_hWnd;
  bench.platform.onNotify = [this](TW_UINT16 msg) {
    if (msg == MSG_CLOSEDSREQ) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  };
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton);
    if (!byButton) {
      ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
      dialog = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
      h = dialog->m_hWnd;
    }
    MSG msg = byButton ? ClickOf(ui_layout::kClose) : MSG{h, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0, 0, {}};
    EXPECT_EQ(Event(&msg), TWRC_DSEVENT);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
    EXPECT_EQ(bench.assistor().GetState(), 400);
  }
  bench.platform.onNotify = nullptr;
}

// Around modal boxes and long work the dialog and its preview's animation
// stop and go on together; without the user interface nothing changes.
TEST_F(MainDialog, EnableDialogStopsThePreviewAnimationToo) {
  dialog->EnableDialog(false);
  EXPECT_FALSE(IsWindowEnabled(dialog->m_hWnd));
  EXPECT_FALSE(dialog->Preview().AnimationEnabled());
  dialog->EnableDialog(true);
  EXPECT_TRUE(IsWindowEnabled(dialog->m_hWnd));
  EXPECT_TRUE(dialog->Preview().AnimationEnabled());
  g_bNoUI = 1;
  dialog->EnableDialog(false);
  g_bNoUI = 0;
  EXPECT_TRUE(IsWindowEnabled(dialog->m_hWnd));
  EXPECT_TRUE(dialog->Preview().AnimationEnabled());
}

// Settings pushed into the interface re-process the shown preview at once.
TEST_F(MainDialog, ApplySettingsReprocessesThePreview) {
  bench.device.devicePixels = 40;
  bench.device.deviceLines = 30;
  SendMessageW(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(ui_layout::kPreviewButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(dialog->GetDlgItem(ui_layout::kPreviewButton)));
  ASSERT_EQ(dialog->DeviceOperations().PreviewLines(), 30);
  dialog->Settings().sharpness = 2;
  EXPECT_FALSE(dialog->DeviceOperations().ProcessedCache().Matches(dialog->Settings()));
  dialog->ApplySettings(false);
  EXPECT_TRUE(dialog->DeviceOperations().ProcessedCache().Matches(dialog->Settings()));
}

// The close request keeps the three custom resolutions in the record.
TEST_F(MainDialog, CloseKeepsTheCustomResolutions) {
  const int32_t kept[3] = {g_scanResolutionList[9], g_scanResolutionList[10], g_scanResolutionList[11]};
  g_scanResolutionList[9] = 111;
  g_scanResolutionList[10] = 222;
  g_scanResolutionList[11] = 333;
  SendMessageW(dialog->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(std::vector<int32_t>(dialog->Settings().customResolution, dialog->Settings().customResolution + 3),
            (std::vector<int32_t>{111, 222, 333}));
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  std::memcpy(&g_scanResolutionList[9], kept, sizeof kept);
}

// A host that asked to be closed on the next activation: the device is
// started, aborted, released and closed once, the application is asked to
// close the source, and a second activation does nothing more.
TEST_F(MainDialog, CloseOnActivationReleasesTheDeviceOnce) {
  g_bDeviceClosed = 0;
  bench.device.calls.clear();
  dialog->MarkCloseOnActivation();
  SendMessageW(dialog->m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(bench.device.calls, (std::vector<std::string>{"start", "abort", "cmd 21", "close"}));
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_EQ(bench.platform.notifications, (std::vector<TW_UINT16>{MSG_CLOSEDSREQ}));
  SendMessageW(dialog->m_hWnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(bench.device.calls.size(), 4u);
  EXPECT_EQ(bench.platform.notifications.size(), 1u);
}

// The device refused a banknote (status -10): the main dialog's device-error
// display shows the banknote notice with its texts and picture instead of an
// error box, and the notice's Cancel ends it.
TEST_F(MainDialog, RefusedBanknoteShowsTheBanknoteNotice) {
  static std::wstring title, address;
  static bool pictured;
  title.clear();
  address.clear();
  pictured = false;
  // The notice is modal: a timer of this thread, which its loop dispatches,
  // looks at it and presses Cancel.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND notice = FindWindowW(L"#32770", L"Action Not Supported");
    if (!notice || !IsWindowVisible(notice)) return;
    KillTimer(nullptr, id);
    wchar_t text[128] = L"";
    GetWindowTextW(notice, text, 128);
    title = text;
    GetDlgItemTextW(notice, 10260, text, 128);
    address = text;
    // The picture, 39 pixels wide, centred 10 pixels below the top.
    RECT client;
    GetClientRect(notice, &client);
    UpdateWindow(notice);
    HDC dc = GetDC(notice);
    const COLORREF background = GetPixel(dc, 2, 2);
    for (int y = 10; y < 49 && !pictured; ++y)
      for (int x = (client.right - 39) / 2; x < (client.right + 39) / 2 && !pictured; ++x)
        pictured = GetPixel(dc, x, y) != background;
    ReleaseDC(notice, dc);
    PostMessageW(notice, WM_COMMAND, MAKEWPARAM(10003, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(notice, 10003)));
  });
  ASSERT_NE(timer, 0u);
  const size_t boxes = bench.platform.messages.size();
  dialog->ShowDeviceError(6, DEVMON_ERROR_INVALID_CASH);
  EXPECT_EQ(title, L"Action Not Supported");
  EXPECT_EQ(address, L"www.rulesforuse.org");
  EXPECT_TRUE(pictured) << "the banknote picture is painted at the top";
  EXPECT_EQ(bench.platform.messages.size(), boxes) << "no error box besides";
  EXPECT_EQ(FindWindowW(L"#32770", L"Action Not Supported"), nullptr);
}

}  // namespace
