/*
 * Exposes one process-wide engine through C entry points. The entries pass their arguments
 * unchanged to Locked, which holds the lock while a lambda runs on the shared engine, so calls
 * from several threads take turns. State checks, logging and injected failures all happen in the
 * engine, and its result is returned as it is.
 */
#include "fm_exports.h"

#include <mutex>

#include "fm_engine.h"

namespace {

// One library state per process. The lock is recursive so that a call made
// from inside the output callback reaches the engine, which refuses it,
// instead of deadlocking.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

fmstandin::Engine& TheEngine() {
  static fmstandin::Engine engine;
  return engine;
}

template <typename F>
auto Locked(F&& f) {
  // Held until the result has been computed; the auto return type hands back a value, not a
  // reference into the engine.
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return f(TheEngine());
}

// Keeps the text handed out by FmStandIn_CallLog stable until the next call.
std::string& LogCopy() {
  static std::string copy;
  return copy;
}

}  // namespace

extern "C" {

int16_t FM_CALL ZStartJob() {
  return Locked([](auto& e) { return e.StartJob(); });
}

int16_t FM_CALL ZStartDoc() {
  return Locked([](auto& e) { return e.StartDoc(); });
}

int16_t FM_CALL ZStartDocEx(fm::WriteCallback out, const void* docBlock, uint16_t docLength) {
  return Locked([&](auto& e) { return e.StartDocEx(out, docBlock, docLength); });
}

int16_t FM_CALL ZStartPage(uint32_t widthPixels, uint16_t lengthLines, uint8_t paperCode, uint8_t mediaType,
                           uint8_t option24, uint8_t option25, const uint8_t* jobBytes1124, uint16_t copies,
                           uint16_t customWidth, uint16_t customLength) {
  return Locked([&](auto& e) {
    return e.StartPage(widthPixels, lengthLines, paperCode, mediaType, option24, option25, jobBytes1124, copies,
                       customWidth, customLength);
  });
}

int16_t FM_CALL ZOutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lineCount, uint32_t reserved) {
  return Locked([&](auto& e) { return e.OutputStrip(rows, firstLine, lineCount, reserved); });
}

int16_t FM_CALL ZAbortJob() {
  return Locked([](auto& e) { return e.AbortJob(); });
}

int16_t FM_CALL ZEndPage() {
  return Locked([](auto& e) { return e.EndPage(); });
}

int16_t FM_CALL ZEndDoc() {
  return Locked([](auto& e) { return e.EndDoc(); });
}

int16_t FM_CALL ZGetLastError() {
  return Locked([](auto& e) { return e.GetLastError(); });
}

int16_t FM_CALL ZQueryPrintStatus() {
  return Locked([](auto& e) { return e.QueryPrintStatus(); });
}

int16_t FM_CALL ZEndJob() {
  return Locked([](auto& e) { return e.EndJob(); });
}

const char* FM_CALL FmStandIn_CallLog() {
  return Locked([](auto& e) {
    // Later entries append to the engine's own log, which may move its buffer, while this copy
    // stays put. The next FmStandIn_CallLog overwrites it, so a caller that needs the text longer
    // must copy it.
    LogCopy() = e.CallLog();
    return LogCopy().c_str();
  });
}

void FM_CALL FmStandIn_Reset() {
  Locked([](auto& e) { e.Reset(); });
}

int32_t FM_CALL FmStandIn_FailNext(const char* entry, int32_t count) {
  // Checked here because FailNext takes a string_view, which must not be built from a null
  // pointer.
  if (!entry) return 0;
  return Locked([&](auto& e) { return e.FailNext(entry, count) ? 1 : 0; });
}

}  // extern "C"
