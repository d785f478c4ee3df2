// How the core reaches the user interface: a factory makes a CUIImp, which
// creates, shows, feeds and destroys the one main scanning dialog. The core
// sees the dialog only through CMainDialogLink.
#pragma once
#include <cstdint>

#include "afx.h"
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
  virtual int SetupDeviceForScan(bool full) = 0;  // -1 on failure; false: geometry only
  virtual uint32_t OutputPixels() = 0;
  virtual uint32_t OutputLines() = 0;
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

  // What the image transfers ask of the dialog. The defaults serve a dialog
  // that has no scan job.
  virtual void ShowProgress() {}
  // Sets the progress dialog's bar; 1 when the user has cancelled.
  virtual int SetProgress(int /*percent*/) { return 0; }
  // Clears the close-on-activation and reset-on-activation marks of the
  // dialog and of the progress dialog.
  virtual void ClearActivationMarks() {}
  // The device-setup-pending flag: set when the Scan button has just
  // programmed the device for the first sheet.
  virtual bool DeviceSetupPending() { return false; }
  virtual void SetDeviceSetupPending(bool /*pending*/) {}
  // The device's pixel and line counts computed for 1200 dpi.
  virtual uint32_t DevicePixels() { return OutputPixels(); }
  virtual uint32_t DeviceLines() { return OutputLines(); }
  // After a quarter turn of the acquired image.
  virtual void SetOutputSize(uint32_t /*pixels*/, uint32_t /*lines*/) {}
  virtual void SetDeviceSize(uint32_t /*pixels*/, uint32_t /*lines*/) {}
  // The output line the memory transfer delivers next.
  virtual uint32_t CurrentLine() { return 0; }
  virtual void SetCurrentLine(uint32_t /*line*/) {}
  // Edge erase of one acquired line of `lineBytes` (`index` from the top).
  virtual void EraseLineEdges(uint8_t* /*line*/, uint32_t /*lineBytes*/, uint32_t /*index*/) {}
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

// The user interface's own factory (defined beside it, in ui/): the core
// names no user-interface header.
CUIFactory& DefaultUIFactory();
