// DAT_PENDINGXFERS: the number of pending transfers, resetting them, and
// MSG_ENDXFER, which also drives the document feeder from sheet to sheet.
#include <cstdint>
#include <limits>
#include <optional>

#include "core/capabilities.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/string_ids.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/scan_transfer.h"
#include "core/host_flags.h"
#include "core/ui_factory.h"

namespace {

constexpr uint64_t kMinimumFreeBytes = 300000000;
constexpr uint64_t kBytesPerOutputPixel = 6;
constexpr int kDeviceErrorOperation = 1;  // start of scan or a general status
constexpr int kLowestFeederError = -72;

// Free bytes one more sheet needs, saturating instead of wrapping.
uint64_t BytesNeededForSheet(uint32_t pixels, uint32_t lines) {
  uint64_t area = uint64_t{pixels} * lines;
  if (area > std::numeric_limits<uint64_t>::max() / kBytesPerOutputPixel) return std::numeric_limits<uint64_t>::max();
  return area * kBytesPerOutputPixel;
}

}  // namespace

TW_UINT16 CDsAssistor::GetPendingXfers(TW_PENDINGXFERS* pending) {
  if (m_state < kStateOpen || m_state > kStateTransferring) return Fail(TWCC_SEQERROR);
  if (!pending) return Fail(TWCC_BADVALUE);
  TW_UINT16 count;
  if (m_state == kStateTransferring) {
    count = 0;
  } else if (m_state == kStateXferReady) {
    count = 1;  // a transfer is ready: never none, with or without the feeder
  } else {
    count = CurrentFeederEnabled() ? 0 : 1;
  }
  pending->Count = count;
  return TWRC_SUCCESS;
}

TW_UINT16 CDsAssistor::ResetPendingXfers(TW_PENDINGXFERS* pending) {
  if (m_state != kStateXferReady && m_state != kStateTransferring) return Fail(TWCC_SEQERROR);
  if (!pending) return Fail(TWCC_BADVALUE);
  m_state = kStateEnabled;
  // A memory transfer stopped between strips is over: the next one
  // acquires its own page.
  g_bMemXferActive = 0;
  pending->Count = 0;
  return TWRC_SUCCESS;
}

// Accepted in every state: after a cancelled or failed transfer the source
// is back in 500, and the application still ends the transfer it began.
TW_UINT16 CDsAssistor::EndXfer(TW_PENDINGXFERS* pending) {
  if (!pending) return Fail(TWCC_BADVALUE);
  // The transfer is over even when the application ends it between strips.
  g_bMemXferActive = 0;
  CMainDialogLink* dialog = MainDialog();
  TW_UINT16 count = 0;
  // The boxes below hand out the application's messages, and the
  // application may disable or close the source from one of them: then the
  // dialog is gone, or the source is no longer in the state this call found
  // it in, and nothing more is done (the application has the source back).
  std::optional<CLivenessWatch> dialogWatch;
  if (dialog) dialogWatch.emplace(dialog->DialogLiveness());
  const TW_UINT16 entryState = m_state;
  auto sessionGone = [&] { return !dialogWatch->Alive() || m_state != entryState; };
  auto endAfterBox = [&] {
    pending->Count = 0;
    return TW_UINT16{TWRC_SUCCESS};
  };

  if (g_bIEditUnderscoreHost && dialog) {
    dialog->ClearBusy();
    dialog->CloseProgress();
    dialog->EnableDialog(true);
  }

  if (dialog) {
    dialog->Activate();
    if (g_bIEditHost || dialog->GetScanSource() == kScanSourceGlass) {
      count = 0;  // one page from the glass; the transfer has ended the scan
    } else {
      int paper = 0;
      if (!g_bScanStopped) {
        DsPlatform().SleepMs(100);
        paper = DeviceBinding().WriteCommand(kCommandPaperLoaded);
        if (paper >= kLowestFeederError && paper < 0) {
          dialog->ShowDeviceError(kDeviceErrorOperation, paper);
          if (sessionGone()) return endAfterBox();
        }
      }
      SetCurrentFeederEnabled(paper >= 1 ? 1 : 0);

      if (CurrentFeederEnabled() == 1) {
        uint64_t needed = BytesNeededForSheet(CurrentTransfer().OutputPixels(), CurrentTransfer().OutputLines());
        uint64_t freeBytes = DsPlatform().WindowsDriveSpace().totalFree;
        if (freeBytes <= needed || freeBytes < kMinimumFreeBytes) {
          count = 0;
          ReleaseDeviceOnce();
          DsPlatform().ShowMessage(IDS_NO_MEMORY_OR_DISK, kMbIconWarning);
          if (sessionGone()) return endAfterBox();
          SendCloseDSRequest();
        } else {
          count = 1;
          if (dialog->SetupDeviceForScan(false) == -1) {
            if (g_bNoUI) SendCloseDSRequest();
            return Fail(TWCC_BUMMER);
          }
          SendXferReady();  // state 600 and MSG_XFERREADY for the next sheet
        }
      } else {
        count = 0;
        if (!g_bDeviceClosed) {
          ReleaseDeviceOnce();
          if (g_bTwainClientHost) m_state = kStateEnabled;
          if (g_bIEditUnderscoreHost) SendCloseDSRequest();
        }
        dialog->ClearBusy();
        dialog->CloseProgress();
        dialog->EnableDialog(true);
      }
    }
  }

  // With no transfer left the source is back to enabled (state 500), as the
  // application counts it; with one more sheet it waits in state 600. A
  // source that is not in a transfer keeps its state.
  if (m_state == kStateTransferring || m_state == kStateXferReady) m_state = count ? kStateXferReady : kStateEnabled;
  if (g_bPhotoshopCS2 && dialog) dialog->SetTopMostForHost(true);

  if (!g_bKeepOpenAfterTransfer) {
    SendCloseDSRequest();
  } else if (g_bIEditUnderscoreHost && dialog && dialog->GetScanSource() == kScanSourceGlass) {
    if (!g_bDeviceClosed) {
      DeviceBinding().WriteCommand(kCommandRelease);
      DeviceBinding().Close();
      SendCloseDSRequest();
      dialog->CloseProgress();
      dialog->EnableDialog(true);
      g_bDeviceClosed = 1;
    }
    dialog->ClearBusy();
  }

  pending->Count = count;
  return TWRC_SUCCESS;
}
