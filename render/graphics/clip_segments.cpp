// Hairline segments cut to the clip: against a box, a clip piece, or the
// pieces of the clip region.
#include <algorithm>
#include <cmath>

#include "graphics/clip_region.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "raster/recorder.h"

namespace rm {

namespace {

// The part t0..t1 of the segment (0 its upper, 1 its lower end) inside a
// convex piece given by its rows and its two sides. Each side is the line
// x = xTop + slope (y - top); a side slope counts in Fixed16 per pixel.
struct Side {
  double x, slope;
};
struct Piece {
  double top, bottom;
  Side left, right;
};

bool Keep(double p, double q, double* t0, double* t1) {
  // p t <= q
  if (p == 0) return q >= 0;
  const double t = q / p;
  if (p < 0) {
    if (t > *t1) return false;
    *t0 = std::max(*t0, t);
  } else {
    if (t < *t0) return false;
    *t1 = std::min(*t1, t);
  }
  return true;
}

int CutToPiece(const Segment* s, const Piece& c, SpanSink& out) {
  const double k = 1.0 / 65536;
  const double x0 = s->x0 * k, y0 = s->y0 * k, dx = (static_cast<double>(s->x1) - s->x0) * k,
               dy = (static_cast<double>(s->y1) - s->y0) * k;
  double t0 = 0, t1 = 1;
  // top <= y <= bottom
  if (!Keep(-dy, y0 - c.top, &t0, &t1) || !Keep(dy, c.bottom - y0, &t0, &t1)) return 1;
  // left(y) <= x: left.x + ls (y - top) - x <= 0
  const double ls = c.left.slope, rs = c.right.slope;
  if (!Keep(ls * dy - dx, x0 - c.left.x - ls * (y0 - c.top), &t0, &t1)) return 1;
  // x <= right(y)
  if (!Keep(dx - rs * dy, c.right.x + rs * (y0 - c.top) - x0, &t0, &t1)) return 1;
  if (t0 > t1) return 1;
  if (t0 == 0 && t1 == 1) return out.SegmentCallback(s);
  auto fx = [](double v) { return static_cast<Fixed16>(std::lround(std::clamp(v * 65536, -2147483648.0, 2147483647.0))); };
  Segment cut{fx(x0 + t0 * dx), fx(y0 + t0 * dy), fx(x0 + t1 * dx), fx(y0 + t1 * dy), s->slope};
  // A cut of no length along a segment that has one is dropped.
  if (cut.x0 == cut.x1 && cut.y0 == cut.y1 && (s->x0 != s->x1 || s->y0 != s->y1)) return 1;
  return out.SegmentCallback(&cut);
}

}  // namespace

int ClipSegmentToBox(const Segment* s, Fixed16 left, Fixed16 right, Fixed16 top, Fixed16 bottom, SpanSink& out) {
  if (s->y1 < top || s->y0 > bottom) return 1;
  const double k = 1.0 / 65536;
  const Piece box{top * k, bottom * k, {left * k, 0}, {right * k, 0}};
  return CutToPiece(s, box, out);
}

int ClipSegmentToTrapezoid(const Segment* s, const ClipPiece& p, SpanSink& out) {
  const double k = 1.0 / 65536;
  const Trapezoid& t = p.trapezoid;
  const Piece piece{p.top * k, p.bottom * k, {t.leftTopX * k, t.leftSlope * k}, {t.rightTopX * k, t.rightSlope * k}};
  return CutToPiece(s, piece, out);
}

int ClipRegionSegment(const Segment* s, SpanSink& out) {
  const Fixed16 a = s->y0, b = s->y1;
  const Fixed16 lo = std::min(s->x0, s->x1), hi = std::max(s->x0, s->x1);
  ClipBand* node = RegionNodeFrom(a);
  if (!node) return 1;
  ClipBand* sentinel = &CurrentJob().pathState.clipRegion->bands;
  for (; node != sentinel && FixedInt(b) >= FixedInt(node->top); node = node->next) {
    for (const ClipPiece* p = node->first; p && hi >= p->trapezoid.leftBound; p = p->next) {
      if (lo > p->trapezoid.rightBound || a > p->bottom || b < p->top) continue;
      if (!ClipSegmentToTrapezoid(s, *p, out)) return 0;
    }
  }
  return 1;
}

int ClipListSegment(const BandClip& clip, const Segment* s, SpanSink& out) {
  if (clip.kind == kBandClipRectangle) return ClipSegmentToBox(s, clip.left, clip.right, clip.top, clip.bottom, out);
  for (int i = 0; i < clip.boxCount; ++i)
    if (!ClipSegmentToBox(s, clip.boxes[i][0], clip.boxes[i][2], clip.boxes[i][1], clip.boxes[i][3], out)) return 0;
  return 1;
}

}  // namespace rm
