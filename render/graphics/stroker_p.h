// The stroker's parts: the direction tables, the dash phase and the shape
// output, shared by the stroker's files and their tests.
#pragma once
#include <cstdint>

#include "codecs/small_bitmap.h"
#include "graphics/span_sink.h"
#include "raster/fixed16.h"

namespace rm {
namespace stroke {

// A device point in Fixed16 units, 64 bits wide so that corners and sums
// never wrap.
struct Pt {
  int64_t x, y;
};
inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }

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

// --- pen stamps ---

// What a pen stamp is made for: the linear part of the transform (Fixed16)
// and the device pen width (user units, as the set-up adjusted it).
struct PenKey {
  Fixed16 a, b, c, d;
  float width;
};

// A cached pen stamp: its key, its marks and list links, then the bitmap as
// band commands point to it (opcode 0x05, StampBitmap with its rows or its
// small-bitmap code following), all in one block.
struct PenBitmap {
  Fixed16 a, b, c, d;
  float penWidth;
  int32_t inUse;     // used by the page being built
  PenBitmap* next;
  PenBitmap* previous;
  uint32_t page;     // the recorder's page counter when last used
  StampBitmap stamp;
};

// The pen's circle of radius 0.5: four cubic arcs from (0.5, 0) round.
extern const Fixed16 PenCircle[13][2];
constexpr int kPenOutlinePoints = 128;
// Stamps of more words make the stroke count its cost itself.
constexpr uint32_t kCostlyStampWords = 1400;
// A pen whose stamp would be wider or taller is drawn as its outline.
constexpr int kMaxPenStampSide = 4095;

// The segment function that collects the flattened pen outline.
int CollectPenPoint();
// Sets the pixels of a bitmap of `width` x `height` (odd) whose centres lie
// inside the convex outline (Fixed16 offsets from the pen's centre, which is
// the centre pixel's centre).
void FillPenPolygon(const Pt* outline, int n, int width, int height, uint32_t* rows);
// A new stamp of the outline, appended to the cache and marked in use; null
// when the pen is smaller than a pixel, too large for a stamp, or memory was
// refused.
PenBitmap* MakePenBitmap(const Pt* outline, int n, const PenKey& key);
// Makes the stamp of `key` current: the cached one or a new one. Null when
// stamping is off: a pen smaller than a pixel, one too large for a stamp
// (LargePenOutline then holds its outline), or a refused allocation
// (PageOutOfMemory raised).
const PenBitmap* BuildPenStamp(const PenKey& key);
const PenBitmap* CurrentPenStamp();
// The outline of a pen too large for a stamp (offsets from its centre) and
// its point count; 0 when the current pen has a stamp or none.
int LargePenOutline(const Pt** outline);
const PenBitmap* FirstPenStamp();
// The pen's stamp is looked up again before the next stamp.
void MarkPenForLookup();
bool PenLookupMarked();
void PenLookedUp();

// --- the job's stroker records ---

// A segment's direction: angle, offset (px, py) and cap vector, device.
struct SegDir {
  Fixed16 angle;
  Pt p;
  Pt cap;
};

struct PenState {
  float a = 0, b = 0, c = 0, d = 0;  // linear part of the transform at the last set-up
  Fixed16 fa = 0, fb = 0, fc = 0, fd = 0;  // the same as Fixed16, the pen stamps' key
  float scale = 1;
  bool circular = true;
  double inverse[4] = {};
  float deviceWidth = 0;
  bool hairline = true;
  int64_t halfWidth = 0;  // Fixed16: device pixels (circular) or user units (elliptical)
  Fixed16 factor = 0x10000;
  bool joinsOn = false, capsAtJoints = false;
  uint8_t cap = 0, join = 0;
  Fixed16 miterThreshold = 0;
  DashPattern dash;
  SegDir (*direction)(Pt v) = nullptr;  // CircularDirection or EllipticalDirection
};

// The walk through one figure.
struct Walk {
  Pt start{}, prev{};
  bool first = true;   // no segment drawn in this figure yet
  bool any = false;
  Pt firstEnd{};
  SegDir firstDir{};
  SegDir prevDir{};
  Pt prevBm{}, prevBp{};
  DashPhase phase;
  bool onAtStart = true;
  bool boundary = false;  // a dash ended exactly at the previous point
  uint8_t join = 0;       // the join in force (bevel inside curves drawn without joins)
  bool failed = false;
  SpanSink* out = nullptr;  // where the stroke in progress goes
};

struct StampCache {
  bool lookup = true;  // the pen's stamp is looked up before the next stamp
  PenBitmap* first = nullptr;
  PenBitmap* last = nullptr;
  PenBitmap* current = nullptr;
  bool stamping = false;
  // The outline of the current pen when it is too large for a stamp.
  bool outlineOnly = false;
  Pt outline[kPenOutlinePoints];
  int outlineCount = 0;
};

// The outline being collected by CollectPenPoint: when the buffer is full,
// every other point goes and from then on only every second point is kept,
// so that a large pen's outline still goes all the way round.
struct Collector {
  Pt* points = nullptr;
  int count = 0;
  uint32_t seen = 0;
  uint32_t stride = 1;
};

}  // namespace stroke

// The pen and the walk of the figure being stroked (CurrentJob().stroker).
struct StrokerState {
  stroke::PenState pen;
  stroke::Walk figureWalk;
  int (*lineFunction)();  // the segment drawer in force; null: the wide pen's
  void* activeWalker;     // the stroker's figure walker while it flattens a curve
};

// The pen stamps of the job's pages and the outline being collected
// (CurrentJob().penStamps).
struct PenStampCache {
  stroke::StampCache stamps;
  stroke::Collector collect;
};

}  // namespace rm

namespace rm {
namespace stroke {

// Shape output to `out` by the recorder's clip kind: whole under a single
// clip box (the band lists cut parallelograms and triangles to it), through
// the clip-box list or the clip region's sink otherwise. 0 when the sink
// refused.
int PutPenRectangle(SpanSink& out, Pt a, Pt b);
int PutParallelogram(SpanSink& out, Pt origin, Pt v1, Pt v2);
int PutTriangle(SpanSink& out, Pt a, Pt b, Pt c);
// A convex polygon of up to 128 corners in order round its outline, as
// trapezoids through the clip-box list or the clip region (the outline of a
// pen too large for a stamp).
int PutConvex(SpanSink& out, const Pt* corners, int n);
// The shapes under the clip-box list or the clip region, cut at the heights
// of their corners into trapezoids; a parallelogram's pieces are recorded in
// the stroker's right-edge mode.
int ParallelogramToTrapezoids(SpanSink& out, Pt origin, Pt v1, Pt v2);
int QuadToTrapezoids(SpanSink& out, Pt a, Pt b, Pt c, Pt d);
int TriangleToTrapezoids(SpanSink& out, Pt a, Pt b, Pt c);
// A one-pixel line through the hairline clippers.
int PutHairline(SpanSink& out, Pt a, Pt b);

}  // namespace stroke
}  // namespace rm
