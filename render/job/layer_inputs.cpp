// What the band recorder and the band player ask of the layers above them
// (graphics state, colour, clip, patterns, glyphs, the band store), wired in
// here at the top so that the raster layer includes nothing above it.
//
// Module-wide here, and why: g_recorderInputs and g_rendererInputs, two
// tables of functions. They are the module's wiring, not job state: set to
// the defaults below when the module loads, and no job writes them. No
// per-job data goes through them; every entry reaches the job through
// CurrentJob() as any other function does. Tests replace entries to drive
// the recorder or the player on their own and put the defaults back
// (ResetRecorderInputs, ResetRendererInputs).
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "graphics/graphics_state.h"
#include "graphics/stroker.h"
#include "images/image_bands.h"
#include "patterns/pattern_realize.h"
#include "raster/band_renderer.h"
#include "raster/band_store.h"
#include "raster/recorder_inputs.h"
#include "raster/shape_spans.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"
#include "text/glyph_scalable.h"

namespace rm {

namespace {

// The ROP the graphics state last worked out for the brush and the modes.
uint8_t CurrentEffectiveRop() { return CurrentJob().graphicsState.effectiveRop; }

constexpr RecorderInputs kDefaults = {
    .effectiveRop = CurrentEffectiveRop,
    .builtInPattern = BuiltInHalftonePattern,
    .brushCell = HalftoneBrushCell,
    .storeBrushReference = StoreHalftoneBrushReference,
    .takeDitherOriginSet = TakeDitherOriginSet,
    .realizePattern = RealizePattern,
    .patternBandUse = RealizedBandUse,
    .noteGlyphBand = NoteGlyphBand,
    .freeBandGlyphs = FreeBandGlyphs,
    .clearPageGlyphBytes = ClearPageGlyphBytes,
    .createBandBitmap = scm_CreateBandBitmap,
    .freeUnusedPenBitmaps = FreeUnusedPenStamps,
    .imageBandsPackable = ImageBandsPackable,
    .packImageNode = PackNodeInPlace,
    .takeDitherCells = TakeDitherCellChain,
    .freeDitherCells = FreeBlockChain,
};

constexpr RendererInputs kRendererDefaults = {PlayStoredCommands, PlayParallelogramCommand, PlayTriangleCommand};

}  // namespace

RecorderInputs g_recorderInputs = kDefaults;
void ResetRecorderInputs() { g_recorderInputs = kDefaults; }

RendererInputs g_rendererInputs = kRendererDefaults;
void ResetRendererInputs() { g_rendererInputs = kRendererDefaults; }

}  // namespace rm
