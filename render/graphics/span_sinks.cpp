// The span sinks' default operations and the standard sinks.
#include "graphics/span_sink.h"

#include <algorithm>
#include <initializer_list>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/fixed_math.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "codecs/small_bitmap.h"
#include "graphics/clip_region.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_convert.h"
#include "raster/band_command.h"
#include "raster/recorder.h"

namespace rm {


namespace {

// SetXlError returns 0, so callers can return this directly as the refusal that stops whatever is
// feeding the sink.
int OutOfMemory() { return SetXlError(InsufficientMemory, KERNEL); }

// Bands of the lines from y0 to y1 (Fixed16, either order).
void CloseGroupsOf(Fixed16 y0, Fixed16 y1) {
  CloseBandPieceGroups(std::min(FixedInt(y0), FixedInt(y1)) >> 8, std::max(FixedInt(y0), FixedInt(y1)) >> 8);
}

// A float holds 24 significant bits, so coordinates beyond 256 pixels in magnitude can lose the
// lowest bits of their fraction.
float ToFloat(Fixed16 v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

DevicePoint WorkPoint(Fixed16 x, Fixed16 y) { return {ToFloat(x), ToFloat(y)}; }

// A figure of four corners in CurrentJob().scan.clipWorkPath.
int AppendWorkFigure(DevicePoint a, DevicePoint b, DevicePoint c, DevicePoint d) {
  return AppendQuadFigure(&CurrentJob().scan.clipWorkPath, a, b, c, d) ? 1 : OutOfMemory();
}

// A parallelogram or triangle command of six Fixed16 words.
int RecordShape(uint32_t command, std::initializer_list<Fixed16> values) {
  // There is room for the command and six values; a longer list would write past the end.
  uint32_t words[7] = {command};
  uint32_t n = 1;
  // The cast keeps the bit pattern, so a negative coordinate survives: -1.0 is stored as
  // 0xFFFF0000.
  for (Fixed16 v : values) words[n++] = static_cast<uint32_t>(v);
  return RecordCommand(words, n) ? 1 : OutOfMemory();
}

}  // namespace

void ResetClipWorkPath() {
  // The blocks must be released before the record is overwritten, because the assignment below
  // discards the pointer to them.
  if (CurrentJob().scan.clipWorkPath.pointCount) FreePathBlocks(CurrentJob().scan.clipWorkPath.first);
  CurrentJob().scan.clipWorkPath = PathRecord{};
}

int PutPathTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom) {
  ToPathLines(&yTop, &yBottom);
  return BandPutTrapezoid(trapezoid, yTop, yBottom);
}

int TrapezoidToPath(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  // The corners go round the outline, top left to top right, then bottom right to bottom left.
  // Listing both edges downward would make the outline cross itself.
  return AppendWorkFigure(WorkPoint(t->leftTopX, yTop), WorkPoint(t->rightTopX, yTop),
                          WorkPoint(t->rightBottomX, yBottom), WorkPoint(t->leftBottomX, yBottom));
}

int RectangleToPath(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return AppendWorkFigure(WorkPoint(x0, y0), WorkPoint(x1, y0), WorkPoint(x1, y1), WorkPoint(x0, y1));
}

int SegmentToPath(const Segment* s) {
  const DevicePoint a = WorkPoint(s->x0, s->y0), b = WorkPoint(s->x1, s->y1);
  // Doubling each end gives a closed figure that encloses no area, so a hairline can be stored
  // through the same four-corner path as the other shapes.
  return AppendWorkFigure(a, a, b, b);
}

int SpanSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  // Equal top and bottom x with zero slopes make both edges upright. The call below is virtual, so
  // a sink that defines just the trapezoid operation still receives rectangles, with y0 taken as
  // the top.
  const Trapezoid t = MakeTrapezoid(x0, x0, x1, x1, 0, 0);
  return TrapezoidCallback(y0, y1, &t);
}

int SpanSink::SegmentCallback(const Segment*) { return SetXlError(IllegalTag, VECTOR); }

int SpanSink::ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) {
  // The corners follow the outline, as ConvexToTrapezoids pairs neighbours into edges. Each sum is
  // made in 64 bits and clamped once: 30000.0 plus 10000.0 would overflow Fixed16 and becomes its
  // largest value. The far corner is summed from the unclamped terms.
  const Fixed16 c[4][2] = {{x, y},
                           {Saturate32(int64_t{x} + dx1), Saturate32(int64_t{y} + dy1)},
                           {Saturate32(int64_t{x} + dx1 + dx2), Saturate32(int64_t{y} + dy1 + dy2)},
                           {Saturate32(int64_t{x} + dx2), Saturate32(int64_t{y} + dy2)}};
  return ConvexToTrapezoids(c, 4, *this);
}

int SpanSink::TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) {
  const Fixed16 c[3][2] = {{xa, ya}, {xb, yb}, {xc, yc}};
  return ConvexToTrapezoids(c, 3, *this);
}

