// Building, filing and sharing clip regions.
#include "graphics/clip_region.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/paint_path.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "graphics/scan_edges_p.h"

namespace rm {

namespace {

using scan::Truncated;

constexpr uint32_t kRegionBlockBytes = 8192;
constexpr Fixed16 kBandHeight = 0x1000000;  // 256 lines
constexpr Fixed16 kSentinelBuilt = 0x7FFFFFFF;
constexpr Fixed16 kSentinelFresh = INT32_MIN;


ClipRegion* Region() { return CurrentJob().pathState.clipRegion; }

void ResetNodes(ClipRegion* r) {
  r->bands.next = r->bands.prev = &r->bands;
  r->bands.first = nullptr;
  r->bands.top = r->bands.bottom = kSentinelFresh;
  r->current = nullptr;
  r->built = 0;
}

void FreeStorage(ClipRegion* r) {
  for (void* b = r->blocks; b;) {
    void* next = *static_cast<void**>(b);
    ModuleFree(b);
    b = next;
  }
  r->blocks = nullptr;
  r->cursor = nullptr;
  r->free = -1;
  r->used = 0;
  ResetNodes(r);
}

void* ClipRegionAlloc(ClipRegion* r, uint32_t bytes) {
  bytes = (bytes + 7) & ~7u;
  if (r->free < 0 || static_cast<uint32_t>(r->free) < bytes) {
    const uint32_t header = 16;  // the link, kept 16-byte aligned
    const uint32_t size = (bytes + header + kRegionBlockBytes - 1) / kRegionBlockBytes * kRegionBlockBytes;
    void* block = ModuleAlloc(size);
    if (!block) return nullptr;
    *static_cast<void**>(block) = r->blocks;
    r->blocks = block;
    r->cursor = static_cast<uint8_t*>(block) + header;
    r->free = static_cast<int32_t>(size - header);
  }
  void* p = r->cursor;
  r->cursor += bytes;
  r->free -= static_cast<int32_t>(bytes);
  r->used += bytes;
  return p;
}

int AppendNode(ClipRegion* r, Fixed16 top, Fixed16 bottom) {
  if (top >= bottom) return 1;
  auto* node = static_cast<ClipBand*>(ClipRegionAlloc(r, sizeof(ClipBand)));
  if (!node) return 0;
  node->top = top;
  node->bottom = bottom;
  node->first = nullptr;
  node->next = &r->bands;
  node->prev = r->bands.prev;
  r->bands.prev->next = node;
  r->bands.prev = node;
  return 1;
}

int AddClipBands(ClipRegion* r, Fixed16 top, Fixed16 bottom, int perBand) {
  top = std::max(top, CurrentJob().scan.page.top);
  bottom = std::min(bottom, CurrentJob().scan.page.bottom);
  if (top >= bottom) return 1;
  if (!perBand) return AppendNode(r, top, bottom);
  const int first = FixedInt(top) >> 8, last = FixedInt(bottom) >> 8;
  for (int b = first; b <= last; ++b) {
    const Fixed16 nodeTop = b == first ? top : b * kBandHeight;
    const Fixed16 nodeBottom = b == last ? bottom : (b + 1) * kBandHeight;
    if (!AppendNode(r, nodeTop, nodeBottom)) return 0;
  }
  return 1;
}

Fixed16 Along(Fixed16 x, Fixed16 slope, int64_t dy) { return Saturate32(scan::AlongEdge(x, slope, dy)); }

// The piece's top (or bottom) moved to y, its x values along the slopes
// from the top.
void MoveEnd(ClipPiece* p, Fixed16 y, bool top) {
  const int64_t dy = static_cast<int64_t>(y) - p->top;
  Trapezoid& t = p->trapezoid;
  (top ? t.leftTopX : t.leftBottomX) = Along(t.leftTopX, t.leftSlope, dy);
  (top ? t.rightTopX : t.rightBottomX) = Along(t.rightTopX, t.rightSlope, dy);
  (top ? p->top : p->bottom) = y;
  SetTrapezoidBounds(&t);
}
void MoveTop(ClipPiece* p, Fixed16 y) { MoveEnd(p, y, true); }
void MoveBottom(ClipPiece* p, Fixed16 y) { MoveEnd(p, y, false); }

void InsertClipPiece(ClipPiece* piece, ClipBand* node) {
  ClipPiece** at = &node->first;
  while (*at && (*at)->trapezoid.leftBound <= piece->trapezoid.leftBound) at = &(*at)->next;
  piece->next = *at;
  *at = piece;
}

ClipPiece* StorePiece(ClipRegion* r, const ClipPiece& piece) {
  auto* p = static_cast<ClipPiece*>(ClipRegionAlloc(r, sizeof(ClipPiece)));
  if (p) *p = piece;
  return p;
}

// The right edge left of x = 0 at one end: the piece ends where it reaches
// x = 0 (the slopes stay). False when nothing is left.
bool TrimLeftOfZero(ClipPiece* p) {
  Trapezoid& t = p->trapezoid;
  if (t.rightTopX >= 0 && t.rightBottomX >= 0) return true;
  if (t.rightTopX < 0 && t.rightBottomX < 0) return false;
  const int64_t height = static_cast<int64_t>(p->bottom) - p->top;
  const int64_t run = static_cast<int64_t>(t.rightBottomX) - t.rightTopX;
  const Fixed16 y =
      Saturate32(p->top + static_cast<int64_t>(static_cast<__int128>(-static_cast<int64_t>(t.rightTopX)) * height / run));
  if (t.rightTopX < 0)
    MoveTop(p, y);
  else
    MoveBottom(p, y);
  t.rightTopX = std::max(t.rightTopX, 0);
  t.rightBottomX = std::max(t.rightBottomX, 0);
  SetTrapezoidBounds(&t);
  return p->top < p->bottom;
}

int AddClipTrapezoid(Fixed16 top, Fixed16 bottom, const Trapezoid* trapezoid) {
  ClipRegion* r = Region();
  if (bottom < 0 || (trapezoid->rightTopX < 0 && trapezoid->rightBottomX < 0)) return 1;
  ClipPiece piece{*trapezoid, top, bottom, nullptr};
  if (piece.top < 0) MoveTop(&piece, 0);
  if (!TrimLeftOfZero(&piece)) return 1;
  ClipBand* sentinel = &r->bands;
  if (sentinel->next == sentinel) return 1;
  // Pieces are kept within the nodes' rows.
  if (piece.top < sentinel->next->top) MoveTop(&piece, sentinel->next->top);
  if (piece.bottom > sentinel->prev->bottom) MoveBottom(&piece, sentinel->prev->bottom);
  if (piece.top >= piece.bottom) return 1;

  ClipBand* node = sentinel->prev;
  while (node != sentinel && node->top >= piece.bottom) node = node->prev;
  // Split off the part in each node below the one that holds the top.
  while (node != sentinel && piece.top < node->top) {
    ClipPiece part = piece;
    MoveTop(&part, node->top);
    ClipPiece* stored = StorePiece(r, part);
    if (!stored) return 0;
    InsertClipPiece(stored, node);
    piece.trapezoid.leftBottomX = part.trapezoid.leftTopX;
    piece.trapezoid.rightBottomX = part.trapezoid.rightTopX;
    piece.bottom = node->top;
    SetTrapezoidBounds(&piece.trapezoid);
    node = node->prev;
  }
  if (node == sentinel) return 1;
  ClipPiece* stored = StorePiece(r, piece);
  if (!stored) return 0;
  InsertClipPiece(stored, node);
  return 1;
}

// The region's collector: every piece is filed into the region being built.
class RegionCollector final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 top, Fixed16 bottom, const Trapezoid* t) override {
    return AddClipTrapezoid(top, bottom, t);
  }
};

