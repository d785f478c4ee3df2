// The raster-pattern branch of SetPenSource and SetBrushSource, until the
// raster-pattern code is in the module: no pattern is ever defined, so every
// id is undefined. Moves to the raster-pattern code when that is written.
#include "core/error_state.h"
#include "graphics/color_state.h"

namespace rm {

int SelectPatternSource(int16_t, bool, const AttributeEntry*, const AttributeEntry*, PatternReference*) {
  return SetXlError(RasterPatternUndefined, PATMGR);
}

}  // namespace rm
