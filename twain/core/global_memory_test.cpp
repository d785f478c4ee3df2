// The memory seam: the exact-size heap blocks of the native build and the
// tests, and the build's default (the system's global heap on Windows).
#include "core/global_memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, HeapBlocksAreExactlyAsLargeAsAskedFor) {
  CHeapGlobalMemory memory;
  TW_HANDLE h = memory.Alloc(10);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(memory.Size(h), 10u);
  void* bytes = memory.Lock(h);
  ASSERT_NE(bytes, nullptr);
  EXPECT_NE(bytes, h);  // a handle is not the block's address
  EXPECT_EQ(memory.LockCount(h), 1);
  std::memset(bytes, 7, 10);
  memory.Unlock(h);
  memory.Unlock(h);  // one unlock too many changes nothing
  EXPECT_EQ(memory.LockCount(h), 0);
  EXPECT_EQ(memory.LiveBlocks(), 1u);
  memory.Free(h);
  EXPECT_EQ(memory.LiveBlocks(), 0u);
  // A freed or foreign handle is no block.
  int foreign = 0;
  for (TW_HANDLE stale : {h, static_cast<TW_HANDLE>(&foreign), TW_HANDLE(nullptr)}) {
    EXPECT_EQ(memory.Lock(stale), nullptr);
    EXPECT_EQ(memory.Size(stale), 0u);
    EXPECT_EQ(memory.LockCount(stale), -1);
  }
  TW_HANDLE empty = memory.Alloc(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(memory.Size(empty), 0u);
  memory.FreeAll();
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST(GlobalMemory, TheDefaultHoldsWhatIsAskedFor) {
  CGlobalMemory& memory = DefaultGlobalMemory();
  TW_HANDLE h = memory.Alloc(22);
  ASSERT_NE(h, nullptr);
  EXPECT_GE(memory.Size(h), 22u);
  {
    SetGlobalMemory(nullptr);
    CGlobalLock lock(h);
    ASSERT_TRUE(lock);
    std::memset(lock.bytes(), 0xA5, 22);
  }
  auto* again = static_cast<unsigned char*>(memory.Lock(h));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[21], 0xA5);
  memory.Unlock(h);
  memory.Free(h);
}

}  // namespace
