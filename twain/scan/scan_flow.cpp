#include "scan/scan_flow.h"

#include <cmath>
#include <limits>

#include "core/acquisition.h"
#include "core/capabilities.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/scan_transfer.h"
#include "core/host_flags.h"
#include "scan/device_ops.h"
#include "core/string_ids.h"
#include "scan/scan_area.h"

namespace {

constexpr int kCommandOperation = 1;
constexpr int kNegotiatedResolutionEntry = 10;

void RequestCloseWithoutUI() {
  if (g_bNoUI && g_pDsAssistor) g_pDsAssistor->SendCloseDSRequest();
}

// The device let go after a failed paper check.
void ReleaseForFailedCheck() {
  if (g_bDeviceClosed) return;
  DeviceBinding().WriteCommand(kCommandRelease);
  DeviceBinding().Close();
  g_bDeviceClosed = 1;
}

class CWaitCursor {
 public:
  explicit CWaitCursor(CScanFlowHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
  ~CWaitCursor() { m_host.EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  CScanFlowHost& m_host;
};

}  // namespace

bool RunScanFlow(CScanFlowHost& host) {
  if (!g_bNoUI && !host.FocusScanButton()) return false;
  if (host.Busy()) return false;
  ScanSettings& settings = host.Settings();
  if (g_bNoUI) {
    settings.edgeErase = 0;
    settings.edgeEraseSides = 1;
    settings.autoFit = 0;
  }

  const int32_t dpi = host.ResolutionDpi();
  uint32_t pixels = 0, lines = 0;
  ScanOutputSize(host.ScanArea(), dpi, settings.rotation, &pixels, &lines);
  CScanTransfer& transfer = CurrentTransfer();
  transfer.SetOutputSize(pixels, lines);
  // Counted in 64 bits: up to exactly 2^31 bytes.
  // After every box the dialog may be gone (the application disabled the
  // source from a message the box handed out): nothing of it is touched
  // then, and the application, which has the source back, is not asked.
  if (ScanImageTooLarge(ScanImageBytes(settings.imageType, pixels, lines))) {
    host.ShowWarning(kStringImageOver2GB);
    if (host.HostAlive()) RequestCloseWithoutUI();
    return false;
  }
  // Three bytes a pixel whatever the image type, without overflow.
  const bool needOverflows = pixels != 0 && lines > std::numeric_limits<uint64_t>::max() / 3 / pixels;
  const uint64_t need = needOverflows ? 0 : 3ull * pixels * lines;
  const uint64_t freeBytes = DsPlatform().WindowsDriveSpace().availableToCaller;
  if (needOverflows || need >= freeBytes || freeBytes < kMinimumScanFreeBytes) {
    host.ShowWarning(IDS_NO_MEMORY_OR_DISK);
    if (host.HostAlive()) RequestCloseWithoutUI();
    return false;
  }

  host.SetBusy(true);
  g_bDeviceClosed = 0;
  g_scanJobPending = 1;
  CWaitCursor wait(host);
  if (!host.OpenDevice()) {
    // Destroyed during the warm-up: the dialog's end let the device go.
    if (!host.HostAlive()) return false;
    host.SetBusy(false);
    RequestCloseWithoutUI();
    return false;
  }
  if (settings.scanSource == kSourceFeeder) {
    const int status = DeviceBinding().WriteCommand(kCommandPaperLoaded);
    if (status <= 0) {
      ReleaseForFailedCheck();
      if (status == 0) {
        host.ShowMessage(kStringNoOriginalInFeeder);
        if (!host.HostAlive()) return false;
      }
      host.SetBusy(false);
      if (status < 0) {
        host.ShowDeviceError(kCommandOperation, status);
        if (!host.HostAlive()) return false;
      }
      RequestCloseWithoutUI();
      return false;
    }
  }
  transfer.StartPage();
  transfer.SetDeviceSetupPending(true);
  g_scanJobPending = 1;
  if (g_pDsAssistor) g_pDsAssistor->SendXferReady();
  return true;
}

void ApplyNegotiatedSettings(ScanSettings* settings, int32_t bitDepth, int32_t feeder) {
  settings->imageType = bitDepth == 8 ? 1 : bitDepth == 24 ? 2 : 0;
  settings->scanSource = feeder == 1 ? kSourceFeeder : kSourceGlass;
  if (g_bNoUI) {
    g_scanResolutionList[kNegotiatedResolutionEntry] = g_capResolution;
    settings->resolutionIndex = LimitsOfSource(settings->scanSource).standardCount + 1;
  }
}
