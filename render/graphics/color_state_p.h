// Between the colour state, its operators and the halftone cells.
#pragma once
#include <cstdint>

#include "graphics/color_state.h"

namespace rm {

constexpr uint32_t kDeviceMatrixSize = 32;  // the device halftone counts as a 32 x 32 matrix
// Largest downloaded matrix side: cells stay a few hundred kilobytes at most.
constexpr uint32_t kMaxDitherMatrixSide = 256;

// The device halftone as a matrix: 32 x 32, no data.
DitherMatrix DeviceDitherMatrix();
// Lets go of a matrix's data: a shared copy loses one sharer, an owned one is
// freed. Nothing for the device halftone.
void ReleaseMatrix(DitherMatrix& m, bool deviceHalftone);

// Lets go of the current palette (a shared one loses one sharer, an owned one
// goes back to the pool).
void ReleaseHeldPalette();
// Replaces the current palette by `entries` gray bytes (none: no palette).
// Room for the new one is found before the old one goes, so that 0 (memory
// ran out) leaves the palette as it was.
int ReplacePalette(const uint8_t* gray, uint32_t entries);

// (0.3 r + 0.59 g + 0.11 b) x 255 truncated, components in 0..1, single precision.
uint8_t GrayOfUnitRgb(float r, float g, float b);

// Page and job resets: every selection freed, the list emptied.
void FreeAllDitherSelections();

}  // namespace rm
