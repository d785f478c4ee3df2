// The raster-pattern entries of the recorder and the store-time renderer.
#pragma once
#include <cstdint>

#include "raster/recorder_inputs.h"

namespace rm {

class BandRenderer;

// Builds the realization of the pen's or brush's pattern (`patternReference`
// is the colour state's penPattern or brushPattern); 0 with the error set.
int RealizePattern(const void* patternReference, RealizedPattern** out);
PatternBandUse* RealizedBandUse(RealizedPattern* pattern);
// Plays one group body with the pattern's tile, or with the pattern rendered
// over the group's box in this band; 0 when no buffer can be had.
int PlayStoredCommands(BandRenderer& renderer, RealizedPattern* pattern, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, uint32_t bodyWords);
void FreeRealization(RealizedPattern* pattern);
// The pattern's dots over `words` words from device column x0 (a multiple
// of 32) on lines y0 .. y0 + rows - 1, into rows of `words` words.
void RenderRealization(const RealizedPattern* pattern, int64_t x0, int64_t y0, int32_t words, int32_t rows,
                       uint32_t* out);

}  // namespace rm
