// The stroker: the outline of the current path drawn with the pen.
//
// A pen at most one device pixel wide draws one-pixel hairlines. A wider
// pen builds every segment from device shapes: a rectangle or parallelogram
// for the body, triangles for bevels and triangle caps, a quadrilateral for
// a miter, and a stamp of the pen's own shape (a circle on the page, or the
// ellipse a non-uniform transform makes of it; pen_stamps.cpp) for round
// caps and joins. Dashes cut the bodies into pieces, each with its caps.
//
// Geometry is Fixed16 device space held in 64 bits. Directions come from
// the arctangent and offset tables (stroker_p.h): for a circular pen in
// device space, for an elliptical one in user space, the offsets then mapped
// back to the device, so that the pen stays a circle in user space.
#include "graphics/stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fixed_math.h"
#include "base/job_context.h"
#include "graphics/graphics_state.h"
#include "graphics/paint_path.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker_p.h"
#include "raster/recorder.h"

namespace rm {

using namespace stroke;

namespace {

enum Cap : uint8_t { kButtCap = 0, kRoundCap = 1, kSquareCap = 2, kTriangleCap = 3 };
enum Join : uint8_t { kMiterJoin = 0, kRoundJoin = 1, kBevelJoin = 2, kNoJoin = 3 };

// Half widths are kept below 16384 pixels: such a pen covers any page.
constexpr int64_t kMaxHalfWidth = int64_t{1} << 30;
constexpr double kPiDouble = 3.14159265358979323846;


bool Dashed() { return CurrentJob().stroker.pen.dash.count > 0; }
bool DrawsNothing() { return Dashed() && CurrentJob().stroker.pen.dash.drawsNothing; }
bool PenOn() { return !Dashed() || CurrentJob().stroker.figureWalk.phase.on; }

Pt CurrentPoint() { return {CurrentJob().scan.currentSegment.curX, CurrentJob().scan.currentSegment.curY}; }
void SetPrevious(Pt p) {
  CurrentJob().stroker.figureWalk.prev = p;
  CurrentJob().scan.currentSegment.prevX = Saturate32(p.x);
  CurrentJob().scan.currentSegment.prevY = Saturate32(p.y);
}

// Device vector of a user vector through the pen's matrix.
Pt ToDevice(double x, double y) {
  return {static_cast<int64_t>(std::llround(x * CurrentJob().stroker.pen.a + y * CurrentJob().stroker.pen.c)),
          static_cast<int64_t>(std::llround(x * CurrentJob().stroker.pen.b + y * CurrentJob().stroker.pen.d))};
}

// The direction of a device vector for a circular pen: in device space.
SegDir CircularDirection(Pt v) {
  // Device vectors of a path inside the device range fit 32 bits.
  const stroke::Direction d = SegmentDirection(Saturate32(v.x), Saturate32(v.y), CurrentJob().stroker.pen.factor);
  return {d.angle, {d.px, d.py}, {d.py, -d.px}};
}

// For an elliptical pen: in user space, the offsets mapped back to the
// device, so that the pen is a circle in user space.
SegDir EllipticalDirection(Pt v) {
  const double* m = CurrentJob().stroker.pen.inverse;
  double ux = m[0] * v.x + m[2] * v.y, uy = m[1] * v.x + m[3] * v.y;
  while (std::fabs(ux) > 1e9 || std::fabs(uy) > 1e9) ux /= 256, uy /= 256;
  const stroke::Direction d =
      SegmentDirection(static_cast<Fixed16>(ux), static_cast<Fixed16>(uy), CurrentJob().stroker.pen.factor);
  return {d.angle, ToDevice(d.px, d.py), ToDevice(d.py, -d.px)};
}

SegDir DirectionOf(Pt v) { return CurrentJob().stroker.pen.direction ? CurrentJob().stroker.pen.direction(v) : CircularDirection(v); }

// The direction turned by pi: offsets and cap vector negated.
SegDir Reversed(const SegDir& d) {
  const Fixed16 angle = d.angle > 0 ? d.angle - kPi : d.angle + kPi;
  return {angle, {-d.p.x, -d.p.y}, {-d.cap.x, -d.cap.y}};
}

int Check(int ok) {
  if (!ok) CurrentJob().stroker.figureWalk.failed = true;
  return ok;
}

// The pen's stamp about `centre`: the cached bitmap of the pen's shape, its
// centre pixel the one `centre` lies in; a pen too large for a stamp draws
// its outline instead, one smaller than a pixel nothing.
int StampPen(Pt centre) {
  if (PenLookupMarked()) {
    BuildPenStamp({CurrentJob().stroker.pen.fa, CurrentJob().stroker.pen.fb, CurrentJob().stroker.pen.fc, CurrentJob().stroker.pen.fd, CurrentJob().stroker.pen.deviceWidth});
    PenLookedUp();
  }
  if (const PenBitmap* s = CurrentPenStamp()) {
    const int64_t w = s->stamp.width, h = s->stamp.height;
    const Pt from{centre.x - w * 0x8000 + 0x8000, centre.y - h * 0x8000 + 0x8000};
    const Pt to{centre.x + w * 0x8000, centre.y + h * 0x8000};
    return Check(CurrentJob().stroker.figureWalk.out->StampCallback(Saturate32(from.x), Saturate32(from.y), Saturate32(to.x), Saturate32(to.y),
                                           &s->stamp));
  }
  const Pt* outline = nullptr;
  const int n = LargePenOutline(&outline);
  if (n < 3) return 1;
  Pt pts[kPenOutlinePoints];
  for (int i = 0; i < n; ++i) pts[i] = centre + outline[i];
  return Check(PutConvex(*CurrentJob().stroker.figureWalk.out, pts, n));
}

// The body's two corners of each side agree within 64 units across it.
bool IsAxisAlignedBody(Pt am, Pt ap, Pt bm, Pt bp) {
  auto near = [](int64_t a, int64_t b) { return std::llabs(a - b) < 64; };
  return (near(am.y, bm.y) && near(ap.y, bp.y) && near(am.x, ap.x) && near(bm.x, bp.x)) ||
         (near(am.x, bm.x) && near(ap.x, bp.x) && near(am.y, ap.y) && near(bm.y, bp.y));
}

// One body from s to e: flags 1 start cap, 2 end cap.
void StrokeSegmentBody(Pt s, Pt e, const SegDir& d, int flags) {
  if (CurrentJob().stroker.pen.hairline) {
    if (s.x != e.x || s.y != e.y) Check(PutHairline(*CurrentJob().stroker.figureWalk.out, s, e));
    return;
  }
  Pt s0 = s, e0 = e;
  if (CurrentJob().stroker.pen.cap == kSquareCap) {
    if (flags & 1) s0 = s - d.cap;
    if (flags & 2) e0 = e + d.cap;
  }
  const Pt am = s0 - d.p, ap = s0 + d.p, bm = e0 - d.p, bp = e0 + d.p;
  if (s0.x != e0.x || s0.y != e0.y) {
    if (IsAxisAlignedBody(am, ap, bm, bp))
      Check(PutPenRectangle(*CurrentJob().stroker.figureWalk.out, am, bp));
    else
      Check(PutParallelogram(*CurrentJob().stroker.figureWalk.out, am, {2 * d.p.x, 2 * d.p.y}, bm - am));
  }
  if (CurrentJob().stroker.pen.cap == kRoundCap) {
    if (flags & 1) StampPen(s);
    if (flags & 2) StampPen(e);
  } else if (CurrentJob().stroker.pen.cap == kTriangleCap) {
    if (flags & 1) Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, s - d.p, s + d.p, s - d.cap));
    if (flags & 2) Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, e - d.p, e + d.p, e + d.cap));
  }
}

