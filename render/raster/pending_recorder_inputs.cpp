// Stand-ins for what the recorder asks of code that is not in the module
// yet. Each entry moves to its owner (graphics state, colour, clip, pattern,
// glyph, stroker and band-store code), which then installs its own function
// in g_recorderInputs' defaults below.
#include "core/page_state.h"
#include "raster/band_store.h"
#include "raster/recorder_inputs.h"

namespace rm {

namespace {

// Effective ROP: the page default (ROP 252 in the engine's form).
uint8_t DefaultEffectiveRop() { return 0xC0; }

// Built-in halftone cells: a 4 x 4 ordered dither per gray level, one word
// wide (kind 1, stride 1, height 4, width 32).
const uint32_t* DefaultBuiltInPattern(int index) {
  static uint32_t cells[254][8];
  static bool made = false;
  if (!made) {
    static const int kOrder[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int g = 0; g < 254; ++g) {
      const int gray = g + 1;                        // 0 black .. 255 white
      const int dark = (255 - gray) * 16 / 255;      // dots set of 16
      uint32_t* cell = cells[g];
      cell[0] = 1;
      cell[1] = 1;
      cell[2] = 4;
      cell[3] = 32;
      for (int row = 0; row < 4; ++row) {
        uint32_t word = 0;
        for (int col = 0; col < 32; ++col)
          if (kOrder[row][col & 3] < dark) word |= 0x80000000u >> col;
        cell[4 + row] = word;
      }
    }
    made = true;
  }
  if (index < 0) index = 0;
  if (index > 253) index = 253;
  return cells[index];
}

// Every matrix is the device halftone: gray 0 black, 255 white, the built-in
// cell of the gray level otherwise, whose reference is the gray level.
void DefaultBrushCell(int gray, int, BrushCell* out) {
  *out = BrushCell{};
  out->deviceHalftone = 1;
  if (gray <= 0) {
    out->cell = kBlackCell;
  } else if (gray >= 255) {
    out->cell = kWhiteCell;
  } else {
    out->cell = reinterpret_cast<uintptr_t>(DefaultBuiltInPattern(gray - 1));
    out->reference = static_cast<uint64_t>(gray);
  }
}

void DefaultStoreBrushReference(int, int, uint64_t) {}
int DefaultTakeDitherOriginSet() { return 0; }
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
void DefaultFreeUnusedPenBitmaps() {}
// Raw image bands may be packed at any time; the image code installs its own
// answer when it must keep a band raw.
int DefaultImageBandsPackable() { return 1; }

constexpr RecorderInputs kDefaults = {
    DefaultEffectiveRop,       DefaultBuiltInPattern,       DefaultBrushCell,           DefaultStoreBrushReference,
    DefaultTakeDitherOriginSet, DefaultClipSource,          DefaultBuildClipRegion,     DefaultClipTrapezoidToRegion,
    DefaultRealizePattern,     DefaultPatternBandUse,       DefaultNoteGlyphBand,       DefaultFreeBandGlyphs,
    DefaultClearPageGlyphBytes, scm_CreateBandBitmap,       DefaultFreeUnusedPenBitmaps, DefaultImageBandsPackable,
    PackNodeInPlace,
};

}  // namespace

RecorderInputs g_recorderInputs = kDefaults;
void ResetRecorderInputs() { g_recorderInputs = kDefaults; }

}  // namespace rm
