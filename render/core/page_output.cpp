/*
 * Sends a finished page to the output library as white strips of up to 256 lines.
 * ClosePageDisplayList moves the page's band lists into a record, and prt_CheckInPage prints the
 * page and frees that record. The strips share one band buffer, which is kept from page to page
 * until FreeBandBuffer. Row width, page length and band count come from the page state, so they
 * must be set before a page is checked in.
 */
#include "core/page_output.h"

#include <mutex>

#include "core/allocator.h"
#include "core/components.h"
#include "core/job_info.h"
#include "core/media_tables.h"
#include "core/page_state.h"
#include "core/printer_writer.h"
#include "graphics/graphics_state.h"
#include "raster/band_tables.h"
#include "raster/recorder.h"

namespace rm {

// Until the band lists are closed into it, a page's record only carries what
// the blank output needs.
struct PageListRecord {
  uint16_t copies;
  PageBandLists bands;
};

namespace {
uint8_t* g_bandBuffer = nullptr;
uint32_t g_bandBufferBytes = 0;
uint16_t g_pageCopies = 1;
PageListRecord* g_pendingRecord = nullptr;

// Sends the current page as white strips; 0 when the band buffer can't be had.
int OutputBlankPage(uint8_t paperCode);
}  // namespace

void FillPageInfo(uint16_t copies) { g_pageCopies = copies; }

PageListRecord* ClosePageDisplayList() {
  auto* record = static_cast<PageListRecord*>(ModuleAlloc(sizeof(PageListRecord)));
  if (!record) {
    // The band lists have not been taken at this point, so they stay with the page and
    // ResetPageLists can still discard them.
    PageOutOfMemory = 1;
    return nullptr;
  }
  record->copies = g_pageCopies;
  TakePageBandLists(&record->bands);
  // Only a note of the record: the caller hands it on to be freed, and ForgetPendingPageList drops
  // the pointer without freeing anything.
  g_pendingRecord = record;
  return record;
}

void FreePageDisplayList(PageListRecord* record) {
  if (record) {
    FreePageBandLists(&record->bands);
    ModuleFree(record);
  }
  // Clears the note so that it never points at freed memory. The counters below move for a null
  // record too.
  if (record == g_pendingRecord) g_pendingRecord = nullptr;
  --PagesPending;
  ++PrintedPageCount;
}

int prt_CheckInPage(PageListRecord* record) {
  ++PageSerial;
  // A media code beyond the table takes entry 0.
  const int printed = OutputBlankPage(kMediaInfo[MediaCode < kMediaNameCount ? MediaCode : 0].paperCode);
  FreePageDisplayList(record);
  ++PrintedPageCount;  // two per page, like the page serial
  return printed;
}

void ForgetPendingPageList() { g_pendingRecord = nullptr; }

void InitPageDescRing() { FreeBandBuffer(); }

void FreeBandBuffer() {
  if (g_bandBuffer) ModuleFree(g_bandBuffer);
  g_bandBuffer = nullptr;
  g_bandBufferBytes = 0;
}

void ResetPageLists() {
  DiscardPageBandLists();
  PopAllGraphicsStates();
  FreePagePaths();
  ResetPageBands();
  ResetPageColorState();
}

namespace {
int OutputBlankPage(uint8_t paperCode) {
  const uint32_t rowBytes = static_cast<uint32_t>(BandRowWords) * 4;
  // For example, 160 words make rows of 640 bytes, or 5120 dots, and a band of 163840 bytes.
  const uint32_t bytes = rowBytes * kBandLines;
  // Zero is kept for lack of memory, so a page without row width counts as done, with nothing
  // sent.
  if (bytes == 0) return 1;
  // The buffer only grows. The old one is released first, so after a failed allocation the size is
  // 0 and the next page tries again.
  if (g_bandBufferBytes < bytes) {
    FreeBandBuffer();
    g_bandBuffer = static_cast<uint8_t*>(ModuleAlloc(bytes));
    if (!g_bandBuffer) return 0;
    g_bandBufferBytes = bytes;
  }
  ClearBytes(g_bandBuffer, bytes);
  // A collated job asks for each page once, because WriteToPrinter keeps a copy of the page data
  // for replay. Otherwise the job's count is used, with zero or less taken as 1.
  const uint16_t copies = JobCollate() == 1 ? 1 : static_cast<uint16_t>(JobCopies() > 0 ? JobCopies() : 1);
  auto startPage = [&] {
    std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
    return g_fm.ZStartPage(rowBytes * 8, static_cast<uint16_t>(PageLengthDots), paperCode,
                           static_cast<uint8_t>(JobI32(job::kMediaType)), JobByte(job::kPageOptions),
                           JobByte(job::kPageOptions + 1), printJobInfo + job::kResolutionMode, copies,
                           static_cast<uint16_t>(JobI32(job::kCustomWidth)),
                           static_cast<uint16_t>(JobI32(job::kCustomLength)));
  };
  // A refused start is tried once more after a restart. The write lock is free during the restart,
  // since startPage releases it on return.
  if (startPage() != 1) {
    if (!RestartJobAndDocument() || startPage() != 1) return 1;
  }
  for (int32_t band = 0; band < BandCount; ++band) {
    const int32_t first = band * kBandLines;
    int32_t lines = PageLengthDots - first;
    if (lines > kBandLines) lines = kBandLines;
    if (lines <= 0) break;
    std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
    g_fm.ZOutputStrip(g_bandBuffer, static_cast<uint16_t>(first), static_cast<uint32_t>(lines), 0);
  }
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  g_fm.ZEndPage();
  return 1;
}

}  // namespace

}  // namespace rm