// Length of a device vector in dash units (device pixels for a circular
// pen, user units for an elliptical one).
int64_t DashLength(Pt v) {
  if (CurrentJob().stroker.pen.circular) return static_cast<int64_t>(std::hypot(double(v.x), double(v.y)));
  const double* m = CurrentJob().stroker.pen.inverse;
  return static_cast<int64_t>(std::hypot(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y));
}

Pt Along(Pt s, Pt v, int64_t pos, int64_t len) {
  return {s.x + static_cast<int64_t>(static_cast<__int128>(v.x) * pos / len),
          s.y + static_cast<int64_t>(static_cast<__int128>(v.y) * pos / len)};
}

void NextElement() {
  DashPhase& p = CurrentJob().stroker.figureWalk.phase;
  p.on = !p.on;
  if (++p.index >= CurrentJob().stroker.pen.dash.count) p.index = 0;
  p.left = CurrentJob().stroker.pen.dash.lengths[p.index];
}

void DashSegment(Pt s, Pt e, const SegDir& d, int flags) {
  const Pt v = e - s;
  const int64_t len = DashLength(v);
  CurrentJob().stroker.figureWalk.boundary = false;
  if (len <= 0) return;
  DashPhase& p = CurrentJob().stroker.figureWalk.phase;
  int64_t pos = 0;
  while (p.left < len - pos && !CurrentJob().stroker.figureWalk.failed) {
    const int64_t end = pos + p.left;
    if (p.on) StrokeSegmentBody(Along(s, v, pos, len), Along(s, v, end, len), d, flags | 2);
    pos = end;
    NextElement();
    flags = 1;
  }
  const int64_t rest = len - pos;
  if (rest < 1) {
    CurrentJob().stroker.figureWalk.boundary = true;
    return;
  }
  const bool exact = rest == p.left;
  if (p.on) StrokeSegmentBody(Along(s, v, pos, len), e, d, flags | (exact ? 2 : 0));
  p.left -= rest;
  if (p.left == 0) {
    NextElement();
    CurrentJob().stroker.figureWalk.boundary = true;
  }
}

