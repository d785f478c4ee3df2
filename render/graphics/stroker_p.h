// The stroker's parts: the direction tables, the dash phase and the shape
// output, shared by the stroker's files and their tests.
#pragma once
#include <cstdint>

#include "graphics/span_sink.h"
#include "raster/fixed16.h"

namespace rm {
namespace stroke {

// Angles are Fixed16 radians.
constexpr Fixed16 kHalfPi = 0x1921F;
constexpr Fixed16 kPi = 0x3243F;
// The offset table's radius: 2.0833 pixels.
constexpr Fixed16 kTableRadius = 136533;

// entry i = atan((i + 1) / 128), Fixed16 radians, truncated.
const int32_t* ArcTangentTable();
// entry i = 136533 (cos, sin) of atan(i / 128), rounded.
const int32_t (*PenOffsetTable())[2];

// atan of a Fixed16 ratio 0..1 from the table, 9-bit interpolation.
Fixed16 TableArcTangent(Fixed16 r);

// The direction of the device vector (dx, dy): its angle atan2(dy, dx) in
// (-pi, pi] and the perpendicular offset (px, py) = half width x (-sin, cos)
// of it, from the offset table scaled by `factor` (a Fixed16 multiple of
// kTableRadius; 0x10000 gives the table's own radius).
struct Direction {
  Fixed16 angle;
  Fixed16 px, py;
};
Direction SegmentDirection(Fixed16 dx, Fixed16 dy, Fixed16 factor);

// A dash pattern in lengths of Fixed16 units held in 64 bits (device pixels
// for a circular pen, user units for an elliptical one).
struct DashPhase {
  int index = 0;
  int64_t left = 0;  // what is left of element `index`
  bool on = true;
};
struct DashPattern {
  int count = 0;             // 0: a solid pen
  int64_t lengths[256] = {};
  int64_t total = 0;         // the stored lengths' sum
  bool drawsNothing = false; // a pattern of no length: nothing is drawn
  DashPhase start;           // every figure begins here
};
// Converts `count` float elements times `scale` and the offset (times
// `scale`) into the pattern and its starting phase. A pattern with a
// negative element, or whose stored lengths add up to 0 or less, draws
// nothing; the offset is reduced modulo the pattern's period.
void SetupDashPattern(const float* elements, int count, float offset, float scale, DashPattern* out);
// Advances `phase` by `distance` units along `pattern`.
void AdvanceDash(const DashPattern& pattern, DashPhase* phase, int64_t distance);

// Fixed16 from a float with saturation.
Fixed16 SaturatedFixed(double v);

}  // namespace stroke
}  // namespace rm

namespace rm {
namespace stroke {

// A device point in Fixed16 units, 64 bits wide so that corners and sums
// never wrap.
struct Pt {
  int64_t x, y;
};
inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }

// Shape output to `out` by the recorder's clip kind: whole under a single
// clip box (the band lists cut parallelograms and triangles to it), through
// the clip-box list or the clip region's sink otherwise. 0 when the sink
// refused.
int PutPenRectangle(SpanSink& out, Pt a, Pt b);
int PutParallelogram(SpanSink& out, Pt origin, Pt v1, Pt v2);
int PutTriangle(SpanSink& out, Pt a, Pt b, Pt c);
// A convex polygon of up to 64 corners in order round its outline, as
// trapezoids (round caps and joins, miter quadrilaterals).
int PutConvex(SpanSink& out, const Pt* corners, int n);
// A one-pixel line through the hairline clippers.
int PutHairline(SpanSink& out, Pt a, Pt b);

}  // namespace stroke
}  // namespace rm
