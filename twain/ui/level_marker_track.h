// Where a histogram level marker sits and how it follows the pointer: one
// axis, limits along it, a hit rectangle that grabs it. Pure geometry, in
// the histogram view's client pixels.
#pragma once
#include <cstdint>

#include "ui/pixel_rect.h"


struct MarkerCentre {
  float x, y;
};

struct LevelMarkerTrack {
  // Where the marker is drawn. Before Place, right and bottom hold the
  // image's width and height.
  PixelRect rect;
  PixelRect limits;  // minX, minY, maxX, maxY
  bool horizontal = false;
  PixelRect hitRect;

  // The rectangle that held the image size becomes that size at (x, y).
  void Place(int32_t x, int32_t y, bool alongX) noexcept;
  // Centres the marker on the pointer along its axis, kept inside the
  // limits (min edge at minX, far edge at maxX).
  void MoveTo(int32_t x, int32_t y) noexcept;
  // Puts the centre on a point, no limits applied.
  void CentreOn(float x, float y) noexcept;
  MarkerCentre Centre() const noexcept;
};
