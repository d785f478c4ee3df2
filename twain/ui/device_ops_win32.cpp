// The main dialog's side of the device operations: message boxes, the
// warm-up wait that keeps the host alive, the preview's drawing and the
// colour library's calls.
#include <windows.h>

#include "core/device_errors.h"
#include "core/ds_app.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "ui/about_dialog.h"
#include "ui/main_layout.h"
#include "scan/scan_area.h"
#include "ui/tarpo_dialog.h"

void ForceForeground(HWND window) {
  if (!window || !::IsWindow(window)) return;
  HWND foreground = ::GetForegroundWindow();
  const DWORD own = ::GetCurrentThreadId();
  const DWORD other = foreground ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
  // Sharing the other thread's input state for the moment of the switch
  // is all it takes; the session's lock time-out and the foreground rights
  // of other processes stay as they are.
  const bool attach = other != 0 && other != own && ::AttachThreadInput(own, other, TRUE);
  ::BringWindowToTop(window);
  ::SetForegroundWindow(window);
  if (attach) ::AttachThreadInput(own, other, FALSE);
}

int CTarpoDialog::GetResolutionDpi() { return ResolutionDpiOfSettings(m_settings); }

ScanRect CTarpoDialog::GetScanArea() const {
  const ScanRect frame = g_pDsAssistor ? g_pDsAssistor->GetFrame() : g_frame;
  return ScanAreaOfJob(!g_bNoUI, m_settings.scanSource, m_settings.scanSizeIndex, g_customScanArea, frame, g_frameUnits,
                       ResolutionDpiOfSettings(m_settings));
}

bool CTarpoDialog::OpenDevice() { return m_device.OpenDevice(); }

int CTarpoDialog::SetupDeviceForScan(bool programDevice) {
  return m_device.SetupDeviceForScan(programDevice, GetScanArea(), GetResolutionDpi());
}

void CTarpoDialog::EraseLineEdges(uint8_t* line, uint32_t lineBytes, uint32_t index) {
  m_device.EraseLineEdges(line, lineBytes, index);
}

void CTarpoDialog::ShowDeviceError(int operation, int status) {
  if (!IsReportedDeviceStatus(operation, status)) return;
  if (status == DEVMON_ERROR_INVALID_CASH) {
    // The banknote notice, with its texts, picture and Information button,
    // in place of an error box; owned by this dialog like the boxes, so that
    // it ends with it.
    CFlashInfomation notice(this);
    notice.DoModal();
    return;
  }
  std::wstring text = GetDeviceErrorText(operation, status);
  if (g_bPhotoshopCS2) SetTopMostForHost(false);
  std::wstring caption = UiText(400);
  ::MessageBoxW(m_hWnd, text.c_str(), caption.c_str(), g_msgBoxRtlFlag);
}

void CTarpoDialog::SendCloseRequest() {
  if (g_pDsAssistor) g_pDsAssistor->SendCloseDSRequest();
}

// The warm-up of up to 100 s shows the progress dialog with its text and
// Cancel, and waits with the thread's messages handled as they come, so
// the host and the dialogs stay responsive.
void CTarpoDialog::BeginWarmUp() { m_process.ShowWarmUp(); }

CDeviceOpsHost::WarmUpWait CTarpoDialog::WaitWarmUp(uint32_t ms) {
  switch (m_process.PumpWhileWaiting(ms)) {
    case CProcess::WaitEnd::kElapsed: return WarmUpWait::kElapsed;
    case CProcess::WaitEnd::kCancelled: return WarmUpWait::kCancelled;
    case CProcess::WaitEnd::kOwnerGone: break;
  }
  return WarmUpWait::kHostGone;
}

void CTarpoDialog::EndWarmUp() { m_process.CloseProgress(); }

void CTarpoDialog::PreviewStarted(CImage& processed, int32_t lines) {
  if (!m_preview.m_hWnd) return;
  m_preview.SetImage(&processed);
  m_preview.InvalidateLines(0, lines, lines);
}

void CTarpoDialog::RunColourJob(uint8_t* bits, int32_t pixels, int32_t count, const ColourJobSettings& job,
                                const ColourCurveRecord& rgb, const ColourCurveRecord& perChannel, bool srgb) {
  m_korax.RunColorJob(bits, pixels, count, job, rgb, perChannel, srgb);
}

bool CTarpoDialog::PreviewStarting() {
  SelectTool(0);
  if (m_preview.m_hWnd) m_preview.ResetZoom();
  CWaitingPump pump(this);
  return pump.Pump();
}

bool CTarpoDialog::PreviewLinesReady(int32_t from, int32_t to, int32_t lines) {
  if (m_preview.m_hWnd) m_preview.InvalidateLines(from, to, lines);
  ForceForeground(m_hWnd);
  CWaitingPump pump(this);
  return pump.Pump();
}

void CTarpoDialog::PreviewFinished() {
  CImage& image = m_device.ProcessedPreview();
  const uint8_t* bits = image.GetBits();
  const int width = m_device.PreviewPixels(), height = m_device.PreviewLines();
  if (!bits || !m_preview.m_hWnd) return;
  m_preview.ComputeGreyHistogram(bits, width, height);
  m_preview.ComputeRedHistogram(bits, width, height);
  m_preview.ComputeGreenHistogram(bits, width, height);
  m_preview.ComputeBlueHistogram(bits, width, height);
}

void CTarpoDialog::RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& job) {
  m_korax.RunAdjustJob(bits, pixels, lines, job);
}

void CTarpoDialog::PreviewReprocessed(int32_t lines) {
  if (!m_preview.m_hWnd) return;
  m_preview.SetImage(&m_device.ProcessedPreview());
  m_preview.InvalidateLines(0, lines, lines);
  PreviewFinished();
}

void CTarpoDialog::EnableDialog(bool enable) {
  if (g_bNoUI) return;
  EnableWindow(enable);
  m_preview.EnableAnimation(enable ? 1 : 0);
}

int32_t CTarpoDialog::CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* shadow,
                                     const int32_t* highlight, const int32_t* minimum, const int32_t* maximum,
                                     RgbCurveTable* table) {
  return m_korax.CreateRGBCurve(kind, gamma, shadow, highlight, minimum, maximum, table);
}

void CTarpoDialog::OnPreview() {
  if (!g_bNoUI) {
    HWND button = GetDlgItem(ui_layout::kPreviewButton);
    ::SetFocus(button);
    if (::GetFocus() != button) return;  // a page kept the focus
  }
  if (m_device.Busy()) return;
  HCURSOR before = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  CWndLiveness alive(this);
  m_device.RunPreview();
  if (alive.Alive()) ::SetCursor(before);
}
