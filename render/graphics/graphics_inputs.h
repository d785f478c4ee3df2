// What the graphics layer asks of the raster patterns above it, which the job
// fills in when it makes a context (job/job_context.cpp):
// CurrentJob().graphicsInputs.
#pragma once
#include <cstdint>

namespace rm {

struct AttributeEntry;
struct PatternReference;

struct GraphicsInputs {
  // The raster-pattern branch of SetPenSource and SetBrushSource
  // (SelectPatternSource, patterns/raster_pattern.h): 1 with `out` filled,
  // else 0 with the error state set.
  int (*selectPatternSource)(int16_t id, bool pen, const AttributeEntry* origin, const AttributeEntry* size,
                             PatternReference* out) = nullptr;
  // PopGS: removes the temporary patterns defined at levels deeper than
  // `depth` (RemoveTemporaryPatterns).
  void (*removeTemporaryPatterns)(int depth) = nullptr;
};

}  // namespace rm
