// Cutting painted trapezoids to the clip: against the pieces of a clip
// region, or against the recorder's clip box or box list.
#include <algorithm>

#include "graphics/clip_region.h"

#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "graphics/scan_edges_p.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rm {

namespace {

constexpr int32_t Row(Fixed16 v) { return FixedInt(v); }

bool ZeroWidth(const Trapezoid& t) { return t.leftTopX == t.rightTopX && t.leftBottomX == t.rightBottomX; }
bool Slanted(const Trapezoid& t) { return t.leftSlope != 0 || t.rightSlope != 0; }

// A straight edge: x at a reference height and its slope.
struct Line {
  int64_t x;
  int64_t y;
  Fixed16 slope;
  int tag;  // 0 the painted trapezoid, 1 the clip piece
  int64_t At(int64_t at) const { return scan::AlongEdge(x, slope, at - y); }
};

// Both ends must lie less than one pixel (kFixedOne) apart. Edges that are close at the top but
// spread towards the bottom do not count.
bool EdgesNearlyEqual(int64_t a0, int64_t b0, int64_t a1, int64_t b1) {
  return std::llabs(a0 - b0) < kFixedOne && std::llabs(a1 - b1) < kFixedOne;
}

// The overlap of two trapezoids over [from, to]: a sweep over their four
// edges. In each step the area between the second and third edge (in x
// order) is both trapezoids' when the two leftmost edges belong to
// different trapezoids.
int IntersectTrapezoids(const Line (&edges)[4], int64_t from, int64_t to, SpanSink& out) {
  int64_t y = from;
  while (y < to) {
    // Each step sorts a fresh copy and takes x from the edges' own reference heights, so rounding
    // does not add up from step to step.
    Line e[4] = {edges[0], edges[1], edges[2], edges[3]};
    int64_t top[4];
    for (int i = 0; i < 4; ++i) top[i] = e[i].At(y);
    // Edges that share an x at y are ordered by slope, which gives their order just below y: of
    // two edges meeting at x 10 with slopes 1 and -1, the -1 edge goes first.
    for (int pass = 0; pass < 3; ++pass)
      for (int i = 0; i + 1 < 4 - pass; ++i)
        if (top[i] > top[i + 1] || (top[i] == top[i + 1] && e[i].slope > e[i + 1].slope)) {
          std::swap(top[i], top[i + 1]);
          std::swap(e[i], e[i + 1]);
        }
    // The step ends at the first crossing of neighbouring edges, so the x order found at y holds
    // down to `end`.
    int64_t end = to;
    for (int i = 0; i + 1 < 4; ++i) {
      const int64_t a = e[i].At(end), b = e[i + 1].At(end);
      if (b >= a || (top[i] == top[i + 1] && e[i].slope == e[i + 1].slope)) continue;
      // With x 10 and 14 at the top and 20 and 14 at an end 20 rows down, gap is 4 and closing 4 +
      // 6 = 10, so the edges meet 4/10 of the way, 8 rows down. The product may need more than 64
      // bits.
      const int64_t gap = top[i + 1] - top[i], closing = gap + (a - b);
      int64_t m = y + static_cast<int64_t>(static_cast<__int128>(gap) * (end - y) / closing);
      // A crossing at or just below y would leave the step without height and the loop without
      // progress, so a step covers at least 16 units unless the range ends sooner.
      m = std::max(m, y + 16);
      end = std::min(end, m);
    }
    int64_t bottom[4];
    for (int i = 0; i < 4; ++i) bottom[i] = e[i].At(end);
    if (SnappedBelow(Saturate32(y), Saturate32(end))) {
      // Two leftmost edges of one trapezoid mean no overlap here. The gap between the inner edges
      // is still emitted if it is narrower than a pixel at both ends.
      const bool apart = e[0].tag == e[1].tag;
      if (!apart || EdgesNearlyEqual(top[1], top[2], bottom[1], bottom[2])) {
        int64_t lt = top[1], lb = bottom[1], rt = top[2], rb = bottom[2];
        Fixed16 ls = e[1].slope, rs = e[2].slope;
        // The least step height and rounding can carry the edges past each other at the bottom.
        // They are then joined midway (110 and 100 give 105), and the slopes are recomputed to
        // agree with the new ends.
        if (lb > rb) {
          lb = rb = lb + ((rb - lb) >> 1);
          ls = FixedDiv64(lb - lt, end - y);
          rs = FixedDiv64(rb - rt, end - y);
        }
        const Trapezoid t = MakeTrapezoid(Saturate32(lt), Saturate32(lb), Saturate32(rt), Saturate32(rb), ls, rs);
        if (!out.TrapezoidCallback(Saturate32(y), Saturate32(end), &t)) return 0;
      }
    }
    y = end;
  }
  return 1;
}

// ClipTrapezoidToBox needs one upright partner, so only two slanted shapes go through the sweep.
// An overlap is the same from either side: if the painted trapezoid is upright, it serves as the
// box and the clip piece is the shape being cut.
int ClipToPiece(Fixed16 a, Fixed16 b, const Trapezoid& t, const ClipPiece& p, SpanSink& out) {
  const Trapezoid& q = p.trapezoid;
  if (Slanted(t) && Slanted(q)) {
    const Line edges[4] = {{t.leftTopX, a, t.leftSlope, 0},
                           {t.rightTopX, a, t.rightSlope, 0},
                           {q.leftTopX, p.top, q.leftSlope, 1},
                           {q.rightTopX, p.top, q.rightSlope, 1}};
    return IntersectTrapezoids(edges, std::max(a, p.top), std::min(b, p.bottom), out);
  }
  if (!Slanted(t)) return ClipTrapezoidToBox(&q, p.top, p.bottom, t.leftTopX, t.rightTopX, a, b, out);
  return ClipTrapezoidToBox(&t, a, b, q.leftTopX, q.rightTopX, p.top, p.bottom, out);
}

}  // namespace

