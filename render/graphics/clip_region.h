// Clip regions: a clip path that is not a plain rectangle, scan-converted
// once into trapezoid pieces filed by rows in band nodes. Painting cuts its
// trapezoids against the pieces of the nodes they touch (ClipRegionSink);
// the visible parts go on to the sink it wraps.
//
// The region belongs to the path state and is shared by reference count
// with the graphics-state levels saved while it was in force; it is built
// on first use after every change of the clip path.
//
// Rectangular clips never build a region: ClipListSink cuts against the
// band clip's single clip box or its list of boxes (exterior clipping of a
// rectangle). ClipInForce picks the one for the clip in force.
#pragma once
#include <cstdint>

#include "graphics/span_sink.h"
#include "raster/fixed16.h"
#include "raster/trapezoid.h"

namespace rm {

struct BandClip;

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

// The clip walkers: the parts of a trapezoid inside the path state's region,
// or inside the band clip's box or box list, handed to `out` (the latter
// hands axis-aligned pieces over as rectangles).
int ClipRegionTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid, SpanSink& out);
int ClipListTrapezoid(const BandClip& clip, Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid, SpanSink& out);
// True when ClipTrapezoidToBox would hand `t` (over [top, bottom]) on whole
// to the box [left, right] x [boxTop, boxBottom] (left <= right): it lies
// inside the box and is not refused by the cut's first tests. The walkers
// hand such a trapezoid straight on.
inline bool WhollyInsideBox(const Trapezoid& t, Fixed16 top, Fixed16 bottom, Fixed16 left, Fixed16 right,
                            Fixed16 boxTop, Fixed16 boxBottom) {
  return t.leftTopX >= left && t.leftBottomX >= left && t.rightTopX <= right && t.rightBottomX <= right &&
         top >= boxTop && bottom <= boxBottom && bottom > boxTop && top < boxBottom && (t.leftTopX <= right || t.leftBottomX <= right) &&
         (t.rightTopX >= left || t.rightBottomX >= left);
}

// The parts of a filled rectangle inside the region, through
// ClipTrapezoidToBox against each piece it overlaps.
int ClipRectangleToRegion(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, SpanSink& out);

// The first node of the path state's region whose rows reach down to line
// `top` (its search starts where the last one ended); null when the region
// is empty or ends above.
ClipBand* RegionNodeFrom(Fixed16 top);

// Hairline clippers: the part of a segment (upper end first) inside the
// box [left, right] x [top, bottom], inside a clip piece, inside the path
// state's region or inside the band clip's box or box list, to `out`
// with the segment's own slope. 0 when `out` refused.
int ClipSegmentToBox(const Segment* segment, Fixed16 left, Fixed16 right, Fixed16 top, Fixed16 bottom, SpanSink& out);
int ClipSegmentToTrapezoid(const Segment* segment, const ClipPiece& piece, SpanSink& out);
int ClipRegionSegment(const Segment* segment, SpanSink& out);
int ClipListSegment(const BandClip& clip, const Segment* segment, SpanSink& out);

// Clipping sinks: what reaches them goes on to `out` cut to the clip, as
// the clip stands when each piece arrives.
class ClipRegionSink final : public SpanSink {
 public:
  explicit ClipRegionSink(SpanSink& out) : out_(out) {}
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override {
    return ClipRegionTrapezoid(yTop, yBottom, trapezoid, out_);
  }
  int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) override {
    return ClipRectangleToRegion(x0, y0, x1, y1, out_);
  }
  int SegmentCallback(const Segment* segment) override { return ClipRegionSegment(segment, out_); }
  // The parts of a trapezoid go to out_ as trapezoids within its height:
  // all are dropped when out_ drops every line-less one.
  Lineless LinelessTrapezoids() const override {
    return out_.LinelessTrapezoids() == Lineless::kDropped ? Lineless::kDropped : Lineless::kKept;
  }

 private:
  SpanSink& out_;
};
class ClipListSink final : public SpanSink {
 public:
  ClipListSink(const BandClip& clip, SpanSink& out) : clip_(clip), out_(out), bands_(false) {}
  // Into the band lists: a slanted trapezoid that holds no line for them
  // (HoldsNoPathLine) is dropped before it is cut, as all its parts would be.
  ClipListSink(const BandClip& clip, BandSink& out) : clip_(clip), out_(out), bands_(true) {}
  // ClipListTrapezoid, a trapezoid inside the single clip box handed on
  // without a call to the walker.
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) override;
  int SegmentCallback(const Segment* segment) override { return ClipListSegment(clip_, segment, out_); }
  // Into the band lists the slanted ones, as the drop above.
  Lineless LinelessTrapezoids() const override;

 private:
  const BandClip& clip_;
  SpanSink& out_;
  bool bands_;
};

// `out` behind the clip in force: the region's sink under a clip region,
// the box list's under a single box or a list of boxes.
class ClipInForce {
 public:
  ClipInForce(const BandClip& clip, SpanSink& out) : clip_(clip), list_(clip, out), region_(out) {}
  ClipInForce(const BandClip& clip, BandSink& out) : clip_(clip), list_(clip, out), region_(out) {}
  SpanSink& sink();

 private:
  const BandClip& clip_;
  ClipListSink list_;
  ClipRegionSink region_;
};

// A filled rectangle cut to the single clip box: an edge beyond the box
// moves to the box's side (the top and left sides rounded to the nearest
// pixel boundary). false when nothing is left.
bool CutToClipBox(const BandClip& clip, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1);

// The clip path as the band clip takes it; 0 when it has no points: nothing
// is visible, and every drawing operator draws nothing (an empty clip path
// is a clip that leaves no area, not the absence of a clip: every page
// starts with the page rectangle as its clip path).
struct BandClipSource;
int BandClipOfPath(BandClipSource* out);
// Before each painting operation: the band clip of the current clip path
// (SetBandClip), and under a clip region the region built per band. 0 when
// the region cannot be built.
int PrepareBandClip();
// A bitmap (glyph or pen stamp) into the band lists under the clip in force:
// BandPutBitmap, or under a clip region the pieces of its rectangle inside
// the region.
int PutClippedBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record);

// Nodes and pieces of the path state's region, for tests and diagnostics.
int ClipRegionNodeCount();
int ClipRegionPieceCount();

}  // namespace rm
