// The stroker, until it is in the module. A path painted with a pen refuses
// to paint with a PCL XL error, so that a stream that strokes ends cleanly
// instead of printing its fills without their outlines. Each function moves
// to the stroker when it is written.
#include "core/error_state.h"
#include "graphics/stroker.h"

namespace rm {

int SetupPenTransform() { return SetXlError(IllegalTag, VECTOR); }
int StrokeCurrentPath(const PathRecord&, SpanSink&) { return SetXlError(IllegalTag, VECTOR); }
int StrokeRectangle(SpanSink&) { return SetXlError(IllegalTag, VECTOR); }
float StrokerPenWidth() { return 0; }
float StrokerPenScale() { return 1; }
void ResetPenState() {}

}  // namespace rm