// The collector of a clip path that reaches beyond the page: each piece is
// cut to the page box before it is filed into the region being built.
int PageClipTrapezoid(Fixed16 top, Fixed16 bottom, const Trapezoid* trapezoid) {
  RegionCollector region;
  const auto& page = CurrentJob().scan.page;
  BoxClipSink pageCut(page.left, page.top, page.right, page.bottom, region);
  return pageCut.TrapezoidCallback(top, bottom, trapezoid);
}

class PageClipCollector final : public SpanSink {
 public:
  int TrapezoidCallback(Fixed16 top, Fixed16 bottom, const Trapezoid* t) override {
    return PageClipTrapezoid(top, bottom, t);
  }
};

// An intersection's result: every figure of five points is one trapezoid
// (top-left, top-right, bottom-right, bottom-left).
int ReadTrapezoidFigures(const PathRecord& clip, SpanSink& collect) {
  PathPointWalker walk(clip);
  while (walk.Remaining() >= 5) {
    const PathPoint* p[5];
    for (int k = 0; k < 5; ++k) p[k] = walk.Next();
    const Fixed16 top = Truncated(p[0]->y), bottom = Truncated(p[2]->y);
    if (bottom < top) continue;
    const Fixed16 lt = Truncated(p[0]->x), rt = Truncated(p[1]->x), rb = Truncated(p[2]->x), lb = Truncated(p[3]->x);
    const int64_t height = static_cast<int64_t>(bottom) - top;
    const Fixed16 ls = lb == lt || height == 0 ? 0 : FixedDiv64(static_cast<int64_t>(lb) - lt, height);
    const Fixed16 rs = rb == rt || height == 0 ? 0 : FixedDiv64(static_cast<int64_t>(rb) - rt, height);
    const Trapezoid t = MakeTrapezoid(lt, lb, rt, rb, ls, rs);
    if (!collect.TrapezoidCallback(top, bottom, &t)) return 0;
  }
  return 1;
}

// A full-width piece from page left to right over [top, bottom].
int AddFullWidth(SpanSink& collect, Fixed16 top, Fixed16 bottom) {
  if (top >= bottom) return 1;
  const Trapezoid t = MakeTrapezoid(CurrentJob().scan.page.left, CurrentJob().scan.page.left, CurrentJob().scan.page.right, CurrentJob().scan.page.right, 0, 0);
  return collect.TrapezoidCallback(top, bottom, &t);
}

