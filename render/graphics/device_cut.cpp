/*
 * Rebuilds a path so that the points it appends lie within the square of the current device limit.
 * ClipPathToDevice sets the current path aside in the scan state and empties it, then
 * CutPathToDevice walks the old points and feeds them to a Cutter. The Cutter keeps the position
 * in uncut input coordinates and sends lines, and the pieces of curves that leave the square,
 * through ClipSegmentToDevice. A failed append latches and ends the walk.
 */
#include "graphics/device_cut.h"

#include <cmath>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/scan_convert.h"

namespace rm {

namespace {

constexpr float kDeviceLimit = 13170.0f;
constexpr float kWideDeviceLimit = 18170.0f;  // the 1200-dot mode
constexpr int kMaxClippedPieces = 98;
constexpr double kCoarseFlatness = 100.0;

bool Inside(DevicePoint p, double l) { return std::fabs(p.x) <= l && std::fabs(p.y) <= l; }

// The rebuild of one path: appends what is inside the device range.
class Cutter {
 public:
  // The limit must equal DeviceLimit(), since ClipSegmentToDevice reads that itself while the
  // inside tests here use l_. The record stays the caller's.
  Cutter(PathRecord* out, double limit) : out_(out), l_(limit) {}

  bool ok() const { return ok_; }

  // The move is held back until something visible follows, so a figure with no visible part leaves
  // no point behind.
  void Move(DevicePoint p) {
    cur_ = start_ = p;
    pendingMove_ = true;
    haveFigure_ = true;
    closed_ = false;
  }

  // With L = 13170, a line from (20000, 0) to (0, 0) is cut to start at (13170, 0). That differs
  // from cur_, so the entry point is appended first and joins the figure to where it left the
  // square.
  void LineToClipped(DevicePoint p) {
    DevicePoint a = cur_, b = p;
    if (ClipSegmentToDevice(&a, &b)) {
      if (pendingMove_) {
        Append(a, PointMove);
        pendingMove_ = false;
      } else if (a.x != cur_.x || a.y != cur_.y) {
        Append(a, PointLine);
      }
      Append(b, PointLine);
    }
    // The uncut end is kept, so that the next segment is cut along its true direction.
    cur_ = p;
    closed_ = false;
  }

  void CurveToClipped(DevicePoint c1, DevicePoint c2, DevicePoint e) {
    if (Inside(cur_, l_) && Inside(c1, l_) && Inside(c2, l_) && Inside(e, l_)) {
      if (pendingMove_) {
        Append(cur_, PointMove);
        pendingMove_ = false;
      }
      Append(c1, PointCurve);
      Append(c2, PointCurve);
      Append(e, PointCurve);
      cur_ = e;
      closed_ = false;
      return;
    }
    if (CurrentJob().page.PageOutOfMemory) {
      ok_ = false;
      return;
    }
    const DevicePoint s = cur_;
    // With all four x or all four y equal the curve lies on an axis-parallel line, and its chord
    // stands in for it.
    if ((s.x == c1.x && c1.x == c2.x && c2.x == e.x) || (s.y == c1.y && c1.y == c2.y && c2.y == e.y)) {
      LineToClipped(e);
      return;
    }
    SubdivideClipped(s, c1, c2, e);
    cur_ = e;
  }

  void CloseClipped() {
    if (!haveFigure_) return;
    const DevicePoint here = cur_;
    LineToClipped(start_);
    cur_ = here;
    // A close point is written only if the start itself lies inside; otherwise the cut line back
    // to the start is all that is added.
    if (!pendingMove_ && Inside(start_, l_)) Append(start_, PointClose);
    closed_ = true;
  }

  // For a last figure left open with its end outside, adds the point where the line back to the
  // start enters the square, unless that point was just written.
  void Finish() {
    if (haveFigure_ && !closed_ && !Inside(cur_, l_)) {
      DevicePoint a = cur_, b = start_;
      if (ClipSegmentToDevice(&a, &b) && !pendingMove_ && !SameAsLast(a)) Append(a, PointLine);
    }
  }

 private:
  bool SameAsLast(DevicePoint p) const {
    if (out_->pointCount == 0) return false;
    const PathPoint& last = LastPathPoint(*out_);
    return last.x == p.x && last.y == p.y;
  }
  void Append(DevicePoint p, int32_t type) {
    if (ok_ && !AppendPathPoint(out_, p, type)) ok_ = false;
  }

