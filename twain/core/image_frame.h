// The application's scan frame: what DAT_IMAGELAYOUT and ICAP_FRAMES set
// and the scan without user interface reads back (CDsAssistor::GetFrame),
// with the checks and the arithmetic every frame from outside goes through.
#pragma once
#include <cstdint>

// A rectangle in the order top, left, right, bottom; inches unless said
// otherwise.
struct ScanRect {
  float top = 0;
  float left = 0;
  float right = 0;
  float bottom = 0;
};

// The four edges of the last DAT_IMAGELAYOUT MSG_SET in the order the
// application named them.
struct LayoutEdges {
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
};

// The current value of ICAP_FRAMES, in g_frameUnits; kFrameAtLoad at load,
// which is also the capability's default.
constexpr ScanRect kFrameAtLoad = {0.0f, 0.0f, 8.5f, 11.69f};
extern ScanRect g_frame;
// The ICAP_UNITS in force when g_frame was last set (TWUN_INCHES at load).
extern int32_t g_frameUnits;
extern LayoutEdges g_layoutEdges;

// The flatbed and the document feeder together: 8.5 inches wide, up to 14
// inches long (the feeder's longest page).
constexpr float kBedWidthInches = 8.5f;
constexpr float kBedLengthInches = 14.0f;
// The glass alone: 8.5 x 11.69 inches.
constexpr float kGlassLengthInches = 11.69f;

enum class FrameFit {
  Accepted,  // within the bed as given
  Adjusted,  // edges beyond the bed were moved onto it
  Rejected,  // empty, inverted, or nothing of it on the bed; left as given
};

// Checks a frame an application sent, in `units` (TWUN_CENTIMETERS,
// TWUN_PIXELS at `dpi`, anything else counts as inches): an empty or
// inverted frame is rejected; edges beyond the bed (by more than a
// thousandth of an inch) are moved onto it, and a frame that is then empty
// is rejected too. Pixels need a dpi above 0.
FrameFit FitFrameToBed(ScanRect* frame, int32_t units, float dpi);

// The one rule for a frame an application sets, by DAT_IMAGELAYOUT or by
// ICAP_FRAMES: FitFrameToBed; unless it is rejected, the fitted frame
// becomes g_frame in `units` (g_frameUnits). A rejected frame changes
// nothing.
FrameFit TakeApplicationFrame(const ScanRect& frame, int32_t units, float dpi);

// A frame in `units` as inches: centimetres divided by 2.54, pixels by
// `dpi`, any other units taken as inches.
ScanRect FrameToInches(const ScanRect& frame, int32_t units, float dpi);

// Pixels across and lines down of an area in inches at `dpi`, each rounded
// to the nearest whole number and computed in 64 bits; 0 for an empty or
// inverted extent.
struct PixelSize {
  uint64_t pixels = 0;
  uint64_t lines = 0;
};
PixelSize AreaPixelSize(const ScanRect& inches, float dpi);
