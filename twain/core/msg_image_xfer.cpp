// The image transfer triplets: native (a packed bitmap in global memory),
// memory (strips into the application's buffers) and file (a bitmap file).
// Each one starts the device when the scan job asks for it, has the page
// acquired, hands it over and ends the scan once it is done.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/acquisition.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/scan_device.h"
#include "core/scan_transfer.h"
#include "core/global_memory.h"
#include "core/host_flags.h"
#include "core/msg_handlers.h"

namespace {

constexpr int kStartOperation = 1;  // start of scan or a general status
constexpr int kScanStarted = 100;
constexpr int32_t kHighestDeviceDpi = 1200;

enum class XferKind : int32_t { kNative = 0, kMemory = 1, kFile = 2 };

// The application may reach the source only for events and the status
// while a transfer runs (the entry refuses the rest).
class CTransferScope {
 public:
  CTransferScope() { ++g_transfersRunning; }
  ~CTransferScope() { --g_transfersRunning; }
  CTransferScope(const CTransferScope&) = delete;
  CTransferScope& operator=(const CTransferScope&) = delete;
};

CDsAssistor& Assistor() { return *g_pDsAssistor; }

AcquireRequest RequestFor(CMainDialogLink* dialog) {
  AcquireRequest r;
  r.dialog = dialog;
  r.page = PageGeometryOf(*dialog);
  r.eraseEdges = 1;
  return r;
}

// The dialog's sizes after the acquisition (a quarter turn exchanges them).
DibRequest DibFor(CMainDialogLink* dialog, const CStringW& fileName) {
  DibRequest r;
  r.page = PageGeometryOf(*dialog);
  r.fileName = fileName;
  return r;
}

// The dialog usable again after the scan job has ended.
void EndJobInDialog(CMainDialogLink* dialog) {
  dialog->ClearBusy();
  dialog->CloseProgress();
  dialog->EnableDialog(true);
}

// Releases and closes the device unless that was done for this scan; true
// when it did.
bool ReleaseOnce(bool abortFirst, CMainDialogLink* dialog = nullptr) {
  if (g_bDeviceClosed) return false;
  CScanDevice& device = DeviceBinding();
  if (abortFirst) device.AbortScanEx();
  const int answer = device.WriteCommand(kCommandRelease);
  if (answer < 0 && dialog) dialog->ShowDeviceError(kStartOperation, answer);
  device.Close();
  g_bDeviceClosed = 1;
  return true;
}

// A failed scan: the device released once, and then the application asked
// to close the source (a failure that released it has asked already).
void ReleaseAndRequestClose(bool abortFirst) {
  if (ReleaseOnce(abortFirst)) Assistor().SendCloseDSRequest();
}

// The scan is over (the glass page, or any file): the device released if
// the acquisition has not done so, and the application asked to close the
// source.
void EndScanAndRequestClose(bool abortFirst, CMainDialogLink* dialog = nullptr) {
  ReleaseOnce(abortFirst, dialog);
  // A bitmap that could not be had has asked already: one request a page.
  if (!Assistor().NoRoomCloseSent()) Assistor().SendCloseDSRequest();
}

// The common start: when the scan job is pending, programs and starts the
// device. TWRC_SUCCESS to go on, else the failure answered.
TW_UINT16 StartPendingScan(XferKind kind, CMainDialogLink* dialog) {
  if (!g_scanJobPending) return TWRC_SUCCESS;
  if (kind == XferKind::kMemory) {
    dialog->EnableDialog(false);
    dialog->ShowProgress();
  }
  CScanTransfer& transfer = CurrentTransfer();
  if (!transfer.DeviceSetupPending()) {
    transfer.SetDeviceSetupPending(true);  // the device has just been programmed
  } else if (dialog->SetupDeviceForScan(true) == -1) {
    if (g_bNoUI) {
      Assistor().SendCloseDSRequest();
      if (kind == XferKind::kMemory) {
        dialog->CloseProgress();
        dialog->EnableDialog(true);
      }
    }
    return FailTriplet(TWCC_BUMMER);
  }
  if (kind != XferKind::kMemory) {
    dialog->EnableDialog(false);
    dialog->ShowProgress();
  }
  const int started = DeviceBinding().StartScan();
  if (started != kScanStarted) {
    ReleaseAndRequestClose(false);
    EndJobInDialog(dialog);
    dialog->ShowDeviceError(kStartOperation, started);
    return FailTriplet(TWCC_OPERATIONERROR);
  }
  g_scanJobPending = 0;
  return TWRC_SUCCESS;
}

// A page that was cancelled or failed while it was read.
TW_UINT16 CancelPage(CMainDialogLink* dialog) {
  ReleaseAndRequestClose(true);
  EndJobInDialog(dialog);
  Assistor().SetState(kStateEnabled);
  return TWRC_CANCEL;
}

}  // namespace