void DrawBevelJoin(Pt joint, Pt c1, Pt c2) { Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, joint, c1, c2)); }

// The outer edges through c1 and c2 along the two segments meet at the
// miter's point; the quadrilateral from the joint through both corners and
// that point, as two triangles under a single clip box.
void DrawMiterJoin(Pt joint, Pt c1, const SegDir& d1, Pt c2, const SegDir& d2) {
  // c1 + s cap1 = c2 + u cap2
  const double ax = double(d1.cap.x), ay = double(d1.cap.y), bx = double(d2.cap.x), by = double(d2.cap.y);
  const double det = -ax * by + bx * ay;
  if (std::fabs(det) < 1e-3) return;
  const double rx = double(c2.x - c1.x), ry = double(c2.y - c1.y);
  const double s = (rx * -by + bx * ry) / det;
  if (std::fabs(s) * std::hypot(ax, ay) > double(0x10000000)) {
    DrawBevelJoin(joint, c1, c2);
    return;
  }
  const Pt m{c1.x + std::llround(s * ax), c1.y + std::llround(s * ay)};
  if (CurrentJob().recorder.clip.kind == kBandClipRectangle) {
    Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, joint, c2, m));
    Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, joint, m, c1));
  } else {
    Check(QuadToTrapezoids(*CurrentJob().stroker.figureWalk.out, joint, c2, m, c1));
  }
}

// The transform draws a user unit more than five times larger along x or y
// than the page's own units do: a miter inside a curve flattened finely
// under it would be a long spike.
bool MagnifiedAlongAnAxis() {
  const GraphicsState& gs = CurrentJob().graphicsState;
  auto over = [](float v, float page) { return page != 0 && std::fabs(v / page) > 5; };
  return over(gs.CurrentTransform.a, gs.unitScale.a) || over(gs.CurrentTransform.d, gs.unitScale.d);
}

// The join at `joint` between the segment that ended there (direction d1,
// end corners bm1, bp1) and the one starting there (d2, start corners am2,
// ap2).
void JoinSegments(Pt joint, const SegDir& d1, Pt bm1, Pt bp1, const SegDir& d2, Pt am2, Pt ap2) {
  int64_t t = static_cast<int64_t>(d2.angle) - d1.angle;
  const int64_t at = std::llabs(t);
  const int64_t j = at < kPi ? kPi - at : at - kPi;
  if (t > kPi) t -= 2 * int64_t{kPi};
  if (t <= -kPi) t += 2 * int64_t{kPi};
  const uint8_t join = CurrentJob().stroker.figureWalk.join;
  if (j < 6) {
    if (join == kRoundJoin) StampPen(joint);
    return;
  }
  if (std::llabs(j - kPi) < 6) return;
  const Pt c1 = t > 0 ? bm1 : bp1, c2 = t > 0 ? am2 : ap2;
  const int64_t dist = std::llabs(c2.x - c1.x) + std::llabs(c2.y - c1.y);
  if (((c1.x >> 16) == (c2.x >> 16) && (c1.y >> 16) == (c2.y >> 16)) || dist < 0x1FFFF) return;
  if (join == kBevelJoin || dist < 0x4FFFF) return DrawBevelJoin(joint, c1, c2);
  if (join == kRoundJoin) {
    StampPen(joint);
    return;
  }
  const int64_t half = j >> 1;
  if (CurrentJob().scan.fineFlatness && MagnifiedAlongAnAxis() && half < 0x6487) return DrawBevelJoin(joint, c1, c2);
  if (half >= CurrentJob().stroker.pen.miterThreshold) return DrawMiterJoin(joint, c1, d1, c2, d2);
  DrawBevelJoin(joint, c1, c2);
}

