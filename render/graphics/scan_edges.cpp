// Edge building and curve flattening.
#include <cmath>
#include <cstdlib>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/device_cut.h"
#include "graphics/graphics_state.h"
#include "graphics/paint_path.h"
#include "graphics/scan_edges_p.h"
#include "graphics/stroker.h"
#include "raster/recorder.h"

namespace rm {

namespace scan {

namespace {

// A new block of free edges linked behind the list's last one; 0 (the list
// marked failed) when no memory is left even after every band is rendered,
// which frees their lists' blocks.
[[gnu::noinline, gnu::cold]] int AllocateEdgeBlock(EdgeList* list) {
  EdgeBlock* block = static_cast<EdgeBlock*>(ModuleAlloc(sizeof(EdgeBlock)));
  if (!block && FlushBands(0, CurrentJob().device.BandCount - 1))
    block = static_cast<EdgeBlock*>(ModuleAlloc(sizeof(EdgeBlock)));
  if (!block) {
    list->failed = 1;
    return 0;
  }
  block->next = nullptr;
  if (list->lastBlock)
    list->lastBlock->next = block;
  else
    list->firstBlock = block;
  list->lastBlock = block;
  list->usedInLast = 0;
  ++list->blockCount;
  return 1;
}

}  // namespace

int64_t EdgeXAt(const PathEdge& e, int64_t y) {
  if (y == e.bottomY) return e.bottomX;
  return AlongEdge(e.topX, e.slope, y - e.topY);
}

PathEdge* NewEdge() {
  EdgeList* list = CurrentJob().scan.currentEdges;
  if (!list || list->failed) return nullptr;
  if (!list->lastBlock || list->usedInLast == kEdgesPerBlock) {
    if (!AllocateEdgeBlock(list)) return nullptr;
  }
  ++list->edgeCount;
  return &list->lastBlock->edges[list->usedInLast++];
}

}  // namespace scan

using namespace scan;

namespace {

// The edge from (x0, y0) to (x1, y1); none when both y agree to 1/256 pixel.
inline void AddEdgeBetween(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  if ((y0 & ~0xFF) == (y1 & ~0xFF)) return;
  const bool upward = y0 > y1;
  const Fixed16 topX = upward ? x1 : x0, topY = upward ? y1 : y0;
  const Fixed16 bottomX = upward ? x0 : x1, bottomY = upward ? y0 : y1;
  PathEdge* e = NewEdge();
  if (!e) return;
  e->next = e->prev = nullptr;
  e->topX = topX;
  e->topY = topY;
  e->bottomX = bottomX;
  e->bottomY = bottomY;
  e->slope = FixedDiv64(static_cast<int64_t>(bottomX) - topX, static_cast<int64_t>(bottomY) - topY);
  e->lineBase = LineBase(topX, topY, e->slope);
  e->currentX = e->nextX = topX;
  e->direction = upward ? -1 : 1;
}

}  // namespace

int AddEdge() {
  const SegmentRegisters& r = CurrentJob().scan.currentSegment;
  AddEdgeBetween(r.prevX, r.prevY, r.curX, r.curY);
  return 1;
}

namespace {

// A piece of a curve: x0, y0 (start), x1, y1, x2, y2 (controls), x3, y3 (end).
using CurvePiece = Fixed16[8];
constexpr int kCurveStackPieces = 200;

Fixed16 Mid(Fixed16 a, Fixed16 b) { return (a >> 1) + (b >> 1); }

// The chord's minor coordinate at a control point's major coordinate lies
// within `tolerance` of the control point's own, for both controls; kMajor
// is the index of the major axis (0 for x, 1 for y) in each point.
template <int kMajor>
bool ControlsNearChord(const CurvePiece& q, int64_t dMajor, int64_t dMinor, int64_t tolerance) {
  constexpr int kMinor = 1 - kMajor;
  for (int c = 2; c <= 4; c += 2) {
    const int64_t along = static_cast<int64_t>(q[c + kMajor]) - q[kMajor];
    // Both factors are differences of Fixed16 values (below 2^33); when both
    // are below 2^31, as inside the device range, the product fits 64 bits.
    const int64_t offset = (std::llabs(dMinor) | std::llabs(along)) < (int64_t{1} << 31)
                               ? dMinor * along / dMajor
                               : static_cast<int64_t>(static_cast<__int128>(dMinor) * along / dMajor);
    const int64_t chord = q[kMinor] + offset;
    if (std::llabs(chord - q[c + kMinor]) > tolerance) return false;
  }
  return true;
}

// The piece's controls lie near its chord, measured across its major axis
// (the one of the larger extent, y when both agree).
bool PieceIsFlat(const CurvePiece& q, int64_t tolerance) {
  const int64_t dx = static_cast<int64_t>(q[6]) - q[0], dy = static_cast<int64_t>(q[7]) - q[1];
  if (dx == 0 && dy == 0) return q[2] == q[0] && q[3] == q[1] && q[4] == q[0] && q[5] == q[1];
  const bool yMajor = std::llabs(dy) >= std::llabs(dx);
  if (std::llabs(yMajor ? dy : dx) < 16) tolerance /= 2;
  return yMajor ? ControlsNearChord<1>(q, dy, dx, tolerance) : ControlsNearChord<0>(q, dx, dy, tolerance);
}

// Splits q at t = 1/2: the first half goes to `first`, the second half
// takes q's place.
void SubdivideCurve(CurvePiece& q, CurvePiece& first) {
  for (int axis = 0; axis < 2; ++axis) {
    const Fixed16 p0 = q[axis], p1 = q[2 + axis], p2 = q[4 + axis], p3 = q[6 + axis];
    const Fixed16 p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
    const Fixed16 p012 = Mid(p01, p12), p123 = Mid(p12, p23), p0123 = Mid(p012, p123);
    first[axis] = p0;
    first[2 + axis] = p01;
    first[4 + axis] = p012;
    first[6 + axis] = p0123;
    q[axis] = p0123;
    q[2 + axis] = p123;
    q[4 + axis] = p23;
  }
}

// A thin curve drawn with a pen under a transform that magnifies it more
// than five times its page scale is flattened finer.
bool WantsFineFlatness() {
  if (StrokerPenWidth() == 0) return false;
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  const Transform& u = CurrentJob().graphicsState.unitScale;
  const float pairs[4][2] = {{t.a, u.a}, {t.b, u.b}, {t.c, u.c}, {t.d, u.d}};
  bool magnified = false;
  for (const auto& p : pairs)
    if (p[1] != 0 && std::fabs(p[0]) / std::fabs(p[1]) > 5) magnified = true;
  if (!magnified) return false;
  const uint32_t k = ~0x1FFFFFu;
  return (static_cast<uint32_t>(CurrentJob().scan.currentSegment.curve[0]) & k) == (static_cast<uint32_t>(CurrentJob().scan.currentSegment.curve[2]) & k) &&
         (static_cast<uint32_t>(CurrentJob().scan.currentSegment.curve[1]) & k) == (static_cast<uint32_t>(CurrentJob().scan.currentSegment.curve[3]) & k);
}

}  // namespace

int FlattenCurve(int (*segment)()) {
  const Fixed16* c = CurrentJob().scan.currentSegment.curve;
  if ((CurrentJob().scan.currentSegment.prevX == c[0] && c[0] == c[2] && c[2] == c[4]) || (CurrentJob().scan.currentSegment.prevY == c[1] && c[1] == c[3] && c[3] == c[5])) {
    CurrentJob().scan.currentSegment.curX = c[4];
    CurrentJob().scan.currentSegment.curY = c[5];
    return segment();
  }
  CurrentJob().scan.curveFlatness = 1.0f;
  if (WantsFineFlatness()) {
    CurrentJob().scan.curveFlatness = 0.2f;
    CurrentJob().scan.fineFlatness = 1;
  }
  const int64_t tolerance = static_cast<int64_t>(std::fmin(CurrentJob().scan.curveFlatness, 33.0f) * 65536.0f);
  // A fixed stack: flattening needs no memory. Each split adds one piece;
  // a piece of Fixed16 values is flat after at most 32 halvings, so the
  // stack is never the limit for a curve inside the device range.
  CurvePiece stack[kCurveStackPieces];
  int top = 1;
  const CurvePiece whole = {CurrentJob().scan.currentSegment.prevX, CurrentJob().scan.currentSegment.prevY, c[0], c[1], c[2], c[3], c[4], c[5]};
  std::copy(whole, whole + 8, stack[0]);
  int result = 1;
  while (top > 0) {
    CurvePiece& q = stack[top - 1];
    if (PieceIsFlat(q, tolerance)) {
      CurrentJob().scan.currentSegment.curX = q[6];
      CurrentJob().scan.currentSegment.curY = q[7];
      --top;
      if (!segment()) {
        result = 0;
        break;
      }
      if (CurrentJob().scan.paintPhase == PaintPhase::kFillOnly) {
        CurrentJob().scan.currentSegment.prevX = CurrentJob().scan.currentSegment.curX;
        CurrentJob().scan.currentSegment.prevY = CurrentJob().scan.currentSegment.curY;
      }
      continue;
    }
    if (top >= kCurveStackPieces - 1) break;  // the rest of a runaway curve is given up
    SubdivideCurve(q, stack[top]);
    ++top;
  }
  CurrentJob().scan.fineFlatness = 0;
  return result;
}

// Only axis-aligned rectangles skip the device cut and may reach beyond
// +-32767 pixels; pulling their points onto that line keeps them rectangles.
Fixed16 scan::PathFixed(float v) {
  // NaN becomes 0 first, so that the bounds compare numbers only.
  v = v == v ? v : 0.0f;
  v = v > 32767.0f ? 32767.0f : v;
  v = v < -32767.0f ? -32767.0f : v;
  // Inside that line the product fits: truncating it is all FixedFromDouble
  // would do.
  return static_cast<Fixed16>(static_cast<double>(v) * 65536.0);
}

Fixed16 scan::Truncated(float v) { return FixedFromDouble(v); }

namespace {

int EdgeAndAdvance() {
  AddEdge();
  CurrentJob().scan.currentSegment.prevX = CurrentJob().scan.currentSegment.curX;
  CurrentJob().scan.currentSegment.prevY = CurrentJob().scan.currentSegment.curY;
  return 1;
}

void ConvertPoints(const PathRecord& path) {
  SegmentRegisters& r = CurrentJob().scan.currentSegment;
  // The previous point stays in (x0, y0) while lines are converted and goes
  // through the registers only for a curve.
  Fixed16 x0 = r.prevX, y0 = r.prevY;
  auto lineTo = [&](Fixed16 x, Fixed16 y) {
    AddEdgeBetween(x0, y0, x, y);
    x0 = x, y0 = y;
  };
  bool haveFigure = false, open = false;
  Fixed16 startX = 0, startY = 0;
  auto closeFigure = [&] {
    if (haveFigure && open) lineTo(startX, startY);
    open = false;
  };
  // Points in path order; a curve takes the next two points with it.
  const PathPoint* pending[3];
  int need = 0;
  PathPointWalker walk(path);
  while (const PathPoint* point = walk.Next()) {
    const PathPoint& p = *point;
    if (need > 0) {
      pending[3 - need] = &p;
      if (--need == 0) {
        for (int k = 0; k < 3; ++k) {
          r.curve[2 * k] = PathFixed(pending[k]->x);
          r.curve[2 * k + 1] = PathFixed(pending[k]->y);
        }
        r.prevX = r.curX = x0;
        r.prevY = r.curY = y0;
        FlattenCurve(EdgeAndAdvance);
        x0 = r.prevX, y0 = r.prevY;
        // A curve given up part way still ends at its end point, so that
        // the figure stays closed.
        if (x0 != r.curve[4] || y0 != r.curve[5]) lineTo(r.curve[4], r.curve[5]);
        open = true;
      }
      continue;
    }
    const Fixed16 x = PathFixed(p.x), y = PathFixed(p.y);
    if (p.type == PointMove || !haveFigure) {
      closeFigure();
      startX = x;
      startY = y;
      haveFigure = true;
      x0 = x, y0 = y;
      if (p.type == PointMove) continue;
    }
    switch (p.type) {
      case PointCurve:
      case PointArcCurve:
        pending[0] = &p;
        need = 2;
        break;
      case PointClose:
        lineTo(x, y);
        open = false;
        break;
      default:  // PointLine
        lineTo(x, y);
        open = true;
        break;
    }
  }
  // A curve cut short by the end of the path: its points count as lines.
  for (int k = 0; k < 3 - need && need > 0; ++k) {
    lineTo(PathFixed(pending[k]->x), PathFixed(pending[k]->y));
    open = true;
  }
  closeFigure();
  if (haveFigure) {
    r.prevX = r.curX = x0;
    r.prevY = r.curY = y0;
  }
}

}  // namespace

void PathToEdges(const PathRecord& path) {
  if (path.pointCount == 0) return;
  if (!(path.flags & PathFlagRectangle) && PathBeyondDevice(path)) {
    // The cut works on a private copy: the record being converted is
    // neither changed nor freed underneath the caller.
    PathRecord cut{};
    if (!CutPathToDevice(path, &cut)) {
      if (CurrentJob().scan.currentEdges) CurrentJob().scan.currentEdges->failed = 1;
    } else if (cut.pointCount >= 2) {
      ConvertPoints(cut);
    }
    if (cut.pointCount) FreePathBlocks(cut.first);
    return;
  }
  ConvertPoints(path);
}

}  // namespace rm
