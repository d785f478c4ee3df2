// Session and page operators: the least that brackets jobs, documents and
// pages through the output library. Pages are sized from the media table;
// the full media, duplex and job-record handling replaces this.
#include <cstring>

#include "core/attributes.h"
#include "core/error_state.h"
#include "core/job_info.h"
#include "core/operators.h"
#include "core/page_output.h"
#include "core/page_state.h"
#include "core/printer_writer.h"

namespace rm {
namespace {

// Brackets jobs, documents and pages through the output library, with operators that return 1 on
// success. BeginSession starts the job and its document, BeginPage and EndPage wrap a page, and
// EndSession ends the document. Shared flags for session, page and data source enforce the order:
// a page needs an open session, and opening what is already open is refused. BeginPage picks a
// media row and derives the page, clip and band sizes from it; EndPage takes the paper code from
// the same row.
struct MediaRow {
  const char* name;
  int32_t width, length;  // 600-dpi dots
  uint8_t paperCode;
};
// Row order matters: a numeric media size is used directly as the index here, and row 0 is the
// fallback. The paper code is independent of the index, so Letter is row 0 with code 4.
constexpr MediaRow kMedia[] = {
    {"Letter", 5100, 6600, 4}, {"A4", 4960, 7016, 1},      {"A5", 3496, 4960, 3},
    {"A6", 2480, 3496, 6},     {"B5", 4299, 6070, 2},      {"B6", 3024, 4299, 7},
    {"Executive", 4350, 6300, 5}, {"16K", 4370, 6142, 8}, {"A5LEF", 3496, 4960, 10},
    {"B6LEF", 3024, 4299, 11}, {"Legal-14", 5100, 8400, 9},
};
constexpr int kMediaCount = sizeof kMedia / sizeof kMedia[0];

int StartJobAndDocument() {
  if (!g_fm.ZStartJob || g_fm.ZStartJob() != 1) return 0;
  if (!g_fm.ZStartDocEx ||
      g_fm.ZStartDocEx(WriteToPrinter, printJobInfo + job::kDocBlock, JobU16(job::kDocBlockLength)) != 1)
    return 0;
  return 1;
}

}  // namespace

// Unlike BeginSession, this leaves the session flags and page counts alone.
int RestartJobAndDocument() { return StartJobAndDocument(); }

void ResetSessionState() {
  SessionOpen = PageOpen = DataSourceOpen = 0;
  DataOrg = 0;
  // Stays in force until a session brings its own aErrorReport.
  ErrorReportMode = 3;
  PagesBegun = PagesEnded = 0;
}

int BeginSession() {
  if (SessionOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (!CheckKnownAttributes({aMeasure, aUnitsPerMeasure, aErrorReport})) return 0;
  if (const AttributeEntry* e = FindAttribute(aErrorReport)) ErrorReportMode = static_cast<uint16_t>(AttrInt(*e));
  if (!StartJobAndDocument()) return SetXlError(InternalError, KERNEL);
  // Set only after the job and document have started, so a failed start leaves the session closed.
  SessionOpen = 1;
  PagesBegun = PagesEnded = 0;
  SetKeepAliveState(0);
  return 1;
}

int EndSession() {
  if (!SessionOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (!CheckKnownAttributes({})) return 0;
  // The flags are cleared before ZEndDoc runs, so the session counts as closed even when ending
  // the document fails.
  SessionOpen = 0;
  DataSourceOpen = 0;
  SetKeepAliveState(-1);
  if (!g_fm.ZEndDoc || g_fm.ZEndDoc() != 1) {
    LowDiskAbort();
    return SetXlError(InternalError, KERNEL);
  }
  return 1;
}

int OpenDataSource() {
  if (DataSourceOpen) return SetXlError(DataSourceNotClosed, KERNEL);
  if (!CheckKnownAttributes({aSourceType, aDataOrg})) return 0;
  if (const AttributeEntry* e = FindAttribute(aDataOrg)) DataOrg = static_cast<uint16_t>(AttrInt(*e));
  DataSourceOpen = 1;
  return 1;
}

int CloseDataSource() {
  if (!DataSourceOpen) return SetXlError(DataSourceNotOpened, KERNEL);
  DataSourceOpen = 0;
  return 1;
}

int BeginPage() {
  if (!SessionOpen || PageOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (!CheckKnownAttributes({aOrientation, aMediaSize, aMediaSource, aMediaType, aSimplexPageMode,
                             aDuplexPageMode, aDuplexPageSide, aCustomMediaSize, aCustomMediaSizeUnits,
                             aPageCopies, aMediaDestination, 0x37, 0x38}))
    return 0;
  int media = 0;
  if (const AttributeEntry* e = FindAttribute(aMediaSize)) {
    if (e->type == kUByte) {
      media = AttrInt(*e);
      if (media >= kMediaCount) media = 0;
    } else if (e->type == kUByteArray) {
      // A name must match in length and bytes, so "A5" does not pick "A5LEF". An unmatched name
      // leaves row 0.
      const uint8_t* name = AttrBytes(*e);
      for (int i = 0; i < kMediaCount; ++i)
        if (name && std::strlen(kMedia[i].name) == e->count && std::memcmp(name, kMedia[i].name, e->count) == 0)
          media = i;
    }
  }
  // Without the attribute the previous page's orientation carries over.
  if (const AttributeEntry* e = FindAttribute(aOrientation)) RawOrientation = static_cast<uint8_t>(AttrInt(*e) & 3);
  MediaCode = static_cast<uint8_t>(media);
  PageOrientation = CurrentOrientation = RawOrientation;
  const int mode = g_deviceRecord ? g_deviceRecord->resolutionMode : 1;
  DeviceScaleX = mode == 2 ? 2.0f : 1.0f;
  DeviceScaleY = 1.0f;
  // Only the width is scaled: in mode 2 a Letter page is 10200 dots wide and still 6600 long.
  PageWidthDots = static_cast<int32_t>(kMedia[media].width * DeviceScaleX);
  PageLengthDots = kMedia[media].length;
  PageClipLeft = PageClipTop = 0;
  PageClipRight = PageWidthDots - 1;
  PageClipBottom = PageLengthDots - 1;
  // Rows are padded to whole 32-bit words: 5100 dots need 160 words, which hold 5120 pixels.
  BandRowWords = (PageWidthDots + 31) / 32;
  BandRowPixels = BandRowWords * 32;
  BandCount = (PageLengthDots + kBandLines - 1) / kBandLines;
  if (BandCount > kMaxBands) BandCount = kMaxBands;
  BandBytes = BandRowWords * 4 * kBandLines;
  PageOutOfMemory = 0;
  PageOpen = 1;
  ++PagesBegun;
  return 1;
}

int EndPage() {
  if (!PageOpen) return SetXlError(IllegalOperatorSequence, KERNEL);
  if (!CheckKnownAttributes({aPageCopies})) return 0;
  // Closed and counted before the output, so a failed page does not block the next BeginPage.
  PageOpen = 0;
  ++PagesEnded;
  if (!OutputBlankPage(kMedia[MediaCode].paperCode)) return SetXlError(InsufficientMemory, PAGE);
  return 1;
}

}  // namespace rm
