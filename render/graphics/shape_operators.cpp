// Ellipses, arcs, chords, pies and rounded rectangles, as paths and as
// painted shapes.
//
// Every elliptical piece is a cubic Bezier segment: whole quarter (or, from
// a radius of 2000 user units on, eighth) arcs come from a unit-circle
// table; the pieces at the ends of an arc are computed. Points are made in
// user space, a unit point (u, v) (y up) standing for (cx + u rx, cy - v ry),
// and mapped to the device with TransformPoint.
#include <algorithm>
#include <cmath>

#include "base/error_state.h"
#include "graphics/graphics_operators.h"
#include "graphics/paint_path.h"
#include "graphics/path_points_p.h"
#include "graphics/path_store.h"
#include "stream/attributes.h"

namespace rm {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kEighthRadius = 2000.0f;

// start x, y, control 1 x, y, control 2 x, y, end x, y of one unit arc.
struct UnitArc {
  double p[8];
};

UnitArc MakeUnitArc(double from, double to) {
  const double k = 4.0 / 3.0 * std::tan((to - from) / 4);
  const double c0 = std::cos(from), s0 = std::sin(from), c1 = std::cos(to), s1 = std::sin(to);
  return {{c0, s0, c0 - k * s0, s0 + k * c0, c1 + k * s1, s1 - k * c1, c1, s1}};
}

// Entries 0-3: the quarters from 0 degrees; 4-11: the eighths from 0 degrees.
const UnitArc& UnitArcTable(int index) {
  static const auto table = [] {
    struct {
      UnitArc e[12];
    } t{};
    for (int i = 0; i < 4; ++i) t.e[i] = MakeUnitArc(i * kPi / 2, (i + 1) * kPi / 2);
    for (int i = 0; i < 8; ++i) t.e[4 + i] = MakeUnitArc(i * kPi / 4, (i + 1) * kPi / 4);
    // Exact values at the axes and diagonals.
    for (UnitArc& a : t.e)
      for (double& v : a.p)
        if (std::fabs(v) < 1e-12) v = 0;
    return t;
  }();
  return table.e[index];
}

// The points of one shape before they go into the path. Room for the start
// point and nine segments, with a check on every write.
class ShapePoints {
 public:
  static constexpr int kCapacity = 1 + 3 * 10;
  bool Put(DevicePoint p) {
    if (count_ >= kCapacity) return overflow_ = true, false;
    points_[count_++] = p;
    return true;
  }
  int count() const { return count_; }
  bool overflowed() const { return overflow_; }
  const DevicePoint& operator[](int i) const { return points_[i]; }

 private:
  DevicePoint points_[kCapacity];
  int count_ = 0;
  bool overflow_ = false;
};

struct EllipseGen {
  float cx, cy, rx, ry;

  DevicePoint Map(double u, double v) const {
    return TransformPoint(static_cast<float>(cx + u * rx), static_cast<float>(cy - v * ry));
  }
  bool Eighths() const { return std::fabs(rx) >= kEighthRadius || std::fabs(ry) >= kEighthRadius; }
  int Segments() const { return Eighths() ? 8 : 4; }
  double Step() const { return 2 * kPi / Segments(); }

  void TableArc(int index, ShapePoints* out) const {
    const UnitArc& a = UnitArcTable(index);
    for (int i = 1; i < 4; ++i) out->Put(Map(a.p[2 * i], a.p[2 * i + 1]));
  }
  // Segment k of the current size (0 from 0 degrees, counterclockwise).
  void WholeSegment(int k, ShapePoints* out) const { TableArc((Eighths() ? 4 : 0) + (k % Segments()), out); }

