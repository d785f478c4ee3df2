// Colour spaces, palettes, pen and brush colours and halftones.
//
// The printer prints black dots only: every colour of the stream becomes one
// gray byte (0 black, 255 white), and every gray byte other than 0 and 255
// becomes a halftone cell, a tile of 32-bit words in which a 1 bit is a black
// dot (bit 31 of a row's first word is its leftmost pixel).
//
// With the device halftone a gray level's cell comes from one of four
// built-in tables, chosen by the resolution mode and the job's halftone
// choice. With a matrix downloaded by SetHalftoneMethod, the cell of a gray g
// is built on first use: a dot is black where the matrix threshold is above g.
// Cells are kept per dither matrix in a DitherSelection (one entry per gray
// level) and carved from the DitherCellPool, whose blocks live until the
// page's display lists are freed.
//
// The pen and the brush each capture the matrix in force when they are set
// (selector 1 and 2); selector 0 is the SetHalftoneMethod matrix itself.
#pragma once
#include <cstdint>

#include "base/job_context.h"
#include "graphics/graphics_state.h"  // kMaxGraphicsStateDepth
#include "raster/recorder_inputs.h"  // kBlackCell (gray 0) and kWhiteCell (gray 255), BrushCell

namespace rm {

enum ColorKind : int32_t { kSolidGray = 1, kNullColor = 2, kPatternColor = 3 };

enum ColorSpaceCode : int32_t {
  kGraySpace = 1,
  kRgbSpace = 2,
  kInvertedRgbSpace = 3,
  kPercentSpace = 4,
  kCrgbSpace = 5,
  kSrgbSpace = 6,
  kIndexedSpace = 7,  // a palette is set; its entries are in paletteBase
};

// A pen's or brush's raster pattern.
struct PatternReference {
  uint16_t id;
  int16_t originX, originY;
  uint16_t destWidth, destHeight;
  uint8_t given;  // kPatternOriginGiven | kPatternSizeGiven
};
constexpr uint8_t kPatternOriginGiven = 1;
constexpr uint8_t kPatternSizeGiven = 2;

// A dither matrix: width x height threshold bytes, rows packed.
struct DitherMatrix {
  uint32_t width, height;
  uint16_t originX, originY;  // device phase of the tiling
  int32_t refCount;           // saved levels sharing the data
  uint8_t* data;              // null for the device halftone
};

struct DitherDescriptor {
  uint32_t size;         // matrix bytes, rows padded to 4 bytes when the width is not a multiple of 4
  uint32_t width;        // W, pixels
  uint32_t height;       // H, rows
  uint32_t shift;        // S = gcd(W, 32)
  uint32_t wordsPerRow;  // N = W / S: a cell row spans lcm(W, 32) pixels
};

// The cell of one gray level and the brush reference the band recorder keeps
// for it (0 until the recorder stores one).
struct DitherCellEntry {
  uintptr_t cell;  // DitherCell, kBlackCell or kWhiteCell; 0 = not built yet
  uint64_t patternId;
};

// Cells of one dither matrix, reference counted (0 = one holder).
struct DitherSelection {
  int32_t refCount;
  DitherSelection* prev;
  DitherSelection* next;
  DitherCellEntry entries[256];
};

// A cell: this header, then height rows of wordsPerRow words.
struct DitherCell {
  uint32_t kind;         // 1 when the whole cell is below 10240 bytes, else 2
  uint32_t wordsPerRow;  // N
  uint32_t height;       // H
  uint32_t width;        // W, the matrix width
};
inline const uint32_t* DitherCellRows(const DitherCell* cell) { return reinterpret_cast<const uint32_t*>(cell + 1); }

struct ColorState {
  uint8_t penGray;
  uint8_t brushGray;
  int32_t penKind;    // ColorKind
  int32_t brushKind;  // ColorKind; kNullColor takes part in the effective ROP
  int32_t colorSpace;  // ColorSpaceCode
  int32_t paletteBase;
  PatternReference penPattern;
  PatternReference brushPattern;
  int32_t paletteRefCount;  // saved levels sharing the palette
  uint16_t paletteEntries;  // at most 256
  uint8_t* palette;         // one gray byte per entry, in the PalettePool
  int32_t paletteWhole;     // 0 when a longer palette was cut to 256 entries
  DitherSelection* selection;       // matrix 0 (the halftone method)
  DitherSelection* penSelection;    // null with the device halftone
  DitherSelection* brushSelection;
  int32_t deviceHalftone;       // 1: matrix 0 is the device halftone
  int32_t penDeviceHalftone;    // the same, captured with the pen
  int32_t brushDeviceHalftone;  // and with the brush
  int32_t plainColorSpace;      // 1: set with ColorSpace, 0: with ColorimetricColorSpace
  DitherMatrix matrix;
  DitherMatrix penMatrix;
  DitherMatrix brushMatrix;
  DitherDescriptor descriptor0;  // matrix 0
  DitherDescriptor descriptor1;  // pen
  DitherDescriptor descriptor2;  // brush
};

// The live state is the job's (CurrentJob().colorState).

// The saved colour states of the graphics-state levels and the palette pool
// the palettes live in.
struct PaletteBlock;
struct ColorStore {
  ColorState saved[kMaxGraphicsStateDepth];
  PaletteBlock* paletteNewest;
  uint32_t paletteFree;
  uint8_t* paletteCursor;
};

// The gray levels low .. high - 1 that share the cell BuildDitherCell built last.
struct GrayRange {
  int32_t low, high;
};
// The job's halftone records: the dither selections (newest first), the
// dither cell pool and two flags of the last halftone and cell.
struct HalftoneState {
  DitherSelection* selections;
  void* cellFirst;  // blocks linked through their first word, cells behind it
  void* cellNewest;
  uint32_t cellFree;
  uint8_t* cellCursor;
  // 1 when the last SetHalftoneMethod gave a non-zero origin; read and
  // cleared by the band recorder's brush selection.
  int32_t ditherOriginSet;
  GrayRange cellGrayRange;
  // Raised each time the pool's cells are taken away to be freed: a cell
  // address recorded before may since name another cell.
  uint32_t cellGeneration;
};

// --- colour to gray ---

// (0.3 r + 0.59 g + 0.11 b) x 255 of the components divided by 255, truncated;
// single precision throughout, so that white stays 255.
uint8_t RgbToGray(uint8_t r, uint8_t g, uint8_t b);
// The gray of a percentage-space byte.
uint8_t PercentToGray(uint8_t b);

// --- palettes ---

// Gives the current palette's bytes back to the pool (the palette stack).
void ReleasePalette();
// Blocks of the palette pool, for tests and diagnostics.
int PalettePoolBlockCount();

// --- dither matrices and cells ---

// The matrix, descriptor and selection of selector 0 (matrix 0), 1 (pen) or
// 2 (brush), and whether it is the device halftone.
DitherMatrix& SelectorMatrix(int selector);
DitherDescriptor& SelectorDescriptor(int selector);
DitherSelection* SelectorSelection(int selector);
bool SelectorIsDeviceHalftone(int selector);

// Builds the cell of gray level `gray` of the selector's matrix into `entry`
// (entry `gray` of a DitherSelection) and into every entry of the gray levels
// that share it; sets CurrentJob().halftone.cellGrayRange. When the pool has no memory left the
// built-in cell of that gray level stands in and PageOutOfMemory is set.
void BuildDitherCell(int gray, DitherCellEntry* entry, int selector);
// Makes the current selection empty: cleared in place when nobody else holds
// it, else a new one. 0 when memory ran out (PageOutOfMemory set).
int NewDitherSelection();
// One holder fewer; at none the selection is unlinked and freed. Null is ignored.
void ReleaseDitherSelection(DitherSelection* selection);
// Turns a matrix in place by a page orientation (1 a quarter turn clockwise,
// 2 a half turn, 3 a quarter turn counterclockwise); 1 and 3 exchange width
// and height. When no buffer can be had the matrix stays as it was,
// PageOutOfMemory is set and 0 is returned.
int RotateDitherMatrix(uint32_t* width, uint32_t* height, uint8_t* data, int orientation);
// The descriptor of a W x H matrix.
DitherDescriptor DescribeDitherMatrix(uint32_t width, uint32_t height);
// Frees a chain of blocks linked through their first pointer; returns 1.
int FreeBlockChain(void* first);
// Hands the page's cell blocks over (to the page's display-list record): the
// first block of the chain, or null; the pool starts empty again.
void* TakeDitherCellChain();
// Selections alive, for tests and diagnostics.
int DitherSelectionCount();

// The built-in cell table of the page's resolution mode and the job's
// halftone choice: 256 entries, 0 black, 255 white, 1-254 cells whose pattern
// id is the gray level.
const DitherCellEntry* BuiltInHalftoneTable();
// The built-in tables themselves: mode 1 (600 dpi) or 2, choice 0 or 1.
const DitherCellEntry* HalftoneCellTables(int resolutionMode, int choice);
// The cells of grays 1-254 of the same tables, in gray order: 254 pointers,
// built with the table and kept, as a page's brush table starts.
const uint32_t* const* HalftonePatternTables(int resolutionMode, int choice);

// --- what the band recorder asks (installed in its inputs) ---

// The cell of gray `gray` of selector `matrix`, built when still missing.
void HalftoneBrushCell(int gray, int matrix, BrushCell* out);
// Keeps a brush reference for every gray level sharing the cell of `gray`.
void StoreHalftoneBrushReference(int gray, int matrix, uint64_t reference);
// Pattern `index` (gray index + 1) of the page's built-in table.
const uint32_t* BuiltInHalftonePattern(int index);
// All 254 of them (pattern ids 1-254), in id order.
const uint32_t* const* BuiltInHalftonePatterns();
// Reads and clears CurrentJob().halftone.ditherOriginSet.
int TakeDitherOriginSet();

}  // namespace rm
