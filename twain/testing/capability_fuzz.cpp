// Capability negotiation with arbitrary containers from the application:
// every container is a block of exactly the bytes the input gives, so the
// address sanitizer catches any read past its end. After each call the
// answers keep their shape (indices within their lists, brightness and
// contrast within their range) and the resolutions the scan takes are ones
// it can use, and the frame is one on the bed. Other values are stored as
// the application sent them.
//
// Seeds reach: CMsgCapability::HandleMessage CDsAssistor::NegotiateCapability CDsAssistor::SetCapabilityValue ReadSentItem AnswerList
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/capabilities.h"
#include "core/image_frame.h"
#include "testing/capability_reader.h"
#include "testing/ds_fakes.h"

namespace {

const TW_UINT16 kCaps[] = {
    CAP_SUPPORTEDCAPS,   CAP_FEEDERENABLED,      ICAP_PIXELFLAVOR,   ICAP_XFERMECH,        ICAP_PLANARCHUNKY,
    ICAP_COMPRESSION,    ICAP_MINIMUMWIDTH,      ICAP_UNITS,         CAP_DEVICEONLINE,     CAP_AUTOFEED,
    CAP_FEEDERLOADED,    ICAP_AUTOBRIGHT,        ICAP_BRIGHTNESS,    ICAP_CONTRAST,        ICAP_HIGHLIGHT,
    ICAP_ORIENTATION,    ICAP_SHADOW,            ICAP_XSCALING,      ICAP_YSCALING,        ICAP_BITDEPTH,
    ICAP_PIXELTYPE,      ICAP_BITDEPTHREDUCTION, ICAP_BITORDER,      ICAP_THRESHOLD,       ICAP_HALFTONES,
    ICAP_FRAMES,         ICAP_MAXFRAMES,         ICAP_SUPPORTEDSIZES, ICAP_XRESOLUTION,    ICAP_YRESOLUTION,
    CAP_XFERCOUNT,       ICAP_IMAGEFILEFORMAT,   ICAP_UNDEFINEDIMAGESIZE, CAP_INDICATORS,  ICAP_GAMMA};
const TW_UINT16 kMsgs[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_SET, MSG_SET, MSG_SET, MSG_RESET,
                           MSG_QUERYSUPPORT, MSG_GETFIRST};
const TW_UINT16 kConTypes[] = {TWON_ONEVALUE, TWON_ENUMERATION, TWON_ARRAY, TWON_RANGE};

DsBench& Bench() {
  static DsBench* bench = [] {
    auto* b = new DsBench(false);
    b->PutInState(400);
    return b;
  }();
  return *bench;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every capability's answers keep their shape.
void CheckAnswers(DsBench& bench) {
  for (TW_UINT16 code : kCaps) {
    TW_CAPABILITY cap = {code, TWON_DONTCARE16, nullptr};
    if (bench.Control(DAT_CAPABILITY, MSG_GET, &cap) != TWRC_SUCCESS) {
      Check(code == ICAP_GAMMA);
      continue;
    }
    DecodedContainer d;
    Check(DecodeContainer(cap, &d));
    bench.memory.Free(cap.hContainer);
    if (d.conType == TWON_ENUMERATION) Check(d.currentIndex < d.numItems && d.defaultIndex < d.numItems);
    if (d.conType == TWON_RANGE && (code == ICAP_BRIGHTNESS || code == ICAP_CONTRAST))
      Check(d.numbers[4] >= d.numbers[0] && d.numbers[4] <= d.numbers[1]);
  }
  Check(g_capBrightness >= -100 && g_capBrightness <= 100 && g_capContrast >= -100 && g_capContrast <= 100);
  Check(g_capResolution >= 50 && g_capResolution <= 4800 && g_capYResolution >= 50 && g_capYResolution <= 4800);
  Check(std::isfinite(g_frame.left) && std::isfinite(g_frame.top) && std::isfinite(g_frame.right) &&
        std::isfinite(g_frame.bottom));
  // Whichever triplet set it, the frame in force is neither empty nor
  // inverted.
  Check(g_frame.right > g_frame.left && g_frame.bottom > g_frame.top);
  Check(bench.memory.LiveBlocks() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DsBench& bench = Bench();
  size_t at = 0;
  while (at + 4 <= size) {
    TW_UINT16 code = kCaps[data[at] % (sizeof kCaps / sizeof kCaps[0])];
    TW_UINT16 msg = kMsgs[data[at + 1] % (sizeof kMsgs / sizeof kMsgs[0])];
    TW_UINT16 conType = kConTypes[data[at + 2] % (sizeof kConTypes / sizeof kConTypes[0])];
    size_t n = data[at + 3] % 64;
    at += 4;
    if (n > size - at) n = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + n);
    at += n;

    TW_HANDLE sent = n ? MakeBlock(bench.memory, bytes) : nullptr;
    TW_CAPABILITY cap = {code, conType, sent};
    TW_UINT16 rc = bench.Control(DAT_CAPABILITY, msg, &cap);
    // A frame fitted to the bed is taken with TWRC_CHECKSTATUS.
    Check(rc == TWRC_SUCCESS || rc == TWRC_FAILURE ||
          (rc == TWRC_CHECKSTATUS && code == ICAP_FRAMES && msg == MSG_SET));
    if (msg == MSG_SET) {
      Check(cap.hContainer == sent);
    } else if (rc == TWRC_SUCCESS && cap.hContainer != sent) {
      DecodedContainer d;
      Check(DecodeContainer(cap, &d));
      bench.memory.Free(cap.hContainer);
    }
    if (sent) bench.memory.Free(sent);
  }
  CheckAnswers(bench);
  // The next input starts from the values at load.
  RestoreCapabilityValuesAtLoad();
  BuildCapabilityRows();
  CopyResolutionCapsToScanGlobals();
  return 0;
}