  // One segment between two unit-circle angles no further apart than a
  // table segment; nothing when its ends lie within a device pixel.
  void PartialArc(double from, double to, ShapePoints* out) const {
    const UnitArc a = MakeUnitArc(from, to);
    const DevicePoint s = Map(a.p[0], a.p[1]), e = Map(a.p[6], a.p[7]);
    if (std::fabs(e.x - s.x) < 1.0f && std::fabs(e.y - s.y) < 1.0f) return;
    for (int i = 1; i < 4; ++i) out->Put(Map(a.p[2 * i], a.p[2 * i + 1]));
  }

  // The arc from angle `from` counterclockwise to `to` (to > from, at most
  // one turn further): a partial piece up to the next table boundary, whole
  // segments, a partial piece to the end.
  void ArcBetween(double from, double to, ShapePoints* out) const {
    const double step = Step(), eps = 1e-9;
    double k = std::ceil(from / step - eps);
    double boundary = k * step;
    if (boundary > to + eps) {
      PartialArc(from, to, out);
      return;
    }
    if (boundary - from > eps) PartialArc(from, boundary, out);
    while (boundary + step <= to + eps) {
      WholeSegment(static_cast<int>(std::lround(k)) % Segments(), out);
      k += 1;
      boundary += step;
    }
    if (to - boundary > eps) PartialArc(boundary, to, out);
  }

  // A full ellipse from 0 degrees (rx > 0) or 180 degrees (rx <= 0, made
  // positive): start point and every segment.
  void EllipseArcs(ShapePoints* out) {
    out->Put(TransformPoint(cx + rx, cy));
    const int first = rx > 0 ? 0 : Segments() / 2;
    rx = std::fabs(rx);
    for (int i = 0; i < Segments(); ++i) WholeSegment(first + i, out);
  }

