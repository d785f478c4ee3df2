// The colour library's entries as its callers bind them by name: the device
// monitor (the scan-time colour job) and the data source (colour jobs over
// images it holds). The library file is the model prefix followed by
// "cl64.dll" beside the 64-bit device monitor and "cl.dll" in the 32-bit
// world; its blocks (KoraxJobBlock, ScanAdjustBlock, RgbCurveTable, GapTriple)
// are those of devmon.h.
//
// A job: InitKORAX(block) gives the handle; Start...Job calls add steps;
// CreateKORAX makes it ready; KORAX runs it over device lines, and the
// library writes each output line at the address the block's getReadPointer
// callback gives and then calls advanceReadPointer; EndKORAX writes the lines
// it still holds the same way and releases the job. EndKORAX of a job that
// has ended, or of handle 0, does nothing.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"

// The entries use the stdcall convention in 32-bit builds.
#if defined(_WIN32) && !defined(_WIN64)
#define KORAX_CALL __stdcall
#else
#define KORAX_CALL
#endif

typedef uint32_t KoraxJob;  // the data source reads it as signed: negative = failure

typedef KoraxJob(KORAX_CALL* InitKORAXFn)(KoraxJobBlock* block);
// (job, 16 or 0, 0, filter strength, 0, 0, 0)
typedef int32_t(KORAX_CALL* StartFilterJobFn)(KoraxJob job, int32_t kind, int32_t reserved, uint8_t strength,
                                              int32_t, int32_t, int32_t);
typedef int32_t(KORAX_CALL* StartAdjustJobFn)(KoraxJob job, const ScanAdjustBlock* adjust);
// The curve is copied; the adjustment block may be null.
typedef int32_t(KORAX_CALL* StartAdjustCurveJobFn)(KoraxJob job, const RgbCurveTable* curve,
                                                   const ScanAdjustBlock* adjust);
// (job, 1 flatbed or 2 feeder, 0, sensor offset, chip size, 3, 5, 15 triples)
typedef int32_t(KORAX_CALL* StartCisInfoJobFn)(KoraxJob job, int32_t source, int32_t reserved, uint32_t offset,
                                               uint32_t chipSize, int32_t, int32_t, const GapTriple* table);
typedef int32_t(KORAX_CALL* CreateKORAXFn)(KoraxJob job);
// (job, first device line, 0, lines, number of the first line within the page)
typedef int32_t(KORAX_CALL* KORAXFn)(KoraxJob job, const uint8_t* lines, int32_t reserved, int32_t count,
                                     int32_t firstLine);
typedef int32_t(KORAX_CALL* EndKORAXFn)(KoraxJob job);
// (kind, three gammas x 100, input lows, input highs, output lows, output
// highs (three each, red, green, blue), the table to fill) -> 0 failure.
typedef int32_t(KORAX_CALL* CreateRGBCurveFn)(int32_t kind, const int32_t* gamma, const int32_t* inputLow,
                                              const int32_t* inputHigh, const int32_t* outputLow,
                                              const int32_t* outputHigh, RgbCurveTable* table);
// StartFilter, StartKORAX, StartColorAdjust: one value each, used by nobody.
typedef int32_t(KORAX_CALL* KoraxOneValueFn)(int32_t);
