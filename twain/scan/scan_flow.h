// The scan job's start: the Scan button, and the same steps when the
// application enables the source without user interface. The checks (image
// size, free disk space, device open and lock, paper in the feeder) end by
// telling the application that a transfer is ready; the transfers then
// pull the page.
//
// Host thread only.
#pragma once
#include <cstdint>

#include "afxdefs.h"
#include "core/image_frame.h"
#include "core/scan_settings.h"

// What the flow asks of the main dialog.
class CScanFlowHost {
 public:
  virtual ~CScanFlowHost() = default;
  // With user interface: moves the focus to the Scan button; false when a
  // page kept it (a value it refused).
  virtual bool FocusScanButton() = 0;
  virtual bool Busy() = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual ScanSettings& Settings() = 0;
  // The scan area (inches) and resolution of the live settings.
  virtual ScanRect ScanArea() = 0;
  virtual int32_t ResolutionDpi() = 0;
  // Locates, opens and locks the device (the busy flag stays set); false
  // when it failed and was reported, or when the dialog was destroyed
  // during the warm-up (HostAlive then answers false).
  virtual bool OpenDevice() = 0;
  // Whether the dialog behind this host still lives.
  virtual bool HostAlive() { return true; }
  virtual void ShowDeviceError(int operation, int status) = 0;
  // String `id` with caption 400: a warning with its icon, or a plain
  // message (the right-to-left flag only).
  virtual void ShowWarning(UINT id) = 0;
  virtual void ShowMessage(UINT id) = 0;
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
};

constexpr UINT kStringNoOriginalInFeeder = 1001;
constexpr UINT kStringImageOver2GB = 1002;
constexpr uint64_t kMinimumScanFreeBytes = 300000000;


// The Scan button's steps: true when the application was told a transfer
// is ready. The page's output size, a new page and the pending device
// set-up go into the transfer record (CurrentTransfer). Every failure
// without user interface also asks the application to close the source.
bool RunScanFlow(CScanFlowHost& host);

// The negotiated pixel type and feeder choice into the record; without
// user interface also the negotiated resolution, as the second custom
// entry of the resolution list.
void ApplyNegotiatedSettings(ScanSettings* settings, int32_t bitDepth, int32_t feeder);
