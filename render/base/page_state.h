// The session, page and device records and the job's device record, held
// by the job context (base/job_context.h).
//
// BeginSession, BeginPage and the page transform operators set these before
// any drawing; the raster, graphics and text code read them.
#pragma once
#include <cstdint>

namespace rm {

// --- the session ---
// ResetSessionState clears the open flags, DataOrg, ErrorReportMode (to 3),
// the page counts and the page's PageOriginCount.
struct SessionState {
  uint16_t SessionOpen = 0;
  uint16_t PageOpen = 0;
  uint16_t DataSourceOpen = 0;
  uint16_t DataOrg = 0;          // 0 high byte first, 1 low byte first
  uint16_t ErrorReportMode = 3;  // 3 when the session gave none
  uint8_t Measure = 0;           // 0 inch, 1 millimetre, 2 tenth of a millimetre
  float UnitsPerMeasure[2] = {0, 0};
  int32_t PagesBegun = 0;
  int32_t PagesEnded = 0;
  // The session's scratch block, the band store's pack scratch buffer (its
  // size by the resolution mode): BeginSession allocates it (none when the
  // allocation fails), EndSession and the job's end free it
  // (AllocPackScratch, FreePackScratch).
  void* SessionBuffer = nullptr;
  uint32_t SessionBufferSize = 0;
  // Pages closed and not yet freed; the stamp of the page being built (two
  // per page); pages printed (two per page). Set at job start.
  int32_t PagesPending = 0;
  int32_t PageSerial = 1;
  int32_t PrintedPageCount = 0;
  int FirstSessionMark = 0;  // cleared by both render exports at every job; nothing reads it
};

// --- the job's device record ---
struct DeviceRecord {
  uint8_t defaultMediaSourceIndex;  // 0..3
  uint8_t resolutionMode;           // 1 = 600x600, 2 = the 1200-dot mode
  uint8_t reserved[286];
};
static_assert(sizeof(DeviceRecord) == 288);
// Makes the current job's device record (resolution mode 1), releasing one
// made before for the same job.
void CreateDeviceRecord();

// --- the page: values set by BeginPage and the page operators ---
struct PageState {
  int PageOutOfMemory = 0;      // set when an allocation for the page fails
  int MemoryExhausted = 0;      // a font header found no memory even after the page's bands were flushed
  int16_t PageOriginCount = 0;  // SetPageOrigin calls on this page
  uint8_t MediaCode = 0;
  uint8_t MediaMayFeedRotated = 0;  // MediaCode's media may be fed rotated (the job's media table)
  uint8_t MediaSourceCode = 0;
  uint8_t LastMediaSource = 0;
  uint8_t PageOrientation = 0;  // 0 portrait, 1 landscape, 2 reverse portrait, 3 reverse landscape
  uint8_t CurrentOrientation = 0;
  uint8_t RawOrientation = 0;
  int16_t DitherRotation = 1;
  int32_t RotatedFeed = 0;
  uint16_t HalftonePhaseX = 0;
  uint16_t HalftonePhaseY = 0;
  uint16_t PatternPhaseY = 0;
  float CustomWidthDots = 0;  // the custom page size of the last custom page
  float CustomLengthDots = 0;
  uint8_t CustomMediaUnits = 0;       // CustomMediaSizeUnits: 0 inch, 1 millimetre, 2 tenth of a millimetre
  float CustomMediaSize[2] = {0, 0};  // CustomMediaSize in those units
};

// --- the device the page is drawn for: scale, size, printable rectangle
// and band layout, set by BeginPage ---
struct DeviceState {
  float DeviceScaleX = 1.0f;
  float DeviceScaleY = 1.0f;
  int32_t PageWidthDots = 0;
  int32_t PageLengthDots = 0;
  int32_t PageClipLeft = 0;
  int32_t PageClipTop = 0;
  int32_t PageClipRight = 0;
  int32_t PageClipBottom = 0;
  int32_t BandRowWords = 0;             // 32-bit words in one band row
  int32_t BandCount = 0;                // bands of the page (at most 80)
  int32_t BandBytes = 0;                // bytes of one 256-line band
  int32_t BandRowPixels = 0;            // row width in pixels
  int32_t BandHeightFixed = 0x1000000;  // band height as Fixed16
};

constexpr int kBandLines = 256;
constexpr int kMaxBands = 80;
constexpr int32_t kMaxPageLengthDots = kMaxBands * kBandLines;  // 20480

// The most bands a page may have, kMaxBands unless a fuzz target chooses
// fewer: a page longer than that many bands is cut to them (a shorter sheet,
// drawn and printed by the same code), so that closing and printing a page
// costs a few bands instead of the whole sheet.
extern int32_t PageBandBudget;
// A page length in device lines, cut to the band budget.
int32_t BudgetPageLength(int32_t lengthDots);

// The margin box of the job record (+48..+54), 600-dpi dots.
enum MarginIndex { kMarginLeft = 0, kMarginTop = 1, kMarginRight = 2, kMarginBottom = 3 };

// Landscape and reverse landscape.
inline bool LandscapeType(uint8_t orientation) { return orientation == 1 || orientation == 3; }

// 1 when the page's media is one that may be fed rotated (A5LEF, B6LEF,
// custom) and RotatedFeed is set.
bool PageFedRotated();
// The job's page rules that BeginPage applies (the margins, the resolution
// rule, the duplex rotation) are in job/page_rules.h.

}  // namespace rm