// ---------------------------------------------------------------------------
// DAT_IMAGENATIVEXFER
// ---------------------------------------------------------------------------

CMsgImageNativeXfer::CMsgImageNativeXfer()
    : CMsgLib(DAT_IMAGENATIVEXFER, {{MSG_GET}, kStateXferReady, kStateXferReady, true}) {}

TW_UINT16 CMsgImageNativeXfer::HandleMessage(TwainTriplet* t) {
  CTransferScope scope;
  CDsAssistor& assistor = Assistor();
  CMainDialogLink* dialog = assistor.MainDialog();
  if (!dialog) return FailTriplet(TWCC_SEQERROR);  // a ready transfer always has its dialog
  // The data is a handle's place: pointer-sized, so that a 64-bit handle
  // reaches the application whole.
  auto* out = static_cast<TW_HANDLE*>(t->data);
  *out = nullptr;

  assistor.SetTransferKind(static_cast<int32_t>(XferKind::kNative));
  dialog->ClearActivationMarks();
  if (g_bGeometryFirstHost) dialog->SetupDeviceForScan(false);
  g_bMemXferActive = 0;
  if (StartPendingScan(XferKind::kNative, dialog) != TWRC_SUCCESS) return TWRC_FAILURE;

  if (assistor.AcquireImage(RequestFor(dialog)) < 0) return CancelPage(dialog);

  TW_UINT16 code = TWCC_SUCCESS;
  TW_HANDLE dib = assistor.BuildDib(DibFor(dialog, CStringW()), &code);
  *out = dib;
  TW_UINT16 rc;
  if (dib) {
    assistor.SetState(kStateTransferring);
    rc = TWRC_XFERDONE;
  } else {
    assistor.SetState(kStateEnabled);
    rc = FailTriplet(code);
  }
  CScanDevice& device = DeviceBinding();
  if (!g_bDeviceClosed) {
    const int answer = device.WriteCommand(kCommandEndScan);
    if (answer < 0) dialog->ShowDeviceError(kStartOperation, answer);
  }
  if (dialog->GetScanSource() == kScanSourceGlass) {
    EndScanAndRequestClose(false, dialog);
    EndJobInDialog(dialog);
  }
  return rc;
}

// ---------------------------------------------------------------------------
// DAT_IMAGEFILEXFER
// ---------------------------------------------------------------------------

CMsgImageFileXfer::CMsgImageFileXfer()
    : CMsgLib(DAT_IMAGEFILEXFER, {{MSG_GET}, kStateXferReady, kStateXferReady, false}) {}

TW_UINT16 CMsgImageFileXfer::HandleMessage(TwainTriplet*) {
  CTransferScope scope;
  CDsAssistor& assistor = Assistor();
  CMainDialogLink* dialog = assistor.MainDialog();
  if (!dialog) return FailTriplet(TWCC_SEQERROR);

  assistor.SetTransferKind(static_cast<int32_t>(XferKind::kFile));
  dialog->ClearActivationMarks();
  if (StartPendingScan(XferKind::kFile, dialog) != TWRC_SUCCESS) return TWRC_FAILURE;

  const int r = assistor.AcquireImage(RequestFor(dialog));
  CScanDevice& device = DeviceBinding();
  TW_UINT16 rc;
  if (r == -2) {
    assistor.SetState(kStateEnabled);
    rc = TWRC_CANCEL;
    if (!g_bDeviceClosed) device.AbortScanEx();
  } else if (r < 0) {
    assistor.SetState(kStateEnabled);
    rc = FailTriplet(TWCC_OPERATIONERROR);
    if (!g_bDeviceClosed) device.WriteCommand(kCommandEndScan);
  } else {
    TW_UINT16 code = TWCC_FILEWRITEERROR;
    const CStringW& name = assistor.GetFileName();
    if (!name.IsEmpty()) {
      assistor.BuildDib(DibFor(dialog, name), &code);  // a named file: never a block
    } else {
      assistor.OutputImage().Free();
      assistor.DeviceImage().Free();
    }
    if (code == TWCC_SUCCESS) {
      assistor.SetState(kStateTransferring);
      rc = TWRC_XFERDONE;
    } else {
      // The page did not reach its file: the application must hear so.
      assistor.SetState(kStateEnabled);
      rc = FailTriplet(code);
    }
    EndScanAndRequestClose(true);  // a file transfer always ends the scan
  }
  if (dialog->GetScanSource() == kScanSourceGlass || r < 0) {
    ReleaseAndRequestClose(false);
    EndJobInDialog(dialog);
  }
  return rc;
}

