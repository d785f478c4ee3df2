/*
 * Builds and runs the main scanning dialog, from its creation under the host's window to its
 * destruction. OnInitDialog sets the scale and the font, makes the settings sheet, places the
 * controls and hooks up the preview, then ApplySettings pushes m_settings, the record shared with
 * the pages, into pages, preview and size bar. Closing is a request that goes to the application
 * through HandleCloseRequest, and the application may destroy the dialog before that call returns.
 * Steps that can end this way hold a CWndLiveness and touch no member once it reports the window
 * gone.
 */
#include "ui/tarpo_dialog.h"

#include <cstring>
#include <new>

#include "core/ds_app.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/host_flags.h"
#include "core/lld_operator.h"
#include "core/module_path.h"
#include "ui/about_dialog.h"
#include "ui/main_layout.h"
#include "ui/resource.h"
#include "scan/settings_files.h"
#include "ui/settings_pages.h"
#include "ui/ui_strings.h"
#include "scan/scan_area.h"
#include "scan/settings_record.h"

// Stays 1.0 until OnInitDialog measures the screen; layout done before that is unscaled.
float g_dpiScale = 1.0f;

namespace {

// Outlives the dialog object because controls, tabs and callers of DialogFont hold its bare
// handle. It has no font until OnInitDialog creates one.
CFont g_dialogFont;

using HtmlHelpProc = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

}  // namespace

