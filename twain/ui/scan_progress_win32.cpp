/*
 * Shows one dialog window for both the warm-up and the scan, and turns its Cancel button into a
 * flag the transfer can poll. CProcess owns the dialog object for its whole life, while the window
 * is created on demand and destroyed by CloseProgress. ShowWarmUp and ShowProgress both go through
 * Make, whose Layout call hides everything but Cancel, and then show the controls they need.
 * OnCancelButton sets the dialog's own flag, which SetProgress and PumpWhileWaiting report, and
 * g_bScanStopped, which outlasts the window.
 */
#include "ui/scan_progress.h"

#include <cstring>
#include <new>

#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "ui/progress_math.h"
#include "ui/tarpo_dialog.h"

namespace {

constexpr UINT kStringWarmingUp = 10080;
constexpr UINT kStringScanJob = 10081;
constexpr UINT kStringScanTo = 10082;
constexpr UINT kStringScanJobOne = 10090;
constexpr UINT kStringTitle = 310;
constexpr UINT kStringCancel = 208;

// Truncates: 315 at a scale of 1.5 is 472.5 and gives 472.
int Scaled(int v) { return static_cast<int>(v * g_dpiScale); }

void PlaceChild(HWND dialog, int id, int x, int y, int width, int height) {
  if (HWND child = ::GetDlgItem(dialog, id)) ::MoveWindow(child, Scaled(x), Scaled(y), Scaled(width), Scaled(height), TRUE);
}

void Show(HWND dialog, int id, bool show) {
  if (HWND child = ::GetDlgItem(dialog, id)) ::ShowWindow(child, show ? SW_SHOW : SW_HIDE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgScanning, CDialog)
  ON_BN_CLICKED(CDlgScanning::kCancel, &CDlgScanning::OnCancelButton)
  ON_WM_DESTROY()
  ON_MESSAGE(WM_NCHITTEST, &CDlgScanning::OnNcHitTest)
END_MESSAGE_MAP()

BOOL CDlgScanning::OnInitDialog() {
  CDialog::OnInitDialog();
  HWND cancel = GetDlgItem(kCancel);
  m_cancelled = 0;
  for (auto [control, id] : {std::pair<CWnd*, int>{&m_appName, kAppName}, {&m_jobLabel, kJobLabel},
                             {&m_scanTo, kScanToText}, {&m_progress, kProgressBar}, {&m_warmUp, kWarmUpText}}) {
    control->SubclassDlgItem(static_cast<UINT>(id), this);
  }
  SetWindowText(UiText(kStringTitle).c_str());
  ::SetWindowTextW(cancel, WordWithoutMnemonic(UiText(kStringCancel)).c_str());
  if (HFONT font = DialogFont()) ::SendMessageW(cancel, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return TRUE;
}

void CDlgScanning::Layout(HWND owner) {
  m_appNameMissing = false;
  HMONITOR monitor = ::MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  ScreenRect area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (monitor && ::GetMonitorInfoW(monitor, &info)) {
    area = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
            info.rcWork.bottom - info.rcWork.top};
  }
  const ScreenRect placed = ProgressDialogPlacement(area, g_dpiScale);
  SetWindowPos(HWND_NOTOPMOST, placed.x, placed.y, placed.width, placed.height, SWP_NOACTIVATE);
  m_dragRect = RECT{0, 0, 0, 0};

  PlaceChild(m_hWnd, kCancel, 315, 96, 100, 30);
  PlaceChild(m_hWnd, kJobLabel, 0, 15, 120, 25);
  // Stays 0 outside the toolbox host. The label shows one more than this: a stored 4 gives job 5,
  // and 0 gives job 1.
  DWORD pages = 0;
  if (g_bToolboxHost) {
    CQuesselRegKey key;
    key.Open(HKEY_CURRENT_USER, L"Software", L"MFP", L"Hotkey", L"Application");
    key.QueryDwordValue(L"Pages", &pages, 0);
    key.Close();
  }
  m_jobLabel.SetText(JobLabelText(g_bToolboxHost != 0, pages, UiText(kStringScanJob), UiText(kStringScanJobOne)));
  PlaceChild(m_hWnd, kScanToText, 115, 15, 100, 25);
  m_scanTo.SetTextId(kStringScanTo);
  Show(m_hWnd, kScanToText, false);
  Show(m_hWnd, kJobLabel, false);
  PlaceChild(m_hWnd, kAppName, 200, 15, 100, 25);
  // One byte longer than the source, so a name that fills g_hostProductName still ends in a zero.
  char name[sizeof g_hostProductName + 1] = {};
  std::memcpy(name, g_hostProductName, sizeof g_hostProductName);
  std::wstring appName;
  // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (const char* p = name; *p; ++p) appName += static_cast<wchar_t>(static_cast<unsigned char>(*p));
  m_appName.SetText(appName);
  m_appNameMissing = appName.empty();
  Show(m_hWnd, kAppName, false);
  m_warmUp.SetTextId(kStringWarmingUp);
  // Lies over the bar's place (before scaling, y 48 to 73 against 40 to 65), so only one of the
  // two may be visible.
  PlaceChild(m_hWnd, kWarmUpText, 80, 48, 302, 25);
  PlaceChild(m_hWnd, kProgressBar, 30, 40, 430, 25);
  Show(m_hWnd, kWarmUpText, false);
  Show(m_hWnd, kProgressBar, false);
}

void CDlgScanning::OnCancelButton() {
  ::SetFocus(m_hWnd);
  ::SetFocus(GetDlgItem(kProgressBar));
  m_cancelled = 1;
  g_bScanStopped = 1;
}

// Clears the flag with the window: Cancelled() reads false after CloseProgress, so a cancel has to
// be read before closing.
void CDlgScanning::OnDestroy() {
  Default();
  m_cancelled = 0;
}

LRESULT CDlgScanning::OnNcHitTest(WPARAM, LPARAM lParam) {
  LRESULT hit = Default();
  if (hit == HTCLIENT) {
    // Screen coordinates are signed: on a monitor left of the primary one a low word of 0xFFF6
    // means x = -10.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(m_hWnd, &p);
    if (::PtInRect(&m_dragRect, p)) hit = HTCAPTION;
  }
  return hit;
}

// --- CProcess -----------------------------------------------------------

CProcess::CProcess(CWnd* owner) : m_owner(owner), m_dialog(new (std::nothrow) CDlgScanning) {}

CProcess::~CProcess() {
  CloseProgress();
  delete m_dialog;
}

bool CProcess::Make() {
  if (!m_dialog) return false;
  if (!m_dialog->m_hWnd) {
    if (g_msgBoxRtlFlag) m_dialog->AddTemplateExStyle(WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
    if (!m_dialog->Create(CDlgScanning::IDD, nullptr)) return false;
  }
  m_dialog->Layout(m_owner ? m_owner->m_hWnd : nullptr);
  return true;
}

// A result of 1 does not prove that a window exists: it is also returned when creation fails, or
// when the window or its owner goes away during the pump.
int CProcess::ShowProgress() {
  if (!m_dialog) return 0;
  if (!Make()) return 1;
  m_dialog->ShowWindow(SW_SHOW);
  ::ShowWindow(m_dialog->GetDlgItem(CDlgScanning::kProgressBar), SW_SHOW);
  ::ShowWindow(m_dialog->GetDlgItem(CDlgScanning::kCancel), SW_SHOW);
  // Here only painting is asked for, which leaves posted input in the queue. A paint message stays
  // pending until its window is validated, and that ends the loop.
  if (g_bOfficeHost && g_bNoUI) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageW(&msg);
  } else {
    CWaitingPump pump(Watched());
    // The owner, and this controller with it, may be gone.
    if (!pump.Pump()) return 1;
  }
  if (!m_dialog->m_hWnd) return 1;  // closed from inside the pump
  m_progress = &m_dialog->ProgressBar();
  // A mirrored dialog passes its layout on to child windows; clearing the extended styles keeps
  // the bar unmirrored.
  if (g_msgBoxRtlFlag) ::SetWindowLongPtrW(m_progress->m_hWnd, GWL_EXSTYLE, 0);
  m_progress->SetRange(0, 100);
  m_progress->SetPos(0);
  m_progress->SetStep(1);
  m_dialog->SetFocus();
  return 1;
}

int CProcess::SetProgress(int percent) {
  if (!m_dialog) return 0;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (m_progress && m_progress->m_hWnd) m_progress->SetPos(percent);
  return m_dialog->Cancelled() ? 1 : 0;
}

void CProcess::CloseProgress() {
  if (m_dialog && m_dialog->m_hWnd) m_dialog->DestroyWindow();
  m_progress = nullptr;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void CProcess::ShowWarmUp() {
  if (!Make()) return;
  ::ShowWindow(m_dialog->GetDlgItem(CDlgScanning::kWarmUpText), SW_SHOW);
  ::ShowWindow(m_dialog->GetDlgItem(CDlgScanning::kCancel), SW_SHOW);
  m_dialog->ShowWindow(SW_SHOW);
  ::UpdateWindow(m_dialog->m_hWnd);
}

// Cancel is checked before the time, so a click handled in the last round still counts, and a wait
// of 0 ms pumps once.
CProcess::WaitEnd CProcess::PumpWhileWaiting(uint32_t ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  // One pump for the whole wait: a quit it takes is held (the wait sleeps
  // on) and posted again when the wait ends.
  CWaitingPump pump(Watched());
  for (;;) {
    if (!pump.Pump()) return WaitEnd::kOwnerGone;
    if (m_dialog && m_dialog->Cancelled()) return WaitEnd::kCancelled;
    const ULONGLONG now = ::GetTickCount64();
    // Keeps end - now above zero, so the unsigned difference below cannot wrap into a huge
    // timeout.
    if (now >= end) return WaitEnd::kElapsed;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}
