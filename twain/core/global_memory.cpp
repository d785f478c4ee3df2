/*
 * Selects the memory object in force and implements the heap version, where a map from record
 * address to record decides which handles are live. Handles are looked up and not dereferenced, so
 * a stale or foreign one simply finds nothing.
 */
#include "core/global_memory.h"

#include <new>

namespace {
CGlobalMemory* g_memory = nullptr;
}  // namespace

CGlobalMemory& GlobalMemory() { return g_memory ? *g_memory : DefaultGlobalMemory(); }
void SetGlobalMemory(CGlobalMemory* memory) { g_memory = memory; }

CHeapGlobalMemory::Block* CHeapGlobalMemory::Find(TW_HANDLE handle) const {
  auto it = m_blocks.find(handle);
  return it == m_blocks.end() ? nullptr : it->second.get();
}

TW_HANDLE CHeapGlobalMemory::Alloc(size_t size) {
  auto block = std::unique_ptr<Block>(new (std::nothrow) Block);
  if (!block) return nullptr;
  // A request for no bytes still gets one, while size stays 0 for Size to report.
  block->bytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!block->bytes) return nullptr;
  block->size = size;
  // Taken before the move empties block; the record itself stays where it is, so the address
  // remains a valid handle.
  const void* key = block.get();
  try {
    m_blocks.emplace(key, std::move(block));
  } catch (...) {
    return nullptr;
  }
  return const_cast<void*>(key);
}

void* CHeapGlobalMemory::Lock(TW_HANDLE handle) {
  Block* block = Find(handle);
  if (!block) return nullptr;
  ++block->locks;
  return block->bytes.get();
}

void CHeapGlobalMemory::Unlock(TW_HANDLE handle) {
  Block* block = Find(handle);
  if (block && block->locks > 0) --block->locks;
}

size_t CHeapGlobalMemory::Size(TW_HANDLE handle) {
  Block* block = Find(handle);
  return block ? block->size : 0;
}

// Frees the block whatever its lock count, which ends the addresses Lock gave out; an unknown
// handle is ignored.
void CHeapGlobalMemory::Free(TW_HANDLE handle) { m_blocks.erase(handle); }

int CHeapGlobalMemory::LockCount(TW_HANDLE handle) const {
  Block* block = Find(handle);
  return block ? block->locks : -1;
}
