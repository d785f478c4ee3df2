// What the band recorder and the band player ask of the layers above them
// (graphics state, colour, clip, patterns, glyphs, the band store), wired in
// here at the top so that the raster layer includes nothing above it: every
// job context's recorderInputs and rendererInputs, filled in when the context
// is made. Tests replace entries to drive the recorder or the player on their
// own and put the defaults back (ResetRecorderInputs, ResetRendererInputs).
#include "job/layer_inputs.h"

#include "base/job_context.h"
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
    .builtInPatterns = BuiltInHalftonePatterns,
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

void FillLayerInputs(JobContext& job) {
  job.recorderInputs = kDefaults;
  job.rendererInputs = kRendererDefaults;
}

void ResetRecorderInputs() { CurrentJob().recorderInputs = kDefaults; }
void ResetRendererInputs() { CurrentJob().rendererInputs = kRendererDefaults; }

}  // namespace rm
