// The colour state: its resets, its graphics-state levels, the palette stack
// and the colour-to-gray rules.
#include "graphics/color_state.h"

#include <cstring>

#include "base/allocator.h"
#include "graphics/color_state_p.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"

namespace rm {

// The palette pool: a stack of blocks of 512 bytes of palette space. Each
// block remembers the free count and cursor of the block before it.
constexpr uint32_t kPaletteBlockSpace = 512;
struct PaletteBlock {
  PaletteBlock* prev;
  uint32_t savedFree;
  uint8_t* savedCursor;
  uint8_t space[kPaletteBlockSpace];
};

namespace {

constexpr DitherDescriptor kResetDescriptor = {256, 16, 16, 32, 1};

// Makes `block`, allocated by the caller, the palette pool's current block;
// the previous block's free count and cursor are remembered in it.
void NewPalettePoolBlock(PaletteBlock* block) {
  block->prev = CurrentJob().colorStore.paletteNewest;
  block->savedFree = CurrentJob().colorStore.paletteFree;
  block->savedCursor = CurrentJob().colorStore.paletteCursor;
  CurrentJob().colorStore.paletteNewest = block;
  CurrentJob().colorStore.paletteFree = kPaletteBlockSpace;
  CurrentJob().colorStore.paletteCursor = block->space;
}

void FreePalettePool() {
  while (CurrentJob().colorStore.paletteNewest) {
    PaletteBlock* prev = CurrentJob().colorStore.paletteNewest->prev;
    ModuleFree(CurrentJob().colorStore.paletteNewest);
    CurrentJob().colorStore.paletteNewest = prev;
  }
  CurrentJob().colorStore.paletteFree = 0;
  CurrentJob().colorStore.paletteCursor = nullptr;
}

// The current palette is the top of the stack: the bytes below the cursor.
bool PaletteOnTop() {
  const ColorState& cs = CurrentJob().colorState;
  return cs.palette && CurrentJob().colorStore.paletteNewest && cs.palette + cs.paletteEntries == CurrentJob().colorStore.paletteCursor;
}

void ReleaseMatrixData(DitherMatrix& m, bool deviceHalftone) {
  if (deviceHalftone || !m.data) return;
  if (m.refCount > 0)
    --m.refCount;
  else
    ModuleFree(m.data);
}

void RetainMatrixData(DitherMatrix& m, bool deviceHalftone) {
  if (!deviceHalftone && m.data) ++m.refCount;
}

// Frees what the live state alone holds and puts the reset values back. The
// saved levels are gone by now: the stack is emptied before every page reset.
void ResetColorStateValues() {
  ColorState& cs = CurrentJob().colorState;
  ReleaseMatrixData(cs.matrix, cs.deviceHalftone != 0);
  ReleaseMatrixData(cs.penMatrix, cs.penDeviceHalftone != 0);
  ReleaseMatrixData(cs.brushMatrix, cs.brushDeviceHalftone != 0);
  FreeAllDitherSelections();
  FreePalettePool();
  FreeBlockChain(TakeDitherCellChain());
  cs = ColorState{};
  cs.penKind = cs.brushKind = kSolidGray;
  cs.colorSpace = cs.paletteBase = kRgbSpace;
  cs.paletteWhole = 1;
  cs.deviceHalftone = cs.penDeviceHalftone = cs.brushDeviceHalftone = 1;
  cs.plainColorSpace = 1;
  cs.matrix = cs.penMatrix = cs.brushMatrix = DeviceDitherMatrix();
  cs.descriptor0 = cs.descriptor1 = cs.descriptor2 = kResetDescriptor;
  CurrentJob().halftone.ditherOriginSet = 0;
  CurrentJob().halftone.cellGrayRange = {0, 0};
}

}  // namespace

DitherMatrix DeviceDitherMatrix() { return DitherMatrix{kDeviceMatrixSize, kDeviceMatrixSize, 0, 0, 0, nullptr}; }

void ReleaseMatrix(DitherMatrix& m, bool deviceHalftone) { ReleaseMatrixData(m, deviceHalftone); }

// --- resets and levels ---

void ResetColorState() { ResetColorStateValues(); }
void ResetPageColorState() { ResetColorStateValues(); }

int CurrentBrushKind() { return CurrentJob().colorState.brushKind; }

void SaveColorState(int slot) {
  if (slot < 0 || slot >= kMaxGraphicsStateDepth) return;
  ColorState& cs = CurrentJob().colorState;
  CurrentJob().colorStore.saved[slot] = cs;
  for (DitherSelection* s : {cs.selection, cs.penSelection, cs.brushSelection})
    if (s) ++s->refCount;
  if (cs.palette) ++cs.paletteRefCount;
  RetainMatrixData(cs.matrix, cs.deviceHalftone != 0);
  RetainMatrixData(cs.penMatrix, cs.penDeviceHalftone != 0);
  RetainMatrixData(cs.brushMatrix, cs.brushDeviceHalftone != 0);
}

void RestoreColorState(int slot) {
  if (slot < 0 || slot >= kMaxGraphicsStateDepth) return;
  ColorState& cs = CurrentJob().colorState;
  ReleaseDitherSelection(cs.selection);
  ReleaseDitherSelection(cs.penSelection);
  ReleaseDitherSelection(cs.brushSelection);
  ReleaseHeldPalette();
  ReleaseMatrixData(cs.matrix, cs.deviceHalftone != 0);
  ReleaseMatrixData(cs.penMatrix, cs.penDeviceHalftone != 0);
  ReleaseMatrixData(cs.brushMatrix, cs.brushDeviceHalftone != 0);
  cs = CurrentJob().colorStore.saved[slot];
  CurrentJob().colorStore.saved[slot] = ColorState{};
}

// --- palettes ---

void ReleasePalette() {
  if (!PaletteOnTop()) return;  // not the newest palette: its bytes wait for the page end
  ColorState& cs = CurrentJob().colorState;
  CurrentJob().colorStore.paletteCursor -= cs.paletteEntries;
  CurrentJob().colorStore.paletteFree += cs.paletteEntries;
  if (CurrentJob().colorStore.paletteFree == kPaletteBlockSpace) {
    PaletteBlock* block = CurrentJob().colorStore.paletteNewest;
    CurrentJob().colorStore.paletteNewest = block->prev;
    CurrentJob().colorStore.paletteFree = block->savedFree;
    CurrentJob().colorStore.paletteCursor = block->savedCursor;
    ModuleFree(block);
  }
}

void ReleaseHeldPalette() {
  ColorState& cs = CurrentJob().colorState;
  if (!cs.palette) return;
  if (cs.paletteRefCount > 0)
    --cs.paletteRefCount;
  else
    ReleasePalette();
}

int ReplacePalette(const uint8_t* gray, uint32_t entries) {
  ColorState& cs = CurrentJob().colorState;
  // The new palette's room is made sure of before the old one goes: the old
  // bytes, when they are the top of the stack, are reused in place.
  const bool reuse = cs.paletteRefCount == 0 && PaletteOnTop();
  const uint32_t room = CurrentJob().colorStore.paletteFree + (reuse ? cs.paletteEntries : 0);
  PaletteBlock* spare = nullptr;
  if (entries > room) {
    spare = static_cast<PaletteBlock*>(ModuleAlloc(sizeof(PaletteBlock)));
    if (!spare) return 0;
  }
  if (spare || entries == 0 || !reuse) {
    ReleaseHeldPalette();
  } else {
    CurrentJob().colorStore.paletteCursor -= cs.paletteEntries;
    CurrentJob().colorStore.paletteFree += cs.paletteEntries;
  }
  if (spare) NewPalettePoolBlock(spare);
  cs.palette = nullptr;
  cs.paletteEntries = 0;
  cs.paletteRefCount = 0;
  if (entries == 0) return 1;
  cs.palette = CurrentJob().colorStore.paletteCursor;
  std::memcpy(cs.palette, gray, entries);
  CurrentJob().colorStore.paletteCursor += entries;
  CurrentJob().colorStore.paletteFree -= entries;
  cs.paletteEntries = static_cast<uint16_t>(entries);
  return 1;
}

int PalettePoolBlockCount() {
  int n = 0;
  for (PaletteBlock* b = CurrentJob().colorStore.paletteNewest; b; b = b->prev) ++n;
  return n;
}

// --- colour to gray ---

uint8_t RgbToGray(uint8_t r, uint8_t g, uint8_t b) {
  auto unit = [](uint8_t v) {
    const float f = static_cast<float>(v) / 255.0f;
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  };
  return GrayOfUnitRgb(unit(r), unit(g), unit(b));
}

uint8_t GrayOfUnitRgb(float r, float g, float b) {
  const float gray = (0.3f * r + 0.59f * g + 0.11f * b) * 255.0f;
  return static_cast<uint8_t>(gray >= 255.0f ? 255 : gray <= 0.0f ? 0 : static_cast<int>(gray));
}

uint8_t PercentToGray(uint8_t b) {
  if (b > 200) b = static_cast<uint8_t>(b + 55);
  const int v = b <= 100 ? b : b - 101;
  return static_cast<uint8_t>(v * 255 / 100);
}

}  // namespace rm
