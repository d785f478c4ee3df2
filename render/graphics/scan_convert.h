// Scan conversion: a path becomes straight edges (cubic curves flattened on
// the way), the edges are swept from top to bottom, and the filled area goes
// to a span sink (span_sink.h) as Trapezoid records under the even-odd or
// the non-zero winding rule.
//
// Coordinates are Fixed16 device pixels, y down. Paths are cut to the device
// range (at most +-18170 dots) before they get here, so a coordinate fits
// 16 integer bits, but the difference of two does not: positions along edges
// and crossing heights are computed in 64 bits. A y difference below 1/256
// pixel counts as none: nearly horizontal segments make no edge, and a band
// between two events that is thinner than that after snapping (y +- 1/2 pixel,
// the low 8 bits cleared) emits nothing.
#pragma once
#include <cstdint>

#include "base/job_context.h"
#include "graphics/paint_path.h"
#include "graphics/path_store.h"
#include "graphics/span_sink.h"
#include "raster/fixed16.h"
#include "raster/trapezoid.h"
#include "stream/attributes.h"

namespace rm {

// Frees the clip work path's blocks and empties it.
void ResetClipWorkPath();

// --- scan conversion ---

// Fill rules as FillPathArea takes them.
constexpr int16_t kEvenOddRule = 1;
constexpr int16_t kNonZeroRule = -1;
// The fill rule of a graphics-state fill or clip mode.
constexpr int16_t FillRuleOf(uint8_t mode) { return mode == EvenOdd ? kEvenOddRule : kNonZeroRule; }

// Scan-converts `path` (not changed; a path reaching beyond the device range
// is cut on a private copy) and hands every piece of its area to `sink`.
// In the fill-only phase (PaintPhase::kFillOnly) the path's own points make
// the edges; in any other phase the stroker walks the path, collecting the
// fill's edges and recording the stroke into the paint recorder (a
// PaintRecorderSink). 1 on
// success (also when the path yields no edge); 0 when memory ran out or
// `sink` returned 0. Fills nest: each has its own edges.
int FillPathArea(const PathRecord& path, int16_t rule, SpanSink& sink);


// 1 when a < b after snapping both to 1/256 pixel (rounded half away from 0).
constexpr Fixed16 SnapY(Fixed16 v) {
  return static_cast<Fixed16>((v >= 0 ? static_cast<int64_t>(v) + 0x8000 : static_cast<int64_t>(v) - 0x8000) &
                              ~int64_t{0xFF});
}
constexpr bool SnappedBelow(Fixed16 a, Fixed16 b) { return SnapY(a) < SnapY(b); }

// --- edges (the stroker feeds them during the combined walk) ---

// The segment registers: the previous and the current point of the walk and
// the three curve registers (first control, second control, end point).
struct SegmentRegisters {
  Fixed16 prevX, prevY;
  Fixed16 curX, curY;
  Fixed16 curve[6];
};

namespace scan {
struct EdgeList;
}

// The job's scan-conversion record (CurrentJob().scan).
struct ScanConversionState {
  // The path under construction of the clip intersection (and the parking
  // place of the device cut); empty between operators.
  PathRecord clipWorkPath;
  // Where path painting stands.
  PaintPhase paintPhase = PaintPhase::kFillOnly;
  // Flatness of curve flattening in device pixels (1 at the start of every
  // curve and of every PaintPath).
  float curveFlatness = 1.0f;
  // Raised while a curve is flattened at the fine flatness of 0.2 pixel.
  int fineFlatness;
  // Exterior mode: while set, the sweep emits the area where the winding
  // test fails (the outside of the path, to x = -2^31 and 2^31 - 1), takes
  // no two-edge shortcut and keeps its first event y and y limit below.
  int exteriorFill;
  Fixed16 sweepFirstY;
  Fixed16 sweepLimitY;
  // Image and scan-line placement keep pieces thinner than 1/256 pixel that
  // a clip cut leaves (set by that code while it runs).
  int keepThinClipPieces;
  SegmentRegisters currentSegment;
  scan::EdgeList* currentEdges;  // the edges of the fill in progress
  // The page box in Fixed16, set when a clip region's build starts.
  struct PageBox {
    Fixed16 left, top, right, bottom;
  } page;
};

// Adds the edge from the previous to the current point to the fill's edges
// (none when both y agree to 1/256 pixel). Returns 1; a refused edge block
// marks the fill failed.
int AddEdge();
// Flattens the curve from the previous point through the curve registers,
// calling `segment` once per flat piece with the current point at the
// piece's end. In the fill-only phase (PaintPhase::kFillOnly) the previous
// point follows the current point after each piece; otherwise the segment
// function moves it.
int FlattenCurve(int (*segment)());
// Adds the edges of every figure of `path`; every figure counts as closed.
void PathToEdges(const PathRecord& path);

// The trapezoid between two edges given by their end x values and slopes,
// with bounds as the sweep stores them (the fraction cleared).
Trapezoid MakeTrapezoid(Fixed16 leftTop, Fixed16 leftBottom, Fixed16 rightTop, Fixed16 rightBottom, Fixed16 leftSlope,
                        Fixed16 rightSlope);
// Sets the bounds from the x values and slopes: the left (right) x at the end
// where the edge lies furthest left (right), the fraction cleared.
void SetTrapezoidBounds(Trapezoid* t);

// Cuts one trapezoid (over [yTop, yBottom]) to the box [min(xa, xb),
// max(xa, xb)] x [boxTop, boxBottom] and hands the one to three pieces inside
// to out.TrapezoidCallback, top to bottom. Returns the last result (1 when
// nothing was visible).
int ClipTrapezoidToBox(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom, Fixed16 xa, Fixed16 xb,
                       Fixed16 boxTop, Fixed16 boxBottom, SpanSink& out);

}  // namespace rm
