/*
 * Keeps a marker's rectangle in step with the pointer; every move takes the size from the
 * rectangle itself and so leaves it unchanged.
 */
#include "ui/level_marker_track.h"

// Call once per loaded size, as right and bottom are added to: 7 x 9 at (20, 100) gives 27 and
// 109.
void LevelMarkerTrack::Place(int32_t x, int32_t y, bool alongX) noexcept {
  rect.left = x;
  rect.right += x;
  rect.top = y;
  rect.bottom += y;
  horizontal = alongX;
}

void LevelMarkerTrack::MoveTo(int32_t x, int32_t y) noexcept {
  const int32_t w = rect.Width(), h = rect.Height();
  if (horizontal) {
    int32_t left = x - w / 2;
    if (left < limits.left) left = limits.left;
    // Checked last, so the far limit wins if the range is narrower than the marker.
    if (left > limits.right - w) left = limits.right - w;
    rect.left = left;
    rect.right = left + w;
  } else {
    int32_t top = y - h / 2;
    if (top < limits.top) top = limits.top;
    if (top > limits.bottom - h) top = limits.bottom - h;
    rect.top = top;
    rect.bottom = top + h;
  }
}

void LevelMarkerTrack::CentreOn(float x, float y) noexcept {
  const int32_t w = rect.Width(), h = rect.Height();
  rect.left = static_cast<int32_t>(x - w / 2);
  rect.right = rect.left + w;
  rect.top = static_cast<int32_t>(y - h / 2);
  rect.bottom = rect.top + h;
}

MarkerCentre LevelMarkerTrack::Centre() const noexcept {
  return {rect.left + rect.Width() / 2.0f, rect.top + rect.Height() / 2.0f};
}
