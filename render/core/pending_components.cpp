// Resets and releases of components whose code is not in the module yet.
// Each moves to its component when that is written.
#include "core/components.h"
#include "core/page_output.h"
#include "graphics/graphics_state.h"

namespace rm {

void InitFontLists() {}
void ResetStreams() {}
void InitImageState() {}
void InitImageBands() {}
void ResetScanLineState() {}
void FreeStreams() {}
void FlushGlyphCache() {}
void FreeRetiredGlyphs() {}

void ResetScalerState() {}
void ReleaseScalerMemory() {}
void JpegResetTables() {}
void JpegFreeTables() {}
void DeleteDownloadedFonts() {}
void ReleaseImageBuffers() {}
void FreeImageBands() {}
void FreeScanLineBuffer() {}
void ResetStrokerPageFlag() {}

void ClearGlyphBandLists() {}
void ClearBandPieceLists() {}
// No font: the font code's own marker replaces the null pointer.
void ClearCurrentFont() {
  g_graphicsState.currentFont = nullptr;
  g_graphicsState.currentSymbolSet = 0xFFFF;
}
void ResetImagePageState() {}
void ResetPageFontCounters() {}

void TakePageSideLists(PageSideLists* out) { *out = PageSideLists{}; }
void FreePageSideLists(PageSideLists* lists) { *lists = PageSideLists{}; }
void ForgetPagePendingLists() {}
void PrintWarningPage() {}

}  // namespace rm
