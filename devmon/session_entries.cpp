// DevMon_Open, DevMon_StartScan, DevMon_Close and the two entries that hand
// the session record out and back.
#include "devmon/session_entries.h"

#include <cstdlib>

#include "devmon/colour_binding.h"
#include "devmon/devmon.h"
#include "devmon/guard.h"
#include "devmon/lock.h"
#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/reader_thread.h"
#include "devmon/registry.h"
#include "devmon/session.h"
#include "devmon/session_hooks.h"
#include "devmon/status.h"
#include "devmon/twain_log.h"

namespace dm {
namespace {

void FreeSessionBuffers(DevMonSession& s) {
  for (auto& band : s.jpegBand) {
    std::free(band);
    band = nullptr;
  }
  std::free(s.pairLine);
  s.pairLine = nullptr;
  std::free(s.colourOutput);
  s.colourOutput = nullptr;
  s.colourOutputSize = 0;
  s.colourOutputSpare = 0;
  std::free(s.toneCurve);
  s.toneCurve = nullptr;
  FreeColourLibrary(s);
}

}  // namespace

void ApplyTestFlag(DevMonSession& s, uint8_t testFlag) {
  const uint8_t low = testFlag & 0x0F;
  if (low == 1 || low == 3) {
    s.pushMode = 1;
  } else if (testFlag == 6) {
    s.pushMode = 2;
  } else if (testFlag == 7) {
    s.pushMode = 3;
  } else if (testFlag == 8) {
    s.pushMode = 4;
  } else if (testFlag == 10) {
    SetAdjustmentWord(s, 10, 0, 0);
  }
}

int32_t CloseSession() {
  Log("DevMon_Close Called!");
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  ReleaseTwainLog(*s);
  if (!StopReader(*s)) {
    // The thread may still read the pipes and write the rings and the
    // record: none of them is released. The record stops being the session.
    Log("***DevMon_Close the reader thread has not ended: the session is left to it");
    g_session = nullptr;
    return 0;
  }
  s->usb.close();
  FreeRings(*s);
  ChannelOf(*s).release(Release::kSessionEnd);
  if (static_cast<uint32_t>(s->colourInputLines) < s->deviceLines.load()) EndColourJob(*s);
  FreeSessionBuffers(*s);
  Log("DevMon_Close BulkOut=%d, BulkIn=%d", HandleNumber(s->usb.bulkOut()), HandleNumber(s->usb.bulkIn()));
  FreeMutex(s);
  FreeSession(s);
  Log("DevMon_Close return DEVMON_STATUS_OK");
  return 0;
}

void AttachProcess(void* module) {
  g_moduleHandle = module;
  Log("Devmon DllMain DLL_PROCESS_ATTACH!");
  Log("Disable TLS for Signle Deivce");
}

void DetachProcess(void* module, uint32_t threadId) {
  g_moduleHandle = module;
  Log("Devmon DllMain DLL_PROCESS_DETACH==%d", threadId);
  FreeNetworkLibrary();
  // A record still present is freed as memory; its pipes, events and the
  // colour library are left to the ending process. Its reader thread is
  // stopped first. (A thread started from within the library keeps the
  // library loaded while it runs, so the library is unloaded while a
  // session's thread runs only when the process ends, after its threads.)
  if (!g_session) return;
  if (g_session->readerThread && !StopReader(*g_session)) return;  // still in use: leave it
  FreeSession(g_session);
}

}  // namespace dm

using namespace dm;

