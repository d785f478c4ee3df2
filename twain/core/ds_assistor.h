// CDsAssistor: the source's state, identities and condition code, and the
// control triplets' work (identity, open and close, enable and disable,
// status, pending transfers, the notifications to the application). It is
// also the CDsProxy that the user interface receives.
#pragma once
#include <cstddef>
#include <cstdint>

#include "afx.h"
#include "core/acquisition.h"
#include "core/ds_proxy.h"
#include "core/ds_types.h"
#include "core/image.h"
#include "core/image_frame.h"

class CFakeScanner;
class CFakeUI;
class CMainDialogLink;
struct CapabilityRow;

// The transfer path's 3 MiB work buffer, made by the assistor's constructor.
extern uint8_t* g_pScanWorkBuffer;
constexpr size_t kScanWorkBufferSize = 3145728;
constexpr size_t kAssistorBufferSize = 8388608 + 100;

// One page's acquisition: its geometry and whether edges are erased.
struct AcquireRequest {
  CMainDialogLink* dialog = nullptr;
  PageGeometry page;
  uint8_t eraseEdges = 0;
};

// The bitmap of the acquired page; an empty file name asks for the packed
// bitmap in global memory, else for a bitmap file of that name.
struct DibRequest {
  PageGeometry page;
  CStringW fileName;
};

// The source's own identity before the source manager completes it.
void FillInitialIdentity(TW_IDENTITY* identity);

class CDsAssistor : public CObject, public CDsProxy {
  DECLARE_DYNCREATE(CDsAssistor)

 public:
  CDsAssistor();
  ~CDsAssistor() override;

  DsState GetState() const noexcept { return m_state; }
  void SetState(DsState state) noexcept { m_state = state; }
  TW_UINT16 GetConditionCode() const noexcept { return m_conditionCode; }
  void SetConditionCode(TW_UINT16 code) noexcept { m_conditionCode = code; }
  const TW_IDENTITY& GetOwnIdentity() const noexcept { return m_ownIdentity; }
  const TW_IDENTITY& GetAppIdentity() const noexcept { return m_appIdentity; }
  TW_HANDLE GetParentWindow() const noexcept { return m_hParent; }
  const CStringW& GetFileName() const noexcept { return m_fileName; }
  void SetFileName(const CStringW& name) { m_fileName = name; }
  int32_t GetTransferKind() const noexcept { return m_transferKind; }
  void SetTransferKind(int32_t kind) noexcept { m_transferKind = kind; }
  // False when the constructor could not get its work buffers.
  bool HasWorkBuffers() const noexcept { return m_pWorkBuffer && g_pScanWorkBuffer; }

  int AttachScanner(CFakeScanner* scanner);
  int AttachUI(CFakeUI* ui);
  // The main dialog while the user interface exists, else null.
  CMainDialogLink* MainDialog() const;

  // DAT_IDENTITY.
  TW_UINT16 GetIdentity(TwainTriplet* triplet);
  TW_UINT16 OpenDS(TwainTriplet* triplet);
  TW_UINT16 CloseDS(TwainTriplet* triplet);
  void ClearAppIdentity();
  // DAT_USERINTERFACE.
  TW_UINT16 EnableDS(TW_USERINTERFACE* ui);
  TW_UINT16 DisableDS(TW_USERINTERFACE* ui);
  // DAT_STATUS.
  TW_UINT16 GetStatus(TW_STATUS* status);
  // DAT_PENDINGXFERS.
  TW_UINT16 GetPendingXfers(TW_PENDINGXFERS* pending);
  TW_UINT16 ResetPendingXfers(TW_PENDINGXFERS* pending);
  TW_UINT16 EndXfer(TW_PENDINGXFERS* pending);

  // State 600 and MSG_XFERREADY to the application.
  void SendXferReady();
  // MSG_CLOSEDSREQ to the application; the state stays.
  void SendCloseDSRequest();

  // DAT_CAPABILITY. The table's rows are filled at MSG_OPENDS and cleared
  // at MSG_CLOSEDS; the values stay.
  void BuildCapabilityTable();
  void FreeCapabilityTable();
  CapabilityRow* FindCapability(TW_UINT16 cap);
  // MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET and
  // MSG_QUERYSUPPORT of `cap->Cap` in any state: the TWRC, and the
  // condition code to record in *conditionCode.
  TW_UINT16 NegotiateCapability(TW_CAPABILITY* cap, TW_UINT16 msg, TW_UINT16* conditionCode);
  // MSG_SET: the value of a ONEVALUE, or the last item of an ENUMERATION,
  // becomes current as given (brightness and contrast kept within their
  // range); a ONEVALUE also sets the scan globals of its capability.
  // TWRC_SUCCESS, or TWRC_FAILURE with TWCC_BADVALUE for another container
  // or item type, when no current value changes (a ONEVALUE of another type
  // still sets g_capBitDepth for ICAP_BITDEPTH and g_capFeederEnabled for
  // CAP_FEEDERENABLED from its Item field).
  TW_UINT16 SetCapabilityValue(CapabilityRow* row, TW_CAPABILITY* cap, TW_UINT16* conditionCode);