  // Where the ray from the centre through user point (x, y) meets the
  // ellipse, relative to the centre, y up.
  void RayPoint(float x, float y, double* rxOut, double* ryOut) const {
    const double dx = static_cast<double>(x) - cx, dy = -(static_cast<double>(y) - cy);
    const double srx = rx < 0 ? -1 : 1, sry = ry < 0 ? -1 : 1;
    if (dx == 0) {
      *rxOut = 0;
      *ryOut = (dy < 0 ? -1 : 1) * std::fabs(ry) * sry;
      return;
    }
    if (dy == 0) {
      *rxOut = (dx < 0 ? -1 : 1) * std::fabs(rx) * srx;
      *ryOut = 0;
      return;
    }
    const double s = dy / dx;
    double px = 1 / std::sqrt(1 / (double(rx) * rx) + (s / ry) * (s / ry));
    if (dx < 0) px = -px;
    if (rx < 0) px = -px;
    *rxOut = px;
    *ryOut = s * px;
  }
};

// Unit-circle angle in [0, 2 pi) of a point relative to the centre.
double AngleOf(const EllipseGen& e, double x, double y) {
  double a = std::atan2(y / e.ry, x / e.rx);
  if (a < 0) a += 2 * kPi;
  if (a >= 2 * kPi) a -= 2 * kPi;
  return a;
}

enum class ArcShape { kArc, kChord, kPie };

// A full ellipse that starts and ends at the start ray's point (sx, sy),
// relative to the centre: the start point and the arcs once round.
void ArcFromRay(EllipseGen e, double sx, double sy, ShapePoints* out) {
  e.rx = std::fabs(e.rx);
  e.ry = std::fabs(e.ry);
  const double from = AngleOf(e, sx, sy);
  out->Put(TransformPoint(static_cast<float>(e.cx + sx), static_cast<float>(e.cy - sy)));
  e.ArcBetween(from, from + 2 * kPi, out);
}

// The arc points of a chord, pie or arc: the start point and the generated
// points, always counterclockwise from the first; *direction -1 when they
// are to be appended in reverse.
void ArcPoints(EllipseGen e, UserPoint start, UserPoint end, ArcShape shape, int* direction, ShapePoints* out) {
  if ((e.rx < 0) != (e.ry < 0)) *direction = -*direction;
  double sx, sy, ex, ey;
  e.RayPoint(start.x, start.y, &sx, &sy);
  e.RayPoint(end.x, end.y, &ex, &ey);
  if (*direction < 0) std::swap(sx, ex), std::swap(sy, ey);
  const bool same = std::fabs(sx - ex) < 1e-6 && std::fabs(sy - ey) < 1e-6;
  if (same) {
    if (shape == ArcShape::kPie)
      ArcFromRay(e, sx, sy, out);
    else
      e.EllipseArcs(out);
    return;
  }
  e.rx = std::fabs(e.rx);
  e.ry = std::fabs(e.ry);
  const double from = AngleOf(e, sx, sy);
  double to = AngleOf(e, ex, ey);
  if (to <= from + 1e-12) to += 2 * kPi;
  out->Put(TransformPoint(static_cast<float>(e.cx + sx), static_cast<float>(e.cy - sy)));
  e.ArcBetween(from, to, out);
}

int ShapeOutOfMemory() { return SetXlError(InsufficientMemory, KERNEL); }

// A shape may start the path: only a path that has points is unshared and
// moved on from a close.
int PrepareShape() { return CurrentJob().pathState.currentPath.pointCount == 0 ? 1 : PrepareToExtendPath(); }

int Append(DevicePoint p, int32_t type) { return AppendCurrent(p, type); }

// Appends the generated points P0..PN: forward from P0 or, for direction -1,
// backward from PN. The first is a move, the next a curve point of `first`
// type, the rest of `rest` type.
int AppendArcPoints(const ShapePoints& pts, int direction, int32_t firstType, int32_t rest, bool move) {
  const int n = pts.count();
  for (int i = 0; i < n; ++i) {
    const DevicePoint& p = direction > 0 ? pts[i] : pts[n - 1 - i];
    const int32_t type = i == 0 ? (move ? PointMove : PointLine) : i == 1 ? firstType : rest;
    if (!Append(p, type)) return 0;
  }
  return 1;
}

constexpr AttrRule BoxRule() { return {aBoundingBox, {kUByteBox, kUInt16Box, kSInt16Box}, KERNEL}; }
constexpr AttrRule PointRule(uint8_t id) { return {id, {kUByteXy, kUInt16Xy, kSInt16Xy}, KERNEL}; }

struct Box {
  float x1, y1, x2, y2;
};
Box BoxOf(const AttributeEntry& e) {
  return {static_cast<float>(AttrNumber(e, 0)), static_cast<float>(AttrNumber(e, 1)),
          static_cast<float>(AttrNumber(e, 2)), static_cast<float>(AttrNumber(e, 3))};
}

int ArcOperator(ArcShape shape) {
  const AttributeEntry* f[4];
  if (!CollectAttributes({BoxRule(), PointRule(aStartPoint), PointRule(aEndPoint), {aArcDirection, {kUByte}, KERNEL}},
                         f))
    return 0;
  if (!f[0] || !f[1] || !f[2]) return SetXlError(MissingAttribute, KERNEL);
  if (f[3] && shape != ArcShape::kArc) return SetXlError(IllegalAttribute, KERNEL);
  int direction = 1;
  if (f[3]) {
    const int32_t d = AttrInt(*f[3]);
    if (d > 1) return SetXlError(IllegalAttributeValue, VECTOR);
    direction = d == 0 ? -1 : 1;
  }
  const Box b = BoxOf(*f[0]);
  EllipseGen e{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, (b.x2 - b.x1) / 2, (b.y2 - b.y1) / 2};
  const UserPoint start = AttrPoint(*f[1]), end = AttrPoint(*f[2]);
  if ((start.x == e.cx && start.y == e.cy) || (end.x == e.cx && end.y == e.cy))
    return SetXlError(IllegalAttributeValue, VECTOR);
  if (!PrepareShape()) return 0;
  const DevicePoint corner = TransformPoint(b.x1, b.y1);
  const DevicePoint centre = TransformPoint(e.cx, e.cy);
  if (e.rx == 0 || e.ry == 0) {
    if (shape == ArcShape::kArc) return 1;
    if (shape == ArcShape::kPie) {
      // The straight figure from the centre to the box line on the start
      // point's side and on the end point's side.
      auto side = [&](UserPoint p) {
        return e.rx == 0 ? TransformPoint(e.cx, p.y < e.cy ? std::min(b.y1, b.y2) : std::max(b.y1, b.y2))
                         : TransformPoint(p.x < e.cx ? std::min(b.x1, b.x2) : std::max(b.x1, b.x2), e.cy);
      };
      if (!Append(centre, PointMove) || !Append(side(start), PointLine) || !Append(side(end), PointLine) ||
          !Append(centre, PointClose))
        return 0;
    }
    return Append(corner, PointMove);
  }
  ShapePoints pts;
  ArcPoints(e, start, end, shape, &direction, &pts);
  if (pts.overflowed()) return ShapeOutOfMemory();
  const int n = pts.count();
  if (n == 0) return 1;
  const DevicePoint first = direction > 0 ? pts[0] : pts[n - 1];
  switch (shape) {
    case ArcShape::kArc:
      return AppendArcPoints(pts, direction, PointCurve, PointArcCurve, true);
    case ArcShape::kChord:
      if (!AppendArcPoints(pts, direction, PointCurve, PointArcCurve, true) || !Append(first, PointClose)) return 0;
      return Append(corner, PointMove);
    case ArcShape::kPie:
      if (!Append(centre, PointMove) || !AppendArcPoints(pts, direction, PointCurve, PointArcCurve, false) ||
          !Append(centre, PointLine) || !Append(centre, PointClose))
        return 0;
      return Append(corner, PointMove);
  }
  return 1;
}

// Runs a path operator on an emptied current path, paints it, and leaves a
// single move at the path's last point.
int PaintShape(int (*pathOperator)()) {
  PathRecord& path = CurrentJob().pathState.currentPath;
  ReleasePath(&path);
  if (!pathOperator()) {
    ReleasePath(&path);
    return 0;
  }
  const PathPoint& last = LastPathPoint(path);
  return PaintShapePath({last.x, last.y});
}

}  // namespace

