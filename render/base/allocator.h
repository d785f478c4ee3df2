// The module allocator: all interpreter memory comes from here.
//
// Every block is counted against MemoryBudget in 24-byte granules of
// (size + 4): total = ((size + 27) / 24) * 24. The budget refuses nothing; it
// is a signed gauge the band recorder and the image code read to decide when
// to render, compress or flush bands. When the heap refuses a block the glyph
// cache is flushed (the job's CurrentJob().baseInputs.flushGlyphCache) and the
// registered low-memory handlers run before the allocation gives up and
// returns null.
//
// Blocks are 16-byte aligned: the size header sits in a 16-byte prefix, and
// behind it lies at least the (total - 4) bytes a granule block offers, while
// the budget is charged the granule total above. A request whose granule
// total would not fit in a signed 32-bit size is refused (null) without
// touching the heap.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

constexpr int64_t kMemoryBudgetStart = 104857600;  // 100 MiB
constexpr int kMaxLowMemoryHandlers = 40;

extern int64_t MemoryBudget;

using LowMemoryHandler = void (*)();

void* ModuleAlloc(uint32_t size);
void ModuleFree(void* p);
// The granule total charged for a block of `size` bytes (0 when refused).
uint32_t ModuleBlockTotal(uint32_t size);
constexpr uint32_t kLargestModuleRequest = 0x7FFFFFFFu - 27u;
// The granule total a block of ModuleAlloc was charged (0 for null).
uint32_t ModuleBlockCharge(const void* p);
// 1 when registered, 0 when 40 handlers are registered already. Handlers are
// called in the order of registration, never from inside a handler's own
// allocation, and stay registered for the life of the module.
int AddLowMemoryHandler(LowMemoryHandler handler);
// Job start: the budget back to 100 MiB, the page's out-of-memory flag and
// the handlers-running flag cleared; the handler table is kept.
void ResetModuleAllocator();

// Tests only: the number of registered handlers, and dropping those
// registered after a saved count.
int LowMemoryHandlerCount();
void RestoreLowMemoryHandlerCount(int count);

// The heap behind the allocator; tests replace it to inject failures.
struct HeapOps {
  void* (*alloc)(size_t);
  void (*free)(void*);
};
extern HeapOps g_heap;
void ResetHeapOps();

void ClearBytes(void* p, size_t n);
// Heap block of n bytes rounded up to 16, released with FreeRounded16.
void* AllocRounded16(size_t n);
void FreeRounded16(void* p);

// Receives every diagnostic text of the module; writes nothing.
void LogMessage(const char* format, ...);

}  // namespace rm
