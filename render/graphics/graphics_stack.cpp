// PushGS and PopGS: one level holds the graphics state, the dash state, the
// path state and the colour state.
#include "base/components.h"
#include "base/error_state.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_state_p.h"
#include "stream/attributes.h"
#include "stream/operators.h"

namespace rm {

int32_t GraphicsStateDepth = 0;

namespace {

struct GraphicsStateLevel {
  GraphicsState state;
  DashState dash;
};
GraphicsStateLevel g_levels[kMaxGraphicsStateDepth];

}  // namespace

void ClearSavedDashes() {
  for (auto& level : g_levels) level.dash = {};
}

int PushGS() {
  if (CurrentJob().attributes.count) return SetXlError(IllegalAttribute, KERNEL);
  if (GraphicsStateDepth >= kMaxGraphicsStateDepth) return SetXlError(MaxGSLevelExceeded, GSMGR);
  const int slot = GraphicsStateDepth;
  g_levels[slot].state = g_graphicsState;
  if (!SavePathState(slot)) return SetXlError(InsufficientMemory, KERNEL);
  SaveColorState(slot);
  if (g_dashState.count) ++g_dashState.refCount;
  g_levels[slot].dash = g_dashState;
  ++GraphicsStateDepth;
  return 1;
}

int PopGS() {
  if (CurrentJob().attributes.count) return SetXlError(IllegalAttribute, KERNEL);
  if (GraphicsStateDepth <= 0) return 1;
  const int slot = --GraphicsStateDepth;
  g_graphicsState = g_levels[slot].state;
  RestorePathState(slot);
  RestoreColorState(slot);
  GiveBackUnsharedDash();
  g_dashState = g_levels[slot].dash;
  // The level that held these elements is gone: one sharer fewer, so that
  // the last holder gives them back instead of leaving them in the store.
  if (g_dashState.count && g_dashState.refCount > 0) --g_dashState.refCount;
  g_levels[slot].dash = {};
  RemoveTemporaryPatterns(GraphicsStateDepth);
  return 1;
}

int PopAllGraphicsStates() {
  const int saved = CurrentJob().attributes.count;
  CurrentJob().attributes.count = 0;
  while (GraphicsStateDepth > 0) PopGS();
  CurrentJob().attributes.count = saved;
  return 1;
}

void ForgetFontInGraphicsStates(const FontRecord* font) {
  if (g_graphicsState.currentFont == font) g_graphicsState.currentFont = nullptr;
  for (auto& level : g_levels)
    if (level.state.currentFont == font) level.state.currentFont = nullptr;
}

}  // namespace rm
