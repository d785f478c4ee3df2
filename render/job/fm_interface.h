// The output library's entries as the render module binds them by name.
//
// The library turns 1-bit bands into the printer's language and hands
// everything it produces back through the module's output callback. Results
// are 16-bit; 1 means success. The module relies on the calling order: job,
// document, then per sheet a page start, strips in line order and a page end;
// then document end and job end.
//
// Shared by the module (which binds the entries) and by the stand-in library
// in stand-ins/fm (which implements them).
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define FM_CALL __cdecl
#else
#define FM_CALL
#endif

namespace fm {

// Kinds passed to the output callback.
enum OutputKind : uint8_t {
  kJobHeader = 1,
  kJobTail = 2,
  kPageData = 3,  // any other value is page data; the keep-alive uses 3
};

// The module's output callback: data, length in bytes, kind. Returns 1 when
// written or accepted, 0 once the job has been abandoned.
using WriteCallback = int32_t(FM_CALL*)(const void* data, uint32_t length, uint8_t kind);

using ZStartJobFn = int16_t(FM_CALL*)();
// (output callback, document block = printJobInfo + 68, its length = printJobInfo + 64)
using ZStartDocExFn = int16_t(FM_CALL*)(WriteCallback out, const void* docBlock, uint16_t docLength);
// (width in pixels = band row bytes x 8, paper length in lines, printer paper
//  code, media-type code, printJobInfo +24, printJobInfo +25,
//  pointer to printJobInfo + 1124, copies, custom width, custom length in
//  thousandths of an inch)
using ZStartPageFn = int16_t(FM_CALL*)(uint32_t widthPixels, uint16_t lengthLines, uint8_t paperCode,
                                       uint8_t mediaType, uint8_t option24, uint8_t option25,
                                       const uint8_t* jobBytes1124, uint16_t copies, uint16_t customWidth,
                                       uint16_t customLength);
// (rows, each widthPixels / 8 bytes; first line of the strip on the page;
//  number of lines; 0)
using ZOutputStripFn = int16_t(FM_CALL*)(const uint8_t* rows, uint16_t firstLine, uint32_t lineCount,
                                         uint32_t reserved);
using ZEndPageFn = int16_t(FM_CALL*)();
using ZEndDocFn = int16_t(FM_CALL*)();
using ZEndJobFn = int16_t(FM_CALL*)();
// Bound but never called by the module.
using ZStartDocFn = int16_t(FM_CALL*)();
using ZAbortJobFn = int16_t(FM_CALL*)();
using ZGetLastErrorFn = int16_t(FM_CALL*)();
using ZQueryPrintStatusFn = int16_t(FM_CALL*)();

}  // namespace fm
