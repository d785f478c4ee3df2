#include "colourlib_exports.h"

#include <cstring>
#include <mutex>
#include <string>

#include "colourlib_engine.h"

namespace {

// One library state per process; recursive, since the callbacks run inside
// KORAX and EndKORAX.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

template <typename F>
auto Locked(F&& f) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  return f(vexorcl::TheEngine());
}

// Keeps the text handed out by VexorCl_CallLog stable until the next call.
// At namespace scope like the engine (colourlib_engine.cpp): no guarded
// static in this library (the lock above is constant-initialised and needs
// no guard).
std::string g_logCopy;
std::string& LogCopy() { return g_logCopy; }

// A fault asked for by a test (vexorcl::FaultOnCall): the entry's name and
// how many of its calls are still to run normally.
std::string g_faultEntry;
int g_faultCallsLeft = 0;

// Faults the way a broken library does, with a write through a null
// pointer, before the library's lock is taken (so that a caller that
// survives the fault finds the library usable again).
void FaultIfAsked(const char* entry) {
  if (g_faultEntry.empty() || g_faultEntry != entry) return;
  if (g_faultCallsLeft-- > 0) return;
  g_faultEntry.clear();
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

extern "C" {

KoraxJob KORAX_CALL InitKORAX(KoraxJobBlock* block) {
  FaultIfAsked("InitKORAX");
  return Locked([&](auto& e) { return e.Init(block); });
}

int32_t KORAX_CALL StartFilterJob(KoraxJob job, int32_t kind, int32_t reserved, uint8_t strength, int32_t a,
                                  int32_t b, int32_t c) {
  FaultIfAsked("StartFilterJob");
  return Locked([&](auto& e) { return e.StartFilterJob(job, kind, reserved, strength, a, b, c); });
}

int32_t KORAX_CALL StartAdjustJob(KoraxJob job, const ScanAdjustBlock* adjust) {
  FaultIfAsked("StartAdjustJob");
  return Locked([&](auto& e) { return e.StartAdjustJob(job, adjust); });
}

int32_t KORAX_CALL StartAdjustCurveJob(KoraxJob job, const RgbCurveTable* curve, const ScanAdjustBlock* adjust) {
  FaultIfAsked("StartAdjustCurveJob");
  return Locked([&](auto& e) { return e.StartAdjustCurveJob(job, curve, adjust); });
}

int32_t KORAX_CALL StartCisInfoJob(KoraxJob job, int32_t source, int32_t reserved, uint32_t offset, uint32_t chipSize,
                                   int32_t a, int32_t b, const GapTriple* table) {
  FaultIfAsked("StartCisInfoJob");
  return Locked([&](auto& e) { return e.StartCisInfoJob(job, source, reserved, offset, chipSize, a, b, table); });
}

int32_t KORAX_CALL CreateKORAX(KoraxJob job) {
  FaultIfAsked("CreateKORAX");
  return Locked([&](auto& e) { return e.Create(job); });
}

int32_t KORAX_CALL KORAX(KoraxJob job, const uint8_t* lines, int32_t reserved, int32_t count, int32_t firstLine) {
  FaultIfAsked("KORAX");
  return Locked([&](auto& e) { return e.Run(job, lines, reserved, count, firstLine); });
}

int32_t KORAX_CALL EndKORAX(KoraxJob job) {
  FaultIfAsked("EndKORAX");
  return Locked([&](auto& e) { return e.End(job); });
}

int32_t KORAX_CALL CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow,
                                  const int32_t* inputHigh, const int32_t* outputLow, const int32_t* outputHigh,
                                  RgbCurveTable* table) {
  FaultIfAsked("CreateRGBCurve");
  return Locked(
      [&](auto& e) { return e.CreateRGBCurve(kind, gamma, inputLow, inputHigh, outputLow, outputHigh, table); });
}

int32_t KORAX_CALL StartFilter(int32_t value) {
  FaultIfAsked("StartFilter");
  return Locked([&](auto& e) { return e.OneValue("StartFilter", value); });
}

int32_t KORAX_CALL StartKORAX(int32_t value) {
  FaultIfAsked("StartKORAX");
  return Locked([&](auto& e) { return e.OneValue("StartKORAX", value); });
}

int32_t KORAX_CALL StartColorAdjust(int32_t value) {
  FaultIfAsked("StartColorAdjust");
  return Locked([&](auto& e) { return e.OneValue("StartColorAdjust", value); });
}

const char* KORAX_CALL VexorCl_CallLog() {
  return Locked([](auto& e) {
    LogCopy() = e.callLog();
    return LogCopy().c_str();
  });
}

void KORAX_CALL VexorCl_Reset() {
  g_faultEntry.clear();
  Locked([](auto& e) {
    e.reset();
    return 0;
  });
}

}  // extern "C"

namespace vexorcl {

void FaultOnCall(const char* entry, int nth) {
  g_faultEntry = entry ? entry : "";
  g_faultCallsLeft = nth > 1 ? nth - 1 : 0;
}

void* EntryByName(const char* name) {
  struct Row {
    const char* name;
    void* entry;
  };
  static const Row kRows[] = {
      {"InitKORAX", reinterpret_cast<void*>(&InitKORAX)},
      {"StartFilterJob", reinterpret_cast<void*>(&StartFilterJob)},
      {"StartAdjustJob", reinterpret_cast<void*>(&StartAdjustJob)},
      {"StartAdjustCurveJob", reinterpret_cast<void*>(&StartAdjustCurveJob)},
      {"StartCisInfoJob", reinterpret_cast<void*>(&StartCisInfoJob)},
      {"CreateKORAX", reinterpret_cast<void*>(&CreateKORAX)},
      {"KORAX", reinterpret_cast<void*>(&KORAX)},
      {"EndKORAX", reinterpret_cast<void*>(&EndKORAX)},
      {"CreateRGBCurve", reinterpret_cast<void*>(&CreateRGBCurve)},
      {"StartFilter", reinterpret_cast<void*>(&StartFilter)},
      {"StartKORAX", reinterpret_cast<void*>(&StartKORAX)},
      {"StartColorAdjust", reinterpret_cast<void*>(&StartColorAdjust)},
      {"VexorCl_CallLog", reinterpret_cast<void*>(&VexorCl_CallLog)},
      {"VexorCl_Reset", reinterpret_cast<void*>(&VexorCl_Reset)},
  };
  if (!name) return nullptr;
  for (const Row& r : kRows)
    if (std::strcmp(r.name, name) == 0) return r.entry;
  return nullptr;
}

}  // namespace vexorcl
