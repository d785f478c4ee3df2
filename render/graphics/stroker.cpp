// The stroker: the outline of the current path drawn with the pen.
//
// A pen at most one device pixel wide draws one-pixel hairlines. A wider
// pen builds every segment from device shapes: a rectangle or parallelogram
// for the body, triangles for bevels and triangle caps, a quadrilateral for
// a miter, and the pen's own outline (a circle on the page, or the ellipse a
// non-uniform transform makes of it) for round caps and joins. Dashes cut
// the bodies into pieces, each with its caps.
//
// Geometry is Fixed16 device space held in 64 bits. Directions come from
// the arctangent and offset tables (stroker_p.h): for a circular pen in
// device space, for an elliptical one in user space, the offsets then mapped
// back to the device, so that the pen stays a circle in user space.
#include "graphics/stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/components.h"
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

struct PenState {
  float a = 0, b = 0, c = 0, d = 0;  // linear part of the transform at the last set-up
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
};
PenState g_pen;

// A segment's direction: angle, offset (px, py) and cap vector, device.
struct SegDir {
  Fixed16 angle;
  Pt p;
  Pt cap;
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
Walk g_figureWalk;

bool Dashed() { return g_pen.dash.count > 0; }
bool DrawsNothing() { return Dashed() && g_pen.dash.drawsNothing; }
bool PenOn() { return !Dashed() || g_figureWalk.phase.on; }

Pt CurrentPoint() { return {CurrentSegment.curX, CurrentSegment.curY}; }
void SetPrevious(Pt p) {
  g_figureWalk.prev = p;
  CurrentSegment.prevX = Saturate32(p.x);
  CurrentSegment.prevY = Saturate32(p.y);
}

// Device vector of a user vector through the pen's matrix.
Pt ToDevice(double x, double y) {
  return {static_cast<int64_t>(std::llround(x * g_pen.a + y * g_pen.c)),
          static_cast<int64_t>(std::llround(x * g_pen.b + y * g_pen.d))};
}

SegDir DirectionOf(Pt v) {
  if (g_pen.circular) {
    // Device vectors of a path inside the device range fit 32 bits.
    const stroke::Direction d = SegmentDirection(Saturate32(v.x), Saturate32(v.y), g_pen.factor);
    return {d.angle, {d.px, d.py}, {d.py, -d.px}};
  }
  const double* m = g_pen.inverse;
  double ux = m[0] * v.x + m[2] * v.y, uy = m[1] * v.x + m[3] * v.y;
  while (std::fabs(ux) > 1e9 || std::fabs(uy) > 1e9) ux /= 256, uy /= 256;
  const stroke::Direction d =
      SegmentDirection(static_cast<Fixed16>(ux), static_cast<Fixed16>(uy), g_pen.factor);
  return {d.angle, ToDevice(d.px, d.py), ToDevice(d.py, -d.px)};
}

int Check(int ok) {
  if (!ok) g_figureWalk.failed = true;
  return ok;
}

// The pen's outline about `centre`: a circle of the half width, or the
// ellipse the transform makes of the user-space circle.
int StampPen(Pt centre) {
  Pt u, v;
  if (g_pen.circular) {
    u = {g_pen.halfWidth, 0}, v = {0, g_pen.halfWidth};
  } else {
    u = ToDevice(static_cast<double>(g_pen.halfWidth), 0);
    v = ToDevice(0, static_cast<double>(g_pen.halfWidth));
  }
  const double ru = std::hypot(double(u.x), double(u.y)) / 65536, rv = std::hypot(double(v.x), double(v.y)) / 65536;
  const double r = std::max(ru, rv);
  if (r < 0.5) return 1;
  const int n = std::clamp(static_cast<int>(std::ceil(r * 1.5)) + 8, 8, 64);
  // Corners on a slightly larger outline, so that the polygon's area is the
  // pen's.
  const double k = std::sqrt((2 * kPiDouble / n) / std::sin(2 * kPiDouble / n));
  Pt pts[64];
  for (int i = 0; i < n; ++i) {
    const double t = 2 * kPiDouble * i / n, cs = std::cos(t) * k, sn = std::sin(t) * k;
    pts[i] = {centre.x + std::llround(cs * u.x + sn * v.x), centre.y + std::llround(cs * u.y + sn * v.y)};
  }
  return Check(PutConvex(*g_figureWalk.out, pts, n));
}

bool AxisAligned(Pt am, Pt ap, Pt bm, Pt bp) {
  auto near = [](int64_t a, int64_t b) { return std::llabs(a - b) < 64; };
  return (near(am.y, bm.y) && near(ap.y, bp.y) && near(am.x, ap.x) && near(bm.x, bp.x)) ||
         (near(am.x, bm.x) && near(ap.x, bp.x) && near(am.y, ap.y) && near(bm.y, bp.y));
}

// One body from s to e: flags 1 start cap, 2 end cap.
void SegmentBody(Pt s, Pt e, const SegDir& d, int flags) {
  if (g_pen.hairline) {
    if (s.x != e.x || s.y != e.y) Check(PutHairline(*g_figureWalk.out, s, e));
    return;
  }
  Pt s0 = s, e0 = e;
  if (g_pen.cap == kSquareCap) {
    if (flags & 1) s0 = s - d.cap;
    if (flags & 2) e0 = e + d.cap;
  }
  const Pt am = s0 - d.p, ap = s0 + d.p, bm = e0 - d.p, bp = e0 + d.p;
  if (s0.x != e0.x || s0.y != e0.y) {
    if (AxisAligned(am, ap, bm, bp))
      Check(PutPenRectangle(*g_figureWalk.out, am, bp));
    else
      Check(PutParallelogram(*g_figureWalk.out, am, {2 * d.p.x, 2 * d.p.y}, bm - am));
  }
  if (g_pen.cap == kRoundCap) {
    if (flags & 1) StampPen(s);
    if (flags & 2) StampPen(e);
  } else if (g_pen.cap == kTriangleCap) {
    if (flags & 1) Check(PutTriangle(*g_figureWalk.out, s - d.p, s + d.p, s - d.cap));
    if (flags & 2) Check(PutTriangle(*g_figureWalk.out, e - d.p, e + d.p, e + d.cap));
  }
}

// Length of a device vector in dash units (device pixels for a circular
// pen, user units for an elliptical one).
int64_t DashLength(Pt v) {
  if (g_pen.circular) return static_cast<int64_t>(std::hypot(double(v.x), double(v.y)));
  const double* m = g_pen.inverse;
  return static_cast<int64_t>(std::hypot(m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y));
}

Pt Along(Pt s, Pt v, int64_t pos, int64_t len) {
  return {s.x + static_cast<int64_t>(static_cast<__int128>(v.x) * pos / len),
          s.y + static_cast<int64_t>(static_cast<__int128>(v.y) * pos / len)};
}

void NextElement() {
  DashPhase& p = g_figureWalk.phase;
  p.on = !p.on;
  if (++p.index >= g_pen.dash.count) p.index = 0;
  p.left = g_pen.dash.lengths[p.index];
}

void DashSegment(Pt s, Pt e, const SegDir& d, int flags) {
  const Pt v = e - s;
  const int64_t len = DashLength(v);
  g_figureWalk.boundary = false;
  if (len <= 0) return;
  DashPhase& p = g_figureWalk.phase;
  int64_t pos = 0;
  while (p.left < len - pos && !g_figureWalk.failed) {
    const int64_t end = pos + p.left;
    if (p.on) SegmentBody(Along(s, v, pos, len), Along(s, v, end, len), d, flags | 2);
    pos = end;
    NextElement();
    flags = 1;
  }
  const int64_t rest = len - pos;
  if (rest < 1) {
    g_figureWalk.boundary = true;
    return;
  }
  const bool exact = rest == p.left;
  if (p.on) SegmentBody(Along(s, v, pos, len), e, d, flags | (exact ? 2 : 0));
  p.left -= rest;
  if (p.left == 0) {
    NextElement();
    g_figureWalk.boundary = true;
  }
}

void Bevel(Pt joint, Pt c1, Pt c2) { Check(PutTriangle(*g_figureWalk.out, joint, c1, c2)); }

void Miter(Pt joint, Pt c1, const SegDir& d1, Pt c2, const SegDir& d2) {
  // c1 + s cap1 = c2 + u cap2
  const double ax = double(d1.cap.x), ay = double(d1.cap.y), bx = double(d2.cap.x), by = double(d2.cap.y);
  const double det = -ax * by + bx * ay;
  if (std::fabs(det) < 1e-3) return;
  const double rx = double(c2.x - c1.x), ry = double(c2.y - c1.y);
  const double s = (rx * -by + bx * ry) / det;
  if (std::fabs(s) * std::hypot(ax, ay) > double(0x10000000)) {
    Bevel(joint, c1, c2);
    return;
  }
  const Pt m{c1.x + std::llround(s * ax), c1.y + std::llround(s * ay)};
  if (CurrentJob().recorder.clip.kind == kBandClipRectangle) {
    Check(PutTriangle(*g_figureWalk.out, joint, c2, m));
    Check(PutTriangle(*g_figureWalk.out, joint, m, c1));
  } else {
    const Pt quad[4] = {joint, c2, m, c1};
    Check(PutConvex(*g_figureWalk.out, quad, 4));
  }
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
  const uint8_t join = g_figureWalk.join;
  if (j < 6) {
    if (join == kRoundJoin) StampPen(joint);
    return;
  }
  if (std::llabs(j - kPi) < 6) return;
  const Pt c1 = t > 0 ? bm1 : bp1, c2 = t > 0 ? am2 : ap2;
  const int64_t dist = std::llabs(c2.x - c1.x) + std::llabs(c2.y - c1.y);
  if (((c1.x >> 16) == (c2.x >> 16) && (c1.y >> 16) == (c2.y >> 16)) || dist < 0x1FFFF) return;
  if (join == kBevelJoin || dist < 0x4FFFF) return Bevel(joint, c1, c2);
  if (join == kRoundJoin) {
    StampPen(joint);
    return;
  }
  const int64_t half = j >> 1;
  if (FineFlatness && half < 0x6487) return Bevel(joint, c1, c2);
  if (half >= g_pen.miterThreshold) return Miter(joint, c1, d1, c2, d2);
  Bevel(joint, c1, c2);
}

// With joins off: each segment's own cap shape at the joint.
void CapsAtJoint(Pt joint, const SegDir& d1, Pt bm1, Pt bp1, const SegDir& d2, Pt am2, Pt ap2) {
  if (g_pen.cap == kRoundCap) {
    StampPen(joint);
  } else if (g_pen.cap == kTriangleCap) {
    Check(PutTriangle(*g_figureWalk.out, bm1, bp1, joint + d1.cap));
    Check(PutTriangle(*g_figureWalk.out, am2, ap2, joint - d2.cap));
  }
}

bool SamePoint(Pt a, Pt b) { return (a.x >> 8) == (b.x >> 8) && (a.y >> 8) == (b.y >> 8); }

int DrawHairline() {
  if (PaintMode != PaintPhase::kStroke) AddEdge();
  const Pt cur = CurrentPoint();
  if (!DrawsNothing()) Check(PutHairline(*g_figureWalk.out, g_figureWalk.prev, cur));
  SetPrevious(cur);
  return 1;
}

int StrokeLineSegment() {
  const Pt cur = CurrentPoint(), prev = g_figureWalk.prev;
  if (SamePoint(cur, prev)) return 1;
  if (PaintMode != PaintPhase::kStroke) AddEdge();
  const SegDir d = DirectionOf(cur - prev);
  const Pt am = prev - d.p, ap = prev + d.p;
  int flags = 0;
  if (g_figureWalk.first) {
    g_figureWalk.first = false;
    g_figureWalk.firstEnd = cur;
    g_figureWalk.firstDir = d;
  } else if (!g_pen.hairline && !DrawsNothing()) {
    const bool startsHere = Dashed() && g_figureWalk.boundary && g_figureWalk.phase.on;
    const bool onAtJoint = !Dashed() || (g_figureWalk.phase.on && !g_figureWalk.boundary) || (!g_figureWalk.phase.on && g_figureWalk.boundary);
    if (startsHere) {
      flags = 1;
    } else if (onAtJoint) {
      if (g_pen.joinsOn || g_figureWalk.join != g_pen.join)
        JoinSegments(prev, g_figureWalk.prevDir, g_figureWalk.prevBm, g_figureWalk.prevBp, d, am, ap);
      else if (g_pen.capsAtJoints)
        CapsAtJoint(prev, g_figureWalk.prevDir, g_figureWalk.prevBm, g_figureWalk.prevBp, d, am, ap);
    }
  }
  if (!DrawsNothing()) {
    if (Dashed())
      DashSegment(prev, cur, d, flags);
    else
      SegmentBody(prev, cur, d, 0);
  }
  g_figureWalk.prevDir = d;
  g_figureWalk.prevBm = cur - d.p;
  g_figureWalk.prevBp = cur + d.p;
  g_figureWalk.any = true;
  SetPrevious(cur);
  return 1;
}

int (*g_lineFunction)() = StrokeLineSegment;

void StartFigure(Pt at) {
  const uint8_t join = g_figureWalk.join;
  SpanSink* out = g_figureWalk.out;
  g_figureWalk = Walk{};
  g_figureWalk.join = join;
  g_figureWalk.out = out;
  g_figureWalk.start = at;
  SetPrevious(at);
  g_figureWalk.phase = g_pen.dash.start;
  g_figureWalk.onAtStart = PenOn();
}

// The caps of an open figure, and its closing edge for the fill.
void FinishOpenFigure() {
  Walk& w = g_figureWalk;
  if (!g_pen.hairline && w.any && !DrawsNothing()) {
    const Pt s = w.start, e = w.prev;
    const bool capStart = w.onAtStart, capEnd = PenOn();
    const SegDir& f = w.firstDir;
    const SegDir& l = w.prevDir;
    switch (g_pen.cap) {
      case kRoundCap:
        if (capStart) StampPen(s);
        if (capEnd && !(capStart && ((s.x ^ e.x) >> 8) == 0 && ((s.y ^ e.y) >> 8) == 0)) StampPen(e);
        break;
      case kSquareCap: {
        auto extend = [](Pt from, Pt to, const SegDir& d) {
          const Pt am = from - d.p, bm = to - d.p, bp = to + d.p;
          if (d.p.x == 0 || d.p.y == 0)
            Check(PutPenRectangle(*g_figureWalk.out, am, bp));
          else
            Check(PutParallelogram(*g_figureWalk.out, am, {2 * d.p.x, 2 * d.p.y}, bm - am));
        };
        if (capStart) extend(s - f.cap, s, f);
        if (capEnd) extend(e, e + l.cap, l);
        break;
      }
      case kTriangleCap:
        if (capStart) Check(PutTriangle(*g_figureWalk.out, s - f.p, s + f.p, s - f.cap));
        if (capEnd) Check(PutTriangle(*g_figureWalk.out, e - l.p, e + l.p, e + l.cap));
        break;
      default:
        break;
    }
  }
  if (PaintMode != PaintPhase::kStroke) {
    CurrentSegment.curX = Saturate32(w.start.x);
    CurrentSegment.curY = Saturate32(w.start.y);
    AddEdge();
  }
}

void StrokeClose(Pt at) {
  Walk& w = g_figureWalk;
  CurrentSegment.curX = Saturate32(at.x);
  CurrentSegment.curY = Saturate32(at.y);
  if (g_lineFunction == DrawHairline) {
    DrawHairline();
    return;
  }
  const bool oneSegmentBack = !Dashed() && !w.first && SamePoint(at, w.start) && SamePoint(w.prev, w.firstEnd) &&
                              w.prevDir.angle == w.firstDir.angle;
  if (oneSegmentBack) {
    if (PaintMode != PaintPhase::kStroke) AddEdge();
    SetPrevious(at);
    return;
  }
  if (std::llabs(at.x - w.prev.x) > 0xFF || std::llabs(at.y - w.prev.y) > 0xFF) {
    StrokeLineSegment();
  } else if (PaintMode != PaintPhase::kStroke) {
    AddEdge();
  }
  if (w.any && !SamePoint(w.prev, w.firstEnd) && !g_pen.hairline && !DrawsNothing() &&
      (!Dashed() || w.phase.on || w.boundary)) {
    const SegDir& f = w.firstDir;
    const Pt am = w.start - f.p, ap = w.start + f.p;
    if (g_pen.joinsOn || w.join != g_pen.join)
      JoinSegments(w.start, w.prevDir, w.prevBm, w.prevBp, f, am, ap);
    else if (g_pen.capsAtJoints)
      CapsAtJoint(w.start, w.prevDir, w.prevBm, w.prevBp, f, am, ap);
  }
  SetPrevious(at);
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
          StartFigure(g_figureWalk.prev);
          closed_ = false;
        }
        CurrentSegment.curX = Saturate32(p.x);
        CurrentSegment.curY = Saturate32(p.y);
        g_lineFunction();
    }
  }
  void Curve(const Pt (&c)[3], bool arc) {
    if (!open_ || closed_) {
      StartFigure(g_figureWalk.prev);
      open_ = true;
      closed_ = false;
    }
    const bool noJoin = !g_pen.hairline && g_pen.join == kNoJoin;
    for (int k = 0; k < 3; ++k) {
      CurrentSegment.curve[2 * k] = Saturate32(c[k].x);
      CurrentSegment.curve[2 * k + 1] = Saturate32(c[k].y);
    }
    // Pieces of a curve meet with bevels when the pen draws no joins; a
    // generated arc joins its neighbouring arcs the same way.
    if (noJoin && arc) g_figureWalk.join = kBevelJoin;
    firstPiece_ = true;
    curveNoJoin_ = noJoin;
    active_ = this;
    FlattenCurve(CurvePiece);
    active_ = nullptr;
    FineFlatness = 0;
    if (g_figureWalk.prev.x != c[2].x || g_figureWalk.prev.y != c[2].y) {
      CurrentSegment.curX = Saturate32(c[2].x);
      CurrentSegment.curY = Saturate32(c[2].y);
      g_lineFunction();
    }
    if (noJoin && !arc) g_figureWalk.join = kNoJoin;
    arcOpen_ = noJoin && arc;
  }
  // After a point that is not an arc curve, the join is back.
  void EndArc() {
    if (arcOpen_) g_figureWalk.join = g_pen.join;
    arcOpen_ = false;
  }
  void Finish() {
    if (open_ && !closed_) FinishOpenFigure();
    open_ = false;
    closed_ = false;
  }

 private:
  static int CurvePiece() {
    FigureWalker* w = active_;
    const int r = g_lineFunction();
    if (w->firstPiece_ && w->curveNoJoin_) g_figureWalk.join = kBevelJoin;
    w->firstPiece_ = false;
    return r && !g_figureWalk.failed;
  }
  static FigureWalker* active_;
  bool open_ = false, closed_ = false;
  bool firstPiece_ = false, curveNoJoin_ = false, arcOpen_ = false;
};
FigureWalker* FigureWalker::active_ = nullptr;

