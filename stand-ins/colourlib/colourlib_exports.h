// The colour library stand-in's exports: the twelve entries of
// devmon/colour_library.h, and two for tests.
//
// Test exports (bound by nobody but tests):
//   VexorCl_CallLog()  the call log, one line per entry call
//                      ("CreateKORAX(job=1) -> 0"); valid until the next call
//                      into the library
//   VexorCl_Reset()    no jobs, empty log, handles from 1 again
// With VEXORCL_LOG naming a file, every log line is also appended there.
#pragma once
#include <cstdint>

#include "devmon/colour_library.h"

#if defined(_WIN32)
#define VEXORCL_EXPORT
#else
#define VEXORCL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
VEXORCL_EXPORT KoraxJob KORAX_CALL InitKORAX(KoraxJobBlock* block);
VEXORCL_EXPORT int32_t KORAX_CALL StartFilterJob(KoraxJob job, int32_t kind, int32_t reserved, uint8_t strength,
                                                 int32_t a, int32_t b, int32_t c);
VEXORCL_EXPORT int32_t KORAX_CALL StartAdjustJob(KoraxJob job, const ScanAdjustBlock* adjust);
VEXORCL_EXPORT int32_t KORAX_CALL StartAdjustCurveJob(KoraxJob job, const RgbCurveTable* curve,
                                                      const ScanAdjustBlock* adjust);
VEXORCL_EXPORT int32_t KORAX_CALL StartCisInfoJob(KoraxJob job, int32_t source, int32_t reserved, uint32_t offset,
                                                  uint32_t chipSize, int32_t a, int32_t b, const GapTriple* table);
VEXORCL_EXPORT int32_t KORAX_CALL CreateKORAX(KoraxJob job);
VEXORCL_EXPORT int32_t KORAX_CALL KORAX(KoraxJob job, const uint8_t* lines, int32_t reserved, int32_t count,
                                        int32_t firstLine);
VEXORCL_EXPORT int32_t KORAX_CALL EndKORAX(KoraxJob job);
VEXORCL_EXPORT int32_t KORAX_CALL CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow,
                                                 const int32_t* inputHigh, const int32_t* outputLow,
                                                 const int32_t* outputHigh, RgbCurveTable* table);
VEXORCL_EXPORT int32_t KORAX_CALL StartFilter(int32_t value);
VEXORCL_EXPORT int32_t KORAX_CALL StartKORAX(int32_t value);
VEXORCL_EXPORT int32_t KORAX_CALL StartColorAdjust(int32_t value);

VEXORCL_EXPORT const char* KORAX_CALL VexorCl_CallLog();
VEXORCL_EXPORT void KORAX_CALL VexorCl_Reset();
}

namespace vexorcl {
// For tests that link the stand-in: the `nth` call (from 1) of the named
// entry from now on faults with an access violation, once. VexorCl_Reset
// forgets it.
void FaultOnCall(const char* entry, int nth);
// An entry by its exported name (null for any other name), for callers that
// link the stand-in into their own program.
void* EntryByName(const char* name);
}  // namespace vexorcl
