// The image set-up triplets: what the coming image will be (DAT_IMAGEINFO),
// the application's frame (DAT_IMAGELAYOUT), and the set-up of memory and
// file transfers (DAT_SETUPMEMXFER, DAT_SETUPFILEXFER), of the data group
// (DAT_XFERGROUP) and of the palette (DAT_PALETTE8). The router admits each
// triplet by its handler's message, state and data rule.
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "core/capabilities.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/acquisition.h"
#include "core/fix32.h"
#include "core/msg_handlers.h"
#include "core/scan_transfer.h"
#include "core/ui_factory.h"

namespace {

// The set-up triplets are served from the open source up to a ready transfer.
TripletAdmission SetupAdmission(std::array<TW_UINT16, TripletAdmission::kMaxMessages> messages, bool dataRequired,
                                TW_UINT16 dataFreeMessage = MSG_NULL) {
  return {messages, kStateOpen, kStateXferReady, dataRequired, dataFreeMessage};
}

TW_INT32 ClampToInt32(uint32_t v) {
  return v > static_cast<uint32_t>(std::numeric_limits<TW_INT32>::max()) ? std::numeric_limits<TW_INT32>::max()
                                                                          : static_cast<TW_INT32>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// DAT_IMAGEINFO
// ---------------------------------------------------------------------------

CMsgImageInfo::CMsgImageInfo() : CMsgLib(DAT_IMAGEINFO, {{MSG_GET}, kStateXferReady, kStateXferReady, true}) {}

TW_UINT16 CMsgImageInfo::HandleMessage(TwainTriplet* t) {
  auto* info = static_cast<TW_IMAGEINFO*>(t->data);
  CMainDialogLink* dialog = g_pDsAssistor->MainDialog();
  if (!dialog) return FailTriplet(TWCC_SEQERROR);  // a ready transfer always has its dialog

  TW_FIX32 dpi = FloatToFix32(static_cast<float>(dialog->GetResolutionDpi()));
  TW_INT32 width = ClampToInt32(CurrentTransfer().OutputPixels());
  TW_INT32 length = ClampToInt32(CurrentTransfer().OutputLines());
  int rotation = dialog->GetRotation();
  if (rotation == 1 || rotation == 2) std::swap(width, length);  // a quarter turn
  int imageType = dialog->GetImageType();

  std::memset(info, 0, sizeof *info);
  info->XResolution = dpi;
  info->YResolution = dpi;
  info->ImageWidth = width;
  info->ImageLength = length;
  info->PixelType = imageType == 0 ? TWPT_BW : imageType == 1 ? TWPT_GRAY : TWPT_RGB;
  info->BitsPerPixel = imageType == 0 ? 1 : imageType == 1 ? 8 : 24;
  if (info->BitsPerPixel > 23) {
    info->SamplesPerPixel = 3;
    for (int i = 0; i < 3; ++i) info->BitsPerSample[i] = static_cast<TW_INT16>(info->BitsPerPixel / 3);
  } else {
    info->SamplesPerPixel = 1;
    info->BitsPerSample[0] = info->BitsPerPixel;
  }
  info->Planar = 0;
  info->Compression = TWCP_NONE;
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// DAT_IMAGELAYOUT
// ---------------------------------------------------------------------------

TW_UINT16 CDsAssistor::SetImageLayout(const TW_IMAGELAYOUT* layout) {
  ScanRect frame = {Fix32ToFloat(layout->Frame.Top), Fix32ToFloat(layout->Frame.Left),
                    Fix32ToFloat(layout->Frame.Right), Fix32ToFloat(layout->Frame.Bottom)};
  const FrameFit fit = TakeApplicationFrame(frame, CurrentUnits(), static_cast<float>(g_capResolution));
  if (fit == FrameFit::Rejected) return Fail(TWCC_BADVALUE);
  g_layoutEdges = {g_frame.left, g_frame.right, g_frame.top, g_frame.bottom};
  return fit == FrameFit::Adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
}

// In any state; a reset needs no data.
CMsgImageLayout::CMsgImageLayout()
    : CMsgLib(DAT_IMAGELAYOUT, {{MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_RESET}, 0, 0, true, MSG_RESET}) {}

TW_UINT16 CMsgImageLayout::HandleMessage(TwainTriplet* t) {
  auto* layout = static_cast<TW_IMAGELAYOUT*>(t->data);
  switch (t->MSG) {
    case MSG_SET: return g_pDsAssistor->SetImageLayout(layout);
    case MSG_RESET: return TWRC_SUCCESS;
    default: {
      // The whole page of the default paper size, whatever frame was set.
      bool a4 = g_defaultMetric == 1;
      layout->Frame.Left = FloatToFix32(0.0f);
      layout->Frame.Top = FloatToFix32(0.0f);
      layout->Frame.Right = FloatToFix32(a4 ? 8.2677f : 8.5f);
      layout->Frame.Bottom = FloatToFix32(a4 ? 11.6929f : 11.0f);
      layout->DocumentNumber = 4;
      layout->PageNumber = 88;
      layout->FrameNumber = 1;
      return TWRC_SUCCESS;
    }
  }
}

// ---------------------------------------------------------------------------
// DAT_SETUPMEMXFER
// ---------------------------------------------------------------------------

CMsgSetupMemXfer::CMsgSetupMemXfer() : CMsgLib(DAT_SETUPMEMXFER, SetupAdmission({MSG_GET}, true)) {}

TW_UINT16 CMsgSetupMemXfer::HandleMessage(TwainTriplet* t) {
  auto* setup = static_cast<TW_SETUPMEMXFER*>(t->data);
  setup->MinBufSize = kMinMemBufferSize;
  setup->MaxBufSize = kMaxMemBufferSize;
  setup->Preferred = kMaxMemBufferSize;
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// DAT_SETUPFILEXFER
// ---------------------------------------------------------------------------

CMsgSetupFileXfer::CMsgSetupFileXfer()
    : CMsgLib(DAT_SETUPFILEXFER, SetupAdmission({MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET}, true)) {}

TW_UINT16 CMsgSetupFileXfer::HandleMessage(TwainTriplet* t) {
  TW_UINT16 msg = t->MSG;
  auto* setup = static_cast<TW_SETUPFILEXFER*>(t->data);
  CDsPlatform& platform = DsPlatform();

  if (msg == MSG_SET) {
    // The application's name, up to its terminator or the end of the field.
    size_t n = 0;
    while (n < sizeof setup->FileName - 1 && setup->FileName[n] != 0) ++n;
    std::wstring name = platform.FromAnsi(std::string(setup->FileName, n));
    g_pDsAssistor->SetFileName(CStringW(name.c_str()));
    // The format is not looked at: files are always written as BMP. A file
    // that exists already keeps its content until the transfer writes it.
    if (!platform.CreateFileIfMissing(name)) return FailTriplet(TWCC_BADVALUE);
    return TWRC_SUCCESS;
  }

  std::string ansi = platform.ToAnsi(std::wstring(g_pDsAssistor->GetFileName().GetString()));
  size_t n = ansi.size() < sizeof setup->FileName - 1 ? ansi.size() : sizeof setup->FileName - 1;
  std::memset(setup->FileName, 0, sizeof setup->FileName);
  std::memcpy(setup->FileName, ansi.data(), n);
  setup->Format = TWFF_BMP;
  setup->VRefNum = 0;
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// DAT_XFERGROUP
// ---------------------------------------------------------------------------

// A set needs no data: images are the only group.
CMsgXferGroup::CMsgXferGroup()
    : CMsgLib(DAT_XFERGROUP, SetupAdmission({MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET, MSG_SET}, true, MSG_SET)) {}

TW_UINT16 CMsgXferGroup::HandleMessage(TwainTriplet* t) {
  if (t->MSG == MSG_SET) return TWRC_SUCCESS;
  *static_cast<TW_UINT32*>(t->data) = DG_IMAGE;
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// DAT_PALETTE8
// ---------------------------------------------------------------------------

CMsgPallette8::CMsgPallette8()
    : CMsgLib(DAT_PALETTE8, SetupAdmission({MSG_GET, MSG_GETDEFAULT, MSG_SET, MSG_RESET}, false)) {}

TW_UINT16 CMsgPallette8::HandleMessage(TwainTriplet* t) {
  // No palette images: nothing to give, nothing to take; the data and the
  // condition code stay as they are.
  return t->MSG == MSG_GET ? TWRC_DATANOTAVAILABLE : TWRC_SUCCESS;
}
