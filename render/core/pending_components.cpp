// Resets and releases of components whose code is not in the module yet.
// Each moves to its component when that is written.
#include "core/components.h"
#include "core/page_output.h"
#include "graphics/graphics_state.h"
#include "text/glyph_production.h"

namespace rm {

void ResetStrokerPageFlag() {}

void ClearBandPieceLists() {}
void ResetPageFontCounters() {}

void TakePageSideLists(PageSideLists* out) { *out = PageSideLists{}; }
void FreePageSideLists(PageSideLists* lists) { *lists = PageSideLists{}; }
void ForgetPagePendingLists() {}

// Scalable glyphs: no engine request yet, so no glyph.
void SelectSymbolSet(int) {}
int GetScalableGlyph(int, uint16_t) { return 0; }


}  // namespace rm
