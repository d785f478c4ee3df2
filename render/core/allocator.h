// The module allocator: all interpreter memory comes from here.
//
// Every block is counted against MemoryBudget in 24-byte granules of
// (size + 4): total = ((size + 27) / 24) * 24. The budget refuses nothing; it
// is a signed gauge the band recorder and the image code read to decide when
// to render, compress or flush bands. When the heap refuses a block the glyph
// cache is flushed and the registered low-memory handlers run before the
// allocation gives up and returns null.
//
// Blocks are 16-byte aligned: the size header sits in a 16-byte prefix (the
// accounting still charges the granule total above).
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
int AddLowMemoryHandler(LowMemoryHandler handler);
void ResetModuleAllocator();

// Set by the glyph cache: frees cached glyphs no waiting page needs.
extern void (*GlyphCacheFlushHook)();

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