int EllipsePath() {
  const AttributeEntry* f[1];
  if (!CollectAttributes({BoxRule()}, f)) return 0;
  if (!f[0]) return SetXlError(MissingAttribute, KERNEL);
  const Box b = BoxOf(*f[0]);
  EllipseGen e{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, (b.x1 - b.x2) / 2, (b.y1 - b.y2) / 2};
  if (!PrepareShape()) return 0;
  if (e.rx == 0 || e.ry == 0) {
    const DevicePoint p2 = TransformPoint(b.x2, b.y2);
    if (!Append(p2, PointMove) || !Append(TransformPoint(b.x1, b.y1), PointLine)) return 0;
    return Append(p2, PointClose);
  }
  const int direction = (e.rx < 0) != (e.ry < 0) ? -1 : 1;
  ShapePoints pts;
  e.EllipseArcs(&pts);
  if (pts.overflowed()) return ShapeOutOfMemory();
  const int n = pts.count();
  if (!Append(pts[0], PointMove)) return 0;
  for (int i = 1; i < n; ++i)
    if (!Append(direction > 0 ? pts[i] : pts[n - 1 - i], PointArcCurve)) return 0;
  if (!Append(pts[0], PointClose)) return 0;
  return Append(TransformPoint(b.x1, b.y1), PointMove);
}

