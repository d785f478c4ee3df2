// The sweep: sorted edges enter an active list at their top, and between two
// event heights (an edge's top or bottom, or where two active edges cross)
// the winding rule picks the spans between neighbouring edges.
#include <algorithm>

#include "base/allocator.h"
#include "graphics/paint_path.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_edges_p.h"
#include "graphics/stroker.h"

namespace rm {


Trapezoid MakeTrapezoid(Fixed16 leftTop, Fixed16 leftBottom, Fixed16 rightTop, Fixed16 rightBottom, Fixed16 leftSlope,
                        Fixed16 rightSlope) {
  Trapezoid t;
  t.leftTopX = leftTop;
  t.rightTopX = rightTop;
  t.leftBottomX = leftBottom;
  t.rightBottomX = rightBottom;
  t.leftSlope = leftSlope;
  t.rightSlope = rightSlope;
  SetTrapezoidBounds(&t);
  return t;
}

void SetTrapezoidBounds(Trapezoid* t) {
  const Fixed16 left = t->leftSlope < 0 ? t->leftBottomX : t->leftTopX;
  const Fixed16 right = t->rightSlope < 0 ? t->rightTopX : t->rightBottomX;
  t->leftBound = static_cast<Fixed16>(static_cast<uint32_t>(left) & 0xFFFF0000u);
  t->rightBound = static_cast<Fixed16>(static_cast<uint32_t>(right) & 0xFFFF0000u);
}

namespace scan {

int SortEdges() {
  EdgeList* list = CurrentJob().scan.currentEdges;
  const int32_t n = list->edgeCount;
  list->sorted = n <= kEdgesPerBlock
                     ? list->sortedSpace
                     : static_cast<PathEdge**>(ModuleAlloc(static_cast<uint32_t>((n + 1) * sizeof(PathEdge*))));
  if (!list->sorted) return 0;
  int32_t at = 0;
  for (EdgeBlock* b = list->firstBlock; b; b = b->next) {
    const int32_t used = b == list->lastBlock ? list->usedInLast : kEdgesPerBlock;
    for (int32_t i = 0; i < used; ++i) list->sorted[at++] = &b->edges[i];
  }
  list->sorted[n] = nullptr;
  std::sort(list->sorted, list->sorted + n, [](const PathEdge* a, const PathEdge* b) {
    if (a->topY != b->topY) return a->topY < b->topY;
    if (a->topX != b->topX) return a->topX < b->topX;
    return a->slope < b->slope;
  });
  return 1;
}

namespace {

// The active edges: a circular list through a sentinel, kept sorted by
// current x, then slope.
class ActiveList {
 public:
  ActiveList() { head_.next = head_.prev = &head_; }
  PathEdge* begin() { return head_.next; }
  PathEdge* end() { return &head_; }
  bool empty() const { return head_.next == &head_; }

  // Before the first edge of greater x, or of equal x and greater slope.
  void Insert(PathEdge* e) {
    PathEdge* at = head_.next;
    while (at != &head_ && !Greater(at, e)) at = at->next;
    Link(e, at);
  }
  void Remove(PathEdge* e) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
  }
  // Restores the order after the current x values moved.
  void Resort() {
    for (PathEdge* e = head_.next->next; e != &head_;) {
      PathEdge* next = e->next;
      PathEdge* at = e->prev;
      if (Greater(at, e)) {
        Remove(e);
        while (at->prev != &head_ && Greater(at->prev, e)) at = at->prev;
        Link(e, at);
      }
      e = next;
    }
  }

