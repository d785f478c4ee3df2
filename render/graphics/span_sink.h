// Span sinks: where painted area goes.
//
// Scan conversion, the clip walkers and the paint code produce area as
// pieces (trapezoids, rectangles, hairline segments) and hand each piece to
// a SpanSink passed down the call. A sink either puts the pieces somewhere
// (the band lists, the paint recorder, a path under construction, a clip
// region being built) or cuts them and hands what is left to another sink
// it wraps: clipping is a sink around the sink that paints. Nothing about
// where area goes is held in module state; a caller that wants pieces
// elsewhere passes another sink.
//
//   FillPathArea(path, rule, clip)      clip = ClipRegionSink(band)
//          |                                      |
//          +-- TrapezoidCallback(...) --> cut to the region's pieces
//                                                 +--> band.TrapezoidCallback(...)
//
// The operations return 1 to go on. A 0 stops the work in progress and
// travels back to its caller as failure; the sink that returned it has set
// the error state (or raised PageOutOfMemory) first.
//
// Adding an operation (a parallelogram, a triangle, a pen stamp ...): give
// it a virtual member here with a default written in terms of the existing
// operations (a parallelogram as trapezoids, say), so that every sink takes
// it at once; override it where a sink can do better (the paint recorder
// keeping it as one command, a clip sink cutting it whole). Pieces use the
// module's Fixed16 device pixels, y down, as Trapezoid does.
#pragma once
#include <cstdint>

#include "base/fixed_math.h"
#include "base/job_context.h"
#include "raster/fixed16.h"
#include "raster/recorder.h"
#include "raster/trapezoid.h"

namespace rm {

struct ImageNode;
struct StampBitmap;

// A hairline from (x0, y0) to (x1, y1): the upper end first (the left one
// when horizontal). slope = dx/dy, 0 when horizontal to within 1/256 pixel.
struct Segment {
  Fixed16 x0, y0, x1, y1, slope;
};

class SpanSink {
 public:
  // The area between the trapezoid's edges over [yTop, yBottom].
  virtual int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) = 0;
  // The axis-aligned rectangle [x0, x1] x [y0, y1]. By default the
  // trapezoid of two vertical edges.
  virtual int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
  // A hairline. By default refused (IllegalTag in VECTOR, 0): area sinks
  // such as a clip region being built have no use for lines, and a clip
  // sink passes a line on only once it can cut it.
  virtual int SegmentCallback(const Segment* segment);
  // The parallelogram of corners P, P + (dx1, dy1), P + both, P + (dx2,
  // dy2), both vectors pointing down and the first the flatter (a stroke's
  // wide segment). By default its trapezoids.
  virtual int ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2);
  // The triangle of three corners, the topmost first (a stroke's joins and
  // caps). By default its trapezoids.
  virtual int TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc);
  // A pen stamp whose top-left pixel is that of (x0, y0), over the box to
  // (x1, y1). By default each run of its rows as a rectangle.
  virtual int StampCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const StampBitmap* stamp);

  // Which trapezoids over a range that holds no line of the band lists
  // (HoldsNoPathLine) the sink drops without a trace (nothing recorded,
  // nothing counted, 1 returned): then a sweep need not make them. A fill
  // may ask at any point of its work; by default none.
  enum class Lineless { kKept, kSlantedDropped, kDropped };
  virtual Lineless LinelessTrapezoids() const { return Lineless::kKept; }

 protected:
  SpanSink() = default;
  SpanSink(const SpanSink&) = default;
  SpanSink& operator=(const SpanSink&) = default;
  ~SpanSink() = default;
};

// --- the default sinks and their operations ---