int RoundRectanglePath() {
  const AttributeEntry* f[2];
  if (!CollectAttributes({BoxRule(), {aEllipseDimension, {kUByteXy, kUInt16Xy}, KERNEL}}, f)) return 0;
  if (!f[0] || !f[1]) return SetXlError(MissingAttribute, KERNEL);
  Box b = BoxOf(*f[0]);
  if (b.x1 > b.x2 && b.y1 > b.y2) std::swap(b.x1, b.x2), std::swap(b.y1, b.y2);
  const float hw = (b.x2 - b.x1) / 2, hh = (b.y2 - b.y1) / 2;
  if (hw < 0 || hh < 0) return SetXlError(IllegalAttributeValue, VECTOR);
  const float rx = static_cast<float>(AttrNumber(*f[1], 0)) / 2, ry = static_cast<float>(AttrNumber(*f[1], 1)) / 2;
  if (rx > hw || ry > hh) return SetXlError(IllegalAttributeValue, VECTOR);
  if (!PrepareShape()) return 0;
  const DevicePoint corner = TransformPoint(b.x1, b.y1);
  if (hw == 0 || hh == 0) {
    // A flat box: the figure from its far corner closes at (x1, y1), so
    // that a stroke draws the line between them.
    return Append(TransformPoint(b.x2, b.y2), PointMove) && Append(corner, PointClose);
  }
  if (rx == 0 || ry == 0) {
    return Append(corner, PointMove) && Append(TransformPoint(b.x1, b.y2), PointLine) &&
           Append(TransformPoint(b.x2, b.y2), PointLine) && Append(TransformPoint(b.x2, b.y1), PointLine) &&
           Append(corner, PointClose);
  }
  ShapePoints pts;
  if (rx == hw && ry == hh) {
    EllipseGen e{b.x1 + hw, b.y1 + hh, hw, hh};
    e.EllipseArcs(&pts);
    if (pts.overflowed()) return ShapeOutOfMemory();
    if (!Append(pts[0], PointMove)) return 0;
    for (int i = 1; i < pts.count(); ++i)
      if (!Append(pts[i], PointCurve)) return 0;
    return Append(pts[0], PointClose) && Append(corner, PointMove);
  }
  // Each corner is a quarter about its own centre, from the left side
  // downward and round counterclockwise on the page.
  const bool eighths = rx >= kEighthRadius || ry >= kEighthRadius;
  const DevicePoint start = TransformPoint(b.x1, b.y1 + ry);
  struct Side {
    float lx, ly;   // the line's end
    float cx, cy;   // the corner's centre
    int quarter;
  };
  const Side sides[4] = {{b.x1, b.y2 - ry, b.x1 + rx, b.y2 - ry, 2},
                         {b.x2 - rx, b.y2, b.x2 - rx, b.y2 - ry, 3},
                         {b.x2, b.y1 + ry, b.x2 - rx, b.y1 + ry, 0},
                         {b.x1 + rx, b.y1, b.x1 + rx, b.y1 + ry, 1}};
  if (!Append(start, PointMove)) return 0;
  for (const Side& s : sides) {
    if (!Append(TransformPoint(s.lx, s.ly), PointLine)) return 0;
    const EllipseGen e{s.cx, s.cy, rx, ry};
    ShapePoints corner3;
    if (eighths) {
      e.TableArc(4 + 2 * s.quarter, &corner3);
      e.TableArc(5 + 2 * s.quarter, &corner3);
    } else {
      e.TableArc(s.quarter, &corner3);
    }
    if (corner3.overflowed()) return ShapeOutOfMemory();
    for (int i = 0; i < corner3.count(); ++i)
      if (!Append(corner3[i], PointCurve)) return 0;
  }
  return Append(start, PointClose) && Append(corner, PointMove);
}

int ChordPath() { return ArcOperator(ArcShape::kChord); }
int PiePath() { return ArcOperator(ArcShape::kPie); }
int ArcPath() { return ArcOperator(ArcShape::kArc); }

int Ellipse() { return PaintShape(EllipsePath); }
int RoundRectangle() { return PaintShape(RoundRectanglePath); }
int Chord() { return PaintShape(ChordPath); }
int Pie() { return PaintShape(PiePath); }

}  // namespace rm