  // Midpoint subdivision, depth first; flat pieces (both controls within
  // 100 pixels of the chord) are cut as lines.
  void SubdivideClipped(DevicePoint p0, DevicePoint p1, DevicePoint p2, DevicePoint p3) {
    struct Curve {
      double x[4], y[4];
    };
    Curve stack[kMaxClippedPieces + 1];
    int top = 0;
    stack[top++] = {{p0.x, p1.x, p2.x, p3.x}, {p0.y, p1.y, p2.y, p3.y}};
    while (top > 0 && ok_) {
      Curve c = stack[--top];
      const double dx = c.x[3] - c.x[0], dy = c.y[3] - c.y[0];
      const double chord = std::sqrt(dx * dx + dy * dy);
      // Cross product, that is the control's distance from the chord times the chord's length. For
      // a chord (0, 0)-(200, 0) and a control at (50, 80) it is 16000, within 100 * 200, so that
      // control counts as flat.
      auto off = [&](int i) { return std::fabs(dx * (c.y[i] - c.y[0]) - dy * (c.x[i] - c.x[0])); };
      const bool same = chord == 0 && c.x[1] == c.x[0] && c.y[1] == c.y[0] && c.x[2] == c.x[0] && c.y[2] == c.y[0];
      // A zero chord makes off() zero for any control, so a loop that returns to its start must be
      // split, not taken as flat. A piece whose halves would no longer fit the stack budget
      // becomes a line.
      if (same || (chord > 0 && off(1) <= kCoarseFlatness * chord && off(2) <= kCoarseFlatness * chord) ||
          top + 2 > kMaxClippedPieces) {
        LineToClipped({static_cast<float>(c.x[3]), static_cast<float>(c.y[3])});
        continue;
      }
      Curve a, b;
      // Both halves share mid, so the pieces join exactly. Values 0, 0, 8, 8 split into 0, 0, 2, 4
      // and 4, 6, 8, 8.
      for (int axis = 0; axis < 2; ++axis) {
        const double* v = axis ? c.y : c.x;
        const double m01 = (v[0] + v[1]) / 2, m12 = (v[1] + v[2]) / 2, m23 = (v[2] + v[3]) / 2;
        const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, mid = (m012 + m123) / 2;
        double* fa = axis ? a.y : a.x;
        double* fb = axis ? b.y : b.x;
        fa[0] = v[0], fa[1] = m01, fa[2] = m012, fa[3] = mid;
        fb[0] = mid, fb[1] = m123, fb[2] = m23, fb[3] = v[3];
      }
      stack[top++] = b;  // the second half waits; the first is handled next
      stack[top++] = a;
    }
  }

