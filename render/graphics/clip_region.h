// Clip regions: a clip path that is not a plain rectangle, scan-converted
// once into trapezoid pieces filed by rows in band nodes. Painting cuts its
// trapezoids against the pieces of the nodes they touch; the visible parts
// leave through TrapezoidCallback.
//
// The region belongs to the path state and is shared by reference count
// with the graphics-state levels saved while it was in force; it is built
// on first use after every change of the clip path.
//
// Rectangular clips never build a region: ClipListTrapezoid cuts against
// the recorder's single clip box or its list of boxes (exterior clipping of
// a rectangle).
#pragma once
#include <cstdint>

#include "raster/fixed16.h"
#include "raster/trapezoid.h"

namespace rm {

struct ClipPiece {
  Trapezoid trapezoid;
  Fixed16 top, bottom;
  ClipPiece* next;  // the node's pieces, sorted by left bound
};

struct ClipBand {
  Fixed16 bottom, top;
  ClipPiece* first;
  ClipBand* next;
  ClipBand* prev;
};

struct ClipRegion {
  int32_t refCount;  // the path state and every saved level that shares it
  void* blocks;      // storage blocks, each beginning with the link to the next
  uint8_t* cursor;   // next free byte of the newest block
  int32_t free;      // bytes left in it
  uint32_t used;     // bytes handed out
  ClipBand bands;    // sentinel of the circular node list, top to bottom
  ClipBand* current; // where the last search ended; null when empty
  int32_t built;     // 1 once built (an empty region is built too)
};

// Makes sure the path state's region exists and is built from the clip
// path: one node per 256-line band (perBand 1, for painting) or one node for
// the whole height (0, for the clip intersection). 0 when memory ran out
// (nothing of the failed build stays).
int BuildClipRegion(int perBand);

// The path state lets go of its region (clip operators, page start and
// end); a region shared with a saved level stays with that level.
void FreeClipRegion();
// One more saved level holds `region`.
void RetainClipRegion(ClipRegion* region);
// After a graphics-state level was copied back into the path state:
// `previous` is the region the path state held before, `chainShared` 1 when
// the clip path chain given up by the restore is still held by another
// level (so the clip path is unchanged).
void ReleaseClipRegion(ClipRegion* previous, int chainShared);
// The scan converter's exterior flag cleared.
void ClearExteriorFill();

// Trapezoid functions: the parts of a trapezoid inside the region, inside
// the recorder's clip box or its box list.
int ClipRegionTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid);
int ClipListTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid);
// The parts of a filled rectangle inside the region, through
// ClipTrapezoidToBox against each piece it overlaps.
int ClipRectangleToRegion(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1);

// Hairline clippers: the part of a segment (upper end first) inside the
// box [left, right] x [top, bottom], inside a clip piece, or inside the
// clip region, to SegmentCallback with the segment's own slope. The last
// callback result (1 when nothing was visible).
struct Segment;
int ClipSegmentToBox(const Segment* segment, Fixed16 left, Fixed16 right, Fixed16 top, Fixed16 bottom);
int ClipSegmentToTrapezoid(const Segment* segment, const ClipPiece& piece);
int ClipRegionSegment(const Segment* segment);

// What the band recorder asks of the clip code (its inputs' occupants): the
// clip path as the band clip sees it (0 when there is none: painting is
// clipped to the page), the region built per band, and a piece of a clipped
// bitmap cut to the region straight into the band lists.
struct BandClipSource;
int BandClipOfPath(BandClipSource* out);
int BuildBandClipRegion();
int ClipBitmapPieceToRegion(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid);

// Nodes and pieces of the path state's region, for tests and diagnostics.
int ClipRegionNodeCount();
int ClipRegionPieceCount();

}  // namespace rm
