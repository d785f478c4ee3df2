// The line dash and the store its elements live in.
//
// The DashStore is a stack of 1056-byte blocks of 256 elements each; the live
// dash and the dashes of saved levels take their elements from its top and
// give them back at the top only. A dash shared with saved levels keeps its
// elements until the last level holding them is popped.
#include <cstddef>

#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_state_p.h"
#include "stream/attributes.h"

namespace rm {

struct DashBlock {
  float* savedNextFree;     // of this block, while a later block is current
  uint32_t savedFreeCount;
  DashBlock* previous;
  DashBlock* next;
  float elements[kMaxDashElements];
};
static_assert(sizeof(void*) != 8 || sizeof(DashBlock) == 1056);

namespace {

bool LiveDashOnTop() {
  const DashState& d = CurrentJob().dashState;
  return d.count > 0 && d.refCount == 0 && CurrentJob().dashStore.current && d.elements + d.count == CurrentJob().dashStore.nextFree;
}

void GiveBack(uint32_t n) {
  CurrentJob().dashStore.freeCount += n;
  CurrentJob().dashStore.nextFree -= n;
  if (CurrentJob().dashStore.freeCount < kMaxDashElements) return;
  DashBlock* block = CurrentJob().dashStore.current;
  DashBlock* previous = block->previous;
  ModuleFree(block);
  if (!previous) {
    CurrentJob().dashStore = {};
    return;
  }
  previous->next = nullptr;
  CurrentJob().dashStore.current = previous;
  CurrentJob().dashStore.nextFree = previous->savedNextFree;
  CurrentJob().dashStore.freeCount = previous->savedFreeCount;
}

// Free elements at the top of the store once the live dash is released.
uint32_t FreeAfterRelease() {
  if (!CurrentJob().dashStore.current) return 0;
  if (!LiveDashOnTop()) return CurrentJob().dashStore.freeCount;
  const uint32_t after = CurrentJob().dashStore.freeCount + static_cast<uint32_t>(CurrentJob().dashState.count);
  if (after < kMaxDashElements) return after;
  const DashBlock* previous = CurrentJob().dashStore.current->previous;  // the emptied block goes back
  return previous ? previous->savedFreeCount : 0;
}

// Takes n elements from the top; a new block is `*spare` when one is needed
// and given (then *spare becomes null), else a fresh one. Null when refused.
float* TakeElements(uint32_t n, DashBlock** spare) {
  if (!CurrentJob().dashStore.current || CurrentJob().dashStore.freeCount < n) {
    DashBlock* block = *spare;
    *spare = nullptr;
    if (!block) block = static_cast<DashBlock*>(ModuleAlloc(sizeof(DashBlock)));
    if (!block) return nullptr;
    block->next = nullptr;
    block->previous = CurrentJob().dashStore.current;
    block->savedNextFree = nullptr;
    block->savedFreeCount = 0;
    if (CurrentJob().dashStore.current) {
      CurrentJob().dashStore.current->savedNextFree = CurrentJob().dashStore.nextFree;
      CurrentJob().dashStore.current->savedFreeCount = CurrentJob().dashStore.freeCount;
      CurrentJob().dashStore.current->next = block;
    } else {
      CurrentJob().dashStore.first = block;
    }
    CurrentJob().dashStore.current = block;
    CurrentJob().dashStore.nextFree = block->elements;
    CurrentJob().dashStore.freeCount = kMaxDashElements;
  }
  float* p = CurrentJob().dashStore.nextFree;
  CurrentJob().dashStore.nextFree += n;
  CurrentJob().dashStore.freeCount -= n;
  return p;
}

void ReleaseLiveDash() {
  DashState& d = CurrentJob().dashState;
  if (d.count == 0) return;
  if (d.refCount > 0) --d.refCount;  // a saved level still holds the elements
  else GiveBackUnsharedDash();
}

}  // namespace

void GiveBackUnsharedDash() {
  if (LiveDashOnTop()) GiveBack(static_cast<uint32_t>(CurrentJob().dashState.count));
}

int DashStoreBlockCount() {
  int n = 0;
  for (const DashBlock* b = CurrentJob().dashStore.first; b; b = b->next) ++n;
  return n;
}

uint32_t DashStoreFreeCount() { return CurrentJob().dashStore.freeCount; }

void ResetLineStyle() {
  GraphicsState& gs = CurrentJob().graphicsState;
  gs.lineCap = 0;
  gs.lineJoin = 0;
  gs.miterLimit = 10;
  CurrentJob().dashState = {};
  ClearSavedDashes();
  DashBlock* b = CurrentJob().dashStore.first;
  while (b) {
    DashBlock* next = b->next;
    ModuleFree(b);
    b = next;
  }
  CurrentJob().dashStore = {};
}

int SetLineDash() {
  const AttributeEntry* f[3];
  if (!CollectAttributes({{aDashOffset, {kUByte, kUInt16, kSInt16}, TEXT},
                          {aLineDashStyle, {kUByteArray, kUInt16Array, kSInt16Array}, STATE},
                          {aSolidLine, {kUByte}, KERNEL}},
                         f, {{aSolidLine, aDashOffset}, {aSolidLine, aLineDashStyle}}))
    return 0;
  const AttributeEntry* offset = f[0];
  const AttributeEntry* style = f[1];
  const AttributeEntry* solid = f[2];
  if (!style && !solid) return SetXlError(MissingAttribute, KERNEL);  // nothing, or an offset alone
  if (solid && AttrInt(*solid) != 0) return SetXlError(IllegalAttributeValue, STATE);
  const uint32_t n = style ? style->count : 0;
  if (n > static_cast<uint32_t>(kMaxDashElements)) return SetXlError(IllegalArraySize, STATE);
  // Negative elements are stored as they come; a pattern holding one
  // strokes nothing (stroker_p.h, SetupDashPattern).

  // The block the new elements need is had before anything changes, so that
  // a refused allocation leaves the old dash in force.
  DashBlock* spare = nullptr;
  if (n > 0 && FreeAfterRelease() < n) {
    spare = static_cast<DashBlock*>(ModuleAlloc(sizeof(DashBlock)));
    if (!spare) return SetXlError(InsufficientMemory, KERNEL);
  }
  ReleaseLiveDash();
  DashState d = {};
  if (style) {
    d.offset = offset ? static_cast<float>(AttrNumber(*offset)) : 0.0f;
    d.count = static_cast<int32_t>(n);
    if (n) {
      d.elements = TakeElements(n, &spare);
      if (!d.elements) {  // not reached: the room was made sure of above
        CurrentJob().dashState = {};
        return SetXlError(InsufficientMemory, KERNEL);
      }
      for (uint32_t i = 0; i < n; ++i) d.elements[i] = static_cast<float>(AttrNumber(*style, static_cast<int>(i)));
    }
  }
  if (spare) ModuleFree(spare);
  CurrentJob().dashState = d;
  return 1;
}

}  // namespace rm