// ---------------------------------------------------------------------------
// DAT_IMAGEMEMXFER
// ---------------------------------------------------------------------------

CMsgImageMemXfer::CMsgImageMemXfer() : CMsgLib(DAT_IMAGEMEMXFER) { g_bMemXferActive = 0; }

CMsgImageMemXfer::~CMsgImageMemXfer() { std::free(m_lineBuffer); }

TW_UINT16 CMsgImageMemXfer::HandleMessage(TwainTriplet* t) {
  CDsAssistor& assistor = Assistor();
  if (t->MSG != MSG_GET) {
    g_bMemXferActive = 0;
    return FailTriplet(TWCC_BADPROTOCOL);
  }
  const TW_UINT16 state = assistor.GetState();
  if (state != kStateXferReady && state != kStateTransferring) {
    g_bMemXferActive = 0;
    const TW_UINT16 rc = FailTriplet(TWCC_SEQERROR);
    // The TWAINCLIENTU host is answered success, with the condition code
    // recorded all the same.
    return g_bTwainClientHost ? TW_UINT16{TWRC_SUCCESS} : rc;
  }
  auto* xfer = static_cast<TW_IMAGEMEMXFER*>(t->data);
  CMainDialogLink* dialog = assistor.MainDialog();
  if (!xfer) return FailTriplet(TWCC_BADVALUE);
  if (!dialog) return FailTriplet(TWCC_SEQERROR);
  // Buffers below the smallest size the source named could not carry a
  // strip's worth of a long colour row; they are refused before anything runs.
  if (xfer->Memory.Length < kMinMemBufferSize || !xfer->Memory.TheMem) return FailTriplet(TWCC_BADVALUE);

  CTransferScope scope;
  // The application's buffer: its address, or a handle it gave that the
  // source locks for the strip.
  std::optional<CGlobalLock> lock;
  uint8_t* memory;
  TW_MEMREF given = xfer->Memory.TheMem;  // by value: the structure is packed
  if (xfer->Memory.Flags & TWMF_HANDLE) {
    if (GlobalMemory().Size(given) < xfer->Memory.Length) return FailTriplet(TWCC_BADVALUE);
    lock.emplace(given);
    if (!*lock) return FailTriplet(TWCC_BADVALUE);
    memory = lock->bytes();
  } else {
    memory = static_cast<uint8_t*>(given);
  }

  assistor.SetTransferKind(static_cast<int32_t>(XferKind::kMemory));
  dialog->ClearActivationMarks();
  if (!g_bMemXferActive) {
    if (StartPendingScan(XferKind::kMemory, dialog) != TWRC_SUCCESS) {
      g_bMemXferActive = 0;
      return TWRC_FAILURE;
    }
    g_bMemXferActive = 1;
    m_lineOffset = 0;
    if (assistor.AcquireImage(RequestFor(dialog)) < 0) {
      xfer->Compression = 0;
      g_bMemXferActive = 0;
      return CancelPage(dialog);
    }
  }
  return Deliver(xfer, memory, dialog);
}

