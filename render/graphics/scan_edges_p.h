// The edges of one fill, shared by edge building and the sweep.
#pragma once
#include <cstdint>

#include "graphics/scan_convert.h"

namespace rm {
namespace scan {

struct PathEdge {
  PathEdge* next;  // free chain while unused; the active list during the sweep
  PathEdge* prev;
  Fixed16 slope;   // dx/dy from top to bottom
  Fixed16 topX, topY;
  Fixed16 bottomX, bottomY;  // bottomY > topY
  union {
    Fixed16 currentX;   // x at the current event y (the active list's sort key)
    Fixed16 fallenAt;   // (the sweep of a large fill) a band bottom where it lies left of its left neighbour
  };
  union {
    Fixed16 nextX;       // x at the next event y
    uint32_t pairStamp;  // (the sweep of a large fill) changed with the right neighbour
  };
  int16_t direction;  // +1 when the path runs down along the edge, -1 up
  int64_t lineBase;  // LineBase of the edge: x at y is (slope x y + lineBase) >> 16
};

constexpr int kEdgesPerBlock = 100;

struct EdgeBlock {
  EdgeBlock* next;  // in the order the blocks were made
  PathEdge edges[kEdgesPerBlock];
};

// One fill's edges. A fill started inside another (a clip region built while
// painting) has a list of its own; the outer list is put back when it ends.
// The list lives in the frame of the fill: its first block and, for up to a
// block's edges, the sorted array are part of it, so that a small path costs
// no allocation; further blocks and a longer array come from the heap.
struct EdgeList {
  EdgeBlock* firstBlock;
  EdgeBlock* lastBlock;
  int32_t blockCount;
  int32_t usedInLast;   // edges taken from the last block
  int32_t edgeCount;
  int32_t failed;       // an edge block could not be had
  PathEdge** sorted;    // edgeCount + 1 entries, null-terminated (SortEdges)
  // Every edge's bottom y in ascending order, INT32_MAX after them
  // (SortEdges; in the block of `sorted` when that is allocated).
  Fixed16* bottoms;
  EdgeBlock first;      // the first block (firstBlock)
  PathEdge* sortedSpace[kEdgesPerBlock + 1];  // `sorted` while the edges fit
  Fixed16 bottomSpace[kEdgesPerBlock + 1];    // `bottoms` while the edges fit
};


// Takes the next free edge; null (the list marked failed) when no block can
// be had even after the bands were flushed.
PathEdge* NewEdge();
// The edges in the order they were made, sorted by top y, top x and slope,
// and (withBottoms) their bottoms in order. 0 when the arrays cannot be
// allocated.
int SortEdges(bool withBottoms = true);
// The sweep over the current edge list.
int FillPathSpans(Fixed16 yLimit, int16_t rule, SpanSink& emit);
// FillPathArea offers a fill of this many edges or more to
// FillLargePathSpans.
constexpr int32_t kLargeFill = 512;
// Whether the fill's bands meet on average at least kBusyFill edges: its
// edges' heights add up to that many times its height. (A band of few edges
// walks them faster than the sweep of FillLargePathSpans keeps its pairs.)
constexpr int64_t kBusyFill = 24;
bool BusyFill(const EdgeList& list);
// The same sweep for a fill of many edges (which a band meets few of near
// a crossing); -1, with nothing done, when it does not suit the fill
// (exterior mode, edges beyond its range, or with busyOnly a fill that is
// not busy) or its room cannot be had. A fill whose bands cross so often
// that the sweep costs more than the general one is handed over to the
// general sweep at a band boundary (unless !mayHandOver); *handedOverAt
// is that height, INT32_MIN when the sweep went to the end.
int FillLargePathSpans(Fixed16 yLimit, int16_t rule, SpanSink& emit, bool busyOnly = true, bool mayHandOver = true,
                       Fixed16* handedOverAt = nullptr);

// x + slope x dy (dy a Fixed16 height, possibly beyond 32 bits), rounded
// like FixedMul: the product to the nearest 1/65536, halves away from 0.
inline int64_t AlongEdge(int64_t x, Fixed16 slope, int64_t dy) {
  const __int128 product = static_cast<__int128>(dy) * slope;
  return x + static_cast<int64_t>(product >= 0 ? (product + 0x8000) >> 16 : -((-product + 0x8000) >> 16));
}
// x x 65536 of an edge's line at y = 0, with the rounding folded in. x at a
// height y below the top is top x + slope x (y - top y), the product rounded
// to the nearest 1/65536, halves away from 0. Below the top the product has
// the sign of the slope, so that rounding is a floor after adding 0x8000,
// less one for a negative slope; top x x 65536 joins the same floor. The
// base stays below 2^63 in magnitude, and so does x x 65536 at any height of
// the edge (slope x height is at most about |dx| x 65536).
inline int64_t LineBase(Fixed16 topX, Fixed16 topY, Fixed16 slope) {
  return static_cast<int64_t>(topX) * kFixedOne - static_cast<int64_t>(slope) * topY + 0x8000 - (slope < 0 ? 1 : 0);
}
// x of an edge at height y, rounded, in 64 bits (y may lie beyond 16 bits
// of the edge's top).
int64_t EdgeXAt(const PathEdge& edge, int64_t y);
// A path coordinate in Fixed16, truncated toward zero; points beyond +-32767
// pixels are pulled onto that line.
Fixed16 PathFixed(float v);
// A clip coordinate in Fixed16 (FixedFromDouble: truncated toward zero,
// saturated, NaN 0).
Fixed16 Truncated(float v);

}  // namespace scan
}  // namespace rm
