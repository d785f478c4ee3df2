// The span sinks' default operations and the standard sinks.
#include "graphics/span_sink.h"

#include <algorithm>

#include "core/error_state.h"
#include "core/page_state.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_convert.h"
#include "raster/recorder.h"

namespace rm {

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

int EmitTrapezoid(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* trapezoid) {
  if (PaintRecording) return RecordTrapezoid(yTop, yBottom, *trapezoid) ? 1 : OutOfMemory();
  BandPutTrapezoid(trapezoid, yTop, yBottom);
  return g_pageState.PageOutOfMemory ? OutOfMemory() : 1;
}

int EmitSegment(const Segment* s) {
  if (PaintRecording) return RecordPixelPair(kPaintSegment, s->x0, s->y0, s->x1, s->y1) ? 1 : OutOfMemory();
  if (Recorder.paintKind == kPaintPath) {
    BandPutRun(s->x0, s->y0, s->x1, s->y1);
    CloseGroupsOf(s->y0, s->y1);
    return g_pageState.PageOutOfMemory ? OutOfMemory() : 1;
  }
  return SegmentToPath(s);
}

int EmitBandRectangle(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  BandPutRect(x0, y0, x1, y1);
  CloseGroupsOf(y0, y1);
  return g_pageState.PageOutOfMemory ? OutOfMemory() : 1;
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

int SpanSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  const Trapezoid t = MakeTrapezoid(x0, x0, x1, x1, 0, 0);
  return TrapezoidCallback(y0, y1, &t);
}

int SpanSink::SegmentCallback(const Segment*) { return SetXlError(IllegalTag, VECTOR); }

int BandSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  return EmitTrapezoid(yTop, yBottom, t);
}
int BandSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return PaintRecording ? RecordRectangle(x0, y0, x1, y1) : EmitBandRectangle(x0, y0, x1, y1);
}
int BandSink::SegmentCallback(const Segment* s) { return EmitSegment(s); }

int PathSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  return TrapezoidToPath(yTop, yBottom, t);
}
int PathSink::RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) {
  return RectangleToPath(x0, y0, x1, y1);
}
int PathSink::SegmentCallback(const Segment* s) { return SegmentToPath(s); }

int BoxClipSink::TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) {
  if (yBottom < top_ || yTop > bottom_ || t->rightBound < left_ || t->leftBound > right_) return 1;
  return ClipTrapezoidToBox(t, yTop, yBottom, left_, right_, top_, bottom_, out_);
}

}  // namespace rm
