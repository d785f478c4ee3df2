// Sequences of control triplets, with arbitrary data, origins and device
// answers, against the object graph over the fakes: no crash, no leak, and
// the source always in one of its five states.
//
// Seeds reach: CDsAssistor::OpenDS CDsAssistor::EnableDS CMsgSetupFileXfer::HandleMessage CMsgImageNativeXfer::HandleMessage CDsAssistor::AcquireImage CDsAssistor::EndXfer
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "testing/ds_fakes.h"
#include "testing/fuzz_bench.h"

namespace {

const TW_UINT16 kDats[] = {DAT_IDENTITY,    DAT_USERINTERFACE, DAT_STATUS,    DAT_PENDINGXFERS,
                           DAT_CAPABILITY,  DAT_EVENT,         DAT_PARENT,    DAT_IMAGEINFO,
                           DAT_IMAGENATIVEXFER, DAT_SETUPFILEXFER, 0x7777};
const TW_UINT16 kMsgs[] = {MSG_GET,       MSG_SET,       MSG_RESET,        MSG_OPENDS,      MSG_CLOSEDS,
                           MSG_ENABLEDS,  MSG_DISABLEDS, MSG_ENABLEDSUIONLY, MSG_PROCESSEVENT, MSG_ENDXFER,
                           MSG_GETFIRST,  MSG_NULL};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DsBench& bench = FreshFuzzBench();
  alignas(8) uint8_t buffer[1100];
  size_t at = 0;
  while (at + 4 <= size) {
    uint8_t dat = data[at], msg = data[at + 1], flags = data[at + 2], fill = data[at + 3];
    at += 4;
    std::memset(buffer, fill, sizeof buffer);
    size_t n = size - at < 64 ? size - at : 64;
    std::memcpy(buffer, data + at, n);
    TW_UINT16 theDat = kDats[dat % (sizeof kDats / sizeof kDats[0])];
    TW_UINT16 theMsg = kMsgs[msg % (sizeof kMsgs / sizeof kMsgs[0])];
    if (theMsg == MSG_PROCESSEVENT && (flags & 0x40)) {
      // A TW_EVENT must point at a host message (the fakes never read it).
      TW_EVENT event = {buffer + 64, 0};
      std::memcpy(buffer, &event, sizeof event);
    } else if (theMsg == MSG_PROCESSEVENT) {
      TW_EVENT event = {nullptr, 0};
      std::memcpy(buffer, &event, sizeof event);
    }
    // Small pages, so that a transfer in state 600 stays quick.
    bench.ui.script.outputPixels = 1u + fill % 97u;
    bench.ui.script.outputLines = 1u + (fill >> 3) % 13u;
    bench.ui.script.scanSource = flags & 1;
    bench.ui.script.scanWithoutUIResult = (flags >> 1) & 1;
    bench.ui.script.takesEvents = (flags >> 2) & 1;
    bench.ui.script.setupResult = (flags >> 3) & 1 ? -1 : 0;
    bench.device.paperCheckAnswer = static_cast<int8_t>(fill);
    bench.platform.space.totalFree = (flags >> 4) & 1 ? 0 : 1000000000000ull;
    TW_IDENTITY stranger = bench.app;
    stranger.Id = 99;
    TW_IDENTITY* origin = (flags >> 5) == 1 ? nullptr : (flags >> 5) == 2 ? &stranger : &bench.app;
    void* payload = (flags >> 5) == 3 ? nullptr : buffer;
    bench.CallFrom(origin, DG_CONTROL, theDat, theMsg, payload);
    if (!g_pDsAssistor) std::abort();
    TW_UINT16 state = bench.assistor().GetState();
    if (state != 300 && state != 400 && state != 500 && state != 600 && state != 700) std::abort();
    if (state >= 500 && !bench.assistor().MainDialog()) std::abort();  // enabled means a dialog exists
  }
  return 0;
}