// With joins off: each segment's own cap shape at the joint.
void CapsAtJoint(Pt joint, const SegDir& d1, Pt bm1, Pt bp1, const SegDir& d2, Pt am2, Pt ap2) {
  if (CurrentJob().stroker.pen.cap == kRoundCap) {
    StampPen(joint);
  } else if (CurrentJob().stroker.pen.cap == kTriangleCap) {
    Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, bm1, bp1, joint + d1.cap));
    Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, am2, ap2, joint - d2.cap));
  }
}

bool SamePoint(Pt a, Pt b) { return (a.x >> 8) == (b.x >> 8) && (a.y >> 8) == (b.y >> 8); }

int DrawHairline() {
  if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) AddEdge();
  const Pt cur = CurrentPoint();
  if (!DrawsNothing()) Check(PutHairline(*CurrentJob().stroker.figureWalk.out, CurrentJob().stroker.figureWalk.prev, cur));
  SetPrevious(cur);
  return 1;
}

// The segment from the previous to the current point in direction `d`: the
// join (or the caps at the joint) with the segment before, then the body.
void StrokeFromCurrentDirection(const SegDir& d) {
  const Pt cur = CurrentPoint(), prev = CurrentJob().stroker.figureWalk.prev;
  const Pt am = prev - d.p, ap = prev + d.p;
  int flags = 0;
  if (CurrentJob().stroker.figureWalk.first) {
    CurrentJob().stroker.figureWalk.first = false;
    CurrentJob().stroker.figureWalk.firstEnd = cur;
    CurrentJob().stroker.figureWalk.firstDir = d;
  } else if (!CurrentJob().stroker.pen.hairline && !DrawsNothing()) {
    const bool startsHere = Dashed() && CurrentJob().stroker.figureWalk.boundary && CurrentJob().stroker.figureWalk.phase.on;
    const bool onAtJoint = !Dashed() || (CurrentJob().stroker.figureWalk.phase.on && !CurrentJob().stroker.figureWalk.boundary) || (!CurrentJob().stroker.figureWalk.phase.on && CurrentJob().stroker.figureWalk.boundary);
    if (startsHere) {
      flags = 1;
    } else if (onAtJoint) {
      if (CurrentJob().stroker.pen.joinsOn || CurrentJob().stroker.figureWalk.join != CurrentJob().stroker.pen.join)
        JoinSegments(prev, CurrentJob().stroker.figureWalk.prevDir, CurrentJob().stroker.figureWalk.prevBm, CurrentJob().stroker.figureWalk.prevBp, d, am, ap);
      else if (CurrentJob().stroker.pen.capsAtJoints)
        CapsAtJoint(prev, CurrentJob().stroker.figureWalk.prevDir, CurrentJob().stroker.figureWalk.prevBm, CurrentJob().stroker.figureWalk.prevBp, d, am, ap);
    }
  }
  if (!DrawsNothing()) {
    if (Dashed())
      DashSegment(prev, cur, d, flags);
    else
      StrokeSegmentBody(prev, cur, d, 0);
  }
  CurrentJob().stroker.figureWalk.prevDir = d;
  CurrentJob().stroker.figureWalk.prevBm = cur - d.p;
  CurrentJob().stroker.figureWalk.prevBp = cur + d.p;
  CurrentJob().stroker.figureWalk.any = true;
  SetPrevious(cur);
}

int StrokeLineSegment() {
  const Pt cur = CurrentPoint(), prev = CurrentJob().stroker.figureWalk.prev;
  if (SamePoint(cur, prev)) return 1;
  if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) AddEdge();
  StrokeFromCurrentDirection(DirectionOf(cur - prev));
  return 1;
}

// The segment drawer in force.
int (*LineFunction())() {
  int (*f)() = CurrentJob().stroker.lineFunction;
  return f ? f : StrokeLineSegment;
}

