// Resets and releases of components whose code is not in the module yet.
// Each moves to its component when that is written.
#include "core/components.h"

namespace rm {

void InitFontLists() {}
void ResetStreams() {}
void ResetColorState() {}
void InitPathState() {}
void ResetPaintState() {}
void ResetLineStyle() {}
void InitImageState() {}
void InitImageBands() {}
void ResetScanLineState() {}
void InitPatternStore() {}
void FreeStreams() {}
void FlushGlyphCache() {}
void FreeRetiredGlyphs() {}

}  // namespace rm
