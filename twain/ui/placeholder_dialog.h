// The main dialog's stand-in until the scanning dialog is built: the least
// that lets the source be enabled. It has no window, takes no host message,
// reports the glass as scan source and the default settings (colour, 300
// dpi, no rotation), and cannot scan: a scan without user interface fails
// at once and asks the application to close the source, as every failing
// scan without user interface does.
#pragma once
#include "core/ui_factory.h"

class CPlaceholderDialog : public CMainDialogLink {
 public:
  void ClearBusy() override {}
  void CloseProgress() override {}
  void EnableDialog(bool) override {}
  void Activate() override {}
  int GetScanSource() override { return kScanSourceGlass; }
  void ShowDeviceError(int, int) override {}
  int SetupDeviceForScan(bool) override { return -1; }
  int GetResolutionDpi() override { return 300; }
  int GetImageType() override { return 2; }
  int GetRotation() override { return 0; }
  void MarkCloseOnActivation() override {}
  void SetTopMostForHost(bool) override {}
  int ScanWithoutUI() override;
};