// Finds the first band whose bottom row is not above the row of `a`, starting from the band found
// last. With bands ending in rows 9, 19 and 29, the third current and `a` in row 12, the walk
// steps back once to the second. The band returned may begin below `a`. Past the last band the
// result is null and `current` stays as it was.
ClipBand* RegionNodeFrom(Fixed16 a) {
  ClipRegion* r = CurrentJob().pathState.clipRegion;
  if (!r || !r->current) return nullptr;
  ClipBand* sentinel = &r->bands;
  ClipBand* node = r->current;
  while (Row(node->bottom) < Row(a)) {
    node = node->next;
    if (node == sentinel) return nullptr;
  }
  while (node->prev != sentinel && Row(node->prev->bottom) >= Row(a)) node = node->prev;
  r->current = node;
  return node;
}

// Returns 0 only when the sink refuses; a trapezoid that meets no piece gives 1.
int ClipRegionTrapezoid(Fixed16 a, Fixed16 b, const Trapezoid* trapezoid, SpanSink& out) {
  const Trapezoid& t = *trapezoid;
  if (ZeroWidth(t) || a == b) return 1;
  ClipBand* node = RegionNodeFrom(a);
  if (!node) return 1;
  ClipBand* sentinel = &CurrentJob().pathState.clipRegion->bands;
  for (; node != sentinel && Row(b) >= Row(node->top); node = node->next) {
    // Stopping at the first piece that begins right of the trapezoid relies on the pieces of a
    // band being in order of leftBound.
    for (const ClipPiece* p = node->first; p && t.rightBound >= p->trapezoid.leftBound; p = p->next) {
      const Trapezoid& q = p->trapezoid;
      if (t.leftBound >= q.rightBound || t.rightBound <= q.leftBound || a > p->bottom || b <= p->top) continue;
      // Pieces of no width or height matter only to the stroker's wide lines.
      if ((ZeroWidth(q) || p->top == p->bottom) && !CurrentJob().recorder.rightEdgeMode) continue;
      if (!ClipToPiece(a, b, t, *p, out)) return 0;
    }
  }
  return 1;
}

// Out of line: the sink's test for a trapezoid inside the single box stays
// small.
[[gnu::noinline]] int ClipListTrapezoid(const BandClip& clip, Fixed16 a, Fixed16 b, const Trapezoid* trapezoid,
                                        SpanSink& out) {
  const Trapezoid& t = *trapezoid;
  if (ZeroWidth(t) || a == b) return 1;
  const bool single = clip.kind == kBandClipRectangle;
  const int boxes = single ? 1 : clip.boxCount;
  for (int i = 0; i < boxes; ++i) {
    const Fixed16 left = single ? clip.left : clip.boxes[i][0];
    const Fixed16 top = single ? clip.top : clip.boxes[i][1];
    const Fixed16 right = single ? clip.right : clip.boxes[i][2];
    const Fixed16 bottom = single ? clip.bottom : clip.boxes[i][3];
    if (Slanted(t)) {
      if (!ClipTrapezoidToBox(&t, a, b, left, right, top, bottom, out)) return 0;
      continue;
    }
    // Two upright shapes overlap in a plain rectangle: x 10 to 30 against a box from 20 to 50
    // leaves 20 to 30. If they merely touch, a rectangle without width or height still goes to the
    // sink.
    const Fixed16 x0 = std::max(t.leftTopX, left), x1 = std::min(t.rightTopX, right);
    const Fixed16 y0 = std::max(a, top), y1 = std::min(b, bottom);
    if (x1 >= x0 && y1 >= y0 && !out.RectangleCallback(x0, y0, x1, y1)) return 0;
  }
  return 1;
}

