// DAT_USERINTERFACE: enabling and disabling the source, and the disable
// path that MSG_CLOSEDS also runs.
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/facades.h"

namespace {
constexpr int kSwShowNormal = 1;
}

void CDsAssistor::ReleaseDeviceOnce() {
  if (g_bDeviceClosed) return;
  CScanDevice& device = DeviceBinding();
  device.AbortScanEx();
  device.WriteCommand(kCommandRelease);
  device.Close();
  g_bDeviceClosed = 1;
}

void CDsAssistor::RunDisablePath() {
  ReleaseDeviceOnce();
  g_bMemXferActive = 0;  // a memory transfer stopped between strips ends here
  if (CMainDialogLink* dialog = MainDialog()) {
    dialog->CloseProgress();
    dialog->ClearBusy();
    m_pUI->DestroyUI();
  }
  m_state = kStateOpen;
}

TW_UINT16 CDsAssistor::EnableDS(TW_USERINTERFACE* ui) {
  if (m_state != kStateOpen) return Fail(TWCC_SEQERROR);
  if (!ui) return Fail(TWCC_BADVALUE);
  if (!m_pUI) return Fail(TWCC_LOWMEMORY);
  m_hParent = ui->hParent;
  g_bNoUI = ui->ShowUI ? 0 : 1;  // ModalUI is not looked at
  // The dialog's start and the scan without user interface may show boxes
  // and wait on the scanner, handing out the application's messages: an
  // application that closes the source from one of them has it back closed,
  // without a dialog and with the scanner let go, whatever this call then
  // finds. A session it opened again meanwhile keeps its own state (and,
  // once it is enabled itself, its dialog and scanner).
  const TW_UINT32 session = m_sessionCount;
  struct EnablingScope {
    TW_UINT32& running;
    TW_UINT32 outer;
    ~EnablingScope() { running = outer; }
  } scope{m_enablingSession, m_enablingSession};
  m_enablingSession = session;
  auto closedMeanwhile = [&] {
    if (m_sessionCount == session && m_state >= kStateOpen) return false;
    const DsState state = m_state;
    if (state <= kStateOpen) {
      RunDisablePath();
      m_state = state;
    }
    return true;
  };
  // The main dialog is made in both cases; without user interface it stays hidden.
  if (m_pUI->CreateUI(this, m_hParent) != 0) return Fail(TWCC_LOWMEMORY);
  if (closedMeanwhile()) return Fail(TWCC_SEQERROR);
  if (ui->ShowUI) {
    m_pUI->ShowUI(kSwShowNormal);
    m_state = kStateEnabled;
    return TWRC_SUCCESS;
  }
  CMainDialogLink* dialog = MainDialog();
  const bool started = dialog && dialog->ScanWithoutUI() == 0;
  if (closedMeanwhile()) return Fail(TWCC_SEQERROR);
  if (started) {
    m_state = kStateXferReady;
    return TWRC_SUCCESS;
  }
  // The scan did not start (the dialog has told the user why, and asked the
  // application to close the source): the source is not enabled.
  RunDisablePath();
  return Fail(TWCC_BUMMER);
}

TW_UINT16 CDsAssistor::DisableDS(TW_USERINTERFACE*) {
  if (m_state < kStateEnabled || m_state > kStateTransferring) return Fail(TWCC_SEQERROR);
  RunDisablePath();
  return TWRC_SUCCESS;
}
