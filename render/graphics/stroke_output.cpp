// Where the stroker's shapes go: by the recorder's clip kind, straight into
// the band lists (or the paint recorder while a path is filled and stroked
// in one walk), or cut into trapezoids for the clip-box list and the clip
// region.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_math.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/scan_convert.h"
#include "graphics/span_sink.h"
#include "graphics/stroker_p.h"
#include "raster/recorder.h"

namespace rm {
namespace stroke {

namespace {

bool SingleBox() { return CurrentJob().recorder.clip.kind == kBandClipRectangle; }

// The pixel boundary nearest to v.
int64_t RoundedToPixel(int64_t v) { return (v + 0x8000) & ~int64_t{0xFFFF}; }

Fixed16 F(int64_t v) { return Saturate32(v); }

// `out` behind the clip of the painting in progress.
class Clipped : public ClipInForce {
 public:
  explicit Clipped(SpanSink& out) : ClipInForce(CurrentJob().recorder.clip, out) {}
};

}  // namespace

int PutPenRectangle(SpanSink& out, Pt a, Pt b) {
  int64_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // Columns and lines whose centres lie inside; a rectangle thinner than a
  // pixel keeps the pixel row or column its middle lies in.
  const int64_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  x0 = RoundedToPixel(x0), x1 = RoundedToPixel(x1), y0 = RoundedToPixel(y0), y1 = RoundedToPixel(y1);
  if (x1 <= x0) x0 = mx & ~int64_t{0xFFFF}, x1 = x0 + kFixedOne;
  if (y1 <= y0) y0 = my & ~int64_t{0xFFFF}, y1 = y0 + kFixedOne;
  if (SingleBox()) {
    // As filled rectangles are cut to the box.
    if (!CutToClipBox(CurrentJob().recorder.clip, &x0, &y0, &x1, &y1)) return 1;
    return out.RectangleCallback(F(x0), F(y0), F(x1), F(y1));
  }
  Clipped clip(out);
  return clip.sink().RectangleCallback(F(x0), F(y0), F(x1), F(y1));
}

int PutParallelogram(SpanSink& out, Pt o, Pt v1, Pt v2) {
  // Both vectors pointing down, the flatter first.
  if (v1.y < 0) o = o + v1, v1 = {-v1.x, -v1.y};
  if (v2.y < 0) o = o + v2, v2 = {-v2.x, -v2.y};
  if (v2.y < v1.y) std::swap(v1, v2);
  if (v2.y == 0) return 1;
  if (SingleBox()) return out.ParallelogramCallback(F(o.x), F(o.y), F(v1.x), F(v1.y), F(v2.x), F(v2.y));
  return ParallelogramToTrapezoids(out, o, v1, v2);
}

int PutTriangle(SpanSink& out, Pt a, Pt b, Pt c) {
  // The topmost first (the first stays first unless another lies strictly
  // above it); the other two keep their order.
  if (b.y < a.y && b.y <= c.y) {
    const Pt t = a;
    a = b, b = c, c = t;
  } else if (c.y < a.y && c.y < b.y) {
    const Pt t = a;
    a = c, c = b, b = t;
  }
  if (SingleBox()) return out.TriangleCallback(F(a.x), F(a.y), F(b.x), F(b.y), F(c.x), F(c.y));
  return TriangleToTrapezoids(out, a, b, c);
}

int PutConvex(SpanSink& out, const Pt* p, int n) {
  if (n < 3 || n > 128) return 1;
  Fixed16 c[128][2];
  for (int i = 0; i < n; ++i) c[i][0] = F(p[i].x), c[i][1] = F(p[i].y);
  Clipped clip(out);
  return ConvexToTrapezoids(c, n, clip.sink());
}

int ParallelogramToTrapezoids(SpanSink& out, Pt o, Pt v1, Pt v2) {
  const Pt corners[4] = {o, o + v1, o + v1 + v2, o + v2};
  // Under a clip-box list a wide line's pieces keep their edges where they
  // are and take their right column (the stroker's right-edge mode), so
  // that the cut loses no pixel the line touches. Under a clip region the
  // pieces keep the pixel-centre rule of an unclipped line: the region cuts
  // a line into pieces about one line high, each of which would take the
  // line below it as well, and such strokes printed farther from
  // Ghostscript's than centre-sampled ones.
  int32_t& mode = CurrentJob().recorder.rightEdgeMode;
  const int32_t saved = mode;
  mode = CurrentJob().recorder.clip.kind == kBandClipBoxes ? 1 : saved;
  const int r = PutConvex(out, corners, 4);
  mode = saved;
  return r;
}

int QuadToTrapezoids(SpanSink& out, Pt a, Pt b, Pt c, Pt d) {
  const Pt corners[4] = {a, b, c, d};
  return PutConvex(out, corners, 4);
}

int TriangleToTrapezoids(SpanSink& out, Pt a, Pt b, Pt c) {
  const Pt corners[3] = {a, b, c};
  return PutConvex(out, corners, 3);
}

int PutHairline(SpanSink& out, Pt a, Pt b) {
  if (b.y < a.y || ((b.y >> 8) == (a.y >> 8) && b.x < a.x)) std::swap(a, b);
  Segment s{F(a.x), F(a.y), F(b.x), F(b.y), 0};
  if ((b.y >> 8) != (a.y >> 8)) s.slope = FixedDiv64(b.x - a.x, b.y - a.y);
  Clipped clip(out);
  return clip.sink().SegmentCallback(&s);
}

}  // namespace stroke
}  // namespace rm