  // DAT_IMAGELAYOUT MSG_SET: the frame, in the current ICAP_UNITS, fitted to
  // the bed, becomes g_frame (so also the current ICAP_FRAMES), with
  // g_frameUnits and g_layoutEdges. TWRC_SUCCESS, TWRC_CHECKSTATUS when edges
  // were moved onto the bed, TWRC_FAILURE (TWCC_BADVALUE recorded, nothing
  // changed) for an empty or inverted frame.
  TW_UINT16 SetImageLayout(const TW_IMAGELAYOUT* layout);
  // The application's frame, g_frame, in the units g_frameUnits names.
  ScanRect GetFrame() const { return g_frame; }

  // Image acquisition (acquisition.cpp). AcquireImage reads every line of
  // the page from the device into the output image (up to 1200 dpi) or the
  // device image (above), turned by the settings' rotation: 0, -1 after a
  // device error, a memory or disk shortage or a failed turn, -2 when the
  // user cancelled.
  int AcquireImage(AcquireRequest request);
  // The acquired page as a bitmap: the unlocked block (the caller owns it)
  // for an empty file name, else null after writing the file. Null on
  // failure, with the condition code in *conditionCode when given
  // (TWCC_LOWMEMORY, or TWCC_FILEWRITEERROR when the file could not be
  // created or written).
  TW_HANDLE BuildDib(DibRequest request, TW_UINT16* conditionCode = nullptr);
  // Turns `lines` packed rows of `pixels` at 1, 8 or 24 bits per pixel by 90
  // degrees clockwise or by 180 degrees in place, through a temporary file:
  // 1, or 0 (nothing asked, no room, no file).
  int ReorderImage(uint8_t* bits, int bitsPerPixel, uint32_t pixels, uint32_t lines, int angle, int mirror,
                   int paddedRows);
  // 1 when the transfer folder has room for the image, else 0.
  int CheckDiskSpace(int bitsPerPixel, uint32_t pixels, uint32_t lines);
  CImage& OutputImage() noexcept { return m_outputImage; }
  CImage& DeviceImage() noexcept { return m_deviceImage; }

  // CDsProxy.
  void RequestClose(int afterTransfer) override;
  int NoOperation(int a, int b, int c) override;
  int StartScan(int a, int b, int c, int d) override;
  int EndScan(int value) override;
  int EndScanAndEnableUI(int value) override;
  int ResetScanner() override;

 private:
  TW_UINT16 Fail(TW_UINT16 conditionCode) noexcept;
  // Aborts, releases and closes the device unless that was done for this scan.
  void ReleaseDeviceOnce();
  // The disable path: device released once, progress and dialog gone, state 400.
  void RunDisablePath();
  void Notify(TW_UINT16 msg);
  // False while a MSG_ENABLEDS runs whose session the application has
  // closed from a message it handed out (and perhaps opened again): what
  // that enable still does is not the current session's.
  bool EnablingSessionHolds() const noexcept;
  // Memory or disk too short: the device stopped, the close request when
  // asked, message 1009.
  void ReportNoRoom(bool closeRequest);
  // Set when ReportNoRoom has asked the application to close the source
  // during this page (cleared as a page is acquired).
  bool m_noRoomCloseSent = false;

 public:
  // Aborts, releases and closes the device unless that was done for this
  // scan (the transfer handlers use it too).
  void StopDeviceOnce() { ReleaseDeviceOnce(); }
  // Whether a memory or disk shortage of this page has already asked the
  // application to close the source: the transfer then does not ask again.
  bool NoRoomCloseSent() const noexcept { return m_noRoomCloseSent; }

 private:
  CImage m_outputImage;
  CImage m_deviceImage;
  CFileImage m_fileImage;  // writes the file transfer's bitmap file

  uint8_t* m_pWorkBuffer = nullptr;
  uint8_t* m_pWorkCursor = nullptr;  // the transfer path's position in it
  TW_HANDLE m_hParent = nullptr;
  CStringW m_fileName;
  DsState m_state = 0;
  TW_UINT16 m_conditionCode = TWCC_SUCCESS;
  TW_IDENTITY m_ownIdentity = {};
  TW_IDENTITY m_appIdentity = {};
  // Counts the sessions opened: a loop that hands out the application's
  // messages tells by it whether the source was closed (and perhaps opened
  // again) meanwhile. The application's Id cannot tell: the source manager
  // may give an application the Id 0.
  TW_UINT32 m_sessionCount = 0;
  // The session whose MSG_ENABLEDS is running, 0 while none is.
  TW_UINT32 m_enablingSession = 0;
  CFakeUI* m_pUI = nullptr;
  CFakeScanner* m_pScanner = nullptr;
  int32_t m_transferKind = 1;  // 0 native, 1 memory, 2 file
  bool m_scanRequested = false;
};