  PathRecord* out_;
  double l_;
  DevicePoint cur_{0, 0};
  DevicePoint start_{0, 0};
  bool pendingMove_ = false;
  bool haveFigure_ = false;
  bool closed_ = false;
  bool ok_ = true;
};

}  // namespace

float DeviceLimit() {
  return ResolutionMode() == 2 ? kWideDeviceLimit : kDeviceLimit;
}

bool PathBeyondDevice(const PathRecord& path) {
  const float l = DeviceLimit();
  return path.pointCount && (path.minX < -l || path.minY < -l || path.maxX > l || path.maxY > l);
}

int ClipSegmentToDevice(DevicePoint* p0, DevicePoint* p1) {
  const double l = DeviceLimit();
  double x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y;
  if ((x0 > l && y0 > l && x1 > l && y1 > l) || (x0 < -l && y0 < -l && x1 < -l && y1 < -l)) return 0;
  // Zero also stands for a vertical line, where preCut then leaves the other coordinate alone.
  const double s = x1 == x0 ? 0 : (y1 - y0) / (x1 - x0);
  // Each end is first moved onto the square along the line (onto the side
  // it lies beyond when the line runs parallel to that side).
  auto preCut = [&](double& x, double& y) {
    if (x > l) {
      y += (l - x) * s;
      x = l;
    } else if (x < -l) {
      y += (-l - x) * s;
      x = -l;
    }
    if (y > l) {
      if (s != 0) x += (l - y) / s;
      y = l;
    } else if (y < -l) {
      if (s != 0) x += (-l - y) / s;
      y = -l;
    }
  };
  preCut(x0, y0);
  preCut(x1, y1);
  // Cutting y can push x out again. With L = 13170, (20000, 30000) to (-40000, 0) has both ends
  // land at x = -13660, so the line misses the square.
  if ((y0 > l && y1 > l) || (y0 < -l && y1 < -l) || (x0 < -l && x1 < -l) || (x0 > l && x1 > l)) return 0;
  auto code = [&](double x, double y) {
    return (y > l ? 8 : 0) | (y < -l ? 4 : 0) | (x > l ? 2 : 0) | (x < -l ? 1 : 0);
  };
  int c0 = code(x0, y0), c1 = code(x1, y1);
  const bool vertical = x0 == x1, horizontal = y0 == y1;
  if (vertical || horizontal) {
    if (c0 & c1) return 0;
    auto clamp = [&](double v) { return v > l ? l : v < -l ? -l : v; };
    x0 = clamp(x0), y0 = clamp(y0), x1 = clamp(x1), y1 = clamp(y1);
  } else {
    // Cohen-Sutherland on what the pre-cut left outside.
    for (int guard = 0; (c0 || c1) && guard < 8; ++guard) {
      if (c0 & c1) return 0;
      const bool first = c0 != 0;
      const int c = first ? c0 : c1;
      double& x = first ? x0 : x1;
      double& y = first ? y0 : y1;
      const double ax = x0, ay = y0, bx = x1, by = y1;
      if (c & 8) {
        x = ax + (bx - ax) * (l - ay) / (by - ay), y = l;
      } else if (c & 4) {
        x = ax + (bx - ax) * (-l - ay) / (by - ay), y = -l;
      } else if (c & 2) {
        y = ay + (by - ay) * (l - ax) / (bx - ax), x = l;
      } else {
        y = ay + (by - ay) * (-l - ax) / (bx - ax), x = -l;
      }
      if (first)
        c0 = code(x0, y0);
      else
        c1 = code(x1, y1);
    }
    if (c0 || c1) return 0;
  }
  *p0 = {static_cast<float>(x0), static_cast<float>(y0)};
  *p1 = {static_cast<float>(x1), static_cast<float>(y1)};
  return 1;
}

int CutPathToDevice(const PathRecord& in, PathRecord* out) {
  Cutter cut(out, DeviceLimit());
  PathPointWalker walk(in);
  bool first = true;
  for (const PathPoint* p; cut.ok() && (p = walk.Next()); first = false) {
    const DevicePoint d{p->x, p->y};
    switch (p->type) {
      case PointMove: cut.Move(d); break;
      case PointCurve:
      case PointArcCurve:
        // A curve needs two more points after this one; a truncated curve becomes a line to its
        // first point.
        if (walk.Remaining() >= 2) {
          const PathPoint& q = *walk.Next();
          const PathPoint& r = *walk.Next();
          cut.CurveToClipped(d, {q.x, q.y}, {r.x, r.y});
        } else {
          cut.LineToClipped(d);
        }
        break;
      case PointClose: cut.CloseClipped(); break;
      default:
        // A path that opens without a move starts its figure at its first point.
        if (first) cut.Move(d);
        else cut.LineToClipped(d);
        break;
    }
  }
  if (cut.ok()) cut.Finish();
  return cut.ok() ? 1 : 0;
}

int ClipPathToDevice() {
  PathRecord& path = CurrentJob().pathState.currentPath;
  if (path.pointCount == 0) return 1;
  // A chain shared with a saved level stays with it; an owned one is freed
  // once the path has been rebuilt. The static block is moved out first so
  // that the rebuild can start in it.
  const bool shared = path.first->refCount > 0;
  if (!shared && !DetachStaticPathBlock()) return SetXlError(InsufficientMemory, KERNEL);
  if (shared) --path.first->refCount;
  CurrentJob().scan.clipWorkPath = path;
  path = PathRecord{};
  path.flags = CurrentJob().scan.clipWorkPath.flags & ~PathFlagRectangle;
  // The old start block belongs to the chain being replaced, so it must not be kept.
  CurrentJob().pathState.figureStartBlock = nullptr;
  CurrentJob().pathState.figureStartIndex = 0;
  const int ok = CutPathToDevice(CurrentJob().scan.clipWorkPath, &path);
  // Runs after a failed rebuild too; the current path then holds what was built so far.
  if (!shared) FreePathBlocks(CurrentJob().scan.clipWorkPath.first);
  CurrentJob().scan.clipWorkPath = PathRecord{};
  return ok ? 1 : SetXlError(InsufficientMemory, KERNEL);
}

}  // namespace rm
