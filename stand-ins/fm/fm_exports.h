// The stand-in output library's exports: the eleven entries with the argument
// lists of core/fm_interface.h, and three for tests.
//
// Test exports (not bound by the module):
//   FmStandIn_CallLog()   the call log, one line per entry call
//                         ("ZStartPage(width=5104, ...) -> 1"); valid until
//                         the next call into the library
//   FmStandIn_Reset()     no job, empty log, no failures asked for
//   FmStandIn_FailNext(entry, n)  the next n calls of the named entry return 0
//                         and change nothing (n <= 0 cancels); returns 0 for
//                         an unknown name
// With MOLBYFM_LOG naming a file, every log line is also appended there.
#pragma once
#include <cstdint>

#include "job/fm_interface.h"

#if defined(_WIN32)
#define FM_EXPORT
#else
#define FM_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FM_EXPORT int16_t FM_CALL ZStartJob();
FM_EXPORT int16_t FM_CALL ZStartDoc();
FM_EXPORT int16_t FM_CALL ZStartDocEx(fm::WriteCallback out, const void* docBlock, uint16_t docLength);
FM_EXPORT int16_t FM_CALL ZStartPage(uint32_t widthPixels, uint16_t lengthLines, uint8_t paperCode,
                                     uint8_t mediaType, uint8_t option24, uint8_t option25,
                                     const uint8_t* jobBytes1124, uint16_t copies, uint16_t customWidth,
                                     uint16_t customLength);
FM_EXPORT int16_t FM_CALL ZOutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lineCount,
                                       uint32_t reserved);
FM_EXPORT int16_t FM_CALL ZAbortJob();
FM_EXPORT int16_t FM_CALL ZEndPage();
FM_EXPORT int16_t FM_CALL ZEndDoc();
FM_EXPORT int16_t FM_CALL ZGetLastError();
FM_EXPORT int16_t FM_CALL ZQueryPrintStatus();
FM_EXPORT int16_t FM_CALL ZEndJob();

FM_EXPORT const char* FM_CALL FmStandIn_CallLog();
FM_EXPORT void FM_CALL FmStandIn_Reset();
FM_EXPORT int32_t FM_CALL FmStandIn_FailNext(const char* entry, int32_t count);
}