 private:
  static bool Greater(const PathEdge* a, const PathEdge* b) {
    return a->currentX > b->currentX || (a->currentX == b->currentX && a->slope > b->slope);
  }
  static void Link(PathEdge* e, PathEdge* before) {
    e->next = before;
    e->prev = before->prev;
    before->prev->next = e;
    before->prev = e;
  }
  PathEdge head_{};
};

// The span between two edges from c to d; an unresolved crossing (the left
// edge ending right of the right one) is closed at the midpoint.
int EmitSpan(SpanSink& emit, Fixed16 c, Fixed16 d, Fixed16 lt, Fixed16 lb, Fixed16 ls, Fixed16 rt, Fixed16 rb,
             Fixed16 rs) {
  if (lb > rb) {
    const Fixed16 mid = Saturate32(static_cast<int64_t>(lb) + ((static_cast<int64_t>(rb) - lb) >> 1));
    lb = rb = mid;
    ls = FixedDiv64(static_cast<int64_t>(lb) - lt, static_cast<int64_t>(d) - c);
    rs = FixedDiv64(static_cast<int64_t>(rb) - rt, static_cast<int64_t>(d) - c);
  }
  const Trapezoid t = MakeTrapezoid(lt, lb, rt, rb, ls, rs);
  return emit.TrapezoidCallback(c, d, &t);
}

int EmitBetween(SpanSink& emit, Fixed16 c, Fixed16 d, const PathEdge* l, const PathEdge* r) {
  return EmitSpan(emit, c, d, l->currentX, l->nextX, l->slope, r->currentX, r->nextX, r->slope);
}

constexpr Fixed16 kFarLeft = INT32_MIN;
constexpr Fixed16 kFarRight = INT32_MAX;

// Exterior mode: the area left of the first and right of the last edge, or
// the whole width when no edge is active.
int EmitOutside(SpanSink& emit, Fixed16 c, Fixed16 d, ActiveList& active) {
  if (active.empty()) {
    Trapezoid t{kFarLeft, kFarRight, kFarLeft, kFarRight, 0, 0, kFarLeft, static_cast<Fixed16>(0x7FFF0000)};
    return emit.TrapezoidCallback(c, d, &t);
  }
  const PathEdge* first = active.begin();
  const PathEdge* last = active.end()->prev;
  return EmitSpan(emit, c, d, kFarLeft, kFarLeft, 0, first->currentX, first->nextX, first->slope) &&
         EmitSpan(emit, c, d, last->currentX, last->nextX, last->slope, kFarRight, kFarRight, 0);
}

void ComputeNextX(ActiveList& active, Fixed16 d) {
  for (PathEdge* e = active.begin(); e != active.end(); e = e->next) e->nextX = Saturate32(EdgeXAt(*e, d));
}

// The first height in (c, d) where two neighbouring edges cross, at least
// 16 units below c; d when none cross.
Fixed16 FirstCrossing(ActiveList& active, Fixed16 c, Fixed16 d) {
  int64_t first = d;
  for (PathEdge* e = active.begin()->next; e != active.end(); e = e->next) {
    const PathEdge* left = e->prev;
    if (e->currentX == left->currentX && e->slope == left->slope) continue;  // one edge
    if (e->currentX < left->currentX || e->nextX >= left->nextX) continue;
    const int64_t t = e->currentX, u = left->currentX, l = e->nextX, v = left->nextX;
    const Fixed16 fraction = FixedDiv64(t - u, (t - u) + (v - l));
    const int64_t span = static_cast<int64_t>(d) - c;
    int64_t m = AlongEdge(c, fraction, span);
    if (m < static_cast<int64_t>(c) + 16) m = static_cast<int64_t>(c) + 16;
    first = std::min(first, m);
  }
  return static_cast<Fixed16>(first);
}

}  // namespace

int FillPathSpans(Fixed16 yLimit, int16_t rule, SpanSink& emit) {
  if (!SortEdges()) return 0;
  PathEdge** sorted = CurrentJob().scan.currentEdges->sorted;
  const int32_t n = CurrentJob().scan.currentEdges->edgeCount;
  if (n == 0) return 1;
  Fixed16 c = sorted[0]->topY;
  if (CurrentJob().scan.exteriorFill) {
    CurrentJob().scan.sweepFirstY = c;
    CurrentJob().scan.sweepLimitY = yLimit;
  }
  if (c >= yLimit) return 1;
  const int mask = rule == kEvenOddRule ? 1 : 0xFFFF;
  ActiveList active;
  int32_t waiting = 0;
  for (;;) {
    while (waiting < n && sorted[waiting]->topY == c) {
      PathEdge* e = sorted[waiting++];
      e->currentX = e->topX;
      active.Insert(e);
    }
    // The sweep ends when no edge is left, whatever the limit says.
    if (active.empty() && waiting >= n) break;
    int64_t next = waiting < n ? sorted[waiting]->topY : INT32_MAX;
    for (PathEdge* e = active.begin(); e != active.end(); e = e->next) next = std::min<int64_t>(next, e->bottomY);
    Fixed16 d = static_cast<Fixed16>(next);
    ComputeNextX(active, d);
    bool tall = SnappedBelow(c, d);
    if (tall) {
      const Fixed16 m = FirstCrossing(active, c, d);
      if (m < d) {
        d = m;
        ComputeNextX(active, d);
        tall = SnappedBelow(c, d);
      }
    }
    if (tall) {
      if (!CurrentJob().scan.exteriorFill) {
        int w = 0;
        const PathEdge* open = nullptr;
        for (PathEdge* e = active.begin(); e != active.end(); e = e->next) {
          const bool inside = (w & mask) != 0;
          w += e->direction;
          const bool after = (w & mask) != 0;
          if (!inside && after) {
            open = e;
          } else if (inside && !after && open) {
            if (!EmitBetween(emit, c, d, open, e)) return 0;
          }
        }
      } else {
        if (!active.empty()) {
          int w = active.begin()->direction;
          for (PathEdge* e = active.begin()->next; e != active.end(); e = e->next) {
            if ((w & mask) == 0 && !EmitBetween(emit, c, d, e->prev, e)) return 0;
            w += e->direction;
          }
        }
        if (!EmitOutside(emit, c, d, active)) return 0;
      }
    }
    for (PathEdge* e = active.begin(); e != active.end();) {
      PathEdge* next = e->next;
      if (e->bottomY <= d)
        active.Remove(e);
      else
        e->currentX = e->nextX;
      e = next;
    }
    active.Resort();
    c = d;
  }
  return 1;
}

}  // namespace scan