// A convex polygon of 3 to 128 corners (Fixed16 x, y pairs in order round
// its outline), cut at its corners' heights into trapezoids for `out`; a
// slice thinner than 1/256 pixel after snapping is left out.
int ConvexToTrapezoids(const Fixed16 (*corners)[2], int n, SpanSink& out);
// BandPutTrapezoid for painting: a path's trapezoid covers the lines whose
// centres it holds, as a rectangle does (other paint kinds as they come).
int PutPathTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom);
// The lines a path trapezoid's band pieces take are those n with yTop < n
// <= yBottom after this: painted paths are sampled at pixel centres
// (yTop <= n + 1/2 < yBottom, as for rectangles), so the trapezoid moves up
// by half a line; the pieces of a wide line in the stroker's right-edge mode
// and the other paint kinds take every line they touch.
inline void ToPathLines(Fixed16* yTop, Fixed16* yBottom) {
  const BandRecorderState& r = CurrentJob().recorder;
  if (r.paintKind == kPaintPath && !r.rightEdgeMode) {
    *yTop = Saturate32(static_cast<int64_t>(*yTop) - kFixedHalf);
    *yBottom = Saturate32(static_cast<int64_t>(*yBottom) - kFixedHalf);
  }
}
// How far ToPathLines moves a trapezoid up under the recorder's state: half
// a line for painted paths, else none.
inline int64_t PathLineShift() {
  const BandRecorderState& r = CurrentJob().recorder;
  return r.paintKind == kPaintPath && !r.rightEdgeMode ? kFixedHalf : 0;
}
// True when PutPathTrapezoid finds no line in [yTop, yBottom] and records
// nothing, `shift` being PathLineShift(); then it finds none in any part of
// that range either. (Without the saturation of ToPathLines: the moved range
// is the same or, at the edge of the coordinate range, holds a line where
// the saturated one does not.)
constexpr bool HoldsNoLine(Fixed16 yTop, Fixed16 yBottom, int64_t shift) {
  return (yTop - shift) >> 16 == (yBottom - shift) >> 16;
}
inline bool HoldsNoPathLine(Fixed16 yTop, Fixed16 yBottom) { return HoldsNoLine(yTop, yBottom, PathLineShift()); }

// Painting into the band lists: trapezoids through PutPathTrapezoid,
// rectangles and hairlines (as runs) with the open piece groups of the bands
// they cover closed after them, parallelograms and triangles whole (the band
// lists cut them to the recorder's single clip box); a page out of memory
// becomes InsufficientMemory and 0. The Put members are the band writers
// of what comes whole (a filled rectangle, a glyph, an image band, a
// replayed command): they close no group and leave PageOutOfMemory to the
// caller. Holds no state: make one where it is needed.
class BandSink final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override;
  int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) override;
  int SegmentCallback(const Segment* segment) override;
  int ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) override;
  int TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) override;
  // As paint kind 4, under the clip in force (PutClippedBitmap).
  int StampCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const StampBitmap* stamp) override;
  // All, until the page runs out of memory (then every trapezoid fails).
  Lineless LinelessTrapezoids() const override;

  int PutTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom);  // PutPathTrapezoid
  int PutRect(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
  int PutRun(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
  int PutParallelogram(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2);
  int PutTriangle(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc);
  // Under the clip in force (PutClippedBitmap).
  int PutBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record);
  // An image band naming `node` in band `band` (BandPutImageNode).
  int PutImageNode(int band, ImageNode* node, int64_t cost);
};

// Into the paint recorder: the stroke of a filled and stroked path, recorded
// while its walk collects the fill's edges, and played into a BandSink after
// the fill (ReplayPaintCommands). Integer pixel positions for trapezoids,
// rectangles and hairlines, except the trapezoids of the stroker's
// right-edge mode, which keep their Fixed16 edges and play in that mode;
// parallelograms and triangles keep their Fixed16 corners, pen stamps their
// box and the stamp's address. 0
// (InsufficientMemory) when a node cannot be had.
class PaintRecorderSink final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override;
  int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) override;
  int SegmentCallback(const Segment* segment) override;
  int ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) override;
  int TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) override;
  int StampCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const StampBitmap* stamp) override;
};

// Path building: each piece becomes a closed figure of the clip work path. 0
// (InsufficientMemory) when a point cannot be appended.
int TrapezoidToPath(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid);
int RectangleToPath(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);
int SegmentToPath(const Segment* segment);

// The clip intersection's sink: TrapezoidToPath, RectangleToPath and
// SegmentToPath.
class PathSink final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override;
  int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) override;
  int SegmentCallback(const Segment* segment) override;
};

// Cuts every trapezoid to the box [left, right] x [top, bottom] on its way
// to `out` (ClipTrapezoidToBox); rectangles go as trapezoids.
class BoxClipSink final : public SpanSink {
 public:
  BoxClipSink(Fixed16 left, Fixed16 top, Fixed16 right, Fixed16 bottom, SpanSink& out)
      : left_(left), top_(top), right_(right), bottom_(bottom), out_(out) {}
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override;

 private:
  Fixed16 left_, top_, right_, bottom_;
  SpanSink& out_;
};

}  // namespace rm
