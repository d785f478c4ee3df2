#include "job/page_output.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"
#include "graphics/stroker.h"
#include "job/job_lifecycle.h"
#include "job/media_tables.h"
#include "job/page_rules.h"
#include "job/print_band.h"
#include "job/printer_writer.h"
#include "patterns/pattern_lifecycle.h"
#include "raster/band_dump.h"
#include "raster/recorder.h"
#include "text/glyph_cache.h"

namespace rm {

namespace {

// MediaSourceCode 0..10 to the tray code of the page information.
constexpr uint8_t kTrayCodes[11] = {7, 7, 0, 7, 1, 2, 7, 3, 4, 0, 0};
constexpr uint8_t kThinningMasks[4] = {0xEE, 0xDD, 0xBB, 0x77};

// The printer paper code of the job record (PaperSizeID): the host's code
// mapped at the job's or page's start, or the code of a media size given by
// name, 0 for a custom size.
uint8_t PagePaperCode() { return static_cast<uint8_t>(JobI32(job::kPaperCode)); }

bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

int CallStartPage(const SheetFormat& f) {
  const uint16_t copies = JobCollate() == 1 ? 1 : static_cast<uint16_t>(JobCopies() > 0 ? JobCopies() : 1);
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  const fm::ZStartPageFn startPage = CurrentJob().writer.fm.ZStartPage;
  if (!startPage) return 0;
  return startPage(f.widthPixels, f.lengthLines, f.paperCode, static_cast<uint8_t>(JobI32(job::kMediaType)),
                   JobByte(job::kPageOptions), JobByte(job::kPageOptions + 1),
                   CurrentJob().printJobInfo + job::kResolutionMode, copies,
                   static_cast<uint16_t>(JobI32(job::kCustomWidth)),
                   static_cast<uint16_t>(JobI32(job::kCustomLength)));
}

// One page going out band by band: the sheet is started before its first
// band and only once.
class StripSender {
 public:
  explicit StripSender(const SheetFormat& format) : format_(format) {}
  void Send(const uint8_t* rows, uint32_t lines) {
    if (!started_ && !refused_) {
      started_ = StartSheet(format_) == 1;
      refused_ = !started_;
    }
    if (started_ && lines > 0) OutputStrip(rows, CurrentJob().output.stripLine, lines);
    CurrentJob().output.stripLine = static_cast<uint16_t>(CurrentJob().output.stripLine + kBandLines);
  }
  bool started() const { return started_; }
  bool refused() const { return refused_; }

