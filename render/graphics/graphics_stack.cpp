// PushGS and PopGS: one level holds the graphics state, the dash state, the
// path state and the colour state.
#include "base/error_state.h"
#include "graphics/graphics_inputs.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_state_p.h"
#include "graphics/paint_recorder.h"
#include "graphics/scan_convert.h"
#include "graphics/stroker.h"
#include "stream/attributes.h"

namespace rm {

void ClearSavedDashes() {
  for (auto& level : CurrentJob().graphicsStack.levels) level.dash = {};
}

int PushGS() {
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  if (CurrentJob().graphicsStack.depth >= kMaxGraphicsStateDepth) return SetXlError(MaxGSLevelExceeded, GSMGR);
  const int slot = CurrentJob().graphicsStack.depth;
  CurrentJob().graphicsStack.levels[slot].state = CurrentJob().graphicsState;
  if (!SavePathState(slot)) return SetXlError(InsufficientMemory, KERNEL);
  SaveColorState(slot);
  if (CurrentJob().dashState.count) ++CurrentJob().dashState.refCount;
  CurrentJob().graphicsStack.levels[slot].dash = CurrentJob().dashState;
  ++CurrentJob().graphicsStack.depth;
  return 1;
}

int PopGS() {
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  if (CurrentJob().graphicsStack.depth <= 0) return 1;
  const int slot = --CurrentJob().graphicsStack.depth;
  CurrentJob().graphicsState = CurrentJob().graphicsStack.levels[slot].state;
  RestorePathState(slot);
  RestoreColorState(slot);
  GiveBackUnsharedDash();
  CurrentJob().dashState = CurrentJob().graphicsStack.levels[slot].dash;
  // The level that held these elements is gone: one sharer fewer, so that
  // the last holder gives them back instead of leaving them in the store.
  if (CurrentJob().dashState.count && CurrentJob().dashState.refCount > 0) --CurrentJob().dashState.refCount;
  CurrentJob().graphicsStack.levels[slot].dash = {};
  CurrentJob().graphicsInputs.removeTemporaryPatterns(CurrentJob().graphicsStack.depth);
  return 1;
}

int PopAllGraphicsStates() {
  const int saved = CurrentJob().attributes.AttributeCount;
  CurrentJob().attributes.AttributeCount = 0;
  while (CurrentJob().graphicsStack.depth > 0) PopGS();
  CurrentJob().attributes.AttributeCount = saved;
  return 1;
}

void ForgetFontInGraphicsStates(const FontRecord* font) {
  if (CurrentJob().graphicsState.currentFont == font) CurrentJob().graphicsState.currentFont = nullptr;
  // Levels above the depth are written again before they are read.
  GraphicsStateStack& stack = CurrentJob().graphicsStack;
  for (int i = 0; i < stack.depth; ++i)
    if (stack.levels[i].state.currentFont == font) stack.levels[i].state.currentFont = nullptr;
}

void StartGraphicsRecords() {
  ResetColorState();
  InitPathState();
  ResetPaintState();
  ResetLineStyle();
}

void FreeGraphicsRecords() {
  PopAllGraphicsStates();
  FreePagePaths();
  ResetClipWorkPath();
  ResetLineStyle();
  ResetColorState();
  DiscardPaintCommands();
  FreePenStamps();
}

}  // namespace rm