void StartFigure(Pt at) {
  const uint8_t join = CurrentJob().stroker.figureWalk.join;
  SpanSink* out = CurrentJob().stroker.figureWalk.out;
  CurrentJob().stroker.figureWalk = Walk{};
  CurrentJob().stroker.figureWalk.join = join;
  CurrentJob().stroker.figureWalk.out = out;
  CurrentJob().stroker.figureWalk.start = at;
  SetPrevious(at);
  CurrentJob().stroker.figureWalk.phase = CurrentJob().stroker.pen.dash.start;
  CurrentJob().stroker.figureWalk.onAtStart = PenOn();
}

// The caps of an open figure, and its closing edge for the fill.
void FinishOpenFigure() {
  Walk& w = CurrentJob().stroker.figureWalk;
  if (!CurrentJob().stroker.pen.hairline && w.any && !DrawsNothing()) {
    const Pt s = w.start, e = w.prev;
    // No end cap where a gap ended exactly at the end point (a dash that
    // ended there drew its own cap), unless the dash beginning there is of
    // no length: a dot pattern's dot.
    const DashPattern& dash = CurrentJob().stroker.pen.dash;
    const bool gapEnded = Dashed() && w.boundary && dash.lengths[w.phase.index] != 0;
    const bool capStart = w.onAtStart, capEnd = PenOn() && !gapEnded;
    const SegDir& f = w.firstDir;
    const SegDir& l = w.prevDir;
    switch (CurrentJob().stroker.pen.cap) {
      case kRoundCap:
        if (capStart) StampPen(s);
        if (capEnd && !(capStart && ((s.x ^ e.x) >> 8) == 0 && ((s.y ^ e.y) >> 8) == 0)) StampPen(e);
        break;
      case kSquareCap: {
        auto extend = [](Pt from, Pt to, const SegDir& d) {
          const Pt am = from - d.p, bm = to - d.p, bp = to + d.p;
          if (d.p.x == 0 || d.p.y == 0)
            Check(PutPenRectangle(*CurrentJob().stroker.figureWalk.out, am, bp));
          else
            Check(PutParallelogram(*CurrentJob().stroker.figureWalk.out, am, {2 * d.p.x, 2 * d.p.y}, bm - am));
        };
        if (capStart) extend(s - f.cap, s, f);
        if (capEnd) extend(e, e + l.cap, l);
        break;
      }
      case kTriangleCap:
        if (capStart) Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, s - f.p, s + f.p, s - f.cap));
        if (capEnd) Check(PutTriangle(*CurrentJob().stroker.figureWalk.out, e - l.p, e + l.p, e + l.cap));
        break;
      default:
        break;
    }
  }
  if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) {
    CurrentJob().scan.currentSegment.curX = Saturate32(w.start.x);
    CurrentJob().scan.currentSegment.curY = Saturate32(w.start.y);
    AddEdge();
  }
}

void JoinAtFigureStart();

void StrokeClose(Pt at) {
  Walk& w = CurrentJob().stroker.figureWalk;
  CurrentJob().scan.currentSegment.curX = Saturate32(at.x);
  CurrentJob().scan.currentSegment.curY = Saturate32(at.y);
  if (LineFunction() == DrawHairline) {
    DrawHairline();
    return;
  }
  const bool oneSegmentBack = !Dashed() && !w.first && SamePoint(at, w.start) && SamePoint(w.prev, w.firstEnd) &&
                              w.prevDir.angle == w.firstDir.angle;
  if (oneSegmentBack) {
    if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) AddEdge();
    SetPrevious(at);
    return;
  }
  if (std::llabs(at.x - w.prev.x) > 0xFF || std::llabs(at.y - w.prev.y) > 0xFF) {
    StrokeLineSegment();
  } else if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) {
    AddEdge();
  }
  JoinAtFigureStart();
  SetPrevious(at);
}

// The join at the figure's start between its last segment and its first,
// when the pen is on there.
void JoinAtFigureStart() {
  Walk& w = CurrentJob().stroker.figureWalk;
  if (w.any && !SamePoint(w.prev, w.firstEnd) && !CurrentJob().stroker.pen.hairline && !DrawsNothing() &&
      (!Dashed() || w.phase.on || w.boundary)) {
    const SegDir& f = w.firstDir;
    const Pt am = w.start - f.p, ap = w.start + f.p;
    if (CurrentJob().stroker.pen.joinsOn || w.join != CurrentJob().stroker.pen.join)
      JoinSegments(w.start, w.prevDir, w.prevBm, w.prevBp, f, am, ap);
    else if (CurrentJob().stroker.pen.capsAtJoints)
      CapsAtJoint(w.start, w.prevDir, w.prevBm, w.prevBp, f, am, ap);
  }
}