int SpanSink::StampCallback(Fixed16 x0, Fixed16 y0, Fixed16, Fixed16, const StampBitmap* stamp) {
  // A stamp with nothing to draw counts as success, so the caller's work goes on.
  if (!stamp || stamp->width < 1 || stamp->height < 1) return 1;
  int fromScratch = 0;
  uint32_t* unpacked = stamp->packed ? UnpackSmallBitmap(stamp, &fromScratch) : nullptr;
  if (stamp->packed && !unpacked) return OutOfMemory();
  const uint32_t* rows = unpacked ? unpacked : reinterpret_cast<const uint32_t*>(StampBitmapData(stamp));
  const uint32_t words = StampRowWords(stamp->width);
  // The fraction of the origin is dropped, which puts the stamp on whole pixels. The 64-bit type
  // lets the shifts below exceed 32 bits before Saturate32 clamps them.
  const int64_t left = FixedInt(x0), top = FixedInt(y0);
  int result = 1;
  // A refusal ends both loops through result instead of returning, so the unpacked copy is still
  // freed below.
  for (int r = 0; r < stamp->height && result; ++r) {
    const uint32_t* row = rows + static_cast<size_t>(r) * words;
    for (int x = 0; x < stamp->width && result;) {
      // The highest bit of each word is its leftmost pixel: x = 33 tests 0x40000000 in word 1.
      if (!(row[x >> 5] & (0x80000000u >> (x & 31)))) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < stamp->width && (row[x >> 5] & (0x80000000u >> (x & 31)))) ++x;
      // Each run of set bits becomes one rectangle a line high, its right side exclusive. Bits 3
      // to 6 give start = 3 and x = 7, covering left + 3 up to left + 7.
      result = RectangleCallback(Saturate32((left + start) << 16), Saturate32((top + r) << 16),
                                 Saturate32((left + x) << 16), Saturate32((top + r + 1) << 16));
    }
  }
  if (unpacked) ModuleFree(unpacked);
  return result;
}

int ConvexToTrapezoids(const Fixed16 (*p)[2], int n, SpanSink& out) {
  // The array below holds 128 heights. Counts outside 3 to 128 emit nothing and still report
  // success.
  if (n < 3 || n > 128) return 1;
  int64_t ys[128];
  for (int i = 0; i < n; ++i) ys[i] = p[i][1];
  std::sort(ys, ys + n);
  // Cutting at every distinct corner height leaves no corner inside a slice, so its sides are
  // straight. Heights 0, 5, 5 and 9 give three levels and two slices, 0 to 5 and 5 to 9.
  const int levels = static_cast<int>(std::unique(ys, ys + n) - ys);
  // x of the edge a-b at height y (a and b at different heights).
  auto xAt = [](const Fixed16* a, const Fixed16* b, int64_t y) {
    // Both differences can need 33 bits, so their product may not fit in 64. For an edge from (0,
    // 0) to (10, 4), y = 2 gives 0 + 10 * 2 / 4 = 5.
    return a[0] + static_cast<int64_t>(static_cast<__int128>(int64_t{b[0]} - a[0]) * (y - a[1]) / (int64_t{b[1]} - a[1]));
  };
  for (int k = 0; k + 1 < levels; ++k) {
    const int64_t top = ys[k], bottom = ys[k + 1];
    if (!SnappedBelow(static_cast<Fixed16>(top), static_cast<Fixed16>(bottom))) continue;
    // The two edges that span this slice, told apart by their middles.
    int64_t xt[2], xb[2];
    int found = 0;
    for (int i = 0; i < n && found < 2; ++i) {
      const Fixed16 *a = p[i], *b = p[(i + 1) % n];
      // Skipping level edges also keeps xAt from dividing by zero. The others must reach across
      // the whole slice.
      if (a[1] == b[1] || std::min(a[1], b[1]) > top || std::max(a[1], b[1]) < bottom) continue;
      xt[found] = xAt(a, b, top);
      xb[found] = xAt(a, b, bottom);
      ++found;
    }
    if (found < 2) continue;
    // The sums are twice the middle x, which orders even edges that share a corner. From an apex
    // at 10 to bottoms at 14 and 6, the sums 24 and 16 cause a swap, though the tops are equal.
    if (xt[0] + xb[0] > xt[1] + xb[1]) std::swap(xt[0], xt[1]), std::swap(xb[0], xb[1]);
    const int64_t h = bottom - top;
    const Trapezoid t = MakeTrapezoid(Saturate32(xt[0]), Saturate32(xb[0]), Saturate32(xt[1]), Saturate32(xb[1]),
                                      FixedDiv64(xb[0] - xt[0], h), FixedDiv64(xb[1] - xt[1], h));
    if (!out.TrapezoidCallback(static_cast<Fixed16>(top), static_cast<Fixed16>(bottom), &t)) return 0;
  }
  return 1;
}

int BandSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  // The result of the put is ignored. Failure is read from the page flag, so a flag that was
  // already up refuses this piece too.
  PutPathTrapezoid(t, yTop, yBottom);
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}
int BandSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  BandPutRect(x0, y0, x1, y1);
  CloseGroupsOf(y0, y1);
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}
int BandSink::SegmentCallback(const Segment* s) {
  BandPutRun(s->x0, s->y0, s->x1, s->y1);
  CloseGroupsOf(s->y0, s->y1);
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}
int BandSink::ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) {
  BandPutParallelogram(x, y, dx1, dy1, dx2, dy2);
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}
int BandSink::TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) {
  BandPutTriangle(xa, ya, xb, yb, xc, yc);
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}

int BandSink::StampCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const StampBitmap* stamp) {
  const int32_t kind = CurrentJob().recorder.paintKind;
  // The kind is changed for this one put and restored before the flag is tested, so both outcomes
  // leave the caller's kind in place.
  CurrentJob().recorder.paintKind = kPaintPenStamp;
  PutClippedBitmap(x0, y0, x1, y1, stamp);
  CurrentJob().recorder.paintKind = kind;
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}

SpanSink::Lineless BandSink::LinelessTrapezoids() const {
  // With the flag up, the sweep must hand over every trapezoid. Otherwise a fill made just of
  // line-less ones would never reach the callback that reports the failure.
  return CurrentJob().page.PageOutOfMemory ? Lineless::kKept : Lineless::kDropped;
}

// Unlike the callbacks, the Put methods return the result of the put itself and do not consult the
// page flag.
int BandSink::PutTrapezoid(const Trapezoid* t, Fixed16 yTop, Fixed16 yBottom) {
  return PutPathTrapezoid(t, yTop, yBottom);
}
int BandSink::PutRect(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) { return BandPutRect(x0, y0, x1, y1); }
int BandSink::PutRun(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) { return BandPutRun(x0, y0, x1, y1); }
int BandSink::PutParallelogram(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2, Fixed16 dy2) {
  return BandPutParallelogram(x, y, dx1, dy1, dx2, dy2);
}
int BandSink::PutTriangle(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) {
  return BandPutTriangle(xa, ya, xb, yb, xc, yc);
}
int BandSink::PutBitmap(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const void* record) {
  return PutClippedBitmap(x0, y0, x1, y1, record);
}
int BandSink::PutImageNode(int band, ImageNode* node, int64_t cost) { return BandPutImageNode(band, node, cost); }

int PaintRecorderSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  if (CurrentJob().recorder.rightEdgeMode) return RecordEdgeTrapezoid(yTop, yBottom, *t) ? 1 : OutOfMemory();
  return RecordTrapezoid(yTop, yBottom, *t) ? 1 : OutOfMemory();
}
int PaintRecorderSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return RecordPixelPair(kPaintRectangle, x0, y0, x1, y1) ? 1 : OutOfMemory();
}
int PaintRecorderSink::SegmentCallback(const Segment* s) {
  return RecordPixelPair(kPaintSegment, s->x0, s->y0, s->x1, s->y1) ? 1 : OutOfMemory();
}
int PaintRecorderSink::ParallelogramCallback(Fixed16 x, Fixed16 y, Fixed16 dx1, Fixed16 dy1, Fixed16 dx2,
                                             Fixed16 dy2) {
  return RecordShape(kPaintParallelogram, {x, y, dx1, dy1, dx2, dy2});
}
int PaintRecorderSink::TriangleCallback(Fixed16 xa, Fixed16 ya, Fixed16 xb, Fixed16 yb, Fixed16 xc, Fixed16 yc) {
  // Fixed16 words: the recorder keeps negative and fractional corners.
  return RecordShape(kPaintTriangle, {xa, ya, xb, yb, xc, yc});
}
int PaintRecorderSink::StampCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, const StampBitmap* stamp) {
  uint32_t words[7] = {kPaintStamp, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1),
                       static_cast<uint32_t>(y1)};
  // Words 5 and 6 carry the stamp's address, not its bits, so the stamp must still exist when the
  // command is read.
  SplitPointer(stamp, words + 5);
  return RecordCommand(words, 7) ? 1 : OutOfMemory();
}

// The figures collect in the current job's clipWorkPath, not in the sink, and stay there until
// ResetClipWorkPath.
int PathSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  return TrapezoidToPath(yTop, yBottom, t);
}
int PathSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return RectangleToPath(x0, y0, x1, y1);
}
int PathSink::SegmentCallback(const Segment* s) { return SegmentToPath(s); }

int BoxClipSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  // A piece that misses the box is a success, not a refusal, so the feeder continues. With a box
  // from 15 to 40, a piece starting at x = 45 ends here, while one that just touches an edge goes
  // on to be cut.
  if (yBottom < top_ || yTop > bottom_ || t->rightBound < left_ || t->leftBound > right_) return 1;
  return ClipTrapezoidToBox(t, yTop, yBottom, left_, right_, top_, bottom_, out_);
}

}  // namespace rm