 private:
  SheetFormat format_;
  bool started_ = false;
  bool refused_ = false;
};

// A whole-page buffer of `bands` bands, cleared; rows null when it cannot be had.
PosterPage NewPageBuffer(const pPageDesc& desc, uint32_t rowBytes, uint32_t bands, const SheetFormat& format) {
  PosterPage page{};
  const uint64_t bytes = static_cast<uint64_t>(rowBytes) * kBandLines * bands;
  if (bytes == 0 || bytes > kLargestModuleRequest) return page;
  page.rows = static_cast<uint8_t*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (!page.rows) return page;
  ClearBytes(page.rows, bytes);
  page.rowBytes = rowBytes;
  page.lines = bands * kBandLines;
  page.printableLength = static_cast<uint32_t>(std::max(CurrentJob().device.PageClipBottom, 0));
  page.printableWidth = std::min(static_cast<uint32_t>(std::max(CurrentJob().device.PageClipRight, 0)), rowBytes * 8);
  page.format = format;
  page.orientation = CurrentJob().page.CurrentOrientation;
  page.rotatedFeed = CurrentJob().page.RotatedFeed;
  page.resolutionMode = static_cast<uint8_t>(desc.info->resolutionMode);
  return page;
}

bool SameLayout(const PosterPage& a, const PosterPage& b) {
  return a.rowBytes == b.rowBytes && a.lines == b.lines && a.printableLength == b.printableLength &&
         a.printableWidth == b.printableWidth && a.orientation == b.orientation && a.rotatedFeed == b.rotatedFeed;
}

// The poster side of a printed page: kept for its pair, or printed. 1, or 0
// when the library refused a sheet.
int FinishPoster(PosterPage* page, bool pairing, bool evenPage) {
  PageOutputRecord& output = CurrentJob().output;
  int started = 1;
  if (pairing && !evenPage) {
    started = FlushKeptPosterPage();  // a page left over from an earlier pairing goes alone
    output.keptPosterPage = *page;
    *page = PosterPage{};
    return started;
  }
  if (pairing && output.keptPosterPage.rows && SameLayout(output.keptPosterPage, *page)) {
    started = OutputPageStrips(output.keptPosterPage, page);
    FreePosterPage(&output.keptPosterPage);
  } else {
    started = FlushKeptPosterPage();
    started &= OutputPageStrips(*page, nullptr);
  }
  FreePosterPage(page);
  return started;
}

PrintResult PrintPage(const pPageDesc& desc) {
  PageOutputRecord& output = CurrentJob().output;
  if (CurrentJob().writer.JobAborted) return kPagePrinted;  // a cancelled job sends nothing more
  if (!output.bandBuffer) {
    output.bandBuffer = static_cast<uint8_t*>(ModuleAlloc(kBandBufferBytes));
    output.bandBufferClearBytes = 0;
    if (!output.bandBuffer) return kPageOutOfMemory;
  }
  const uint32_t rowBytes = PageRowBytes(desc);
  const uint32_t bands = PageBandCount(desc);
  const uint32_t margin = desc.info->lastBandMargin;
  const SheetFormat format{rowBytes * 8, static_cast<uint16_t>(desc.info->paperLength), PagePaperCode()};
  const bool thinning = JobByte(job::kDotThinning) == 1;

  bool poster = JobByte(job::kPosterMode) != 0;
  const bool pairing = JobByte(job::kPagePairing) != 0;
  const bool evenPage = CurrentJob().session.PagesEnded % 2 == 0;
  bool skipBlank = JobByte(job::kSkipBlankPages) != 0;
  bool refused = false;
  PosterPage PageBuffer{};
  if (poster || skipBlank) {
    PageBuffer = NewPageBuffer(desc, rowBytes, bands, format);
    if (!PageBuffer.rows && poster) {
      SetJobByte(job::kPosterMode, 0);  // the rest of the job prints as strips
      poster = false;
      if (!FlushKeptPosterPage()) refused = true;
    }
    if (!PageBuffer.rows) skipBlank = false;  // nowhere to hold the bands: they go out at once
  }
  if (poster) skipBlank = false;  // a poster page goes out as a poster only

  const size_t bandBytes = static_cast<size_t>(rowBytes) * kBandLines;
  StripSender sender(format);
  uint32_t blankBands = 0;
  bool undecoded = false;
  for (uint32_t d = 0; d < bands; ++d) {
    uint8_t* band = output.bandBuffer;
    // A band whose list opens with its whole stored bitmap overwrites the
    // buffer; any other starts from white.
    const bool listed = (desc.info->flags & kRenderBands) && (desc.bandStates[d] & 3) != kOutputBandEmpty;
    if ((!listed || !OutputBandFillsBuffer(static_cast<int>(d), &desc)) && output.bandBufferClearBytes < bandBytes) {
      ClearBytes(band, bandBytes);
      output.bandBufferClearBytes = static_cast<uint32_t>(bandBytes);
    }
    bool blank = false;
    if (desc.info->flags & kRenderBands) {
      if ((desc.bandStates[d] & 3) == kOutputBandEmpty) {
        blank = true;
      } else {
        output.bandBufferClearBytes = 0;
        if (!RenderOutputBand(static_cast<int>(d), &desc, reinterpret_cast<uint32_t*>(band))) undecoded = true;
      }
    }
    const uint32_t lines = BandOutputLines(desc, d, margin);
    // Blank is what would print; the whole band is kept (a poster's
    // printable length may reach below the last band's lines).
    if (skipBlank && !blank) blank = AllZero(band, static_cast<size_t>(rowBytes) * lines);
    // A blank band is left as it is: an empty one is all zero already, and
    // one found blank while skipping blank bands is neither kept nor sent.
    if (thinning && !blank) ThinDots(band, rowBytes, kBandLines);
    if (g_bandDumpSettings.printedBands && lines) DumpBandJbigBytes(rowBytes * 8, lines, rowBytes, band);
    if (blank) ++blankBands;
    if (poster || skipBlank) {
      if (poster || !blank) std::memcpy(PageBuffer.rows + bandBytes * d, band, bandBytes);
    } else {
      sender.Send(band, lines);
    }
  }

  if (poster) {
    if (!FinishPoster(&PageBuffer, pairing, evenPage)) refused = true;
  } else if (skipBlank) {
    if (blankBands < bands)
      for (uint32_t d = 0; d < bands; ++d)
        sender.Send(PageBuffer.rows + bandBytes * d, BandOutputLines(desc, d, margin));
    FreePosterPage(&PageBuffer);
  }

  SetKeepAliveState(-1);
  if (sender.started()) EndSheet();
  SetKeepAliveState(0);
  if (refused || sender.refused()) return kPageRefused;
  return undecoded ? kPageOutOfMemory : kPagePrinted;
}

}  // namespace

pPageDesc* NextPageDescriptor() {
  PageOutputRecord& output = CurrentJob().output;
  pPageDesc* desc = &output.pageDescRing.desc[output.pageDescRing.index % kPageDescSlots];
  output.pageDescRing.index = (output.pageDescRing.index + 1) % kPageDescSlots;
  return desc;
}

PageOutputRecord::PageOutputRecord() {
  for (int i = 0; i < kPageDescSlots; ++i) pageDescRing.desc[i].info = &pageDescRing.info[i];
}

PageOutputRecord::~PageOutputRecord() {
  if (bandBuffer) ModuleFree(bandBuffer);
  FreePosterPage(&keptPosterPage);
}

void InitPageDescRing() {
  PageOutputRecord& output = CurrentJob().output;
  for (int i = 0; i < kPageDescSlots; ++i) {
    output.pageDescRing.desc[i] = pPageDesc{};
    output.pageDescRing.desc[i].info = &output.pageDescRing.info[i];
    output.pageDescRing.info[i] = pPageInfo{};
  }
  output.pageDescRing.index = 0;
  output.currentPageDesc = nullptr;
  FreeBandBuffer();
  // Taken from the budget now, tried again at the first page. Not cleared:
  // every band and poster strip clears the rows it uses before it draws.
  output.bandBuffer = static_cast<uint8_t*>(ModuleAlloc(kBandBufferBytes));
  output.bandBufferClearBytes = 0;
}

void FreeBandBuffer() {
  PageOutputRecord& output = CurrentJob().output;
  if (output.bandBuffer) ModuleFree(output.bandBuffer);
  output.bandBuffer = nullptr;
  output.bandBufferClearBytes = 0;
  FreePosterPage(&output.keptPosterPage);
}

uint32_t LastBandMargin(uint32_t xDpi, uint32_t yDpi) {
  return 196 * (DpiAlongX(CurrentJob().page.CurrentOrientation) ? xDpi : yDpi) / 600;
}

void FillPageInfo(uint16_t copies) {
  pPageDesc* desc = NextPageDescriptor();
  CurrentJob().output.currentPageDesc = desc;
  pPageInfo* info = desc->info;
  *desc = pPageDesc{};
  desc->info = info;
  *info = pPageInfo{};

  uint32_t xDpi, yDpi;
  SelectDeviceResolution(&xDpi, &yDpi);
  info->resolutionMode = CurrentJob().deviceRecord ? CurrentJob().deviceRecord->resolutionMode : 1;
  info->paperRow = CurrentJob().page.MediaCode == kCustomMedia ? kCustomMediaRow
                   : CurrentJob().page.RotatedFeed             ? 11u + CurrentJob().page.MediaCode
                                                         : CurrentJob().page.MediaCode;
  info->linesPerBand = kBandLines;
  const int64_t rowBytes = (static_cast<int64_t>(std::max(CurrentJob().device.PageWidthDots, 0)) + 511) / 512 * 64;
  info->bandRowBytes =
      static_cast<uint32_t>(std::min<int64_t>(rowBytes, static_cast<int64_t>(CurrentJob().device.BandRowWords) * 4));
  info->paperLength = static_cast<uint32_t>(std::max(CurrentJob().device.PageLengthDots, 0));
  info->trayCode = CurrentJob().page.MediaSourceCode < 11 ? kTrayCodes[CurrentJob().page.MediaSourceCode] : 7;
  info->copies = copies;
  info->flags = kRenderBands;
  info->flagBytes[0] = 1;

  info->lastBandMargin = LastBandMargin(xDpi, yDpi);

  desc->kind = 2;
  desc->one = 1;
  // Every band that starts at or above the margin's edge; none on a page
  // shorter than the margin.
  const uint32_t margin = info->lastBandMargin;
  const uint32_t bands = info->paperLength < margin ? 0 : (info->paperLength - margin) / kBandLines + 1;
  desc->bandCount =
      static_cast<uint32_t>(std::clamp(static_cast<int32_t>(bands), 0, std::min(CurrentJob().device.BandCount, kMaxBands)));
}

uint32_t PageBandCount(const pPageDesc& desc) {
  return std::min<uint32_t>(desc.bandCount, static_cast<uint32_t>(std::clamp(CurrentJob().device.BandCount, 0, kMaxBands)));
}

uint32_t PageRowBytes(const pPageDesc& desc) {
  uint32_t bytes = desc.info ? desc.info->bandRowBytes : 0;
  const int32_t words = desc.record ? desc.record->bands.bandRowWords : CurrentJob().device.BandRowWords;
  bytes = std::min<uint32_t>(bytes, static_cast<uint32_t>(std::max(words, 0)) * 4);
  return std::min<uint32_t>(bytes, kBandBufferBytes / kBandLines) & ~3u;
}

uint32_t BandOutputLines(const pPageDesc& desc, uint32_t band, uint32_t marginLines) {
  const int64_t end = static_cast<int64_t>(desc.info->paperLength) - marginLines;
  const int64_t top = static_cast<int64_t>(band) * kBandLines;
  if (top + kBandLines <= end) return kBandLines;
  return static_cast<uint32_t>(std::clamp<int64_t>(end - top, 0, kBandLines));
}

void ThinDots(uint8_t* rows, uint32_t rowBytes, uint32_t lines) {
  for (uint32_t j = 0; j < lines; ++j) {
    uint8_t* row = rows + static_cast<size_t>(j) * rowBytes;
    const uint8_t mask = kThinningMasks[j % 4];
    for (uint32_t i = 0; i < rowBytes; ++i) row[i] &= mask;
  }
}

int ClosePageDisplayList() {
  PageOutputRecord& output = CurrentJob().output;
  if (!output.currentPageDesc) FillPageInfo(1);
  pPageDesc* desc = output.currentPageDesc;
  desc->record = nullptr;
  std::fill(std::begin(desc->bandStates), std::end(desc->bandStates), kOutputBandEmpty);
  const int bands = std::clamp(CurrentJob().device.BandCount, 0, kMaxBands);
  if (!CurrentJob().page.PageOutOfMemory) FlushBands(0, bands - 1);
  ClearPenStampMarks();  // the lists that point to stamps are rendered
  PageListRecord* record = nullptr;
  if (!CurrentJob().page.PageOutOfMemory) {
    record = static_cast<PageListRecord*>(ModuleAlloc(sizeof(PageListRecord)));
    if (!record) CurrentJob().page.PageOutOfMemory = 1;
  }
  if (CurrentJob().page.PageOutOfMemory) {
    DiscardPageLists();  // the page is abandoned
    return 0;
  }
  *record = PageListRecord{};
  TakePageBandLists(&record->bands);
  TakePageSideLists(&record->side);
  desc->record = record;
  for (int b = 0; b < bands; ++b) desc->bandStates[b] = record->bands.firstBlock[b] ? kOutputBandList : kOutputBandEmpty;
  return 1;
}

void FreePageDisplayList(pPageDesc* desc) {
  if (desc && desc->record) {
    FreePageBandLists(&desc->record->bands);
    FreePageSideLists(&desc->record->side);
    ModuleFree(desc->record);
    desc->record = nullptr;
  }
  --CurrentJob().session.PagesPending;
  ++CurrentJob().session.PrintedPageCount;
}

PrintResult prt_CheckInPage(pPageDesc* desc) {
  ++CurrentJob().session.PageSerial;
  CurrentJob().output.stripLine = 0;
  const PrintResult result = PrintPage(*desc);
  FreePageDisplayList(desc);
  ++CurrentJob().session.PrintedPageCount;  // two per page, like the page serial
  return result;
}

int StartSheet(const SheetFormat& format) {
  if (CallStartPage(format) == 1) return 1;
  if (!RestartJobAndDocument()) return 0;
  return CallStartPage(format) == 1 ? 1 : 0;
}

void OutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lines) {
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  if (fm::ZOutputStripFn strip = CurrentJob().writer.fm.ZOutputStrip) strip(rows, firstLine, lines, 0);
}

void EndSheet() {
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  if (fm::ZEndPageFn endPage = CurrentJob().writer.fm.ZEndPage) endPage();
}

void DiscardPageLists() {
  DiscardPageBandLists();
  ClearPenStampMarks();
  PageSideLists side{};
  TakePageSideLists(&side);
  FreePageSideLists(&side);
}

void ResetPageLists() {
  DiscardPageLists();
  PopAllGraphicsStates();
  FreePagePaths();
  ResetPageBands();
  ResetPageColorState();
  RemovePagePatterns();
}

// What the page's components hand over at page close: the glyphs made for
// this page alone. Image pieces live in the band lists, and the bands that
// play realized patterns are rendered at the close, so neither outlives it.
void TakePageSideLists(PageSideLists* out) {
  *out = PageSideLists{};
  out->glyphs = TakePageGlyphs();
}
void FreePageSideLists(PageSideLists* lists) {
  FreePageGlyphs(lists->glyphs);
  *lists = PageSideLists{};
}

}  // namespace rm
