// Resets and releases of components whose code is not in the module yet.
// Each moves to its component when that is written.
#include "core/components.h"
#include "core/page_output.h"
#include "graphics/graphics_state.h"
#include "text/glyph_cache.h"

namespace rm {

void ResetStrokerPageFlag() {}

void ClearBandPieceLists() {}

void TakePageSideLists(PageSideLists* out) {
  *out = PageSideLists{};
  out->glyphs = TakePageGlyphs();
}
void FreePageSideLists(PageSideLists* lists) {
  FreePageGlyphs(lists->glyphs);
  *lists = PageSideLists{};
}
void ForgetPagePendingLists() {}

}  // namespace rm