Pt ToPt(const PathPoint& p) {
  return {static_cast<int64_t>(static_cast<double>(p.x) * 65536.0), static_cast<int64_t>(static_cast<double>(p.y) * 65536.0)};
}

void SetupPenWidth(float scale) {
  PenState& s = g_pen;
  const double w = s.deviceWidth;
  const int64_t h = static_cast<int64_t>(std::min(w * 0.5 * scale * 65536.0, double(kMaxHalfWidth)));
  // A pen of at most half a pixel each side draws hairlines (dashed ones
  // too, piece by piece); so does an elliptical pen whose transform has no
  // inverse, whose directions could not be mapped back to user space.
  s.hairline = w <= 0 || h <= 0x8000;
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

}  // namespace

int SetupPenTransform() {
  const GraphicsState& gs = g_graphicsState;
  PenState& s = g_pen;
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
  SetupDashPattern(g_dashState.elements, g_dashState.count, g_dashState.offset, s.circular ? s.scale : 1.0f, &s.dash);
  SetupPenWidth(s.scale);
  s.cap = gs.lineCap;
  s.join = gs.lineJoin;
  s.joinsOn = !s.hairline && s.join != kNoJoin;
  s.capsAtJoints = !s.joinsOn && !s.hairline && (s.cap == kRoundCap || s.cap == kTriangleCap);
  if (s.join == kMiterJoin) {
    const double limit = std::max<double>(1.0, gs.miterLimit);
    s.miterThreshold = static_cast<Fixed16>((4 + static_cast<int64_t>(std::asin(1.0 / limit) * 65536.0)) & ~int64_t{7});
  }
  g_lineFunction = s.hairline && !Dashed() ? DrawHairline : StrokeLineSegment;
  PaintMode = PaintPhase::kFillWithStroke;
  return 1;
}

