/*
 * Keeps the scan frame an application sets and converts frames between units, inches and pixels.
 * TakeApplicationFrame fits a copy through FitFrameToBed and stores it in g_frame together with
 * g_frameUnits; the two must change together, since the numbers mean nothing without their units.
 */
#include "core/image_frame.h"

#include <cmath>

#include "core/pixel_counts.h"
#include "core/twain.h"

ScanRect g_frame = kFrameAtLoad;
int32_t g_frameUnits = TWUN_INCHES;
LayoutEdges g_layoutEdges;

namespace {

constexpr float kCentimetresPerInch = 2.54f;
constexpr float kToleranceInches = 0.001f;

// How many of `units` make one inch; 0 when they cannot be converted.
float UnitsPerInch(int32_t units, float dpi) {
  if (units == TWUN_CENTIMETERS) return kCentimetresPerInch;
  // Without a resolution pixels have no length; the 0 makes FitFrameToBed reject the frame and
  // FrameToInches return an empty one.
  if (units == TWUN_PIXELS) return dpi > 0 ? dpi : 0;
  return 1.0f;
}

// Moves `edge` into [0, limit] unless it is within `tolerance` of it.
bool Fit(float* edge, float limit, float tolerance) {
  if (*edge < -tolerance) {
    *edge = 0;
    return true;
  }
  if (*edge > limit + tolerance) {
    *edge = limit;
    return true;
  }
  return false;
}

}  // namespace

FrameFit FitFrameToBed(ScanRect* frame, int32_t units, float dpi) {
  float perInch = UnitsPerInch(units, dpi);
  if (perInch <= 0) return FrameFit::Rejected;
  // Written as negated comparisons so that a NaN edge is rejected too.
  if (!(frame->right > frame->left) || !(frame->bottom > frame->top)) return FrameFit::Rejected;
  ScanRect fitted = *frame;
  // A thousandth of an inch in the caller's units, such as 0.3 pixels at 300 dpi.
  float tolerance = kToleranceInches * perInch;
  bool moved = false;
  moved |= Fit(&fitted.left, kBedWidthInches * perInch, tolerance);
  moved |= Fit(&fitted.right, kBedWidthInches * perInch, tolerance);
  moved |= Fit(&fitted.top, kBedLengthInches * perInch, tolerance);
  moved |= Fit(&fitted.bottom, kBedLengthInches * perInch, tolerance);
  // A frame from 9 to 10 inches across has both edges moved to 8.5 and is empty now; the caller's
  // frame is still untouched.
  if (!(fitted.right > fitted.left) || !(fitted.bottom > fitted.top)) return FrameFit::Rejected;
  *frame = fitted;
  return moved ? FrameFit::Adjusted : FrameFit::Accepted;
}

FrameFit TakeApplicationFrame(const ScanRect& frame, int32_t units, float dpi) {
  ScanRect fitted = frame;
  const FrameFit fit = FitFrameToBed(&fitted, units, dpi);
  if (fit == FrameFit::Rejected) return fit;
  g_frame = fitted;
  g_frameUnits = units;
  return fit;
}

ScanRect FrameToInches(const ScanRect& frame, int32_t units, float dpi) {
  float perInch = UnitsPerInch(units, dpi);
  if (perInch <= 0) return ScanRect();
  return {frame.top / perInch, frame.left / perInch, frame.right / perInch, frame.bottom / perInch};
}

PixelSize AreaPixelSize(const ScanRect& inches, float dpi) {
  PixelSize size;
  if (!(dpi > 0)) return size;
  // At 300 dpi a width of 8.5 inches gives 2550 pixels.
  size.pixels = RoundedCount<uint64_t>((static_cast<double>(inches.right) - inches.left) * dpi);
  size.lines = RoundedCount<uint64_t>((static_cast<double>(inches.bottom) - inches.top) * dpi);
  return size;
}
