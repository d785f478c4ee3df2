// The span-callback slots and their occupants.
#include <algorithm>

#include "core/error_state.h"
#include "core/page_state.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_convert.h"
#include "raster/recorder.h"

namespace rm {

TrapezoidFunction TrapezoidCallback = EmitTrapezoid;
RectangleFunction RectangleCallback = EmitBandRectangle;
SegmentFunction SegmentCallback = EmitSegment;

PathRecord ClipWorkPath = {};

namespace {

int OutOfMemory() { return SetXlError(InsufficientMemory, KERNEL); }

// Bands of the lines from y0 to y1 (Fixed16, either order).
void CloseGroupsOf(Fixed16 y0, Fixed16 y1) {
  CloseBandPieceGroups(std::min(FixedInt(y0), FixedInt(y1)) >> 8, std::max(FixedInt(y0), FixedInt(y1)) >> 8);
}

float ToFloat(Fixed16 v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

DevicePoint WorkPoint(Fixed16 x, Fixed16 y) { return {ToFloat(x), ToFloat(y)}; }

// A figure of four corners in ClipWorkPath.
int AppendWorkFigure(DevicePoint a, DevicePoint b, DevicePoint c, DevicePoint d) {
  return AppendQuadFigure(&ClipWorkPath, a, b, c, d) ? 1 : OutOfMemory();
}

}  // namespace

void ResetClipWorkPath() {
  if (ClipWorkPath.pointCount) FreePathBlocks(ClipWorkPath.first);
  ClipWorkPath = PathRecord{};
}

int PutPathTrapezoid(const Trapezoid* trapezoid, Fixed16 yTop, Fixed16 yBottom) {
  // The band lists take a trapezoid's lines as yTop < n <= yBottom; painted
  // paths are sampled at pixel centres, yTop <= n + 1/2 < yBottom as for
  // rectangles, so the trapezoid moves up by half a line.
  if (Recorder.paintKind == kPaintPath) {
    yTop = Saturate32(static_cast<int64_t>(yTop) - kFixedHalf);
    yBottom = Saturate32(static_cast<int64_t>(yBottom) - kFixedHalf);
  }
  return BandPutTrapezoid(trapezoid, yTop, yBottom);
}

int EmitTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) {
  if (PaintRecording) return RecordTrapezoid(yTop, yBottom, *trapezoid) ? 1 : OutOfMemory();
  PutPathTrapezoid(trapezoid, yTop, yBottom);
  return PageOutOfMemory ? OutOfMemory() : 1;
}

int EmitSegment(const Segment* s) {
  if (PaintRecording) return RecordPixelPair(kPaintSegment, s->x0, s->y0, s->x1, s->y1) ? 1 : OutOfMemory();
  if (Recorder.paintKind == kPaintPath) {
    BandPutRun(s->x0, s->y0, s->x1, s->y1);
    CloseGroupsOf(s->y0, s->y1);
    return PageOutOfMemory ? OutOfMemory() : 1;
  }
  return SegmentToPath(s);
}

int EmitBandRectangle(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  BandPutRect(x0, y0, x1, y1);
  CloseGroupsOf(y0, y1);
  return PageOutOfMemory ? OutOfMemory() : 1;
}

int RecordRectangle(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return RecordPixelPair(kPaintRectangle, x0, y0, x1, y1) ? 1 : OutOfMemory();
}

int TrapezoidToPath(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  return AppendWorkFigure(WorkPoint(t->leftTopX, yTop), WorkPoint(t->rightTopX, yTop),
                          WorkPoint(t->rightBottomX, yBottom), WorkPoint(t->leftBottomX, yBottom));
}

int RectangleToPath(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return AppendWorkFigure(WorkPoint(x0, y0), WorkPoint(x1, y0), WorkPoint(x1, y1), WorkPoint(x0, y1));
}

int SegmentToPath(const Segment* s) {
  const DevicePoint a = WorkPoint(s->x0, s->y0), b = WorkPoint(s->x1, s->y1);
  return AppendWorkFigure(a, a, b, b);
}

}  // namespace rm
