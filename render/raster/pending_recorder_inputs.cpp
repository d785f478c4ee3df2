// Stand-ins for what the recorder asks of code that is not in the module
// yet. Each entry moves to its owner (graphics state, colour, clip, pattern,
// glyph, stroker and band-store code), which then installs its own function
// in g_recorderInputs' defaults below.
#include "core/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/graphics_state.h"
#include "raster/band_store.h"
#include "raster/pattern_realize.h"
#include "raster/recorder_inputs.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"

namespace rm {

namespace {

// The ROP the graphics state last worked out for the brush and the modes.
uint8_t CurrentEffectiveRop() { return g_graphicsState.effectiveRop; }

void DefaultFreeUnusedPenBitmaps() {}
// Raw image bands may be packed at any time; the image code installs its own
// answer when it must keep a band raw.
int DefaultImageBandsPackable() { return 1; }

constexpr RecorderInputs kDefaults = {
    .effectiveRop = CurrentEffectiveRop,
    .builtInPattern = BuiltInHalftonePattern,
    .brushCell = HalftoneBrushCell,
    .storeBrushReference = StoreHalftoneBrushReference,
    .takeDitherOriginSet = TakeDitherOriginSet,
    .clipSource = BandClipOfPath,
    .buildClipRegion = BuildBandClipRegion,
    .clipTrapezoidToRegion = ClipBitmapPieceToRegion,
    .realizePattern = RealizePattern,
    .patternBandUse = RealizedBandUse,
    .noteGlyphBand = NoteGlyphBand,
    .freeBandGlyphs = FreeBandGlyphs,
    .clearPageGlyphBytes = ClearPageGlyphBytes,
    .createBandBitmap = scm_CreateBandBitmap,
    .freeUnusedPenBitmaps = DefaultFreeUnusedPenBitmaps,
    .imageBandsPackable = DefaultImageBandsPackable,
    .packImageNode = PackNodeInPlace,
};

}  // namespace

RecorderInputs g_recorderInputs = kDefaults;
void ResetRecorderInputs() { g_recorderInputs = kDefaults; }

}  // namespace rm