extern "C" DevMonStatus DEVMON_CALL DevMon_Open(uint32_t* logged, uint32_t* capability, int32_t* pushScan,
                                                int32_t* deviceSelection, const char* portText) {
  return Guarded("DevMon_Open", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    const int32_t pushFlag = pushScan ? *pushScan : 0;
    const int32_t selection = deviceSelection ? *deviceSelection : 0;
    Log("DevMon_Open V3119 Called(%d,%d,%d,%d) at %s", logged ? *logged : 0, capability ? *capability : 0, pushFlag,
        selection, g_platform.localTimeText().c_str());
    if (g_session) {
      // One session per process: the open one stays as it is (with its
      // pipes, lock and thread) until DevMon_Close.
      Log("***DevMon_Open Return=%d(%s): a session is still open", DEVMON_ERROR, StatusText(DEVMON_ERROR));
      return DEVMON_ERROR;
    }
    DevMonSession* s = NewSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    g_session = s;
    s->networkFlag = g_locatedFlag;
    g_locatedFlag = 0;
    s->flatbedOffset = -1;
    g_modelPath = OwnModelPath();
    s->modelIndex = g_modelPath.index == kNoModel ? kDefaultModelRow : g_modelPath.index;
    if (capability) *capability = DEVMON_CAPABILITY;

    const char* name = selection == DEVMON_ANY_DEVICE ? "AllDevice" : g_modelPath.prefix.c_str();
    if (UsbInitializeMFP(portText, name) < 0) {
      Log("***DevMon_Open UsbInitializeMFP Failed");
      CloseSession();
      return DEVMON_ERROR_OPEN_FAILED;
    }
    if (!BindColourLibrary(*s)) {
      Log("***DevMon_Open SetKoraxJobParameter Failed(load korax.dll)");
      CloseSession();
      return DEVMON_ERROR_OPEN_FAILED;
    }
    s->pushMode = pushFlag;
    uint8_t testFlag = 0;
    if (ReadRegistry(kTestFlag, &testFlag) == 0) {
      ApplyTestFlag(*s, testFlag);
      Log("***DevMon_Open TestFlag=%d, PushScanFlag=%d", testFlag, pushFlag);
    }
    GuardTwainLog(*s);
    if (!StartReader(*s)) {
      Log("***DevMon_Open reader thread not started");
      CloseSession();
      return DEVMON_ERROR_OPEN_FAILED;
    }
    Log("DevMon_Open Capability =%d Return DEVMON_STATUS_OK", DEVMON_CAPABILITY);
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_Close(void) {
  return Guarded("DevMon_Close", DevMonStatus{DEVMON_ERROR}, [] { return CloseSession(); });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_StartScan(void) {
  return Guarded("DevMon_StartScan", DevMonStatus{DEVMON_ERROR}, []() -> DevMonStatus {
    Log("DevMon_StartScan Called!");
    DevMonSession* s = CurrentSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    if (!s->rings[0]) {
      // The reader would have nowhere to put the page.
      Log("***DevMon_StartScan Return=%d(%s): no scan parameters set", DEVMON_ERROR, StatusText(DEVMON_ERROR));
      return DEVMON_ERROR;
    }
    // Everything the woken reader thread reads is in place before the event.
    s->endState = DEVMON_STATUS_SCANNING;
    s->scanStatus = DEVMON_STATUS_SCANNING;
    for (int i = 0; i < 2; ++i) {
      s->ringIn[i] = 0;
      s->ringOut[i] = 0;
    }
    s->colourInputLines = 0;
    s->linesDelivered = 0;
    s->colourOutputHeld = 0;
    s->colourOutputReadPos = 0;
    s->pageFailure = 0;
    for (int i = 0; i < 2; ++i) {
      s->bandReady[i] = false;
      s->bandProduced[i] = 0;
      s->jpegDone[i] = false;
      s->needDataAt[i].reset();
    }
    s->silenceIn = 0;
    s->silenceSinceMs = g_platform.monotonicMs();
    s->silenceHadRoom = true;
    s->deviceSilent = 0;
    s->abortFlag = 0;
    if (s->startEvent) g_platform.setEvent(s->startEvent);
    // Not read back: the woken reader may have ended the page already.
    return DEVMON_STATUS_SCANNING;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_GetThreadData(void** session) {
  return Guarded("DevMon_GetThreadData", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_GetThreadData Called!");
    if (!session) return DEVMON_ERROR_NO_SESSION;
    DevMonSession* s = CurrentSession();
    if (!s) return DEVMON_ERROR_NO_SESSION;
    *session = s;
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_SetThreadData(void* session) {
  return Guarded("DevMon_SetThreadData", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_SetThreadData Called!");
    if (!session) return DEVMON_ERROR;
    g_session = static_cast<DevMonSession*>(session);  // the previous record is neither closed nor freed
    return 0;
  });
}