using namespace scan;

namespace {

// Exactly two edges that do not cross: one trapezoid over the first edge's
// height, without sorting or sweeping. False when the shortcut does not
// apply.
bool TwoEdgeShortcut(SpanSink& emit, int* result) {
  const EdgeBlock* b = CurrentJob().scan.currentEdges->firstBlock;
  const PathEdge& e0 = b->edges[0];
  const PathEdge& e1 = b->edges[1];
  if (e0.direction == e1.direction) return false;
  const int64_t x0t = e0.topX, x0b = e0.bottomX;
  const int64_t x1t = EdgeXAt(e1, e0.topY), x1b = EdgeXAt(e1, e0.bottomY);
  const PathEdge* left;
  const PathEdge* right;
  int64_t lt, lb, rt, rb;
  if (x0t <= x1t && x0b <= x1b) {
    left = &e0;
    right = &e1;
    lt = x0t, lb = x0b, rt = x1t, rb = x1b;
  } else if (x1t <= x0t && x1b <= x0b) {
    left = &e1;
    right = &e0;
    lt = x1t, lb = x1b, rt = x0t, rb = x0b;
  } else {
    return false;
  }
  const Trapezoid t = MakeTrapezoid(Saturate32(lt), Saturate32(lb), Saturate32(rt), Saturate32(rb), left->slope, right->slope);
  *result = emit.TrapezoidCallback(e0.topY, e0.bottomY, &t);
  return true;
}

// The blocks and the array the list took from the heap.
void FreeEdgeList(EdgeList* list) {
  for (EdgeBlock* b = list->first.next; b;) {
    EdgeBlock* next = b->next;
    ModuleFree(b);
    b = next;
  }
  if (list->sorted && list->sorted != list->sortedSpace) ModuleFree(list->sorted);
}

// Puts the outer fill's edge list and the recording state back.
class FillScope {
 public:
  explicit FillScope(EdgeList* list) : outer_(CurrentJob().scan.currentEdges), list_(list) { CurrentJob().scan.currentEdges = list; }
  ~FillScope() {
    CurrentJob().scan.currentEdges = outer_;
    FreeEdgeList(list_);
  }
  FillScope(const FillScope&) = delete;
  FillScope& operator=(const FillScope&) = delete;

 private:
  EdgeList* outer_;
  EdgeList* list_;
};

}  // namespace

int FillPathArea(const PathRecord& path, int16_t rule, SpanSink& sink) {
  EdgeList edges;
  EdgeList* list = &edges;
  list->firstBlock = list->lastBlock = &list->first;
  list->first.next = nullptr;
  list->blockCount = 1;
  list->usedInLast = list->edgeCount = list->failed = 0;
  list->sorted = nullptr;
  FillScope scope(list);
  if (CurrentJob().scan.paintPhase == PaintPhase::kFillOnly) {
    PathToEdges(path);
  } else {
    // One walk of the path: the stroker records the stroke and hands the
    // outline's edges to this fill.
    PaintRecorderSink recorder;
    if (!StrokeCurrentPath(path, recorder)) return 0;
  }
  if (list->failed) return 0;
  if (list->edgeCount == 0) return 1;
  int result = 1;
  if (list->edgeCount == 2 && !CurrentJob().scan.exteriorFill && TwoEdgeShortcut(sink, &result)) return result;
  return FillPathSpans(PathFixed(path.maxY), rule, sink);
}

}  // namespace rm