TW_UINT16 CMsgImageMemXfer::Deliver(TW_IMAGEMEMXFER* xfer, uint8_t* memory, CMainDialogLink* dialog) {
  CDsAssistor& assistor = Assistor();
  CScanDevice& device = DeviceBinding();
  CScanTransfer& transfer = CurrentTransfer();
  const uint32_t pixels = transfer.OutputPixels();
  const uint32_t lines = transfer.OutputLines();
  const int32_t type = dialog->GetImageType();
  const int32_t dpi = dialog->GetResolutionDpi();
  const uint32_t length = xfer->Memory.Length;
  const uint64_t lineBytes64 = LineBytesForType(type, pixels);
  if (lineBytes64 == 0 || lineBytes64 > 0x7FFFFFF0ull) {
    g_bMemXferActive = 0;
    return FailTriplet(TWCC_BADVALUE);
  }
  const uint32_t lineBytes = static_cast<uint32_t>(lineBytes64);
  uint32_t bytesPerRow = static_cast<uint32_t>(BitmapRowStride(lineBytes));
  if (type == 2 && length < bytesPerRow) bytesPerRow = lineBytes;
  // Pixels in `bytes` of a line, from its start.
  auto pixelsIn = [&](uint64_t bytes) -> uint32_t {
    const uint64_t n = type == 0 ? bytes * 8 : type == 1 ? bytes : bytes / 3;
    return static_cast<uint32_t>(std::min<uint64_t>(n, pixels));
  };

  xfer->Columns = pixels;
  xfer->XOffset = pixelsIn(m_lineOffset);
  xfer->Compression = TWCP_NONE;
  xfer->Rows = length / bytesPerRow;
  uint8_t* destination = memory;
  // A row begun in pieces is finished in pieces, whatever the next buffer's
  // size: its rest comes before any whole row.
  const bool partial = length < bytesPerRow || m_lineOffset != 0;
  if (partial && m_lineOffset == 0) {
    if (!m_lineBuffer || m_lineBufferSize != bytesPerRow) {
      std::free(m_lineBuffer);
      m_lineBuffer = static_cast<uint8_t*>(std::calloc(bytesPerRow, 1));
      m_lineBufferSize = m_lineBuffer ? bytesPerRow : 0;
    }
    if (!m_lineBuffer) {
      assistor.SetState(kStateXferReady);
      if (!g_bDeviceClosed) {
        device.WriteCommand(kCommandEndScan);
        ReleaseAndRequestClose(false);
      }
      EndJobInDialog(dialog);
      g_bMemXferActive = 0;
      return FailTriplet(TWCC_LOWMEMORY);
    }
    xfer->Rows = 1;
    destination = m_lineBuffer;
  }
  xfer->YOffset = transfer.CurrentLine();
  const float scale = dpi > kHighestDeviceDpi ? static_cast<float>(dpi) / kHighestDeviceDpi : 1.0f;

  bool lastLine = partial && m_lineOffset != 0 && transfer.CurrentLine() >= lines;
  uint32_t read = 0;
  if (!partial || m_lineOffset == 0) {
    const ImageOutputSize output{pixels, lines};
    while (read < xfer->Rows) {
      uint32_t got = 0;
      if (dpi > kHighestDeviceDpi) {
        assistor.DeviceImage().ReadScaledLine(destination, 0, &got, 0, type, scale, output);
      } else {
        assistor.OutputImage().ReadData(destination, lineBytes, &got, 0);
      }
      if (got < lineBytes) std::memset(destination + got, 0, lineBytes - got);
      if (bytesPerRow > lineBytes) std::memset(destination + lineBytes, 0, bytesPerRow - lineBytes);
      destination += bytesPerRow;
      ++read;
      const uint32_t line = transfer.CurrentLine() + 1;
      transfer.SetCurrentLine(line);
      if (line >= lines) {
        lastLine = true;
        device.WriteCommand(kCommandEndScan);
        if (dialog->GetScanSource() == kScanSourceGlass) {
          dialog->CloseProgress();
          EndScanAndRequestClose(false);
          dialog->ClearBusy();
          dialog->EnableDialog(true);
        }
        break;
      }
    }
  }
  dialog->ShowTransferProgress();

  TW_UINT16 rc = TWRC_SUCCESS;
  if (!partial) {
    xfer->Rows = read;
    xfer->BytesWritten = read * bytesPerRow;
    if (lastLine) {
      rc = TWRC_XFERDONE;
      g_bMemXferActive = 0;
    }
  } else {
    // A row longer than the buffer goes in pieces; colour pieces end on
    // whole pixels, and Columns and XOffset count pixels.
    xfer->Rows = 1;
    const uint32_t rest = lineBytes - m_lineOffset;
    const uint32_t chunk = rest <= length ? rest : type == 2 ? length / 3 * 3 : length;
    std::memcpy(memory, m_lineBuffer + m_lineOffset, chunk);
    xfer->BytesWritten = chunk;
    xfer->Columns = pixelsIn(uint64_t{m_lineOffset} + chunk) - pixelsIn(m_lineOffset);
    xfer->XOffset = pixelsIn(m_lineOffset);
    m_lineOffset += chunk;
    if (m_lineOffset >= lineBytes) {
      m_lineOffset = 0;
      if (lastLine) {
        rc = TWRC_XFERDONE;
        g_bMemXferActive = 0;
      }
    }
    xfer->YOffset = transfer.CurrentLine() - 1;
    xfer->BytesPerRow = chunk;
  }
  if (!partial) xfer->BytesPerRow = bytesPerRow;
  assistor.SetState(kStateTransferring);
  return rc;
}
