// Where the stroker's shapes go: by the recorder's clip kind, straight into
// the band lists (or the paint recorder while a path is filled and stroked
// in one walk), or cut into trapezoids for the clip-box list and the clip
// region.
#include <algorithm>
#include <cstdlib>

#include "core/fixed_math.h"
#include "core/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker_p.h"
#include "raster/recorder.h"

namespace rm {
namespace stroke {

namespace {

Fixed16 F(int64_t v) { return Saturate32(v); }
bool SingleBox() { return Recorder.clipKind == kBandClipRectangle; }
int Failed() { return 0; }

// The pixel boundary nearest to v.
int64_t RoundedToPixel(int64_t v) { return (v + 0x8000) & ~int64_t{0xFFFF}; }

int ClipTrapezoid(Fixed16 top, Fixed16 bottom, const Trapezoid& t) {
  return Recorder.clipKind == kBandClipRegion ? ClipRegionTrapezoid(top, bottom, &t)
                                              : ClipListTrapezoid(top, bottom, &t);
}

// The x of the edge a-b at height y (a.y != b.y).
int64_t XAt(Pt a, Pt b, int64_t y) {
  return a.x + static_cast<int64_t>(static_cast<__int128>(b.x - a.x) * (y - a.y) / (b.y - a.y));
}

}  // namespace

int PutPenRectangle(Pt a, Pt b) {
  int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // Columns and lines whose centres lie inside.
  x0 = RoundedToPixel(x0), x1 = RoundedToPixel(x1), y0 = RoundedToPixel(y0), y1 = RoundedToPixel(y1);
  if (x1 <= x0 || y1 <= y0) {
    // Thinner than a pixel: the pixel row or column it lies in.
    if (x1 <= x0) x0 = (std::min(a.x, b.x) + std::max(a.x, b.x)) / 2 & ~int64_t{0xFFFF}, x1 = x0 + kFixedOne;
    if (y1 <= y0) y0 = (std::min(a.y, b.y) + std::max(a.y, b.y)) / 2 & ~int64_t{0xFFFF}, y1 = y0 + kFixedOne;
  }
  if (SingleBox()) {
    const BandRecorderState& r = Recorder;
    // As filled rectangles are cut to the box.
    x1 = std::min<int64_t>(x1, r.clipRight), y1 = std::min<int64_t>(y1, r.clipBottom);
    if (x0 < r.clipLeft) x0 = RoundedToPixel(r.clipLeft);
    if (y0 < r.clipTop) y0 = RoundedToPixel(r.clipTop);
    if (x1 <= x0 || y1 <= y0) return 1;
    return RectangleCallback(F(x0), F(y0), F(x1), F(y1));
  }
  const Pt c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  return PutConvex(c, 4);
}

int PutParallelogram(Pt o, Pt v1, Pt v2) {
  // Both vectors pointing down, the flatter first.
  if (v1.y < 0) o = o + v1, v1 = {-v1.x, -v1.y};
  if (v2.y < 0) o = o + v2, v2 = {-v2.x, -v2.y};
  if (v2.y < v1.y) std::swap(v1, v2);
  if (v2.y == 0) return 1;
  if (!SingleBox()) {
    const Pt c[4] = {o, o + v1, o + v1 + v2, o + v2};
    return PutConvex(c, 4);
  }
  const Fixed16 v[6] = {F(o.x), F(o.y), F(v1.x), F(v1.y), F(v2.x), F(v2.y)};
  if (PaintRecording) {
    uint32_t words[7] = {kPaintParallelogram};
    for (int i = 0; i < 6; ++i) words[1 + i] = static_cast<uint32_t>(v[i]);
    return RecordCommand(words, 7) ? 1 : Failed();
  }
  BandPutParallelogram(v[0], v[1], v[2], v[3], v[4], v[5]);
  return PageOutOfMemory ? Failed() : 1;
}

int PutTriangle(Pt a, Pt b, Pt c) {
  if (!SingleBox()) {
    const Pt p[3] = {a, b, c};
    return PutConvex(p, 3);
  }
  // The topmost first; the other two keep their order.
  if (b.y < a.y && b.y <= c.y) {
    const Pt t = a;
    a = b, b = c, c = t;
  } else if (c.y < a.y && c.y < b.y) {
    const Pt t = a;
    a = c, c = b, b = t;
  }
  if (PaintRecording) {
    const uint32_t words[7] = {kPaintTriangle,
                               static_cast<uint32_t>(F(a.x)), static_cast<uint32_t>(F(a.y)),
                               static_cast<uint32_t>(F(b.x)), static_cast<uint32_t>(F(b.y)),
                               static_cast<uint32_t>(F(c.x)), static_cast<uint32_t>(F(c.y))};
    return RecordCommand(words, 7) ? 1 : Failed();
  }
  BandPutTriangle(F(a.x), F(a.y), F(b.x), F(b.y), F(c.x), F(c.y));
  return PageOutOfMemory ? Failed() : 1;
}

int PutConvex(const Pt* p, int n) {
  if (n < 3 || n > 64) return 1;
  int64_t ys[64];
  for (int i = 0; i < n; ++i) ys[i] = p[i].y;
  std::sort(ys, ys + n);
  const int levels = static_cast<int>(std::unique(ys, ys + n) - ys);
  for (int k = 0; k + 1 < levels; ++k) {
    const int64_t top = ys[k], bottom = ys[k + 1];
    if (!SnappedBelow(F(top), F(bottom))) continue;
    // The two edges that span this slice, told apart by their middles.
    int64_t xt[2], xb[2];
    int found = 0;
    for (int i = 0; i < n && found < 2; ++i) {
      const Pt a = p[i], b = p[(i + 1) % n];
      if (std::min(a.y, b.y) > top || std::max(a.y, b.y) < bottom || a.y == b.y) continue;
      xt[found] = XAt(a, b, top);
      xb[found] = XAt(a, b, bottom);
      ++found;
    }
    if (found < 2) continue;
    if (xt[0] + xb[0] > xt[1] + xb[1]) std::swap(xt[0], xt[1]), std::swap(xb[0], xb[1]);
    const int64_t h = bottom - top;
    const Trapezoid t = MakeTrapezoid(F(xt[0]), F(xb[0]), F(xt[1]), F(xb[1]), FixedDiv64(xb[0] - xt[0], h),
                                      FixedDiv64(xb[1] - xt[1], h));
    if (!ClipTrapezoid(F(top), F(bottom), t)) return 0;
  }
  return 1;
}

int PutHairline(Pt a, Pt b) {
  if (b.y < a.y || ((b.y >> 8) == (a.y >> 8) && b.x < a.x)) std::swap(a, b);
  Segment s{F(a.x), F(a.y), F(b.x), F(b.y), 0};
  if ((b.y >> 8) != (a.y >> 8)) s.slope = FixedDiv64(b.x - a.x, b.y - a.y);
  const BandRecorderState& r = Recorder;
  switch (r.clipKind) {
    case kBandClipRegion:
      return ClipRegionSegment(&s);
    case kBandClipRectangle:
      return ClipSegmentToBox(&s, r.clipLeft, r.clipRight, r.clipTop, r.clipBottom);
    default:
      for (int i = 0; i < r.clipBoxCount; ++i)
        if (!ClipSegmentToBox(&s, r.clipBoxes[i][0], r.clipBoxes[i][2], r.clipBoxes[i][1], r.clipBoxes[i][3]))
          return 0;
      return 1;
  }
}

}  // namespace stroke
}  // namespace rm
