// What path painting and scan conversion ask of the stroker.
#pragma once
#include "graphics/path_store.h"
#include "graphics/span_sink.h"

namespace rm {

// Prepares the pen for the current graphics state (width, caps, joins, dash)
// and sets the paint phase PaintPhase::kFillWithStroke. 0, with the error
// state set, when the path cannot be stroked.
int SetupPenTransform();
// Strokes every figure of `path` with the pen, handing the stroke's pieces
// to `out` (the stroker cuts them to the clip itself, wrapping `out` in a
// clip sink where it has to). In the fill-with-stroke phase (inside
// FillPathArea, `out` then records) the walk also hands the outline's edges
// to the fill. 1, or
// 0 when the sink or memory failed.
int StrokeCurrentPath(const PathRecord& path, SpanSink& out);
// Strokes the current path's bounding box as a rectangle (a filled rectangle
// path with a solid pen) into `out`. 1 or 0 as above.
int StrokeRectangle(SpanSink& out);
// The pen width in user units as the last set-up adjusted it (0 before any),
// and the scale from user units to device pixels of that set-up.
float StrokerPenWidth();
float StrokerPenScale();
// Job start: the pen's cached stamps and remembered matrix forgotten.
void ResetPenState();

}  // namespace rm
