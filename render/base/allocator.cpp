// The module allocator.
//
// Module-wide here, and why:
// - MemoryBudget: the gauge counts every block of the module heap, whichever
//   job made it. Blocks carry no owner, and some outlive the job that made
//   them (the font engine's, freed in a later job), so a gauge per job would
//   drift; the job's start sets it back to 100 MiB.
// - the low-memory handler table and its count: registrations live as long
//   as the module and are never emptied; the handlers-running flag only
//   guards a run of that table against an allocation made inside it.
// - g_heap: the heap behind the allocator, fixed at load; tests replace it
//   to make the heap refuse a block, a job never does. The way up to the
//   glyph cache is the job's (CurrentJob().baseInputs.flushGlyphCache).
#include "base/allocator.h"

#include <cstdlib>
#include <cstring>

#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {

int64_t MemoryBudget = kMemoryBudgetStart;

namespace {

constexpr size_t kPrefix = 16;  // keeps blocks 16-byte aligned; the size header is its first 4 bytes
constexpr uint32_t kHeaderBytes = 4;

LowMemoryHandler g_handlers[kMaxLowMemoryHandlers];
int16_t g_handlerCount = 0;
int g_handlersRunning = 0;

void* HeapAlloc(size_t n) { return std::malloc(n); }
void HeapFree(void* p) { std::free(p); }

}  // namespace

HeapOps g_heap = {HeapAlloc, HeapFree};
void ResetHeapOps() { g_heap = {HeapAlloc, HeapFree}; }

uint32_t ModuleBlockTotal(uint32_t size) {
  // Beyond the largest request size + 27 would leave 31 bits (and wrap at 32).
  if (size == 0 || size > kLargestModuleRequest) return 0;
  return ((size + 27u) / 24u) * 24u;
}

void* ModuleAlloc(uint32_t size) {
  const uint32_t total = ModuleBlockTotal(size);
  if (total == 0) return nullptr;
  const size_t request = kPrefix + (total - kHeaderBytes);
  void* block = g_heap.alloc(request);
  if (!block && CurrentJob().baseInputs.flushGlyphCache) {
    CurrentJob().baseInputs.flushGlyphCache();
    block = g_heap.alloc(request);
  }
  if (!block && !g_handlersRunning) {
    g_handlersRunning = 1;
    for (int i = 0; i < g_handlerCount; ++i) g_handlers[i]();
    g_handlersRunning = 0;
    block = g_heap.alloc(request);
  }
  if (!block) return nullptr;
  MemoryBudget -= total;
  std::memcpy(block, &total, sizeof total);
  return static_cast<uint8_t*>(block) + kPrefix;
}

uint32_t ModuleBlockCharge(const void* p) {
  if (!p) return 0;
  uint32_t total;
  std::memcpy(&total, static_cast<const uint8_t*>(p) - kPrefix, sizeof total);
  return total;
}

void ModuleFree(void* p) {
  if (!p) return;
  uint8_t* block = static_cast<uint8_t*>(p) - kPrefix;
  uint32_t total;
  std::memcpy(&total, block, sizeof total);
  MemoryBudget += total;
  g_heap.free(block);
}

int AddLowMemoryHandler(LowMemoryHandler handler) {
  if (g_handlerCount >= kMaxLowMemoryHandlers) return 0;
  g_handlers[g_handlerCount++] = handler;
  return 1;
}

int LowMemoryHandlerCount() { return g_handlerCount; }

void RestoreLowMemoryHandlerCount(int count) {
  if (count >= 0 && count < g_handlerCount) g_handlerCount = static_cast<int16_t>(count);
}

void ResetModuleAllocator() {
  MemoryBudget = kMemoryBudgetStart;
  CurrentJob().page.PageOutOfMemory = 0;
  g_handlersRunning = 0;
}

void ClearBytes(void* p, size_t n) {
  if (n) std::memset(p, 0, n);
}

void* AllocRounded16(size_t n) {
  size_t rounded = (n + 15) & ~static_cast<size_t>(15);
  void* p = std::malloc(rounded ? rounded : 16);
  if (p) std::memset(p, 0, rounded ? rounded : 16);
  return p;
}

void FreeRounded16(void* p) { std::free(p); }

void LogMessage(const char*, ...) {}

}  // namespace rm
