// What the band recorder asks of the graphics state, colour, pattern, glyph,
// stroker and band-store code, the layers above it or beside it.
//
// A record of the job context (CurrentJob().recorderInputs) that the job fills
// in when it makes the context (job/layer_inputs.cpp); tests replace entries
// to drive the recorder on its own. The clip is no entry: painting
// hands it to the recorder as data (SetBandClip) and cuts against the clip
// region itself.
#pragma once
#include <cstdint>

#include "raster/fixed16.h"
#include "raster/trapezoid.h"

namespace rm {

struct ImageNode;
struct RealizedPattern;  // the pattern code's record; the recorder sees it through PatternBandUse

// Cell values that stand for solid brushes in the halftone cell tables.
constexpr uintptr_t kWhiteCell = 0xEEEEEEEE;
constexpr uintptr_t kBlackCell = 0xFFFFFFFF;

// The halftone cell of one gray level of a dither matrix.
struct BrushCell {
  uintptr_t cell;          // halftone-cell record, kWhiteCell or kBlackCell
  uint64_t reference;      // cached brush reference: 0 none yet, 1-4093 a BrushTable id, else a slot address
  int32_t deviceHalftone;  // 1: a built-in cell (its reference is the gray level)
  uint8_t originX;         // the matrix's dither origin
  uint8_t originY;
};

// The clip path as the band clip sees it.
struct BandClipSource {
  double x0, y0, x1, y1;  // clip bounding box, device pixels
  int32_t pointCount;
  int32_t rectangular;    // marked rectangular, or found so by the path code
  int32_t exterior;       // exterior clip mode
};

// The fields of a realized pattern that the recorder keeps up to date; the
// pattern record holds them in this order.
struct PatternBandUse {
  int32_t bandsLeft;    // band groups that still have to play the pattern (a shared
                        // realization's can pass 16 bits on a page of many fills)
  int16_t lowestBand;   // 100 until a group is opened
  int16_t highestBand;  // -1 until a group is opened
  int32_t tileFlag;     // 1: a device tile was made
};

struct RecorderInputs {
  // The graphics state's effective raster operation.
  uint8_t (*effectiveRop)();
  // Pattern `index` (0-253, gray level index + 1) of the built-in halftone
  // pattern table of the page's resolution mode and halftone choice.
  const uint32_t* (*builtInPattern)(int index);
  // All 254 of them in index order, or null for one call of builtInPattern
  // per pattern.
  const uint32_t* const* (*builtInPatterns)();
  // The cell of gray level `gray` (0-255) of matrix 0, 1 (pen) or 2 (brush).
  void (*brushCell)(int gray, int matrix, BrushCell* out);
  // Keeps `reference` for every gray level that shares the cell just looked up.
  void (*storeBrushReference)(int gray, int matrix, uint64_t reference);
  // Reads and clears the flag that the last halftone method gave an origin.
  int (*takeDitherOriginSet)();
  // Realizes the pen's or brush's raster pattern; 0 on failure (error set).
  int (*realizePattern)(const void* patternReference, RealizedPattern** out);
  PatternBandUse* (*patternBandUse)(RealizedPattern* pattern);
  // Parks a glyph made for this page alone in the list of band `band`.
  void (*noteGlyphBand)(const void* glyphRecord, int band);
  // Frees band `band`'s glyphs made for this page alone.
  void (*freeBandGlyphs)(int band);
  void (*clearPageGlyphBytes)();
  // Renders the current band early and replaces its list by the stored
  // bitmap; failures raise PageOutOfMemory.
  void (*createBandBitmap)();
  // Frees the stroker's cached pen stamps that the page does not use.
  void (*freeUnusedPenBitmaps)();
  // 1 when raw image bands may be packed now.
  int (*imageBandsPackable)();
  // Packs a raw node in place; 1 when it now holds packed data.
  int (*packImageNode)(ImageNode* node);
  // Hands the page's halftone cell blocks over to its band record (the
  // first block of the chain, or null); the colour code starts a new chain.
  void* (*takeDitherCells)();
  // Frees a chain of cell blocks handed over before.
  int (*freeDitherCells)(void* first);
};

}  // namespace rm