// One walk over typed points; shared by the path stroke and the stroked
// rectangle.
class FigureWalker {
 public:
  void Point(int32_t type, Pt p) {
    switch (type) {
      case PointMove:
        Finish();
        StartFigure(p);
        open_ = true;
        closed_ = false;
        return;
      case PointClose:
        if (!open_) StartFigure(p), open_ = true;
        StrokeClose(p);
        closed_ = true;
        return;
      default:
        if (!open_) {
          // A path that starts without a move starts at its first point.
          StartFigure(p);
          open_ = true;
          closed_ = false;
        } else if (closed_) {
          // A figure that goes on after its close starts again there.
          StartFigure(CurrentJob().stroker.figureWalk.prev);
          closed_ = false;
        }
        CurrentJob().scan.currentSegment.curX = Saturate32(p.x);
        CurrentJob().scan.currentSegment.curY = Saturate32(p.y);
        LineFunction()();
    }
  }
  void Curve(const Pt (&c)[3], bool arc) {
    if (!open_ || closed_) {
      StartFigure(CurrentJob().stroker.figureWalk.prev);
      open_ = true;
      closed_ = false;
    }
    const bool noJoin = !CurrentJob().stroker.pen.hairline && CurrentJob().stroker.pen.join == kNoJoin;
    for (int k = 0; k < 3; ++k) {
      CurrentJob().scan.currentSegment.curve[2 * k] = Saturate32(c[k].x);
      CurrentJob().scan.currentSegment.curve[2 * k + 1] = Saturate32(c[k].y);
    }
    // Pieces of a curve meet with bevels when the pen draws no joins; a
    // generated arc joins its neighbouring arcs the same way.
    if (noJoin && arc) CurrentJob().stroker.figureWalk.join = kBevelJoin;
    firstPiece_ = true;
    curveNoJoin_ = noJoin;
    CurrentJob().stroker.activeWalker = this;
    FlattenCurve(CurvePiece);
    CurrentJob().stroker.activeWalker = nullptr;
    CurrentJob().scan.fineFlatness = 0;
    if (CurrentJob().stroker.figureWalk.prev.x != c[2].x || CurrentJob().stroker.figureWalk.prev.y != c[2].y) {
      CurrentJob().scan.currentSegment.curX = Saturate32(c[2].x);
      CurrentJob().scan.currentSegment.curY = Saturate32(c[2].y);
      LineFunction()();
    }
    if (noJoin && !arc) CurrentJob().stroker.figureWalk.join = kNoJoin;
    arcOpen_ = noJoin && arc;
  }
  // After a point that is not an arc curve, the join is back.
  void EndArc() {
    if (arcOpen_) CurrentJob().stroker.figureWalk.join = CurrentJob().stroker.pen.join;
    arcOpen_ = false;
  }
  void Finish() {
    if (open_ && !closed_) FinishOpenFigure();
    open_ = false;
    closed_ = false;
  }

 private:
  static int CurvePiece() {
    auto* w = static_cast<FigureWalker*>(CurrentJob().stroker.activeWalker);
    const int r = LineFunction()();
    if (w->firstPiece_ && w->curveNoJoin_) CurrentJob().stroker.figureWalk.join = kBevelJoin;
    w->firstPiece_ = false;
    return r && !CurrentJob().stroker.figureWalk.failed;
  }
  bool open_ = false, closed_ = false;
  bool firstPiece_ = false, curveNoJoin_ = false, arcOpen_ = false;
};

Pt ToPt(const PathPoint& p) {
  return {static_cast<int64_t>(static_cast<double>(p.x) * 65536.0), static_cast<int64_t>(static_cast<double>(p.y) * 65536.0)};
}

