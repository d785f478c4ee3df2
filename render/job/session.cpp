// The session, data-source and page-end operators. BeginPage and its page
// set-up are in begin_page.cpp.
#include <mutex>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"
#include "images/image_lifecycle.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "job/page_output.h"
#include "job/page_transform.h"
#include "job/printer_writer.h"
#include "jpeg/jpeg_lifecycle.h"
#include "patterns/pattern_lifecycle.h"
#include "raster/band_store.h"
#include "raster/recorder.h"
#include "scan_lines/scan_line_lifecycle.h"
#include "stream/attributes.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

// The output library's calls that write through the printer writer hold its
// lock, as the page output's do, so that the two locks are always taken in
// the same order.
int StartJobAndDocument() {
  std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
  const FmBinding& fm = CurrentJob().writer.fm;
  if (!fm.ZStartJob || fm.ZStartJob() != 1 || !fm.ZStartDocEx) return 0;
  SetJobByte(job::kPageResolution, JobByte(job::kResolutionMode));
  // The rotated-feed request is a page matter: the document starts without it.
  const uint8_t rotatedFeed = JobByte(job::kRotatedFeedRequest);
  SetJobByte(job::kRotatedFeedRequest, 0);
  const int started =
      fm.ZStartDocEx(WriteToPrinter, CurrentJob().printJobInfo + job::kDocBlock, JobU16(job::kDocBlockLength));
  SetJobByte(job::kRotatedFeedRequest, rotatedFeed);
  return started == 1;
}

// After the output library refused the job, the document or a page: the
// low-disk test, which may let the user cancel the job. The operator fails
// with no error code; the job's outcome names the refusal.
int DocumentRefused() {
  LowDiskAbort();
  if (!CurrentJob().writer.JobAborted) CurrentJob().writer.outputRefused = 1;
  return 0;
}

}  // namespace

int RestartJobAndDocument() { return StartJobAndDocument(); }

void ResetSessionState() {
  CurrentJob().session.SessionOpen = CurrentJob().session.PageOpen = CurrentJob().session.DataSourceOpen = 0;
  CurrentJob().session.DataOrg = 0;
  CurrentJob().session.ErrorReportMode = 3;
  CurrentJob().session.PagesBegun = CurrentJob().session.PagesEnded = 0;
  CurrentJob().page.PageOriginCount = 0;
  ResetStrokerPageFlag();
}

