// Cost estimates of the recorder's commands, per band: about one 32-bit word
// written per line of the object in the band, with a minimum charge per
// command so that small objects are not free. `lines` is the object's line
// count in the band; x values are device pixels. All arithmetic is 64-bit and
// the band totals saturate (AddBandCost), so no estimate wraps.
#pragma once
#include <cstdint>

#include "raster/fixed16.h"

namespace rm {

constexpr int64_t Align32Up(int64_t x) { return (x + 31) & ~int64_t{31}; }
constexpr int64_t Align32Down(int64_t x) { return x & ~int64_t{31}; }
constexpr int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

constexpr int64_t RectCost(int64_t left, int64_t right, int64_t lines, uint32_t brushId) {
  int64_t t = (Align32Up(right) - Align32Down(left) + 32) * lines >> 10;
  if (t < 3) return 3;
  int64_t h = (brushId >= 255 && brushId != 4095) ? (right - left) / 32 : 0;
  return t + lines / (right - left >= 32 ? 7 : 12) + h;
}

constexpr int64_t GroupRectCost(int64_t left, int64_t right, int64_t lines) {
  int64_t t = (Align32Up(right) - Align32Up(left) + 32) * lines >> 9;
  return t <= 2 ? 3 : t + lines / 16;
}

// `slope` is the run's dx/dy as Fixed16; its magnitude counts (a run to the
// left costs what the same run to the right costs).
constexpr int64_t RunCost(Fixed16 slope, int64_t lines) {
  int64_t s = Align32Up(Abs64(slope) >> 16);
  int64_t u = lines * s >> 10;
  if (u == 0) u = 6;
  return u + lines / 6;
}

// `area` = |dx2 * dy1 - dx1 * dy2| >> 16 in pixels, `height` = (dy1 + dy2) >> 16.
constexpr int64_t ParallelogramCost(int64_t area, int64_t height, int64_t lines) {
  if (height == 0) area = 0;
  int64_t c = 6;
  if (area != 0) {
    c = (lines * area / height) >> 10;
    if (c < 6) c = 6;
  }
  return c + lines / 5;
}

// `distance` is the Fixed16 ordering distance of the lower vertices.
constexpr int64_t TriangleCost(int64_t distance, int64_t heightLines, int64_t lines) {
  int64_t q = lines * (Abs64(distance) >> 17) / (heightLines + 1);
  q >>= 10;
  return (q < 6 ? 6 : q) + lines / 5;
}

constexpr int64_t TrapezoidSpan(int64_t xlTop, int64_t xrTop, int64_t xlBottom, int64_t xrBottom, int64_t lines) {
  return Align32Up(xrTop + xrBottom - xlTop - xlBottom) * lines >> 10;
}
constexpr int64_t TrapezoidCost(int64_t span, int64_t lines) { return span < 3 ? 3 : span + lines / 6; }
constexpr int64_t GroupTrapezoidCost(int64_t span) { return span < 3 ? 3 : span; }

// Extra work of a packed pen stamp of w x h pixels (it is unpacked per use).
constexpr int64_t PackedStampCost(int64_t w, int64_t h) { return (Align32Up(w) * h >> 8) + h / 4 + w / 4; }

constexpr int64_t BitmapCost(int64_t left, int64_t right, int64_t lines, bool patterned) {
  int64_t p = (Align32Up(right) - Align32Down(left) + 32) * lines >> 10;
  if (patterned && p <= 10)
    p = 11;
  else if (p < 4)
    p = 3;
  return p + lines / 9;
}

// A band whose group body has grown past this many words is charged as
// expensive as a full band before further group commands add to it.
constexpr uint32_t kGroupBodyCostWords = 272;
constexpr int32_t kGroupBodyCost = 0x7000;

}  // namespace rm
