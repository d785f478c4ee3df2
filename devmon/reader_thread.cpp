/*
 * Owns the life of the reader thread and its start event: both are made together and released
 * together, once the thread is known to have ended. The reader state and the abort flag carry the
 * stop request to the loop.
 */
#include "devmon/reader_thread.h"

#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/session.h"

namespace dm {
namespace {

constexpr int kStopSteps = 1000;
constexpr uint32_t kStopStepMs = 100;

void ReaderMain(void* session) { Device2BufferLoop1(*static_cast<DevMonSession*>(session)); }

}  // namespace

bool StartReader(DevMonSession& s) {
  s.startEvent = g_platform.createEvent();
  if (!s.startEvent) return false;
  g_platform.resetEvent(s.startEvent);
  // Must precede the thread's start: the loop exits at once on any other state.
  s.readerState = kReaderRunning;
  s.readerThread = g_platform.startThread(ReaderMain, &s);
  return s.readerThread != nullptr;
}

bool StopReader(DevMonSession& s) {
  // Set before the event, so that the woken reader finds the request.
  s.readerState = kReaderStopRequested;
  if (!s.startEvent && !s.readerThread) return true;
  if (s.startEvent) {
    s.abortFlag = 1;
    g_platform.setEvent(s.startEvent);
  }
  const uint64_t start = g_platform.monotonicMs();
  bool ended = s.readerThread == nullptr;
  for (int step = 0; step < kStopSteps && !ended; ++step) {
    // Repeated in each step, because the reader may enter another read after an earlier cancel.
    ChannelOf(s).cancel();  // a read the thread is blocked in returns
    ended = g_platform.waitThread(s.readerThread, kStopStepMs);
  }
  const double seconds = static_cast<double>(g_platform.monotonicMs() - start) / 1000.0;
  Log("%sDevMon_Close(%d) CleanDataTime=%4.1f,ScannerStatus=%d ", ended ? "" : "***", s.readerState.load(), seconds,
      s.scanStatus.load());
  if (!ended) return false;
  if (s.readerThread) g_platform.closeHandle(s.readerThread);
  // Cleared handles let a repeated stop return true early.
  s.readerThread = nullptr;
  if (s.startEvent) g_platform.closeHandle(s.startEvent);
  s.startEvent = nullptr;
  return true;
}

}  // namespace dm