int Build(ClipRegion* r, int perBand) {
  const PathRecord& clip = CurrentJob().pathState.clipPath;
  const bool exterior = (CurrentJob().pathState.clipKind & 2) != 0;
  RegionCollector region;
  // A clip path reaching beyond the page is cut to the page box first.
  PageClipCollector pageCut;
  SpanSink* collect = &region;
  Fixed16 top, bottom;
  if (exterior) {
    // The outside of the path is the printable page less the path's inside.
    // The sweep hands the outside as pieces reaching from x = -0x80000000 to
    // 0x7FFFFFFF beside the path: they are cut to the page box like those of
    // a path beyond the page: an exterior region lets nothing through right
    // of the printable edge, like the full-width strips above and below the
    // path and like an exterior rectangle's clip boxes.
    CurrentJob().scan.exteriorFill = 1;
    top = CurrentJob().scan.page.top;
    bottom = CurrentJob().scan.page.bottom;
    collect = &pageCut;
  } else {
    top = Truncated(clip.minY);
    bottom = Truncated(clip.maxY);
    if (Truncated(clip.minX) < CurrentJob().scan.page.left || top < CurrentJob().scan.page.top || Truncated(clip.maxX) > CurrentJob().scan.page.right ||
        bottom > CurrentJob().scan.page.bottom) {
      collect = &pageCut;
    }
  }
  if (!AddClipBands(r, top, bottom, perBand)) return 0;
  if (clip.flags & PathFlagTrapezoids) {
    if (!ReadTrapezoidFigures(clip, *collect)) return 0;
  } else {
    CurrentJob().scan.paintPhase = PaintPhase::kFillOnly;
    // With no edge the sweep does not run: the outside is the whole page.
    CurrentJob().scan.sweepFirstY = CurrentJob().scan.sweepLimitY = CurrentJob().scan.page.bottom;
    if (!FillPathArea(clip, FillRuleOf(CurrentJob().pathState.clipKind & 1), *collect)) return 0;
  }
  if (exterior) {
    if (!AddFullWidth(*collect, CurrentJob().scan.page.top, std::min(CurrentJob().scan.sweepFirstY, CurrentJob().scan.page.bottom))) return 0;
    if (!AddFullWidth(*collect, std::max(CurrentJob().scan.sweepLimitY, CurrentJob().scan.page.top), CurrentJob().scan.page.bottom)) return 0;
  }
  return 1;
}

}  // namespace

int BuildClipRegion(int perBand) {
  ClipRegion* r = Region();
  if (!r) {
    r = static_cast<ClipRegion*>(ModuleAlloc(sizeof(ClipRegion)));
    if (!r) return 0;
    std::memset(r, 0, sizeof *r);
    r->refCount = 1;
    r->free = -1;
    ResetNodes(r);
    CurrentJob().pathState.clipRegion = r;
  }
  if (r->built) return 1;
  CurrentJob().scan.page = {CurrentJob().device.PageClipLeft * kFixedOne, CurrentJob().device.PageClipTop * kFixedOne,
            CurrentJob().device.PageClipRight * kFixedOne, CurrentJob().device.PageClipBottom * kFixedOne};
  const int ok = Build(r, perBand);
  CurrentJob().scan.exteriorFill = 0;
  if (!ok) {
    FreeStorage(r);
    return 0;
  }
  if (r->bands.next != &r->bands) r->current = r->bands.next;
  r->bands.bottom = kSentinelBuilt;
  r->built = 1;
  return 1;
}

void FreeClipRegion() {
  ClipRegion* r = Region();
  if (!r) return;
  if (r->refCount > 1) {
    --r->refCount;
  } else {
    FreeStorage(r);
    ModuleFree(r);
  }
  CurrentJob().pathState.clipRegion = nullptr;
}

void RetainClipRegion(ClipRegion* region) {
  if (region) ++region->refCount;
}

void ReleaseClipRegion(ClipRegion* previous, int chainShared) {
  if (!previous) return;
  if (previous->refCount > 1) {
    --previous->refCount;
    return;
  }
  // Held by the state given up alone. When the restored level has the same
  // clip path and no region of its own, the built region stays.
  if (chainShared && !CurrentJob().pathState.clipRegion) {
    CurrentJob().pathState.clipRegion = previous;
    return;
  }
  FreeStorage(previous);
  ModuleFree(previous);
}

void ClearExteriorFill() { CurrentJob().scan.exteriorFill = 0; }

int ClipRegionNodeCount() {
  const ClipRegion* r = Region();
  int n = 0;
  if (r)
    for (const ClipBand* b = r->bands.next; b != &r->bands; b = b->next) ++n;
  return n;
}

int ClipRegionPieceCount() {
  const ClipRegion* r = Region();
  int n = 0;
  if (r)
    for (const ClipBand* b = r->bands.next; b != &r->bands; b = b->next)
      for (const ClipPiece* p = b->first; p; p = p->next) ++n;
  return n;
}

}  // namespace rm
