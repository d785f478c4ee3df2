// The sweep: sorted edges enter an active list at their top, and between two
// event heights (an edge's top or bottom, or where two active edges cross)
// the winding rule picks the spans between neighbouring edges.
#include <algorithm>
#include <cstdlib>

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

// v[0, n) in ascending order of their 32-bit keys, a byte at a time from
// the lowest (each pass keeps the order of the one before among equal
// bytes), `spare` holding n values between passes.
template <typename T, typename Key>
[[gnu::noinline]] void SortByBytes(T* v, T* spare, int32_t n, Key key) {
  uint32_t counts[4][256] = {};
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t k = key(v[i]);
    for (int b = 0; b < 4; ++b) ++counts[b][(k >> (8 * b)) & 0xFF];
  }
  T* from = v;
  T* to = spare;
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

int SortEdges(bool withBottoms) {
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
    if (!withBottoms) {
      // (left as they are)
    } else if (n >= kRadixSort) {
      SortByBytes(bottoms, bottoms + n + 1, n, [](Fixed16 x) { return static_cast<uint32_t>(x) ^ 0x80000000u; });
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
  const PathEdge* end() const { return &head_; }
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
  // Where the last edge left (or the sentinel).
  PathEdge* AfterRemoved() const { return afterRemoved_; }
  // Links e in front of `before` (an edge of the list or the sentinel).
  static void LinkBefore(PathEdge* e, PathEdge* before) { Link(e, before); }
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

// x of an active edge at a height y in [top y, bottom y) by its line: its
// top x at its top. (Only for edges whose x there stays in 32 bits.)
[[gnu::always_inline]] inline Fixed16 LineX(const PathEdge& e, Fixed16 y) {
  return static_cast<Fixed16>((static_cast<int64_t>(e.slope) * y + e.lineBase) >> 16);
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

// A neighbour pair of the active list, named by its left edge and the pair
// stamp that edge had when the entry was made: stale once the edge's right
// neighbour changed or the edge left. `watch` is a height at or above the
// first one where the pair may be out of order.
struct PairEntry {
  Fixed16 watch;
  uint32_t stamp;
  PathEdge* left;
};

// The sweep of a fill of many edges, of which a band meets few near a
// crossing: an active edge's x at a height is read from its line when it is
// needed (it is nowhere stored), and every neighbour pair has a watch height
// (PairEntry) in a heap, so that a band looks at the pairs whose watch it
// reaches and at the neighbours of the edges ending at its bottom, not at
// every edge. A band whose spans are emitted is walked whole, as in the
// sweep of FillPathSpans; the edges then move on through the pairs alone.
// Bands, crossings, spans and the order of the edges come out as in that
// sweep: a pair not looked at cannot be out of order, and settling the
// pairs found out of order gives the same list as settling every edge
// (both keep edges of equal x and slope in the order they had).
//
// Usable when no edge's x on its line leaves 32 bits (Suits): then x below
// the top is the same as XAtEvent's.
class LargeSweep {
 public:
  // The room the sweep of n edges takes (its constructor's `room`).
  static uint64_t Bytes(int32_t n) {
    return (2 * static_cast<uint64_t>(n) + 1) * sizeof(uint64_t) +
           (3 * static_cast<uint64_t>(n) + kSpareEntries) * sizeof(PairEntry);
  }
  // True when the edges' lines stay inside 32 bits: x within +-2^30 at
  // both ends and a slope that is a true quotient (not saturated), so that
  // along the line x strays less than 2^16 from the straight way between.
  static bool Suits(const EdgeList& list) {
    constexpr int64_t kBound = int64_t{1} << 30;
    for (const EdgeBlock* b = list.firstBlock; b; b = b->next) {
      const int32_t used = b == list.lastBlock ? list.usedInLast : kEdgesPerBlock;
      for (int32_t i = 0; i < used; ++i) {
        const PathEdge& e = b->edges[i];
        if (std::max(std::llabs(e.topX), std::llabs(e.bottomX)) > kBound || std::llabs(e.slope) >= kBound)
          return false;
      }
    }
    return true;
  }

  // `room` holds Bytes(n).
  LargeSweep(PathEdge* const* sorted, int32_t n, void* room) : sorted_(sorted), n_(n) {
    ends_ = static_cast<uint64_t*>(room);
    heap_ = reinterpret_cast<PairEntry*>(ends_ + 2 * static_cast<uint64_t>(n) + 1);
    heapRoom_ = n + kSpareEntries;
    pairs_ = heap_ + heapRoom_;
    // The edges by bottom: the bottom's bits with the sign flipped above
    // the edge's place among the sorted edges.
    for (int32_t i = 0; i < n; ++i)
      ends_[i] = static_cast<uint64_t>(static_cast<uint32_t>(sorted[i]->bottomY) ^ 0x80000000u) << 32 |
                 static_cast<uint32_t>(i);
    ends_[n] = UINT64_MAX;
    SortByBytes(ends_, ends_ + n + 1, n, [](uint64_t key) { return static_cast<uint32_t>(key >> 32); });
  }

  // What Run returns when it gave the fill up at a band boundary (mayHandOver).
  static constexpr int kHandedOver = 2;
  // 1, 0 when the sink refused a span, or kHandedOver: where the bands
  // cross so often that most pairs are looked at in every band, the heap
  // costs more than walking every edge, and (mayHandOver) the sweep stops at
  // the top of a band once its pair work passes a share of the walks of all
  // its edges it spared.
  int Run(Fixed16 c, int mask, LinelessBands& lineless, SpanSink& emit, bool mayHandOver);
  // After kHandedOver: the height the sweep stopped at. Gives the active
  // edges their x there, as the general sweep keeps it, and writes the
  // bottoms of all edges in ascending order into bottoms[0, n], INT32_MAX
  // last; the general sweep goes on from there (Active, Waiting, Ended).
  Fixed16 HandOver(Fixed16* bottoms);
  ActiveList& Active() { return active_; }
  int32_t Waiting() const { return waiting_; }
  int32_t Ended() const { return ended_; }

 private:
  static constexpr int32_t kSpareEntries = 64;
  // Run hands the fill over after this many bands at the earliest, once
  // kPairCost times its heap pushes and pops pass the edges the bands held.
  static constexpr int32_t kTrialBands = 256;
  static constexpr int64_t kPairCost = 4;

  [[gnu::always_inline]] static Fixed16 BottomOf(uint64_t key) { return static_cast<Fixed16>(static_cast<uint32_t>(key >> 32) ^ 0x80000000u); }
  [[gnu::always_inline]] PathEdge* EdgeOf(uint64_t key) const { return sorted_[static_cast<uint32_t>(key)]; }


  // a sorts after b at height y (greater x, or equal x and greater slope).
  [[gnu::always_inline]] static bool GreaterAt(const PathEdge* a, const PathEdge* b, Fixed16 y) {
    const Fixed16 xa = LineX(*a, y), xb = LineX(*b, y);
    return xa > xb || (xa == xb && a->slope > b->slope);
  }

  // The first height from h on (h where the list is sorted, below both
  // bottoms) where r may sort before its left neighbour l by their lines,
  // INT32_MAX when none comes above either bottom. With A(y) = slope x y +
  // line base (x is A >> 16) and D = A_r - A_l: r's x is less than l's
  // only where D < 0, equal x puts r first only for a lesser slope of r and
  // D < 2^16; D changes by l's slope less r's per unit of height.
  static Fixed16 Watch(const PathEdge& l, const PathEdge& r, Fixed16 h) {
    const int64_t gap = (static_cast<int64_t>(r.slope) * h + r.lineBase) - (static_cast<int64_t>(l.slope) * h + l.lineBase);
    const int64_t closing = static_cast<int64_t>(l.slope) - r.slope;
    const int64_t limit = closing > 0 ? kFixedOne : 0;
    if (gap < limit) return h;
    if (closing <= 0) return INT32_MAX;
    const uint64_t below = static_cast<uint64_t>(gap - limit) / static_cast<uint64_t>(closing) + 1;
    if (below >= static_cast<uint64_t>(static_cast<int64_t>(std::min(l.bottomY, r.bottomY)) - h)) return INT32_MAX;
    return static_cast<Fixed16>(h + static_cast<int64_t>(below));
  }

  // The pair of l and its right neighbour changed (or l left): new stamp.
  [[gnu::always_inline]] static uint32_t Touch(PathEdge* l) { return ++l->pairStamp; }
  [[gnu::always_inline]] static bool Live(const PairEntry& p) { return p.left->pairStamp == p.stamp; }

  // The heap holds the entry of least watch first.
  [[gnu::always_inline]] void Push(const PairEntry p) {
    if (heapSize_ == heapRoom_) Compact();
    int32_t i = heapSize_++;
    while (i > 0) {
      const int32_t up = (i - 1) / 2;
      if (heap_[up].watch <= p.watch) break;
      heap_[i] = heap_[up];
      i = up;
    }
    heap_[i] = p;
  }
  // Takes the first entry off a heap that has one.
  [[gnu::always_inline]] PairEntry Pop() {
    const PairEntry first = heap_[0];
    const PairEntry last = heap_[--heapSize_];
    int32_t i = 0;
    for (;;) {
      int32_t child = 2 * i + 1;
      if (child >= heapSize_) break;
      if (child + 1 < heapSize_ && heap_[child + 1].watch < heap_[child].watch) ++child;
      if (last.watch <= heap_[child].watch) break;
      heap_[i] = heap_[child];
      i = child;
    }
    heap_[i] = last;
    return first;
  }
  // The pair of l and its right neighbour, watched from height h.
  [[gnu::noinline]] void Watch(PathEdge* l, uint32_t stamp, Fixed16 h) {
    ++pairWork_;
    const Fixed16 w = Watch(*l, *l->next, h);
    if (w != INT32_MAX) Push({w, stamp, l});
  }
  // Leaves out stale entries: at most one live entry per neighbour pair
  // remains, fewer than n.
  [[gnu::noinline]] void Compact() {
    const int32_t count = heapSize_;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i)
      if (Live(heap_[i])) heap_[k++] = heap_[i];
    heapSize_ = 0;
    for (int32_t i = 0; i < k; ++i) Push(heap_[i]);  // (a copy: the push writes places up to i)
  }

  // Links the edges whose top is c.
  void InsertAt(Fixed16 c);
  // Moves the pairs watched down to d (live ones) into pairs_.
  void TakeWatched(Fixed16 d);
  // The first crossing in [c, d) among the taken pairs and those of the
  // edges ending at d (ends_[ended_, endsTo)), as FirstCrossing finds it.
  Crossing CrossingIn(Fixed16 c, Fixed16 d, int32_t endsTo) const;
  // Marks the right edge of each taken pair, and of each pair of an edge
  // ending at d, that lies left of the pair's left edge at d (fallenAt d);
  // the number of edges marked.
  int32_t MarkFalls(Fixed16 d, int32_t endsTo) const;
  // The crossed spans of the band [c, d) as EndBand emits them with
  // kCrossed, `marks` edges marked by MarkFalls: a span can only cross
  // where it holds a marked edge after its first, and none opens after the
  // last one.
  int CrossedSpans(Fixed16 c, Fixed16 d, int mask, int32_t marks, SpanSink& emit);
  // The spans of the band [c, d) as EndBand emits them with kAll (kUpright
  // as `spans` says); x is read at the ends of each span only.
  int AllSpans(Fixed16 c, Fixed16 d, int mask, BandSpans spans, SpanSink& emit);
  // The edges move on to d: those ending there leave, the pairs out of
  // order are settled, and every pair made or looked at is watched again.
  void MoveOn(Fixed16 d, int32_t endsTo);

  PathEdge* const* sorted_;
  int32_t n_;
  ActiveList active_;
  int32_t waiting_ = 0;  // the next edge of sorted_ to join
  uint64_t* ends_;       // n_ + 1 keys (UINT64_MAX last), room for n_ after
  int32_t ended_ = 0;    // the first key of ends_ whose edge is active or waiting
  PairEntry* heap_;
  int32_t heapSize_ = 0, heapRoom_;
  // The pairs of a band: those taken, then those that moving on makes
  // (2 n_ entries at most: each active pair at most once, and one for each
  // edge that leaves).
  PairEntry* pairs_;
  int32_t pairCount_ = 0;
  // For the hand-over: the active edges, the bands swept, the edges they
  // held and the pairs watched and taken.
  int32_t activeCount_ = 0, bands_ = 0;
  int64_t walked_ = 0, pairWork_ = 0;
  Fixed16 stoppedAt_ = 0;
};

[[gnu::noinline]] void LargeSweep::InsertAt(Fixed16 c) {
  PathEdge* const head = active_.end();
  for (PathEdge* from = nullptr; waiting_ < n_ && sorted_[waiting_]->topY == c;) {
    PathEdge* e = sorted_[waiting_++];
    e->fallenAt = INT32_MIN;  // (no band ends there)
    PathEdge* at;
    if (from) {
      at = from;
      while (at != head && !GreaterAt(at, e, c)) at = at->next;
    } else {
      // (Near where the last edge left, as ActiveList::InsertNearLastRemoved.)
      at = active_.AfterRemoved();
      if (at != head && GreaterAt(at, e, c)) {
        while (at->prev != head && GreaterAt(at->prev, e, c)) at = at->prev;
      } else {
        if (at == head) at = head->next;
        while (at != head && !GreaterAt(at, e, c)) at = at->next;
      }
    }
    PathEdge* const left = at->prev;
    ActiveList::LinkBefore(e, at);
    ++activeCount_;
    if (left != head) Watch(left, Touch(left), c);
    const uint32_t stamp = Touch(e);
    if (at != head) Watch(e, stamp, c);
    from = e->next;
  }
}

[[gnu::noinline]] void LargeSweep::TakeWatched(Fixed16 d) {
  pairCount_ = 0;
  while (heapSize_ > 0 && heap_[0].watch <= d) {
    const PairEntry p = Pop();
    ++pairWork_;
    if (Live(p)) pairs_[pairCount_++] = p;
  }
}

[[gnu::noinline]] Crossing LargeSweep::CrossingIn(Fixed16 c, Fixed16 d, int32_t endsTo) const {
  Crossing crossing{d, false};
  const auto look = [&](const PathEdge* l, const PathEdge* r) {
    const EdgeEnds a{LineX(*l, c), l->slope, XAtEvent(*l, d)};
    const EdgeEnds b{LineX(*r, c), r->slope, XAtEvent(*r, d)};
    CrossingOfPair(a, b, c, d, &crossing);
  };
  for (int32_t i = 0; i < pairCount_; ++i) look(pairs_[i].left, pairs_[i].left->next);
  const PathEdge* const head = active_.end();
  for (int32_t i = ended_; i < endsTo; ++i) {
    const PathEdge* e = EdgeOf(ends_[i]);
    if (e->prev != head) look(e->prev, e);
    if (e->next != head) look(e, e->next);
  }
  return crossing;
}

[[gnu::noinline]] int32_t LargeSweep::MarkFalls(Fixed16 d, int32_t endsTo) const {
  int32_t marks = 0;
  const auto look = [&](const PathEdge* l, PathEdge* r) {
    if (r->fallenAt != d && XAtEvent(*r, d) < XAtEvent(*l, d)) r->fallenAt = d, ++marks;
  };
  for (int32_t i = 0; i < pairCount_; ++i) look(pairs_[i].left, pairs_[i].left->next);
  const PathEdge* const head = active_.end();
  for (int32_t i = ended_; i < endsTo; ++i) {
    PathEdge* e = EdgeOf(ends_[i]);
    if (e->prev != head) look(e->prev, e);
    if (e->next != head) look(e, e->next);
  }
  return marks;
}

[[gnu::noinline]] int LargeSweep::AllSpans(Fixed16 c, Fixed16 d, int mask, BandSpans spans, SpanSink& emit) {
  int w = 0;
  bool inside = false;
  const PathEdge* open = nullptr;
  Fixed16 openBottom = 0;
  for (const PathEdge* e = active_.begin(); e != active_.end(); e = e->next) {
    w += e->direction;
    const bool after = (w & mask) != 0;
    if (after == inside) continue;
    inside = after;
    const Fixed16 x = XAtEvent(*e, d);
    if (after) {
      open = e, openBottom = x;
    } else if (!(spans == BandSpans::kUpright && openBottom <= x && (open->slope != 0 || e->slope != 0)) &&
               !EmitSpan(emit, c, d, LineX(*open, c), openBottom, open->slope, LineX(*e, c), x, e->slope)) {
      return 0;
    }
  }
  return 1;
}

[[gnu::noinline]] int LargeSweep::CrossedSpans(Fixed16 c, Fixed16 d, int mask, int32_t marks, SpanSink& emit) {
  int w = 0;
  const PathEdge* open = nullptr;
  bool crossed = false;  // the span in progress holds a marked edge after its first
  for (const PathEdge* e = active_.begin(); e != active_.end(); e = e->next) {
    const bool wasInside = (w & mask) != 0;
    w += e->direction;
    const bool marked = e->fallenAt == d;
    marks -= marked;
    // Each step changes the winding number by one: an edge met outside
    // opens a span.
    if (!wasInside) {
      open = e, crossed = false;
      continue;
    }
    crossed |= marked;
    if ((w & mask) != 0) continue;
    if (crossed) {
      const Fixed16 openBottom = XAtEvent(*open, d), x = XAtEvent(*e, d);
      if (openBottom > x && !EmitCrossedSpan(emit, c, d, LineX(*open, c), openBottom, LineX(*e, c), x)) return 0;
    }
    if (marks == 0) break;
  }
  return 1;
}

[[gnu::noinline]] void LargeSweep::MoveOn(Fixed16 d, int32_t endsTo) {
  PathEdge* const head = active_.end();
  for (; ended_ < endsTo; ++ended_) {
    PathEdge* e = EdgeOf(ends_[ended_]);
    PathEdge* const left = e->prev;
    active_.Remove(e);
    --activeCount_;
    Touch(e);
    if (left != head) {
      const uint32_t stamp = Touch(left);
      if (left->next != head) pairs_[pairCount_++] = {d, stamp, left};
    }
  }
  // Each pair looked at is in order, or its right edge moves left to its
  // place, which leaves one new pair to look at (the two it joins are in
  // order) and makes no other.
  while (pairCount_ > 0) {
    const PairEntry p = pairs_[--pairCount_];
    if (!Live(p)) continue;
    PathEdge* const l = p.left;
    PathEdge* const r = l->next;
    if (!GreaterAt(l, r, d)) {
      Watch(l, p.stamp, d);
      continue;
    }
    active_.Remove(r);
    const uint32_t stamp = Touch(l);
    if (l->next != head) pairs_[pairCount_++] = {d, stamp, l};
    PathEdge* at = l;
    while (at->prev != head && GreaterAt(at->prev, r, d)) at = at->prev;
    PathEdge* const left = at->prev;
    ActiveList::LinkBefore(r, at);
    if (left != head) Watch(left, Touch(left), d);
    Watch(r, Touch(r), d);
  }
}

Fixed16 LargeSweep::HandOver(Fixed16* bottoms) {
  for (PathEdge* e = active_.begin(); e != active_.end(); e = e->next) e->currentX = LineX(*e, stoppedAt_);
  for (int32_t i = 0; i < n_; ++i) bottoms[i] = BottomOf(ends_[i]);
  bottoms[n_] = INT32_MAX;
  return stoppedAt_;
}

[[gnu::noinline]] int LargeSweep::Run(Fixed16 c, int mask, LinelessBands& lineless, SpanSink& emit, bool mayHandOver) {
  for (;;) {
    if (mayHandOver && bands_ >= kTrialBands && pairWork_ * kPairCost > walked_) [[unlikely]] {
      stoppedAt_ = c;
      return kHandedOver;
    }
    InsertAt(c);
    if (active_.empty() && waiting_ >= n_) break;
    Fixed16 d = std::min(waiting_ < n_ ? sorted_[waiting_]->topY : INT32_MAX, BottomOf(ends_[ended_]));
    TakeWatched(d);
    int32_t endsTo = ended_;
    while (BottomOf(ends_[endsTo]) == d) ++endsTo;
    bool tall = SnappedBelow(c, d);
    bool falls = true;
    if (tall) {
      const Crossing crossing = CrossingIn(c, d, endsTo);
      if (crossing.first < d) {
        d = static_cast<Fixed16>(crossing.first);
        tall = SnappedBelow(c, d);
        endsTo = ended_;
      } else {
        falls = crossing.falls;
      }
    }
    BandSpans spans = tall ? lineless.Of(c, d) : BandSpans::kNone;
    // With the edges in order at d no span crosses.
    if (spans == BandSpans::kCrossed && falls) {
      if (const int32_t marks = MarkFalls(d, endsTo); marks > 0 && !CrossedSpans(c, d, mask, marks, emit)) return 0;
      spans = BandSpans::kNone;
    }
    switch (spans) {
      case BandSpans::kNone:
      case BandSpans::kCrossed: break;
      case BandSpans::kAll:
      case BandSpans::kUpright:
        if (!AllSpans(c, d, mask, spans, emit)) return 0;
        break;
    }
    ++bands_, walked_ += activeCount_;
    MoveOn(d, endsTo);
    c = d;
  }
  return 1;
}

// The general sweep from the band boundary c on: `active` holds the edges
// that reach below c with their x at c, in order, sorted[waiting, n) are
// still to join and bottoms[ended, n) are the bottoms still ahead.
[[gnu::noinline]] int SweepFrom(ActiveList& active, PathEdge* const* sorted, int32_t n, int32_t waiting,
                                            const Fixed16* bottoms, int32_t ended, Fixed16 c, int mask, bool exterior,
                                            LinelessBands& lineless, SpanSink& emit) {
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
  // The bottoms of all edges in ascending order, the first below c at
  // `ended`. An edge still waiting ends below the next top, so that the next
  // event is the next top or the first of these below c.
  const Fixed16* const bottoms = CurrentJob().scan.currentEdges->bottoms;
  return SweepFrom(active, sorted, n, 0, bottoms, 0, c, mask, exterior, lineless, emit);
}

bool BusyFill(const EdgeList& list) {
  int64_t heights = 0;
  Fixed16 top = INT32_MAX, bottom = INT32_MIN;
  for (const EdgeBlock* b = list.firstBlock; b; b = b->next) {
    const int32_t used = b == list.lastBlock ? list.usedInLast : kEdgesPerBlock;
    for (int32_t i = 0; i < used; ++i) {
      const PathEdge& e = b->edges[i];
      heights += static_cast<int64_t>(e.bottomY) - e.topY;
      top = std::min(top, e.topY);
      bottom = std::max(bottom, e.bottomY);
    }
  }
  return heights >= kBusyFill * (static_cast<int64_t>(bottom) - top);
}

// (Out of line: most fills are small.)
[[gnu::noinline]] int FillLargePathSpans(Fixed16 yLimit, int16_t rule, SpanSink& emit, bool busyOnly, bool mayHandOver,
                                         Fixed16* handedOverAt) {
  if (handedOverAt) *handedOverAt = INT32_MIN;
  EdgeList& list = *CurrentJob().scan.currentEdges;
  if (CurrentJob().scan.exteriorFill || (busyOnly && !BusyFill(list)) || !LargeSweep::Suits(list)) return -1;
  const int32_t n = list.edgeCount;
  const uint64_t bytes = LargeSweep::Bytes(n);
  void* room = bytes <= UINT32_MAX ? ModuleAlloc(static_cast<uint32_t>(bytes)) : nullptr;
  if (!room) return -1;
  int result = 1;
  if (!SortEdges(false)) {
    result = 0;
  } else if (const Fixed16 c = list.sorted[0]->topY; c < yLimit) {
    const int mask = rule == kEvenOddRule ? 1 : 0xFFFF;
    LinelessBands lineless(emit, list.sorted, n);
    LargeSweep sweep(list.sorted, n, room);
    result = sweep.Run(c, mask, lineless, emit, mayHandOver);
    if (result == LargeSweep::kHandedOver) {
      const Fixed16 at = sweep.HandOver(list.bottoms);
      if (handedOverAt) *handedOverAt = at;
      result = SweepFrom(sweep.Active(), list.sorted, n, sweep.Waiting(), list.bottoms, sweep.Ended(), at, mask, false,
                         lineless, emit);
    }
  }
  ModuleFree(room);
  return result;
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
  const Fixed16 yLimit = PathFixed(path.maxY);
  if (list->edgeCount >= kLargeFill) [[unlikely]] {
    result = FillLargePathSpans(yLimit, rule, sink);
    if (result >= 0) return result;
  }
  return FillPathSpans(yLimit, rule, sink);
}

}  // namespace rm