void SetupPenWidth(float scale) {
  PenState& s = CurrentJob().stroker.pen;
  const double w = s.deviceWidth;
  const int64_t h = static_cast<int64_t>(std::min(w * 0.5 * scale * 65536.0, double(kMaxHalfWidth)));
  // A pen of at most half a pixel each side draws hairlines unless it is
  // dashed (a dashed pen of width 0 draws its pieces as hairlines); so does
  // an elliptical pen whose transform has no inverse, whose directions
  // could not be mapped back to user space.
  s.hairline = w <= 0 || (h <= 0x8000 && s.dash.count == 0);
  if (!s.circular && s.inverse[0] == 0 && s.inverse[1] == 0 && s.inverse[2] == 0 && s.inverse[3] == 0)
    s.hairline = true;
  if (s.circular) {
    s.halfWidth = h;
    s.factor = std::llabs(h - kTableRadius) < 0x800 ? 0x10000 : FixedDiv64(h, kTableRadius);
  } else {
    s.halfWidth = static_cast<int64_t>(std::min(w * 0.5 * 65536.0, double(kMaxHalfWidth)));
    s.factor = FixedDiv64(s.halfWidth, kTableRadius);
  }
  if (s.hairline) s.halfWidth = 0, s.factor = 0;
}

// The dash elements of the graphics state as the pen's pattern: device
// pixels for a circular pen, user units for an elliptical one.
void SetupDash() {
  SetupDashPattern(CurrentJob().dashState.elements, CurrentJob().dashState.count, CurrentJob().dashState.offset,
                   CurrentJob().stroker.pen.circular ? CurrentJob().stroker.pen.scale : 1.0f, &CurrentJob().stroker.pen.dash);
}

}  // namespace

int SetupPenTransform() {
  const GraphicsState& gs = CurrentJob().graphicsState;
  PenState& s = CurrentJob().stroker.pen;
  const Transform& t = gs.CurrentTransform;
  s.a = t.a, s.b = t.b, s.c = t.c, s.d = t.d;
  const double det = double(t.a) * t.d - double(t.b) * t.c;
  const bool rowZero = t.a == 0 && t.b == 0, colZero = t.c == 0 && t.d == 0;
  if (rowZero)
    s.scale = std::max(std::fabs(t.c), std::fabs(t.d));
  else if (colZero)
    s.scale = std::max(std::fabs(t.a), std::fabs(t.b));
  else
    s.scale = static_cast<float>(std::sqrt(std::fabs(det)));
  const double n1 = double(t.a) * t.a + double(t.b) * t.b, n2 = double(t.c) * t.c + double(t.d) * t.d;
  const double q = n1 + n2 > 0 ? std::fabs(n1 - n2) / (n1 + n2) : 0;
  s.circular = q < 0.001 || rowZero || colZero;
  std::fill(s.inverse, s.inverse + 4, 0.0);
  if (!s.circular && det != 0) {
    s.inverse[0] = t.d / det, s.inverse[1] = -t.b / det, s.inverse[2] = -t.c / det, s.inverse[3] = t.a / det;
  }
  s.deviceWidth = gs.penWidth;
  if (static_cast<int32_t>(s.scale * 65536.0f) == 0x10000 && (gs.penWidth == 1 || gs.penWidth == 2))
    s.deviceWidth += 1.0f / (2.0f * gs.penWidth);
  s.direction = s.circular ? CircularDirection : EllipticalDirection;
  s.fa = FixedFromDouble(t.a), s.fb = FixedFromDouble(t.b), s.fc = FixedFromDouble(t.c), s.fd = FixedFromDouble(t.d);
  SetupDash();
  SetupPenWidth(s.scale);
  s.cap = gs.lineCap;
  s.join = gs.lineJoin;
  if (s.cap == kRoundCap || s.join == kRoundJoin) MarkPenForLookup();
  s.joinsOn = !s.hairline && s.join != kNoJoin;
  s.capsAtJoints = !s.joinsOn && !s.hairline && (s.cap == kRoundCap || s.cap == kTriangleCap);
  if (s.join == kMiterJoin) {
    const double limit = std::max<double>(1.0, gs.miterLimit);
    s.miterThreshold = static_cast<Fixed16>((4 + static_cast<int64_t>(std::asin(1.0 / limit) * 65536.0)) & ~int64_t{7});
  }
  CurrentJob().stroker.lineFunction = s.hairline && !Dashed() ? DrawHairline : StrokeLineSegment;
  CurrentJob().scan.paintPhase = PaintPhase::kFillWithStroke;
  return 1;
}

