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

// Up to this many edges are sorted by insertion.
constexpr int32_t kShortSort = 16;
// From this many edges on the bottoms are sorted by their bytes.
constexpr int32_t kRadixSort = 512;

namespace {

// v[0, n) in ascending order, a byte at a time from the lowest (each pass
// keeps the order of the one before among equal bytes), `spare` holding n
// values between passes.
void SortByBytes(Fixed16* v, Fixed16* spare, int32_t n) {
  uint32_t counts[4][256] = {};
  const auto key = [](Fixed16 x) { return static_cast<uint32_t>(x) ^ 0x80000000u; };
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t k = key(v[i]);
    for (int b = 0; b < 4; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
  }
  Fixed16* from = v;
  Fixed16* to = spare;
  for (int b = 0; b < 4; ++b) {
    uint32_t start = 0;
    for (uint32_t& c : counts[b]) {
      const uint32_t count = c;
      c = start;
      start += count;
    }
    for (int32_t i = 0; i < n; ++i) to[counts[b][(key(from[i]) >> (8 * b)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // (An even number of passes ends in v.)
}

}  // namespace

int SortEdges() {
  EdgeList* list = CurrentJob().scan.currentEdges;
  const int32_t n = list->edgeCount;
  if (n <= kEdgesPerBlock) {
    list->sorted = list->sortedSpace;
    list->bottoms = list->bottomSpace;
  } else {
    // The sorted edges, the bottoms and room for sorting them in one block.
    const uint64_t bytes = (static_cast<uint64_t>(n) + 1) * (sizeof(PathEdge*) + sizeof(Fixed16)) +
                           (n >= kRadixSort ? static_cast<uint64_t>(n) * sizeof(Fixed16) : 0);
    list->sorted = bytes <= UINT32_MAX ? static_cast<PathEdge**>(ModuleAlloc(static_cast<uint32_t>(bytes))) : nullptr;
    if (!list->sorted) return 0;
    list->bottoms = reinterpret_cast<Fixed16*>(list->sorted + n + 1);
  }
  PathEdge** const a = list->sorted;
  Fixed16* const bottoms = list->bottoms;
  int32_t at = 0;
  for (EdgeBlock* b = list->firstBlock; b; b = b->next) {
    const int32_t used = b == list->lastBlock ? list->usedInLast : kEdgesPerBlock;
    for (int32_t i = 0; i < used; ++i, ++at) {
      a[at] = &b->edges[i];
      bottoms[at] = b->edges[i].bottomY;
    }
  }
  a[n] = nullptr;
  bottoms[n] = INT32_MAX;
  const auto before = [](const PathEdge* x, const PathEdge* y) {
    if (x->topY != y->topY) return x->topY < y->topY;
    if (x->topX != y->topX) return x->topX < y->topX;
    return x->slope < y->slope;
  };
  if (n > kShortSort) {
    std::sort(a, a + n, before);
    if (n >= kRadixSort) {
      SortByBytes(bottoms, bottoms + n + 1, n);
    } else {
      std::sort(bottoms, bottoms + n);
    }
    return 1;
  }
  // A few edges are sorted by insertion; edges of equal keys keep the order
  // they were made in.
  for (int32_t i = 1; i < n; ++i) {
    PathEdge* const e = a[i];
    int32_t j = i;
    for (; j > 0 && before(e, a[j - 1]); --j) a[j] = a[j - 1];
    a[j] = e;
    const Fixed16 bottom = bottoms[i];
    for (j = i; j > 0 && bottom < bottoms[j - 1]; --j) bottoms[j] = bottoms[j - 1];
    bottoms[j] = bottom;
  }
  return 1;
}

namespace {

// The active edges: a circular list through a sentinel, kept sorted by
// current x, then slope.
class ActiveList {
 public:
  // The sentinel sorts before every edge, which ends the walks left.
  ActiveList() {
    head_.next = head_.prev = &head_;
    head_.currentX = INT32_MIN;
    head_.slope = INT32_MIN;
  }
  PathEdge* begin() { return head_.next; }
  PathEdge* end() { return &head_; }
  bool empty() const { return head_.next == &head_; }

  // Before the first edge of greater x, or of equal x and greater slope,
  // looking from `from` on (every edge before it must be neither).
  void Insert(PathEdge* e, PathEdge* from) {
    PathEdge* at = from;
    while (at != &head_ && !Greater(at, e)) at = at->next;
    Link(e, at);
  }
  // The same place, found from where the last edge left: an edge that
  // joins often starts where one ended. (The edges of greater x, or equal
  // x and greater slope, are the last ones of the list.)
  void InsertNearLastRemoved(PathEdge* e) {
    PathEdge* at = afterRemoved_;
    if (at != &head_ && Greater(at, e)) {
      while (Greater(at->prev, e)) at = at->prev;
      Link(e, at);
    } else {
      Insert(e, at == &head_ ? head_.next : at);
    }
  }
  void Remove(PathEdge* e) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
    afterRemoved_ = e->next;  // in the list, as each edge that leaves moves it on
  }
  // Moves e left past the edges of greater x (or equal x and greater slope)
  // before it; the list up to e's left neighbour must be sorted.
  void SettleLeft(PathEdge* e) {
    PathEdge* at = e->prev;
    if (!Greater(at, e)) return;
    Remove(e);
    while (Greater(at->prev, e)) at = at->prev;
    Link(e, at);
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
  PathEdge* afterRemoved_ = &head_;  // the right neighbour of the edge removed last
};

// The span between two edges from c to d whose left edge ends right of the
// right one (an unresolved crossing): closed at the midpoint.
[[gnu::noinline]] int EmitCrossedSpan(SpanSink& emit, Fixed16 c, Fixed16 d, Fixed16 lt, Fixed16 lb, Fixed16 rt,
                                      Fixed16 rb) {
  const Fixed16 mid = Saturate32(static_cast<int64_t>(lb) + ((static_cast<int64_t>(rb) - lb) >> 1));
  const Fixed16 ls = FixedDiv64(static_cast<int64_t>(mid) - lt, static_cast<int64_t>(d) - c);
  const Fixed16 rs = FixedDiv64(static_cast<int64_t>(mid) - rt, static_cast<int64_t>(d) - c);
  const Trapezoid t = MakeTrapezoid(lt, mid, rt, mid, ls, rs);
  return emit.TrapezoidCallback(c, d, &t);
}

// The span between two edges from c to d.
inline int EmitSpan(SpanSink& emit, Fixed16 c, Fixed16 d, Fixed16 lt, Fixed16 lb, Fixed16 ls, Fixed16 rt, Fixed16 rb,
                    Fixed16 rs) {
  if (lb > rb) [[unlikely]]
    return EmitCrossedSpan(emit, c, d, lt, lb, rt, rb);
  const Trapezoid t = MakeTrapezoid(lt, lb, rt, rb, ls, rs);
  return emit.TrapezoidCallback(c, d, &t);
}

int EmitBetween(SpanSink& emit, Fixed16 c, Fixed16 d, const PathEdge* l, const PathEdge* r) {
  return EmitSpan(emit, c, d, l->currentX, l->nextX, l->slope, r->currentX, r->nextX, r->slope);
}

constexpr Fixed16 kFarLeft = INT32_MIN;
constexpr Fixed16 kFarRight = INT32_MAX;

// Exterior mode: the spans where the winding test fails between the first
// and the last edge, the area left of the first and right of the last edge,
// or the whole width when no edge is active.
int EmitExterior(SpanSink& emit, Fixed16 c, Fixed16 d, int mask, ActiveList& active) {
  if (active.empty()) {
    Trapezoid t{kFarLeft, kFarRight, kFarLeft, kFarRight, 0, 0, kFarLeft, static_cast<Fixed16>(0x7FFF0000)};
    return emit.TrapezoidCallback(c, d, &t);
  }
  int w = active.begin()->direction;
  for (PathEdge* e = active.begin()->next; e != active.end(); e = e->next) {
    if ((w & mask) == 0 && !EmitBetween(emit, c, d, e->prev, e)) return 0;
    w += e->direction;
  }
  const PathEdge* first = active.begin();
  const PathEdge* last = active.end()->prev;
  return EmitSpan(emit, c, d, kFarLeft, kFarLeft, 0, first->currentX, first->nextX, first->slope) &&
         EmitSpan(emit, c, d, last->currentX, last->nextX, last->slope, kFarRight, kFarRight, 0);
}

// x of an active edge at an event height y in (top y, bottom y].
inline Fixed16 XAtEvent(const PathEdge& e, Fixed16 y) {
  if (y == e.bottomY) return e.bottomX;
  const int64_t x = (static_cast<int64_t>(e.slope) * y + e.lineBase) >> 16;
  return x == static_cast<Fixed16>(x) ? static_cast<Fixed16>(x) : Saturate32(x);
}

void ComputeNextX(ActiveList& active, Fixed16 d) {
  for (PathEdge* e = active.begin(); e != active.end(); e = e->next) e->nextX = XAtEvent(*e, d);
}

// An edge's x at the band's top and bottom, and its slope.
struct EdgeEnds {
  Fixed16 x, slope, next;
};

// With kFindNextX e's x at d is computed into its next x first.
template <bool kFindNextX>
[[gnu::always_inline]] inline EdgeEnds EndsOf(PathEdge* e, Fixed16 d) {
  if constexpr (kFindNextX) e->nextX = XAtEvent(*e, d);
  return {e->currentX, e->slope, e->nextX};
}

// The first crossing in a band, and whether the edges' x values at its
// bottom fall anywhere from one edge to the next.
struct Crossing {
  int64_t first;
  bool falls;
};

// The crossing lowered to where the band [c, d) must end when the edge r
// crosses its left neighbour l inside it: at least 16 units below c. Two
// edges of the same x and slope count as one.
[[gnu::always_inline]] inline void CrossingOfPair(const EdgeEnds& l, const EdgeEnds& r, Fixed16 c, Fixed16 d,
                                                  Crossing* crossing) {
  if (r.next < l.next) [[unlikely]] {
    crossing->falls = true;
    if (r.x >= l.x && (r.x != l.x || r.slope != l.slope)) {
      const int64_t t = r.x, u = l.x, lo = r.next, v = l.next;
      const Fixed16 fraction = FixedDiv64(t - u, (t - u) + (v - lo));
      int64_t m = AlongEdge(c, fraction, static_cast<int64_t>(d) - c);
      if (m < static_cast<int64_t>(c) + 16) m = static_cast<int64_t>(c) + 16;
      crossing->first = std::min(crossing->first, m);
    }
  }
}

// The first height in (c, d) where two neighbouring edges cross, at least
// 16 units below c (d when none cross), and whether any edge's x at d lies
// left of its left neighbour's. With kFindNextX every edge's x at d
// is computed into its next x on the way, else its next x must hold it.
// (Two edges a step: each pair's left edge is the right one of the pair
// before, with no copying between them.)
template <bool kFindNextX>
Crossing FirstCrossing(ActiveList& active, Fixed16 c, Fixed16 d) {
  PathEdge* e = active.begin();
  Crossing crossing{d, false};
  if (e == active.end()) return crossing;
  EdgeEnds a = EndsOf<kFindNextX>(e, d), b;
  for (;;) {
    e = e->next;
    if (e == active.end()) break;
    b = EndsOf<kFindNextX>(e, d);
    CrossingOfPair(a, b, c, d, &crossing);
    e = e->next;
    if (e == active.end()) break;
    a = EndsOf<kFindNextX>(e, d);
    CrossingOfPair(b, a, c, d, &crossing);
  }
  return crossing;
}

// Which spans the end of a band emits.
enum class BandSpans {
  kNone,     // none: a band of no height, or one the sink would drop whole
  kAll,      // every span the winding mask selects
  kUpright,  // those of them whose edges neither lean nor cross
  kCrossed,  // those whose edges cross: kUpright when fewer than two of the
             // fill's edges are upright
};

// The end of the band [c, d): emits its spans under the winding mask as
// `spans` says (kSpans the same, but kAll for kUpright), then moves the
// edges on to d in the same walk: an edge ending at d leaves, any other
// takes its x at d and settles among the edges already moved on its left.
// With kFindX each edge's x at d is computed on the way (its next x, which
// may hold its x at a later height, is left alone), else its next x must
// hold it. 0 when the sink refused a span.
template <bool kFindX, BandSpans kSpans>
int EndBand(ActiveList& active, Fixed16 c, Fixed16 d, int mask, BandSpans spans, SpanSink& emit) {
  int w = 0;
  bool inside = false;
  // The edge that opened the span in progress: its x at c and at d.
  const PathEdge* open = nullptr;
  Fixed16 openTop = 0, openBottom = 0;
  // (kCrossed) The greatest x at d of the edges before: a span can only
  // cross when its right edge lies left of that.
  Fixed16 rightmost = INT32_MIN;
  for (PathEdge* e = active.begin(); e != active.end();) {
    PathEdge* const next = e->next;
    const Fixed16 x = kFindX ? XAtEvent(*e, d) : e->nextX;
    if constexpr (kSpans == BandSpans::kCrossed) {
      const bool wasInside = (w & mask) != 0;
      w += e->direction;
      // Each step changes the winding number by one, so that every edge
      // met outside opens a span.
      if (!wasInside) openTop = e->currentX, openBottom = x;
      if (x < rightmost) [[unlikely]] {
        if (wasInside && (w & mask) == 0 && openBottom > x &&
            !EmitCrossedSpan(emit, c, d, openTop, openBottom, e->currentX, x)) {
          return 0;
        }
      }
      rightmost = std::max(rightmost, x);
    } else if constexpr (kSpans != BandSpans::kNone) {
      w += e->direction;
      const bool after = (w & mask) != 0;
      if (after != inside) {
        inside = after;
        if (after) {
          open = e, openTop = e->currentX, openBottom = x;
        } else if (!(spans == BandSpans::kUpright && openBottom <= x && (open->slope != 0 || e->slope != 0)) &&
                   !EmitSpan(emit, c, d, openTop, openBottom, open->slope, e->currentX, x, e->slope)) {
          return 0;
        }
      }
    }
    if (e->bottomY <= d) {
      active.Remove(e);
    } else {
      e->currentX = x;
      active.SettleLeft(e);
    }
    e = next;
  }
  return 1;
}

template <BandSpans kSpans>
int EndBandAs(bool atNextX, ActiveList& active, Fixed16 c, Fixed16 d, int mask, BandSpans spans, SpanSink& emit) {
  return atNextX ? EndBand<false, kSpans>(active, c, d, mask, spans, emit)
                 : EndBand<true, kSpans>(active, c, d, mask, spans, emit);
}

int EndBandAs(BandSpans spans, bool atNextX, ActiveList& active, Fixed16 c, Fixed16 d, int mask, SpanSink& emit) {
  switch (spans) {
    case BandSpans::kNone: return EndBandAs<BandSpans::kNone>(atNextX, active, c, d, mask, spans, emit);
    case BandSpans::kCrossed: return EndBandAs<BandSpans::kCrossed>(atNextX, active, c, d, mask, spans, emit);
    case BandSpans::kAll:
    case BandSpans::kUpright: break;
  }
  return EndBandAs<BandSpans::kAll>(atNextX, active, c, d, mask, spans, emit);
}

// Which spans a tall band emits: a band that holds no line of the band lists
// may leave out those the sink would drop (SpanSink::LinelessTrapezoids).
// The sink is asked when the first band thinner than a line comes; most
// fills have none.
class LinelessBands {
 public:
  LinelessBands(const SpanSink& sink, PathEdge* const* edges, int32_t count)
      : sink_(sink), edges_(edges), count_(count) {}
  BandSpans Of(Fixed16 c, Fixed16 d) {
    if (static_cast<int64_t>(d) - c >= kFixedOne) [[likely]]
      return BandSpans::kAll;
    if (!asked_) Ask();
    return drops_ != BandSpans::kAll && HoldsNoLine(c, d, shift_) ? drops_ : BandSpans::kAll;
  }

 private:
  void Ask() {
    asked_ = true;
    shift_ = PathLineShift();
    switch (sink_.LinelessTrapezoids()) {
      case SpanSink::Lineless::kKept: drops_ = BandSpans::kAll; return;
      case SpanSink::Lineless::kDropped: drops_ = BandSpans::kNone; return;
      case SpanSink::Lineless::kSlantedDropped: break;
    }
    const auto upright = std::count_if(edges_, edges_ + count_, [](const PathEdge* e) { return e->slope == 0; });
    drops_ = upright < 2 ? BandSpans::kCrossed : BandSpans::kUpright;
  }

  const SpanSink& sink_;
  PathEdge* const* edges_;
  int32_t count_;
  bool asked_ = false;
  BandSpans drops_ = BandSpans::kAll;
  int64_t shift_ = 0;
};

}  // namespace

int FillPathSpans(Fixed16 yLimit, int16_t rule, SpanSink& emit) {
  if (!SortEdges()) return 0;
  PathEdge** sorted = CurrentJob().scan.currentEdges->sorted;
  const int32_t n = CurrentJob().scan.currentEdges->edgeCount;
  if (n == 0) return 1;
  Fixed16 c = sorted[0]->topY;
  const bool exterior = CurrentJob().scan.exteriorFill != 0;
  if (exterior) {
    CurrentJob().scan.sweepFirstY = c;
    CurrentJob().scan.sweepLimitY = yLimit;
  }
  if (c >= yLimit) return 1;
  const int mask = rule == kEvenOddRule ? 1 : 0xFFFF;
  LinelessBands lineless(emit, sorted, n);
  ActiveList active;
  int32_t waiting = 0;
  // The bottoms of all edges in ascending order, the first below c at
  // `ended`. An edge still waiting ends below the next top, so that the next
  // event is the next top or the first of these below c.
  const Fixed16* const bottoms = CurrentJob().scan.currentEdges->bottoms;
  int32_t ended = 0;
  // The height whose x values the active edges' next x hold (none when out
  // of the 32-bit range). A crossing cuts a band short without changing the
  // next event, so the band after it finds them there.
  constexpr int64_t kNoHeight = INT64_MIN;
  int64_t nextXAt = kNoHeight;
  for (;;) {
    // Edges of one top y come sorted by x and slope, so each one's place
    // lies behind the one before.
    // (The first one's place is looked for near the edge that left last.)
    for (PathEdge* from = nullptr; waiting < n && sorted[waiting]->topY == c;) {
      PathEdge* e = sorted[waiting++];
      e->currentX = e->topX;
      if (from) {
        active.Insert(e, from);
      } else {
        active.InsertNearLastRemoved(e);
      }
      from = e->next;
      nextXAt = kNoHeight;
    }
    // The sweep ends when no edge is left, whatever the limit says.
    if (active.empty() && waiting >= n) break;
    // (An edge ends below its top, so that no band starts at INT32_MAX.)
    while (bottoms[ended] <= c) ++ended;  // INT32_MAX after the last
    Fixed16 d = std::min(waiting < n ? sorted[waiting]->topY : INT32_MAX, bottoms[ended]);
    bool tall = SnappedBelow(c, d);
    // Whether an edge may end the band left of one before it (unknown for
    // a band no crossing was looked for in, or one a crossing cut short).
    bool falls = true;
    if (tall) {
      const Crossing crossing =
          nextXAt == d ? FirstCrossing<false>(active, c, d) : FirstCrossing<true>(active, c, d);
      nextXAt = d;
      if (crossing.first < d) {
        d = static_cast<Fixed16>(crossing.first);
        tall = SnappedBelow(c, d);
      } else {
        falls = crossing.falls;
      }
    }
    // The x values at d are in the next x fields when the band reaches the
    // height they were found at.
    bool atNextX = nextXAt == d;
    // A band that holds no line of the band lists emits nothing (or no
    // slanted span) when the sink would drop what it emits.
    BandSpans spans = tall ? lineless.Of(c, d) : BandSpans::kNone;
    if (exterior && spans != BandSpans::kNone) {
      if (!atNextX) ComputeNextX(active, d);
      nextXAt = d, atNextX = true;
      if (!EmitExterior(emit, c, d, mask, active)) return 0;
      spans = BandSpans::kNone;
    }
    // With the edges in order at d no span crosses.
    if (spans == BandSpans::kCrossed && !falls) spans = BandSpans::kNone;
    if (!EndBandAs(spans, atNextX, active, c, d, mask, emit)) return 0;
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
