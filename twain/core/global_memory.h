// Movable global memory, the handles that capability containers travel in
// between the source and the application (GlobalAlloc, GlobalLock,
// GlobalUnlock, GlobalSize, GlobalFree on Windows). The source allocates the
// containers it answers with and the application frees them; the containers
// the application sends are read through their handles, never past their
// real size.
//
// Windows builds default to the system's global heap; the native build and
// tests use CHeapGlobalMemory, whose blocks are exactly the requested size
// so that the address sanitizer catches any read past a container's end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "core/twain.h"

class CGlobalMemory {
 public:
  virtual ~CGlobalMemory() = default;
  // A movable block of `size` bytes, or null.
  virtual TW_HANDLE Alloc(size_t size) = 0;
  // The block's address while it is locked, or null (a handle that is not a
  // live block, among others).
  virtual void* Lock(TW_HANDLE handle) = 0;
  virtual void Unlock(TW_HANDLE handle) = 0;
  // The block's usable size; 0 when the handle is not a live block.
  virtual size_t Size(TW_HANDLE handle) = 0;
  virtual void Free(TW_HANDLE handle) = 0;
};

CGlobalMemory& GlobalMemory();
void SetGlobalMemory(CGlobalMemory* memory);  // null: the build's default again
CGlobalMemory& DefaultGlobalMemory();

// Blocks on the C++ heap, each exactly as large as asked for. A handle is
// the address of the block's record, not of its bytes, so that a handle
// used as a pointer is caught.
class CHeapGlobalMemory : public CGlobalMemory {
 public:
  TW_HANDLE Alloc(size_t size) override;
  void* Lock(TW_HANDLE handle) override;
  void Unlock(TW_HANDLE handle) override;
  size_t Size(TW_HANDLE handle) override;
  void Free(TW_HANDLE handle) override;

  size_t LiveBlocks() const noexcept { return m_blocks.size(); }
  // The block's lock count; -1 when the handle is not a live block.
  int LockCount(TW_HANDLE handle) const;
  void FreeAll() noexcept { m_blocks.clear(); }

 private:
  struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int locks = 0;
  };
  Block* Find(TW_HANDLE handle) const;
  std::map<const void*, std::unique_ptr<Block>> m_blocks;
};

// Locks a block for the lifetime of the object.
class CGlobalLock {
 public:
  explicit CGlobalLock(TW_HANDLE handle) : m_handle(handle), m_data(handle ? GlobalMemory().Lock(handle) : nullptr) {}
  ~CGlobalLock() {
    if (m_data) GlobalMemory().Unlock(m_handle);
  }
  CGlobalLock(const CGlobalLock&) = delete;
  CGlobalLock& operator=(const CGlobalLock&) = delete;

  uint8_t* bytes() const noexcept { return static_cast<uint8_t*>(m_data); }
  explicit operator bool() const noexcept { return m_data != nullptr; }

 private:
  TW_HANDLE m_handle;
  void* m_data;
};