int StrokeCurrentPath(const PathRecord& path, SpanSink& out) {
  CurrentJob().stroker.figureWalk = Walk{};
  CurrentJob().stroker.figureWalk.join = CurrentJob().stroker.pen.join;
  CurrentJob().stroker.figureWalk.out = &out;
  CurrentJob().scan.fineFlatness = 0;
  FigureWalker walker;
  PathPointWalker points(path);
  Pt curve[3];
  int need = 0;
  bool arc = false;
  while (const PathPoint* p = points.Next()) {
    if (CurrentJob().stroker.figureWalk.failed) break;
    const Pt at = ToPt(*p);
    if (need > 0) {
      curve[3 - need] = at;
      if (--need == 0) walker.Curve(curve, arc);
      continue;
    }
    if (p->type == PointCurve || p->type == PointArcCurve) {
      arc = p->type == PointArcCurve;
      if (!arc) walker.EndArc();
      curve[0] = at;
      need = 2;
      continue;
    }
    if (!(p->type == PointClose && SamePoint(at, CurrentJob().stroker.figureWalk.prev))) walker.EndArc();
    walker.Point(p->type, at);
  }
  // A curve cut short by the end of the path: its points count as lines.
  for (int k = 0; k < 3 - need && need > 0; ++k) walker.Point(PointLine, curve[k]);
  walker.Finish();
  CurrentJob().stroker.figureWalk.join = CurrentJob().stroker.pen.join;
  return CurrentJob().stroker.figureWalk.failed ? 0 : 1;
}

int StrokeRectangle(SpanSink& out) {
  const PathRecord& path = CurrentJob().pathState.currentPath;
  const Pt p0{static_cast<int64_t>(double(path.minX) * 65536), static_cast<int64_t>(double(path.minY) * 65536)};
  const Pt p1{static_cast<int64_t>(double(path.maxX) * 65536), static_cast<int64_t>(double(path.maxY) * 65536)};
  const int64_t far = int64_t{25000} << 16;
  if (p0.x < -far && p0.y < -far && p1.x > far && p1.y > far) return 1;
  CurrentJob().stroker.figureWalk = Walk{};
  CurrentJob().stroker.figureWalk.join = CurrentJob().stroker.pen.join;
  CurrentJob().stroker.figureWalk.out = &out;
  if (CurrentJob().stroker.pen.hairline && !Dashed()) {
    const Pt c[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    for (int i = 0; i < 4; ++i)
      if (!PutHairline(out, c[i], c[(i + 1) % 4])) return 0;
    return 1;
  }
  if (!Dashed() && CurrentJob().stroker.pen.circular && CurrentJob().stroker.pen.join == kMiterJoin && CurrentJob().stroker.pen.miterThreshold <= 0x1921E) {
    const int64_t h = CurrentJob().stroker.pen.halfWidth;
    const Pt bands[4][2] = {{{p0.x - h, p0.y - h}, {p1.x + h, p0.y + h}},
                            {{p0.x - h, p1.y - h}, {p1.x + h, p1.y + h}},
                            {{p0.x - h, p0.y - h}, {p0.x + h, p1.y + h}},
                            {{p1.x - h, p0.y - h}, {p1.x + h, p1.y + h}}};
    for (const auto& b : bands)
      if (!PutPenRectangle(out, b[0], b[1])) return 0;
    return 1;
  }
  // Top, right, bottom, left: the bottom and left sides run back along the
  // top's and the right's directions.
  StartFigure(p0);
  const Pt corners[4] = {{p1.x, p0.y}, p1, {p0.x, p1.y}, p0};
  const SegDir top = DirectionOf(corners[0] - p0), right = DirectionOf(corners[1] - corners[0]);
  const SegDir sides[4] = {top, right, Reversed(top), Reversed(right)};
  for (int i = 0; i < 4 && !CurrentJob().stroker.figureWalk.failed; ++i) {
    if (SamePoint(corners[i], CurrentJob().stroker.figureWalk.prev)) continue;
    CurrentJob().scan.currentSegment.curX = Saturate32(corners[i].x);
    CurrentJob().scan.currentSegment.curY = Saturate32(corners[i].y);
    if (CurrentJob().scan.paintPhase != PaintPhase::kStroke) AddEdge();
    StrokeFromCurrentDirection(sides[i]);
  }
  JoinAtFigureStart();
  return CurrentJob().stroker.figureWalk.failed ? 0 : 1;
}

float StrokerPenWidth() { return CurrentJob().stroker.pen.deviceWidth; }
float StrokerPenScale() { return CurrentJob().stroker.pen.scale; }

void ResetPenState() {
  CurrentJob().stroker.pen = PenState{};
  CurrentJob().stroker.figureWalk = Walk{};
  CurrentJob().stroker.lineFunction = StrokeLineSegment;
  FreePenStamps();
}

}  // namespace rm
