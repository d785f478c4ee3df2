// Stand-ins for what the recorder asks of code that is not in the module
// yet. Each entry moves to its owner (graphics state, colour, clip, pattern,
// glyph, stroker and band-store code), which then installs its own function
// in g_recorderInputs' defaults below.
#include "core/page_state.h"
#include "graphics/color_state.h"
#include "raster/recorder_inputs.h"

namespace rm {

namespace {

// Effective ROP: the page default (ROP 252 in the engine's form).
uint8_t DefaultEffectiveRop() { return 0xC0; }

// No clip path: painting is clipped to the page.
int DefaultClipSource(BandClipSource*) { return 0; }
int DefaultBuildClipRegion() { return 1; }
int DefaultClipTrapezoidToRegion(Fixed16, Fixed16, const Trapezoid*) { return 1; }
// No raster patterns yet: a pattern brush cannot be realized.
int DefaultRealizePattern(const void*, RealizedPattern**) { return 0; }
PatternBandUse* DefaultPatternBandUse(RealizedPattern*) { return nullptr; }
void DefaultNoteGlyphBand(const void*, int) {}
void DefaultFreeBandGlyphs(int) {}
void DefaultClearPageGlyphBytes() {}
// No early rendering yet: the band keeps its list (nothing is lost; memory
// is simply not relieved).
void DefaultCreateBandBitmap() {}
void DefaultFreeUnusedPenBitmaps() {}
int DefaultImageBandsPackable() { return 0; }
int DefaultPackImageNode(ImageNode*) { return 0; }

constexpr RecorderInputs kDefaults = {
    DefaultEffectiveRop,       BuiltInHalftonePattern,      HalftoneBrushCell,          StoreHalftoneBrushReference,
    TakeDitherOriginSet, DefaultClipSource,          DefaultBuildClipRegion,     DefaultClipTrapezoidToRegion,
    DefaultRealizePattern,     DefaultPatternBandUse,       DefaultNoteGlyphBand,       DefaultFreeBandGlyphs,
    DefaultClearPageGlyphBytes, DefaultCreateBandBitmap,    DefaultFreeUnusedPenBitmaps, DefaultImageBandsPackable,
    DefaultPackImageNode,
};

}  // namespace

RecorderInputs g_recorderInputs = kDefaults;
void ResetRecorderInputs() { g_recorderInputs = kDefaults; }

}  // namespace rm