int BeginSession() {
  // A session already open must not start another printer job.
  if (CurrentJob().session.SessionOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  CurrentJob().session.PagesBegun = CurrentJob().session.PagesEnded = 0;
  if (!CurrentJob().writer.JobAborted && !StartJobAndDocument()) return DocumentRefused();
  SetKeepAliveState(0);

  const AttributeEntry* f[3];
  if (!CollectAttributes({{aMeasure, {kUByte}, KERNEL},
                          {aUnitsPerMeasure, {kUInt16Xy, kReal32Xy}, KERNEL},
                          {aErrorReport, {kUByte}, KERNEL}},
                         f))
    return 0;
  if (!f[0] || !f[1]) return SetXlError(MissingAttribute, KERNEL);
  const int measure = AttrInt(*f[0]);
  if (measure > 2 || !PositivePairValid(*f[1])) return SetXlError(IllegalAttributeValue, STATE);
  if (f[2] && AttrInt(*f[2]) > 6) {
    CurrentJob().session.ErrorReportMode = 0;
    return SetXlError(IllegalAttributeValue, STATE);
  }
  const float ux = static_cast<float>(AttrNumber(*f[1], 0)), uy = static_cast<float>(AttrNumber(*f[1], 1));
  if (!UnitsGiveFiniteScale(static_cast<uint8_t>(measure), ux, uy)) return SetXlError(IllegalAttributeValue, STATE);
  CurrentJob().session.DataSourceOpen = 0;
  CurrentJob().session.SessionOpen = 1;
  CurrentJob().session.Measure = static_cast<uint8_t>(measure);
  CurrentJob().session.UnitsPerMeasure[0] = ux;
  CurrentJob().session.UnitsPerMeasure[1] = uy;
  // The session stays open: the job's end closes it through EndSession.
  const float bound = measure == 0 ? 65536.0f : measure == 1 ? 2580.0f : 258.0f;
  if (CurrentJob().session.UnitsPerMeasure[0] > bound || CurrentJob().session.UnitsPerMeasure[1] > bound)
    return SetXlError(IllegalAttributeValue, STATE);
  CurrentJob().session.ErrorReportMode = static_cast<uint16_t>(f[2] ? AttrInt(*f[2]) : 0);
  ResetScalerState();
  JpegResetTables();
  AllocPackScratch();  // the SessionBuffer; without it packing takes an output area per band
  CurrentJob().page.LastMediaSource = 0;
  CurrentJob().page.MediaSourceCode = 0;
  return 1;
}

int EndSession() {
  if (!XlErrorSet()) CurrentJob().session.ErrorReportMode = 3;
  if (!CurrentJob().session.SessionOpen || CurrentJob().session.PageOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  const int keptPrinted = FlushKeptPosterPage();  // the last page of an odd count waits for no pair
  SetKeepAliveState(-1);
  CurrentJob().session.DataSourceOpen = 0;
  CurrentJob().session.SessionOpen = 0;
  FreePackScratch();
  PopAllGraphicsStates();
  FlushGlyphCache();
  DeleteDownloadedFonts();
  JpegFreeTables();
  ReleaseImageBuffers();
  FreeImageBands();
  FreeScanLineBuffer();
  RemoveAllPatterns();
  CurrentJob().pagesSinceScalerReset = 0;
  if (CurrentJob().writer.JobAborted) return 1;
  int ended;
  {
    std::lock_guard<std::recursive_mutex> guard(PrinterWriteLock());
    const FmBinding& fm = CurrentJob().writer.fm;
    ended = fm.ZEndDoc && fm.ZEndDoc() == 1;
  }
  if (ended && keptPrinted) return 1;
  return DocumentRefused();
}

int OpenDataSource() {
  const AttributeEntry* f[2];
  if (!CollectAttributes({{aSourceType, {kUByte}, KERNEL}, {aDataOrg, {kUByte}, KERNEL}}, f)) return 0;
  if (!f[0] || !f[1]) return SetXlError(MissingAttribute, KERNEL);
  if (AttrInt(*f[0]) != 0 || AttrInt(*f[1]) > 1) return SetXlError(IllegalAttributeValue, STATE);
  if (CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotClosed, STATE);
  CurrentJob().session.DataSourceOpen = 1;
  CurrentJob().session.DataOrg = AttrInt(*f[1]) == 1 ? 1 : 0;
  return 1;
}

int CloseDataSource() {
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  CurrentJob().session.DataSourceOpen = 0;
  return 1;
}

int EndPage() {
  if (!CurrentJob().session.PageOpen) {
    SetKeepAliveState(-1);
    return SetXlError(IllegalOperatorSequence, KERNEL);
  }
  ++CurrentJob().session.PagesEnded;
  const AttributeEntry* f = nullptr;
  if (!CollectAttributes({{aPageCopies, {kUInt16}, KERNEL}}, &f)) {
    SetKeepAliveState(-1);
    return 0;
  }
  const uint16_t copies = f ? static_cast<uint16_t>(AttrInt(*f)) : 1;
  CurrentJob().session.PageOpen = 0;
  CurrentJob().page.PageOriginCount = 0;
  if (copies > 0) {
    FillPageInfo(copies);
    ++CurrentJob().session.PagesPending;
    ++CurrentJob().session.PageSerial;
    // An abandoned page's lists are gone, and it no longer waits to print.
    if (!ClosePageDisplayList()) FreePageDisplayList(CurrentJob().output.currentPageDesc);
  } else if (CurrentJob().page.PageOutOfMemory) {
    ResetPageLists();  // the page's state is not reset below
  } else {
    DiscardPageLists();  // the page's state is reset below, as a printed page's
  }
  if (CurrentJob().page.PageOutOfMemory) {
    SetKeepAliveState(-1);
    return SetXlError(InsufficientMemory, KERNEL);
  }
  const PrintResult printed = copies > 0 ? prt_CheckInPage(CurrentJob().output.currentPageDesc) : kPagePrinted;
  FreeUnusedPatternRecords();
  RemovePagePatterns();
  PopAllGraphicsStates();
  FreePagePaths();
  ResetPageColorState();
  ResetPageBands();
  ResetLineStyle();
  if (printed != kPagePrinted) SetKeepAliveState(-1);
  if (printed == kPageOutOfMemory) return SetXlError(InsufficientMemory, KERNEL);
  if (printed == kPageRefused) return DocumentRefused();
  // The warning page's own failures leave their error but end neither this
  // page nor the job.
  if (!XlErrorSet() && copies > 0) PrintWarningPage();
  if (++CurrentJob().pagesSinceScalerReset >= 10) {
    CurrentJob().pagesSinceScalerReset = 0;
    ReleaseScalerMemory();
    ResetScalerState();
  }
  return 1;
}

}  // namespace rm
