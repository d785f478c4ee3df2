// Session and page values shared across the module.
//
// BeginSession, BeginPage and the page transform operators set these before
// any drawing; the raster, graphics and text code read them.
#pragma once
#include <cstdint>

namespace rm {

// --- session and page flags (cleared by ResetSessionState) ---
extern uint16_t SessionOpen;
extern uint16_t PageOpen;
extern uint16_t DataSourceOpen;
extern uint16_t DataOrg;         // 0 high byte first, 1 low byte first
extern uint16_t ErrorReportMode; // 3 when the session gave none
extern uint8_t Measure;          // 0 inch, 1 millimetre, 2 tenth of a millimetre
extern float UnitsPerMeasure[2];
extern int32_t PagesBegun;
extern int32_t PagesEnded;
extern int PageOutOfMemory;      // set when an allocation for the page fails
extern int16_t PageOriginCount;  // SetPageOrigin calls on this page
// The session's scratch block, the band store's pack scratch buffer (its
// size by the resolution mode): BeginSession allocates it (none when the
// allocation fails), EndSession and the job's end free it
// (AllocPackScratch, FreePackScratch).
extern void* SessionBuffer;
extern uint32_t SessionBufferSize;
// Pages closed and not yet freed; the stamp of the page being built (two per
// page); pages printed (two per page). Set at job start.
extern int32_t PagesPending;
extern int32_t PageSerial;
extern int32_t PrintedPageCount;
extern int FirstSessionMark;     // cleared by the render exports, read by BeginSession

// --- the job's device record ---
struct DeviceRecord {
  uint8_t defaultMediaSourceIndex;  // 0..3
  uint8_t resolutionMode;           // 1 = 600x600, 2 = the 1200-dot mode
  uint8_t reserved[286];
};
static_assert(sizeof(DeviceRecord) == 288);
extern DeviceRecord* g_deviceRecord;
void CreateDeviceRecord();
// The job's resolution mode: 2 in the 1200-dot mode, else 1 (also before
// the device record exists).
inline int ResolutionMode() { return g_deviceRecord && g_deviceRecord->resolutionMode == 2 ? 2 : 1; }

// --- page values set by BeginPage ---
extern uint8_t MediaCode;
extern uint8_t MediaSourceCode;
extern uint8_t LastMediaSource;
extern uint8_t PageOrientation;     // 0 portrait, 1 landscape, 2 reverse portrait, 3 reverse landscape
extern uint8_t CurrentOrientation;
extern uint8_t RawOrientation;
extern int16_t DitherRotation;
extern int32_t RotatedFeed;
extern float DeviceScaleX;
extern float DeviceScaleY;
extern int32_t PageWidthDots;
extern int32_t PageLengthDots;
extern int32_t PageClipLeft;
extern int32_t PageClipTop;
extern int32_t PageClipRight;
extern int32_t PageClipBottom;
extern int32_t BandRowWords;   // 32-bit words in one band row
extern int32_t BandCount;      // bands of the page (at most 80)
extern int32_t BandBytes;      // bytes of one 256-line band
extern int32_t BandRowPixels;  // row width in pixels
extern uint16_t HalftonePhaseX;
extern uint16_t HalftonePhaseY;
extern uint16_t PatternPhaseY;
extern float CustomWidthDots;    // the custom page size of the last custom page
extern float CustomLengthDots;
extern uint8_t CustomMediaUnits;  // CustomMediaSizeUnits: 0 inch, 1 millimetre, 2 tenth of a millimetre
extern float CustomMediaSize[2];  // CustomMediaSize in those units
extern int32_t BandHeightFixed;  // band height as Fixed16

constexpr int kBandLines = 256;
constexpr int kMaxBands = 80;
constexpr int32_t kMaxPageLengthDots = kMaxBands * kBandLines;  // 20480

// The margin box of the job record (+48..+54), 600-dpi dots.
enum MarginIndex { kMarginLeft = 0, kMarginTop = 1, kMarginRight = 2, kMarginBottom = 3 };
int16_t PageMargin(int which);
void SetPageMargin(int which, int16_t value);

// Landscape and reverse landscape.
inline bool LandscapeType(uint8_t orientation) { return orientation == 1 || orientation == 3; }

// 1 when the page's media is one that may be fed rotated (A5LEF, B6LEF,
// custom) and RotatedFeed is set.
bool PageFedRotated();
// The resolution rule of BeginPage for an orientation: sets the device
// record's resolution mode, DeviceScaleX and DeviceScaleY and gives the dpi.
void SelectResolutionFor(uint8_t orientation, uint32_t* xDpi, uint32_t* yDpi);
// Whether the x dpi is the dpi along the paper for a page of `orientation`
// (the page output's last-band margin and band count take it): on a page fed
// rotated, unless the job's resolution option turns landscape pages back.
// The rule above lays out the 1200-dot mode's dpi by the same test.
bool DpiAlongX(uint8_t orientation);
// The same rule with CurrentOrientation (used by the page transform and the
// page output).
void SelectDeviceResolution(uint32_t* xDpi, uint32_t* yDpi);
// The page orientation that the duplex rotation rule of the job gives.
uint8_t ComputeDuplexRotation();
// Keeps the printable rectangle inside the page: left and top 0, right and
// bottom within 0..PageWidthDots and 0..PageLengthDots.
void ClampPageClip();

// --- lifecycle hooks of the session and page code ---
void ResetSessionState();
// The page-descriptor ring and the output band buffer.
void InitPageDescRing();
void FreeBandBuffer();
void ResetPageLists();

}  // namespace rm
