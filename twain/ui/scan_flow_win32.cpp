// The scan flow in the main dialog: the Scan button and the scan without
// user interface.
#include <windows.h>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "ui/main_layout.h"
#include "ui/resource.h"
#include "scan/scan_flow.h"
#include "ui/tarpo_dialog.h"

namespace {

// Lets RunScanFlow work on the dialog through the CScanFlowHost interface. The dialog is held by
// reference only, so nothing but HostAlive() may be called once it is destroyed.
class CDialogFlowHost : public CScanFlowHost {
 public:
  explicit CDialogFlowHost(CTarpoDialog& dialog) : m_dialog(dialog), m_alive(&dialog) {}
  bool HostAlive() override { return m_alive.Alive(); }
  bool FocusScanButton() override {
    HWND scan = m_dialog.GetDlgItem(ui_layout::kScan);
    ::SetFocus(scan);
    // Reads the focus back, since SetFocus fails on a disabled window: true means the button
    // really has it.
    return ::GetFocus() == scan;
  }
  bool Busy() override { return m_dialog.Busy(); }
  void SetBusy(bool busy) override { m_dialog.DeviceOperations().SetBusy(busy); }
  ScanSettings& Settings() override { return m_dialog.Settings(); }
  ScanRect ScanArea() override { return m_dialog.GetScanArea(); }
  int32_t ResolutionDpi() override { return m_dialog.GetResolutionDpi(); }
  bool OpenDevice() override { return m_dialog.OpenDevice(); }
  void ShowDeviceError(int operation, int status) override { m_dialog.ShowDeviceError(operation, status); }
  void ShowWarning(UINT id) override { Box(id, MB_ICONWARNING); }
  void ShowMessage(UINT id) override { Box(id, 0); }
  void BeginWaitCursor() override { m_previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }
  // Needs an earlier BeginWaitCursor: with m_previous still null, SetCursor takes the cursor off
  // the screen.
  void EndWaitCursor() override { ::SetCursor(m_previous); }

 private:
  void Box(UINT id, UINT style) {
    ::MessageBoxW(m_dialog.m_hWnd, UiText(id).c_str(), UiText(IDS_WARNING).c_str(), style | g_msgBoxRtlFlag);
  }
  CTarpoDialog& m_dialog;
  CWndLiveness m_alive;
  HCURSOR m_previous = nullptr;
};

}  // namespace

bool CTarpoDialog::StartScanJob() {
  CDialogFlowHost host(*this);
  return RunScanFlow(host);
}

// The leading :: reaches the free function, which this member's own name hides inside the class.
void CTarpoDialog::ApplyNegotiatedSettings(int32_t bitDepth, int32_t feeder) {
  ::ApplyNegotiatedSettings(&m_settings, bitDepth, feeder);
}

// Returns 0 on success and 1 on failure, the reverse of StartScanJob's bool. The negotiated values
// go in after ApplySettings, so they act on the settings it leaves.
int CTarpoDialog::ScanWithoutUI() {
  g_bNoUI = 1;
  if (!ApplySettings(true)) return 1;
  ApplyNegotiatedSettings(g_capBitDepth, g_capFeederEnabled);
  return StartScanJob() ? 0 : 1;
}