int ClipListSink::TrapezoidCallback(Fixed16 a, Fixed16 b, const Trapezoid* trapezoid) {
  const Trapezoid& t = *trapezoid;
  // A slanted trapezoid is cut into trapezoids only, each over part of its
  // height. (An upright one may become rectangles, which close piece groups.)
  if (Slanted(t)) {
    // Returning 1 without calling the sink counts the trapezoid as done. Once the page is out of
    // memory this shortcut is off, so the call goes on to the cut.
    if (bands_ && a <= b && HoldsNoPathLine(a, b) && !CurrentJob().page.PageOutOfMemory) return 1;
    if (clip_.kind == kBandClipRectangle && !ZeroWidth(t) && a != b &&
        WhollyInsideBox(t, a, b, std::min(clip_.left, clip_.right), std::max(clip_.left, clip_.right), clip_.top,
                        clip_.bottom))
      return out_.TrapezoidCallback(a, b, trapezoid);
  }
  return ClipListTrapezoid(clip_, a, b, trapezoid, out_);
}

// Promises the dropping done in TrapezoidCallback, so the conditions on bands_ and PageOutOfMemory
// must stay the same in both.
SpanSink::Lineless ClipListSink::LinelessTrapezoids() const {
  return bands_ && !CurrentJob().page.PageOutOfMemory ? Lineless::kSlantedDropped : Lineless::kKept;
}

// Returns 0 and leaves `out` untouched when the clip path has no points.
int BandClipOfPath(BandClipSource* out) {
  PathRecord& clip = CurrentJob().pathState.clipPath;
  if (clip.pointCount == 0) return 0;
  out->x0 = clip.minX;
  out->y0 = clip.minY;
  out->x1 = clip.maxX;
  out->y1 = clip.maxY;
  out->pointCount = static_cast<int32_t>(clip.pointCount);
  out->rectangular = (clip.flags & PathFlagRectangle) || (clip.pointCount > 1 && IsRectanglePath(&clip)) ? 1 : 0;
  out->exterior = (CurrentJob().pathState.clipKind & 2) ? 1 : 0;
  return 1;
}

int PrepareBandClip() {
  BandClipSource clip{};
  // Without points the clip lets nothing through and the painting code
  // draws nothing; the band clip is then the page's.
  const bool haveClip = BandClipOfPath(&clip) != 0;
  SetBandClip(haveClip ? &clip : nullptr);
  // A rectangular clip is fully described by its box, so a region is built only for other paths of
  // more than one point.
  return haveClip && !clip.rectangular && clip.pointCount > 1 ? BuildClipRegion(1) : 1;
}

namespace {
// A clipped bitmap's pieces, straight into the band lists.
class BitmapPieceSink final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) override {
    // Running out of memory counts as a refusal even if the put succeeded, which ends the walk
    // over the region.
    return BandPutTrapezoid(t, yTop, yBottom) && !CurrentJob().page.PageOutOfMemory;
  }
};
}  // namespace

SpanSink& ClipInForce::sink() {
  if (clip_.kind == kBandClipRegion) return region_;
  return list_;
}

// The right and bottom sides are cut exactly, while a left or top side that has to move goes to a
// whole pixel. The coordinates are changed even when the result is false, meaning nothing is left.
bool CutToClipBox(const BandClip& clip, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) {
  *x1 = std::min<int64_t>(*x1, clip.right);
  *y1 = std::min<int64_t>(*y1, clip.bottom);
  // Halves round up: 10.5 becomes 11 and 10.25 becomes 10.
  auto rounded = [](int64_t v) { return (v + 0x8000) & ~int64_t{0xFFFF}; };
  if (*x0 < clip.left) *x0 = rounded(clip.left);
  if (*y0 < clip.top) *y0 = rounded(clip.top);
  return *x1 > *x0 && *y1 > *y0;
}

int PutClippedBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record) {
  if (CurrentJob().recorder.clip.kind != kBandClipRegion) return BandPutBitmap(x0, y0, x1, y1, record);
  BandBitmapPieces pieces;
  if (!OpenBandBitmapPieces(x0, y0, x1, y1, record, &pieces)) return 0;
  BitmapPieceSink sink;
  // The pieces are closed whether or not the walk succeeded, and its result is handed to the
  // close.
  return CloseBandBitmapPieces(pieces, ClipRegionTrapezoid(pieces.top, pieces.bottom, &pieces.rectangle, sink));
}

// Walks the bands from the first one and leaves `current` alone, so it does not disturb the place
// RegionNodeFrom keeps.
int ClipRectangleToRegion(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, SpanSink& out) {
  ClipRegion* r = CurrentJob().pathState.clipRegion;
  if (!r || !r->current) return 1;
  const ClipBand* sentinel = &r->bands;
  for (const ClipBand* node = sentinel->next; node != sentinel; node = node->next) {
    if (node->bottom < y0 || node->top > y1) continue;
    for (const ClipPiece* p = node->first; p; p = p->next) {
      const Trapezoid& q = p->trapezoid;
      // Compares the real x ends of the piece, and goes on to the next piece instead of stopping,
      // so no left to right order is needed here.
      if (p->bottom < y0 || p->top > y1 || std::max(q.rightTopX, q.rightBottomX) < x0 ||
          std::min(q.leftTopX, q.leftBottomX) > x1)
        continue;
      if (!ClipTrapezoidToBox(&p->trapezoid, p->top, p->bottom, x0, x1, y0, y1, out)) return 0;
    }
  }
  return 1;
}

}  // namespace rm