// Texts are limited by the 260-character buffer. A load that returns zero or a negative count
// gives an empty string, so callers need no error check.
std::wstring UiText(UINT id) {
  wchar_t buffer[260];
  int n = CPellawaineDsApp::LoadUIString(id, buffer, 260);
  return std::wstring(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

HFONT DialogFont() noexcept { return g_dialogFont; }

BEGIN_MESSAGE_MAP(CTarpoDialog, CDialog)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_ACTIVATE()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_BN_CLICKED(ui_layout::kAbout, &CTarpoDialog::OnAbout)
  ON_BN_CLICKED(ui_layout::kHelp, &CTarpoDialog::OnHelp)
  ON_BN_CLICKED(ui_layout::kClose, &CTarpoDialog::OnCloseButton)
  ON_BN_CLICKED(ui_layout::kPreviewButton, &CTarpoDialog::OnPreview)
  ON_BN_CLICKED(ui_layout::kScan, &CTarpoDialog::OnScan)
  ON_BN_CLICKED(ui_layout::kToolMarquee, &CTarpoDialog::OnToolMarquee)
  ON_BN_CLICKED(ui_layout::kToolZoomIn, &CTarpoDialog::OnToolZoomIn)
  ON_BN_CLICKED(ui_layout::kToolZoomOut, &CTarpoDialog::OnToolZoomOut)
  ON_CBN_SELCHANGE(ui_layout::kUnitsCombo, &CTarpoDialog::OnUnitsChange)
  ON_MESSAGE(WM_DRAWITEM, &CTarpoDialog::OnDrawItem)
END_MESSAGE_MAP()

CTarpoDialog::CTarpoDialog() : CDialog(IDD), m_device(m_settings, DeviceBinding(), *this, CurrentTransfer()) {
  // Registered already here, before a window exists, so m_pMainWnd can point to an object whose
  // m_hWnd is still null.
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = this;
  // Sound values until ApplySettings loads the record.
  AreaInches area[2];
  // The areas go to a local array that is thrown away: g_customScanArea is left alone until
  // ApplySettings reloads.
  ResetSettings(&m_settings, area, g_defaultMetric != 0);
}

// The window goes first, while the sheet and page objects behind its child windows still exist.
// The deletes also cover a sheet or page that was never allocated, as deleting null does nothing.
CTarpoDialog::~CTarpoDialog() {
  if (m_hWnd) DestroyWindow();
  delete m_pSheet;
  delete m_pBasic;
  delete m_pQuality;
  delete m_pOptions;
}

// The extended styles must be added before Create, which builds the window from the template.
BOOL CTarpoDialog::CreateUnder(HWND parent) noexcept {
  // With a right-to-left interface language the dialog is made mirrored,
  // with right-to-left reading.
  if (g_msgBoxRtlFlag) AddTemplateExStyle(WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
  CWnd host(parent);  // a borrowed wrapper of the host's window
  return Create(IDD, parent ? &host : nullptr);
}

// The order matters: the sheet must exist before PlaceControls can size it, and the preview must
// be hooked up before ApplySettings refreshes it. Without a screen DC the scale is worked out from
// 96 dpi.
BOOL CTarpoDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  HDC screen = ::GetDC(nullptr);
  g_dpiScale = ui_layout::DpiScale(screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96);
  if (screen) ::ReleaseDC(nullptr, screen);

  DialogFontSpec font = DialogFontForLanguage(g_uiLangId, g_dpiScale);
  g_dialogFont.CreateFont(font.height, 0, 0, 0, font.weight, 0, 0, 0, static_cast<BYTE>(font.charset), 0, 0,
                          static_cast<BYTE>(font.quality), static_cast<BYTE>(font.pitchAndFamily), font.face);
  SetFontOnChildren(g_dialogFont);

  LoadStringLists([](uint32_t id, wchar_t* buffer, int count) { return CPellawaineDsApp::LoadUIString(id, buffer, count); },
                  g_msgBoxRtlFlag != 0);
  SetButtonCaptions();
  FillUnitsCombo();
  EnableZoomButtons(true, false);

  CreateSettingsSheet();
  PlaceControls();
  CComboBox(GetDlgItem(ui_layout::kUnitsCombo)).SetCurSel(m_unitsIndex);
  SetUpPreview();

  // False means the dialog was destroyed during the refresh, so nothing after this may run on it.
  if (!ApplySettings(true)) return TRUE;
  g_lldOperator.LoadDeviceMonitor();
  m_korax.LoadColorLibrary();
  if (!g_bNoUI) CheckUsbDevice();
  UpdateTitle();
  return TRUE;
}

void CTarpoDialog::SetButtonCaptions() {
  for (const UiCaption& caption : kMainDialogCaptions) SetDlgItemText(caption.controlId, UiText(caption.stringId).c_str());
  SetDlgItemText(kUnitsLabelId, (UiText(kUnitsLabelString) + L":").c_str());
}

void CTarpoDialog::FillUnitsCombo() {
  CComboBox units(GetDlgItem(ui_layout::kUnitsCombo));
  units.ResetContent();
  for (const std::wstring& name : g_unitNames) units.AddString(name.c_str());
}

// Allocation failures are tolerated: without a sheet there are no pages, and a page that could not
// be made is left out. The other methods therefore test these pointers before use.
void CTarpoDialog::CreateSettingsSheet() {
  m_pSheet = new (std::nothrow) CSettingsSheet(L"Scan Settings PropertySheet", nullptr, 0);
  if (!m_pSheet) return;
  m_pBasic = new (std::nothrow) CBasicScanningDlg(this);
  m_pQuality = new (std::nothrow) CImageQualityDlg(this);
  m_pOptions = new (std::nothrow) CImageOptionsDlg(this);
  // The order of this list is the order of the tabs.
  for (CSettingsPage* page : {static_cast<CSettingsPage*>(m_pBasic), static_cast<CSettingsPage*>(m_pQuality),
                              static_cast<CSettingsPage*>(m_pOptions)}) {
    if (page) m_pSheet->AddPage(page);
  }
  m_pSheet->Create(this, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT | WS_EX_TRANSPARENT);
}

void CTarpoDialog::PlaceControls() {
  // This is the whole primary screen, taskbar included.
  RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  ui_layout::MainLayout layout = ui_layout::LayoutMainDialog(g_uiLangId, g_dpiScale, work.right, work.bottom,
                                                             static_cast<int>(UiText(21).size()));
  MoveWindow(layout.dialog.x, layout.dialog.y, layout.dialog.width, layout.dialog.height);
  for (const ui_layout::Placement& p : layout.controls) {
    HWND control = GetDlgItem(p.id);
    if (!control) continue;
    // In a mirrored dialog some controls must still read left to right, so both right-to-left
    // styles are taken off them before they are moved.
    if (g_msgBoxRtlFlag && ui_layout::KeepsLeftToRight(p.id)) {
      LONG_PTR ex = GetWindowLongPtrW(control, GWL_EXSTYLE);
      SetWindowLongPtrW(control, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL | WS_EX_RTLREADING));
    }
    ::MoveWindow(control, p.rect.x, p.rect.y, p.rect.width, p.rect.height, TRUE);
  }

  // Three pages, activated in turn: all their windows exist and Basic
  // Scanning is the one in front.
  if (m_pSheet && m_pSheet->m_hWnd) {
    m_pSheet->MoveWindow(layout.sheet.x, layout.sheet.y, layout.sheet.width, layout.sheet.height);
    CTabCtrl tabs(m_pSheet->GetTabControl());
    tabs.MoveWindow(layout.sheetTab.x, layout.sheetTab.y, layout.sheetTab.width, layout.sheetTab.height);
    for (CPropertyPage* page : {static_cast<CPropertyPage*>(m_pQuality), static_cast<CPropertyPage*>(m_pOptions),
                                static_cast<CPropertyPage*>(m_pBasic)}) {
      if (page) m_pSheet->SetActivePage(page);
    }
    tabs.SetFont(g_dialogFont);
    for (int i = 0; i < m_pSheet->GetPageCount(); ++i) {
      // The caption is chosen by page pointer, not by tab index, so it still fits when a page is
      // missing: without the quality page, tab 1 is the options page and gets string 4.
      UINT text = m_pSheet->GetPage(i) == m_pBasic ? 2 : m_pSheet->GetPage(i) == m_pQuality ? 3 : 4;
      tabs.SetItemText(i, UiText(text).c_str());
    }
  }

  // The bottom 20 pixels below Close.
  RECT frame, client;
  GetWindowRect(&frame);
  GetClientRect(&client);
  // Title bar and borders together. With a window 700 high and a client area of 661, chrome is 39,
  // and a wanted client height of 480 gives a window of 519.
  int chrome = (frame.bottom - frame.top) - (client.bottom - client.top);
  SetWindowPos(nullptr, 0, 0, frame.right - frame.left, layout.clientHeight + chrome,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// With reload the record is read from the store again; without it the pages just show the record
// as it stands. Returns false if the dialog was destroyed on the way, and the caller must then
// leave it alone.
bool CTarpoDialog::ApplySettings(bool reload) {
  if (reload) {
    // Defaults go in first, so a setting that the load does not touch has a known value.
    ResetSettings(&m_settings, g_customScanArea, g_defaultMetric != 0);
    CSettingsFiles(SystemSettingsStore(), DsPlatform().Registry()).LoadSettings(&m_settings, g_customScanArea);
  }
  CWndLiveness alive(this);
  if (m_pBasic && m_pBasic->m_hWnd) m_pBasic->RefreshFromSettings(reload);
  // Checked after each page, because the next line already reads a member of this dialog.
  if (!alive.Alive()) return false;
  if (m_pQuality && m_pQuality->m_hWnd) m_pQuality->RefreshFromSettings();
  if (!alive.Alive()) return false;
  if (m_pOptions && m_pOptions->m_hWnd) m_pOptions->RefreshFromSettings();
  if (!alive.Alive()) return false;
  // The shown preview, the scan area on it and the size bar follow the
  // record as well.
  RefreshPreview();
  UpdatePreviewArea();
  UpdateSizeInfo();
  // A preview is offered only for the glass, not for the feeder.
  if (!g_bNoUI) EnablePreviewButton(GetScanSource() == kScanSourceGlass);
  return true;
}

// A probe only: the device is opened to see whether it answers and closed again at once. Port
// kinds 1 and 2 are not probed.
void CTarpoDialog::CheckUsbDevice() {
  if (m_settings.port.portKind == 1 || m_settings.port.portKind == 2) return;
  uint32_t logged = 0, capability = 0;
  int32_t pushScan = 0, selection = 0;
  if (g_lldOperator.Open(&logged, &capability, &pushScan, &selection, "") < 0) {
    DsPlatform().ShowMessage(1000, MB_OK, m_hWnd);
    return;
  }
  g_lldOperator.Close();
}

void CTarpoDialog::UpdateTitle() {
  const PortBlock& port = m_settings.port;
  // The port texts are fixed-size arrays; strnlen stops one short of the end, so a text without a
  // terminator is cut instead of read past.
  std::wstring title = ui_layout::MainTitle(port.portKind, DsPlatform().FromAnsi(std::string(port.portName, strnlen(port.portName, kPortTextSize - 1))),
                                            DsPlatform().FromAnsi(std::string(port.portName2, strnlen(port.portName2, kPortTextSize - 1))));
  RECT client;
  GetClientRect(&client);
  CClientDC dc(m_hWnd);
  dc.SelectFont(g_dialogFont);
  auto width = [&dc](const std::wstring& text) { return dc.TextWidth(text.c_str(), static_cast<int>(text.size())); };
  // Fitted by measured width in the dialog font, with 200 pixels of the client width held back.
  SetWindowText(ui_layout::FitTitle(title, (client.right - client.left) - 200, width).c_str());
}

void CTarpoDialog::SetUpPreview() {
  if (m_preview.SubclassDlgItem(ui_layout::kPreview, this)) {
    m_preview.Init(this, GetDlgItem(ui_layout::kHScroll), GetDlgItem(ui_layout::kVScroll));
  }
  m_sizeInfo.SubclassDlgItem(ui_layout::kSizeInfo, this);
  // Normal, pressed (also the look under the pointer) and disabled images.
  const struct {
    int id;
    UINT normal, down, disabled;
  } tools[3] = {{ui_layout::kToolMarquee, 10275, 10276, 0},
                {ui_layout::kToolZoomIn, 10278, 10279, 10282},
                {ui_layout::kToolZoomOut, 10280, 10277, 10281}};
  // The index here is the tool number that SelectTool uses: 0 marquee, 1 zoom in, 2 zoom out.
  for (int i = 0; i < 3; ++i) {
    if (!m_toolButtons[i].SubclassDlgItem(tools[i].id, this)) continue;
    m_toolButtons[i].SetBitmaps(tools[i].normal, tools[i].down, tools[i].down, tools[i].disabled, 0, 0, 0, 0, 0);
  }
  SelectTool(0);
  UpdatePreviewArea();
  ApplyUnits();
  UpdateSizeInfo();
}

void CTarpoDialog::UpdateSizeInfo() {
  if (!m_sizeInfo.m_hWnd) return;
  float area[4] = {0, 0, 0, 0};
  if (m_preview.GetPaperArea(area, GetScanSource(), m_settings.scanSizeIndex) == 1) {
    // Result 1 calls for conversion to inches: a width of 215.9 becomes 8.5. With other results
    // the values are used as they are.
    area[2] /= 25.4f;
    area[3] /= 25.4f;
  }
  m_sizeInfo.SetSizeInfo(area[2], area[3], m_unitsIndex, m_preview.Zoom(), GetResolutionDpi(), GetImageType());
}

void CTarpoDialog::UseCustomAreaFromPreview() {
  const int source = GetScanSource() == kScanSourceFeeder ? 1 : 0;
  // The custom slot is selected first, because the area below is asked for with this index.
  m_settings.scanSizeIndex = CustomSlotOfSource(source);
  if (m_pBasic && m_pBasic->m_hWnd) m_pBasic->SelectScanSize(m_settings.scanSizeIndex);
  float area[4] = {0, 0, 0, 0};
  m_preview.GetPaperArea(area, source, m_settings.scanSizeIndex);
  g_customScanArea[source] = AreaInches{area[0], area[1], area[2], area[3]};
}

void CTarpoDialog::OnUnitsChange() {
  CComboBox units(GetDlgItem(ui_layout::kUnitsCombo));
  const int selected = units.GetCurSel();
  // Negative when nothing is selected; the previous unit then stays.
  if (selected < 0) return;
  m_unitsIndex = selected;
  if (m_preview.m_hWnd) m_preview.SetRulerUnit(m_unitsIndex, GetResolutionDpi());
  UpdateSizeInfo();
}

// Focus moves to the marquee button, which is not disabled here. Windows does not move it from a
// button that gets disabled, and the keyboard would be left without a target.
void CTarpoDialog::EnableZoomButtons(bool zoomIn, bool zoomOut) {
  ::EnableWindow(GetDlgItem(ui_layout::kToolZoomIn), zoomIn);
  ::EnableWindow(GetDlgItem(ui_layout::kToolZoomOut), zoomOut);
  ::SetFocus(GetDlgItem(ui_layout::kToolMarquee));
}

void CTarpoDialog::EnablePreviewButton(bool enable) { ::EnableWindow(GetDlgItem(ui_layout::kPreviewButton), enable); }

void CTarpoDialog::Activate() {
  if (m_hWnd) ::SetActiveWindow(m_hWnd);
}

void CTarpoDialog::SetTopMostForHost(bool on) {
  if (!g_bPhotoshopTopMost) return;
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING;
  if (g_bTwainClientHost) {
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, flags);
  } else if (on) {
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, flags);
    // Only a short raise: after 100 ms OnTimer takes the topmost state off again.
    SetTimer(kTimerDropTopMost, 100);
  } else {
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  }
}

void CTarpoDialog::RequestClose() {
  if (g_pDsAssistor) static_cast<CDsProxy*>(g_pDsAssistor)->RequestClose(0);
}

// Returns false if a page refused to give up the focus, and no request is sent then. After true
// the dialog may already be deleted, so callers that go on need their own CWndLiveness.
bool CTarpoDialog::HandleCloseRequest() {
  if (!g_bNoUI) {
    HWND close = GetDlgItem(ui_layout::kClose);
    ::SetFocus(close);
    // A page that keeps the focus (a value it refused) keeps the dialog open.
    if (::GetFocus() != close) return false;
  }
  // The three custom resolutions go into the record that is kept.
  std::memcpy(m_settings.customResolution, &g_scanResolutionList[kStandardResolutionCount],
              sizeof m_settings.customResolution);
  // Comes last, with the record already complete, because the application may delete this dialog
  // inside the call.
  RequestClose();
  return true;
}

void CTarpoDialog::OnClose() {
  CWndLiveness alive(this);
  HandleCloseRequest();
  // The application may have disabled the source from inside the request.
  if (!alive.Alive()) return;
  // For WM_CLOSE the default handling leads to the cancel command, so OnCancel makes the focus
  // check and the request a second time.
  Default();
}

void CTarpoDialog::OnCloseButton() { HandleCloseRequest(); }

void CTarpoDialog::OnCancel() {
  CWndLiveness alive(this);
  bool accepted = HandleCloseRequest();
  if (!alive.Alive() || !accepted) return;
  CDialog::OnCancel();
}

void CTarpoDialog::OnDestroy() {
  // Destroyed from inside a device step's wait (the warm-up, the preview):
  // the scanner is let go before its monitor is unloaded, as the step,
  // which is gone with this dialog, cannot do it any more.
  if (m_device.Busy()) m_device.ReleaseDevice();
  // A port or favourites dialog still open goes with this one.
  if (m_endUnownedDialog) {
    // Moved out and cleared before the call, so that a nested call finds nothing left to end. The
    // explicit null is needed because a moved-from std::function has no specified content.
    std::function<void()> end = std::move(m_endUnownedDialog);
    m_endUnownedDialog = nullptr;
    end();
  }
  g_lldOperator.UnloadDeviceMonitor();
  KillTimer(kTimerAboutReady);
  KillTimer(kTimerDropTopMost);
  KillTimer(kTimerClose);
  Default();
}

// Windows timers repeat until killed, so each branch kills its own to make it fire once.
void CTarpoDialog::OnTimer(UINT_PTR id) {
  if (id == kTimerAboutReady) {
    m_aboutReady = true;
    KillTimer(id);
  } else if (id == kTimerDropTopMost) {
    KillTimer(id);
    SetWindowPos(HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
  } else if (id == kTimerClose) {
    KillTimer(id);
    OnClose();
  }
}

void CTarpoDialog::OnActivate(UINT, HWND, BOOL) {
  Default();
  if (!m_closeOnActivation) return;
  // Cleared before the device work, so an activation that arrives in the meantime does not start
  // it again.
  m_closeOnActivation = false;
  if (!g_bDeviceClosed) {
    CScanDevice& device = DeviceBinding();
    device.StartScan();
    device.AbortScanEx();
    device.WriteCommand(kCommandRelease);
    device.Close();
    g_bDeviceClosed = 1;
    // The request reaches the application at once, which may disable the
    // source right there: then this dialog is gone.
    CWndLiveness alive(this);
    RequestClose();
    if (!alive.Alive()) return;
  }
  // The dialog is still there after the request, so OnClose follows a second later.
  SetTimer(kTimerClose, 1000);
}

void CTarpoDialog::SelectTool(int tool) {
  m_previewTool = tool;
  for (int i = 0; i < 3; ++i) {
    if (m_toolButtons[i].m_hWnd) m_toolButtons[i].SetPressed(i == tool);
  }
  if (m_preview.m_hWnd) m_preview.SetToolMode(static_cast<::PreviewTool>(tool));
}

void CTarpoDialog::Scroll(HWND bar, UINT code) {
  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(bar, SB_CTL, &info)) return;
  int pos = info.nPos;
  int page = static_cast<int>(info.nPage);
  switch (code) {
    case SB_LINELEFT: pos -= 1; break;
    case SB_LINERIGHT: pos += 1; break;
    case SB_PAGELEFT: pos -= page; break;
    case SB_PAGERIGHT: pos += page; break;
    case SB_THUMBTRACK:
    // Read from SCROLLINFO, as the scroll message itself carries only 16 bits of the position.
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    default: return;
  }
  // The highest position a bar with a page can reach: for a range of 0 to 99 and a page of 20 it
  // is 99 - 19 = 80, so a position of 95 becomes 80.
  int top = info.nMax - (page > 0 ? page - 1 : 0);
  if (pos > top) pos = top;
  // Must follow the upper limit: with a page of 120 on the same range, top is -20, and this brings
  // the position back to 0.
  if (pos < info.nMin) pos = info.nMin;
  ::SetScrollPos(bar, SB_CTL, pos, TRUE);
  // The preview pans with its bars.
  if (!m_preview.m_hWnd) return;
  if (bar == GetDlgItem(ui_layout::kHScroll)) m_preview.SetHorizontalScroll(pos - info.nMin);
  if (bar == GetDlgItem(ui_layout::kVScroll)) m_preview.SetVerticalScroll(pos - info.nMin);
}

void CTarpoDialog::OnHScroll(UINT code, UINT, HWND bar) {
  // The bar is null when the message comes from a window's own scroll bar and not from a control.
  if (bar) Scroll(bar, code);
}

void CTarpoDialog::OnVScroll(UINT code, UINT, HWND bar) {
  if (bar) Scroll(bar, code);
}

void CTarpoDialog::OnAbout() {
  EnableDialog(false);
  CWndLiveness alive(this);
  {
    // The inner block ends the box object before the check below, whatever became of this dialog.
    CAboutDlg about(this);
    about.DoModal();
  }
  // The application may have disabled the source while the box was open:
  // then this dialog is gone.
  if (!alive.Alive()) return;
  EnableDialog(true);
  // For 200 ms Enter on the About button is ignored, so the key press that closed the box does not
  // open it again.
  m_aboutReady = false;
  SetTimer(kTimerAboutReady, 200);
}

void CTarpoDialog::OnHelp() {
  std::wstring folder;
  GetModuleFolder(AfxGetInstanceHandle(), &folder);
  HMODULE viewer = LoadLibraryW(L"hhctrl.ocx");
  auto show = viewer ? reinterpret_cast<HtmlHelpProc>(reinterpret_cast<void*>(GetProcAddress(viewer, "HtmlHelpW"))) : nullptr;
  bool failed = !show;
  if (show) {
    try {
      std::wstring file = folder + ui_layout::HelpFileName(g_uiLangId);
      if (!show(m_hWnd, file.c_str(), 0 /* HH_DISPLAY_TOPIC */, 0)) {
        // When the viewer returns no window for the interface language's file, the US English one
        // (1033) is tried.
        file = folder + ui_layout::HelpFileName(1033);
        show(m_hWnd, file.c_str(), 0, 0);
      }
    } catch (...) {
      failed = true;
    }
  }
  if (failed) DsPlatform().ShowMessage(1012, MB_OK, m_hWnd);
  DsPlatform().SleepMs(10);
}

BOOL CTarpoDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    HWND focus = ::GetFocus();
    if (focus == GetDlgItem(ui_layout::kHelp)) {
      OnHelp();
      return TRUE;
    }
    if (focus == GetDlgItem(ui_layout::kAbout)) {
      if (m_aboutReady) OnAbout();
      // Enter is swallowed even while About is not ready, so it does not reach the page or the
      // default handling.
      return TRUE;
    }
  }
  if (m_pSheet && m_pSheet->m_hWnd) {
    // The active page decides alone; the dialog's own translation runs only when there is no page.
    if (CPropertyPage* page = m_pSheet->GetActivePage()) return page->PreTranslateMessage(pMsg);
  }
  return CDialog::PreTranslateMessage(pMsg);
}

// False tells the caller that the message was not for this dialog. IsDialogMessageW dispatches the
// message and may thereby destroy the dialog, hence the check before PreTranslateMessage.
// Exceptions stop here, and the message then still counts as handled.
bool CTarpoDialog::ProcessHostMessage(CTarpoDialog* dialog, MSG* msg) noexcept {
  if (!dialog || !dialog->m_hWnd || !msg) return false;
  CWndLiveness alive(dialog);
  try {
    if (!::IsDialogMessageW(dialog->m_hWnd, msg)) return false;
    if (alive.Alive() && dialog->m_hWnd) dialog->PreTranslateMessage(msg);
  } catch (...) {
  }
  return true;
}
