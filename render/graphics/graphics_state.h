// The current graphics state, its 30-level stack and the line dash.
//
// One GraphicsState record holds the line style, the character attributes,
// the page transformation, the current font, the fill and clip modes, the pen
// width, the transparency modes and the raster operation. PushGS saves it
// together with the dash state, the path state and the colour state as one
// level; PopGS restores all four.
//
// The effective ROP is what the 1-bit band engine applies: the stream's ROP3
// code adjusted for the transparency modes and the null brush, and turned
// from the stream's convention (1 = white) into the engine's (1 = black).
#pragma once
#include <array>
#include <cstdint>

#include "base/job_context.h"

namespace rm {

struct FontRecord;  // the font code's record

// A user point (x, y) maps to the device point (x a + y c + tx, x b + y d + ty).
struct Transform {
  float a, b, c, d, tx, ty;
};

// A 2 by 2 matrix with rows (m0, m1) and (m2, m3).
struct TextMatrix {
  float m0, m1, m2, m3;
};

// Codes of the character-transform order list.
enum CharTransformCode : uint8_t { kCharAngleCode = 1, kCharScaleCode = 2, kCharShearCode = 3 };

struct GraphicsState {
  uint8_t lineCap;      // 0..3
  uint8_t lineJoin;     // 0..3
  uint16_t miterLimit;  // never 0 (0 is stored as 10)
  float charAngle;      // degrees
  float charScaleX, charScaleY;
  float charShearX, charShearY;
  float charBoldValue;
  uint8_t QuarterTurns;    // quarter turns of the page rotation while units are square
  uint8_t charSubMode;
  uint8_t NonSquareUnits;  // 1: the text code follows PageTextMatrix instead of QuarterTurns
  FontRecord* currentFont;  // null = no font
  uint16_t currentSymbolSet;
  uint16_t fontKindWord;
  float charSize;
  uint8_t writingMode;              // 0 or 1
  uint8_t charTransformOrder[4];    // up to three codes, 0-terminated, in the order last set
  uint8_t fillMode;                 // 1 = even-odd
  uint16_t penWidth;                // user units
  uint8_t clipMode;                 // 1 = even-odd
  Transform CurrentTransform;
  Transform unitScale;              // (UnitScaleX, 0, 0, UnitScaleY, 0, 0): device dots per user unit
  TextMatrix PageTextMatrix;
  uint8_t paintTxMode;   // 0 opaque, 1 transparent
  uint8_t sourceTxMode;  // 0 opaque, 1 transparent
  uint8_t rop3;
  uint8_t effectiveRop;  // what the band engine applies; read by the recorder
};

// The live state is the job's (CurrentJob().graphicsState).
inline float UnitScaleX() { return CurrentJob().graphicsState.unitScale.a; }
inline float UnitScaleY() { return CurrentJob().graphicsState.unitScale.d; }

// --- effective raster operation ---

// Index into EffectiveRopTable: rop3 x 8 + null brush x 4 + paint x 2 + source.
constexpr int EffectiveRopIndex(uint8_t rop3, bool nullBrush, bool paintTransparent, bool sourceTransparent) {
  return rop3 * 8 + (nullBrush ? 4 : 0) + (paintTransparent ? 2 : 0) + (sourceTransparent ? 1 : 0);
}
// The ROP3 code after the transparency rules, still in the stream's
// convention (ROP3 bit pattern x 4 + source x 2 + destination, 1 = white).
extern const std::array<uint8_t, 2048> EffectiveRopTable;
// Every byte with its eight bits in reverse order.
extern const std::array<uint8_t, 256> RopBitReverse;

// The raster operation the band engine applies for a ROP3 code, the two
// transparency modes and the brush (nullBrush: the brush is the null brush,
// colour-state brush kind 2). Engine convention: 1 = black.
inline uint8_t EffectiveRop(uint8_t rop3, bool nullBrush, bool paintTransparent, bool sourceTransparent) {
  return RopBitReverse[255 - EffectiveRopTable[EffectiveRopIndex(rop3, nullBrush, paintTransparent,
                                                                 sourceTransparent)]];
}
// Recomputes the graphics state's effectiveRop from the ROP3, the transparency
// modes and the colour state's brush kind; the colour code calls it after the
// brush changes.
void UpdateEffectiveRop();
// The effective ROP for glyphs: the source always counts as transparent.
uint8_t TextEffectiveRop();
// Page start: both modes opaque, ROP3 252, effective ROP 0xC0.
void ResetRopState();

// --- page resets ---

// Character attributes and their neighbours to the page defaults: angle 0,
// scales 1, shears 0, bold 0, sub mode 0, writing mode 0, fill mode 0, pen
// width 1, clip mode 0. The character-transform order is BeginPage's.
void ResetCharAttributes();

// --- line dash ---

struct DashState {
  int32_t refCount;  // saved levels sharing the elements beyond the live state
  int32_t count;     // 0 = solid line
  float offset;
  float* elements;   // in the DashStore
};

constexpr int kMaxDashElements = 256;

// The job's dash elements: a stack of blocks, newest on top.
struct DashBlock;
struct DashStore {
  DashBlock* first;
  DashBlock* current;
  float* nextFree;
  uint32_t freeCount;
};
// Blocks and free elements of the DashStore, for tests and diagnostics.
int DashStoreBlockCount();
uint32_t DashStoreFreeCount();

// --- stack ---

constexpr int kMaxGraphicsStateDepth = 30;

// The levels PushGS saved: the graphics state with its dash (the path and
// colour states keep their own levels).
struct GraphicsStateLevel {
  GraphicsState state;
  DashState dash;
};
struct GraphicsStateStack {
  GraphicsStateLevel levels[kMaxGraphicsStateDepth];
  int32_t depth;
};

// Pops every level with an empty attribute list; returns 1.
int PopAllGraphicsStates();
// A font is going away: the live state and every saved level that hold it
// are left with no font.
void ForgetFontInGraphicsStates(const FontRecord* font);

// A new job context's graphics records get the values a job starts from
// (those SetUpJob gives them).
void StartGraphicsRecords();
// The end of the job context: every block the graphics records hold (paths,
// clip regions, dashes, palettes, halftones, paint commands, pen stamps) goes
// back to the module heap.
void FreeGraphicsRecords();

}  // namespace rm
