// The line dash and the store its elements live in.
//
// The DashStore is a stack of 1056-byte blocks of 256 elements each; the live
// dash and the dashes of saved levels take their elements from its top and
// give them back at the top only. A dash shared with saved levels keeps its
// elements until the last level holding them is popped.
#include <cstddef>

#include "base/allocator.h"
#include "base/components.h"
#include "base/error_state.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_state_p.h"
#include "stream/attributes.h"
#include "stream/operators.h"

namespace rm {

DashState g_dashState = {};

namespace {

struct DashBlock {
  float* savedNextFree;     // of this block, while a later block is current
  uint32_t savedFreeCount;
  DashBlock* previous;
  DashBlock* next;
  float elements[kMaxDashElements];
};
static_assert(sizeof(void*) != 8 || sizeof(DashBlock) == 1056);

struct DashStore {
  DashBlock* first;
  DashBlock* current;
  float* nextFree;
  uint32_t freeCount;
};
DashStore g_store = {};

bool LiveDashOnTop() {
  const DashState& d = g_dashState;
  return d.count > 0 && d.refCount == 0 && g_store.current && d.elements + d.count == g_store.nextFree;
}

void GiveBack(uint32_t n) {
  g_store.freeCount += n;
  g_store.nextFree -= n;
  if (g_store.freeCount < kMaxDashElements) return;
  DashBlock* block = g_store.current;
  DashBlock* previous = block->previous;
  ModuleFree(block);
  if (!previous) {
    g_store = {};
    return;
  }
  previous->next = nullptr;
  g_store.current = previous;
  g_store.nextFree = previous->savedNextFree;
  g_store.freeCount = previous->savedFreeCount;
}

// Free elements at the top of the store once the live dash is released.
uint32_t FreeAfterRelease() {
  if (!g_store.current) return 0;
  if (!LiveDashOnTop()) return g_store.freeCount;
  const uint32_t after = g_store.freeCount + static_cast<uint32_t>(g_dashState.count);
  if (after < kMaxDashElements) return after;
  const DashBlock* previous = g_store.current->previous;  // the emptied block goes back
  return previous ? previous->savedFreeCount : 0;
}

// Takes n elements from the top; a new block is `*spare` when one is needed
// and given (then *spare becomes null), else a fresh one. Null when refused.
float* TakeElements(uint32_t n, DashBlock** spare) {
  if (!g_store.current || g_store.freeCount < n) {
    DashBlock* block = *spare;
    *spare = nullptr;
    if (!block) block = static_cast<DashBlock*>(ModuleAlloc(sizeof(DashBlock)));
    if (!block) return nullptr;
    block->next = nullptr;
    block->previous = g_store.current;
    block->savedNextFree = nullptr;
    block->savedFreeCount = 0;
    if (g_store.current) {
      g_store.current->savedNextFree = g_store.nextFree;
      g_store.current->savedFreeCount = g_store.freeCount;
      g_store.current->next = block;
    } else {
      g_store.first = block;
    }
    g_store.current = block;
    g_store.nextFree = block->elements;
    g_store.freeCount = kMaxDashElements;
  }
  float* p = g_store.nextFree;
  g_store.nextFree += n;
  g_store.freeCount -= n;
  return p;
}

void ReleaseLiveDash() {
  DashState& d = g_dashState;
  if (d.count == 0) return;
  if (d.refCount > 0) --d.refCount;  // a saved level still holds the elements
  else GiveBackUnsharedDash();
}

}  // namespace

void GiveBackUnsharedDash() {
  if (LiveDashOnTop()) GiveBack(static_cast<uint32_t>(g_dashState.count));
}

int DashStoreBlockCount() {
  int n = 0;
  for (const DashBlock* b = g_store.first; b; b = b->next) ++n;
  return n;
}

uint32_t DashStoreFreeCount() { return g_store.freeCount; }

void ResetLineStyle() {
  GraphicsState& gs = g_graphicsState;
  gs.lineCap = 0;
  gs.lineJoin = 0;
  gs.miterLimit = 10;
  g_dashState = {};
  ClearSavedDashes();
  DashBlock* b = g_store.first;
  while (b) {
    DashBlock* next = b->next;
    ModuleFree(b);
    b = next;
  }
  g_store = {};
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
  for (uint32_t i = 0; i < n; ++i)
    if (AttrNumber(*style, static_cast<int>(i)) < 0) return SetXlError(IllegalAttributeValue, STATE);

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
        g_dashState = {};
        return SetXlError(InsufficientMemory, KERNEL);
      }
      for (uint32_t i = 0; i < n; ++i) d.elements[i] = static_cast<float>(AttrNumber(*style, static_cast<int>(i)));
    }
  }
  if (spare) ModuleFree(spare);
  g_dashState = d;
  return 1;
}

}  // namespace rm
