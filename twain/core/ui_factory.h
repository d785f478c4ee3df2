// How the core reaches the user interface: a factory makes a CUIImp, which
// creates, shows, feeds and destroys the one main scanning dialog. The core
// sees the dialog only through CMainDialogLink.
#pragma once
#include <cstdint>

#include "afx.h"
#include "core/liveness.h"
#include "core/twain.h"

class CDsProxy;

// Scan sources of the settings record.
constexpr int kScanSourceGlass = 0;
constexpr int kScanSourceFeeder = 1;

// The main dialog's operations that the TWAIN control path calls.
class CMainDialogLink {
 public:
  virtual ~CMainDialogLink() = default;
  virtual void ClearBusy() = 0;              // a preview, open or scan is no longer running
  virtual void CloseProgress() = 0;          // closes the scan progress dialog
  virtual void EnableDialog(bool enable) = 0;
  virtual void Activate() = 0;               // makes the dialog window the active one
  virtual int GetScanSource() = 0;           // kScanSourceGlass or kScanSourceFeeder
  virtual void ShowDeviceError(int operation, int status) = 0;
  // -1 on failure; false: geometry only. Either way the page's sizes go
  // into the transfer record (CurrentTransfer).
  virtual int SetupDeviceForScan(bool full) = 0;
  virtual int GetResolutionDpi() = 0;  // dpi of the live settings
  virtual int GetImageType() = 0;      // 0 black and white, 1 grey, 2 colour
  virtual int GetRotation() = 0;       // 0 none, 1 and 2 a quarter turn, 3 a half turn
  // The dialog closes when the host next activates it (a Photoshop host
  // that has asked for ICAP_PIXELFLAVOR).
  virtual void MarkCloseOnActivation() = 0;
  virtual void SetTopMostForHost(bool on) = 0;
  // Scans at once with the negotiated settings, the dialog hidden. 0 when
  // the scan is under way (the application has been told that a transfer
  // is ready), nonzero when it could not start.
  virtual int ScanWithoutUI() = 0;

  // What the image transfers ask of the dialog (the page's own state is the
  // core's transfer record). The defaults serve a dialog that has no scan
  // job.
  virtual void ShowProgress() {}
  // Moves the progress dialog's bar to the share of the page acquired
  // (CurrentTransfer().ProgressPercent()); 1 when the user has cancelled.
  virtual int ShowTransferProgress() { return 0; }
  // Clears the close-on-activation and reset-on-activation marks of the
  // dialog and of the progress dialog.
  virtual void ClearActivationMarks() {}
  // Edge erase of one acquired line of `lineBytes` (`index` from the top).
  virtual void EraseLineEdges(uint8_t* /*line*/, uint32_t /*lineBytes*/, uint32_t /*index*/) {}

  // Lives exactly as long as the dialog: a box or loop the core runs while
  // it holds the dialog (ShowDeviceError, a message box) hands out the
  // application's messages, and a disable there deletes the dialog.
  const CLiveness& DialogLiveness() const noexcept { return m_dialogLiveness; }

 private:
  CLiveness m_dialogLiveness;
};

class CUIImp : public CObject {
  DECLARE_DYNAMIC(CUIImp)

 public:
  CUIImp() = default;
  ~CUIImp() override = default;
  // ShowWindow of the dialog: 0, or 1 when there is no dialog.
  virtual int ShowUI(int showCommand) = 0;
  // Destroys the dialog: always 1.
  virtual int DestroyUI() = 0;
  // 0 when the dialog took the host's message, 1 otherwise.
  virtual int ProcessEvent(void* hostMessage) = 0;
  // Creates the dialog under the application's window: 0, or 1 on failure.
  virtual int CreateUI(CDsProxy* proxy, TW_HANDLE parent) = 0;

  CMainDialogLink* GetMainDialog() const noexcept { return m_pDialog; }

 protected:
  uint32_t m_reserved[2] = {0, 0};  // handed to the dialog's creation, which ignores them
  CMainDialogLink* m_pDialog = nullptr;
};

class CUIFactory : public CObject {
  DECLARE_DYNAMIC(CUIFactory)

 public:
  // 0 and a new CUIImp in *out, or 1.
  virtual int CreateUIImp(CUIImp** out) = 0;
};

// The user interface's factory, handed down to the core as the module's
// static objects are made (ui/ui_factory.cpp installs its own): the core
// names no user-interface header and calls nothing the user interface
// defines. Until one is installed CFakeUI::CreateUI fails.
void InstallUIFactory(CUIFactory* factory) noexcept;
CUIFactory* InstalledUIFactory() noexcept;