int StrokeCurrentPath(const PathRecord& path, SpanSink& out) {
  g_figureWalk = Walk{};
  g_figureWalk.join = g_pen.join;
  g_figureWalk.out = &out;
  FineFlatness = 0;
  FigureWalker walker;
  PathPointWalker points(path);
  Pt curve[3];
  int need = 0;
  bool arc = false;
  while (const PathPoint* p = points.Next()) {
    if (g_figureWalk.failed) break;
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
    if (!(p->type == PointClose && SamePoint(at, g_figureWalk.prev))) walker.EndArc();
    walker.Point(p->type, at);
  }
  // A curve cut short by the end of the path: its points count as lines.
  for (int k = 0; k < 3 - need && need > 0; ++k) walker.Point(PointLine, curve[k]);
  walker.Finish();
  g_figureWalk.join = g_pen.join;
  return g_figureWalk.failed ? 0 : 1;
}

int StrokeRectangle(SpanSink& out) {
  const PathRecord& path = g_pathState.currentPath;
  const Pt p0{static_cast<int64_t>(double(path.minX) * 65536), static_cast<int64_t>(double(path.minY) * 65536)};
  const Pt p1{static_cast<int64_t>(double(path.maxX) * 65536), static_cast<int64_t>(double(path.maxY) * 65536)};
  const int64_t far = int64_t{25000} << 16;
  if (p0.x < -far && p0.y < -far && p1.x > far && p1.y > far) return 1;
  g_figureWalk = Walk{};
  g_figureWalk.join = g_pen.join;
  g_figureWalk.out = &out;
  if (g_pen.hairline && !Dashed()) {
    const Pt c[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    for (int i = 0; i < 4; ++i)
      if (!PutHairline(out, c[i], c[(i + 1) % 4])) return 0;
    return 1;
  }
  if (!Dashed() && g_pen.circular && g_pen.join == kMiterJoin && g_pen.miterThreshold <= 0x1921E) {
    const int64_t h = g_pen.halfWidth;
    const Pt bands[4][2] = {{{p0.x - h, p0.y - h}, {p1.x + h, p0.y + h}},
                            {{p0.x - h, p1.y - h}, {p1.x + h, p1.y + h}},
                            {{p0.x - h, p0.y - h}, {p0.x + h, p1.y + h}},
                            {{p1.x - h, p0.y - h}, {p1.x + h, p1.y + h}}};
    for (const auto& b : bands)
      if (!PutPenRectangle(out, b[0], b[1])) return 0;
    return 1;
  }
  FigureWalker walker;
  walker.Point(PointMove, p0);
  walker.Point(PointLine, {p1.x, p0.y});
  walker.Point(PointLine, p1);
  walker.Point(PointLine, {p0.x, p1.y});
  walker.Point(PointClose, p0);
  walker.Finish();
  return g_figureWalk.failed ? 0 : 1;
}

float StrokerPenWidth() { return g_pen.deviceWidth; }
float StrokerPenScale() { return g_pen.scale; }

void ResetPenState() {
  g_pen = PenState{};
  g_figureWalk = Walk{};
  g_lineFunction = StrokeLineSegment;
}

// The stroker keeps no per-page flag yet.
void ResetStrokerPageFlag() {}

}  // namespace rm
