// The two rulers of the preview, along the top and the left of the image
// area, in inches, millimetres or pixels at the scan resolution. They move
// and zoom with the preview image so that their ticks line up with the
// page. The layout (bodies, ticks, highlights, labels) is computed here
// without Windows; the Windows side strokes and writes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/pixel_rect.h"

enum RulerUnit : int32_t { kRulerInches = 0, kRulerMillimetres = 1, kRulerPixels = 2 };

struct RulerLine {
  int32_t x0, y0, x1, y1;
  bool operator==(const RulerLine& o) const noexcept {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};

struct RulerText {
  int32_t x, y;
  std::wstring text;
};

struct RulerLayout {
  PixelRect clip;        // the first clip: both bands with the corner
  PixelRect clipLeft;
  PixelRect top, left;   // the ruler bodies, filled and outlined
  RulerText unitText;    // in the corner square
  PixelRect tickClip, tickClipLeft;  // the second clip: the bands without the corner
  std::vector<RulerLine> highlights;  // white: the bodies' light edges
  std::vector<RulerLine> ticks;       // black
  std::vector<RulerLine> whiteTicks;  // white, beside every u-th tick
  std::vector<RulerText> labels;
};

struct CPreviewRuler {
  float offset = 20;   // the ruler's thickness less one
  float width = 85;    // the image area at zoom 1
  float height = 117;
  int32_t dpi = 300;
  int32_t unit = kRulerPixels;

  void Init(int thickness, int areaWidth, int areaHeight) noexcept {
    offset = static_cast<float>(thickness - 1);
    width = static_cast<float>(areaWidth);
    height = static_cast<float>(areaHeight);
  }
  // The two bands SetUnit repaints: the top one and the left one.
  PixelRect TopBand() const noexcept;
  PixelRect LeftBand() const noexcept;
  // scrollX and scrollY: the preview's offsets truncated (0 or negative).
  RulerLayout Layout(float zoom, int32_t scrollX, int32_t scrollY, bool feeder) const;
};
