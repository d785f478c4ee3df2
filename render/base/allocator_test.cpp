/*
 * Checks how ModuleAlloc and ModuleFree charge and refund MemoryBudget, and in which order an
 * allocation tries its fallbacks when the heap refuses. The low-memory tests swap g_heap for a
 * fake that fails a chosen number of requests; the fake, the glyph cache flush and the handlers
 * all append to one event list, so comparing that list checks the order of the calls. Budget,
 * heap, flush hook and handler table outlive a single test, so the fixture saves or resets them
 * around each one.
 */
#include "base/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "base/page_state.h"

namespace rm {
namespace {

// The sizes sit on both sides of a granule edge: 20 + 27 = 47 gives one granule of 24, while 21 +
// 27 = 48 gives two.
TEST(ModuleAllocator, GranuleAccountingAndAlignment) {
  ResetModuleAllocator();
  struct Case {
    uint32_t size;
    uint32_t total;
  } cases[] = {{1, 24}, {20, 24}, {21, 48}, {44, 48}, {45, 72}, {1000, 1008}, {65536, 65544}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(ModuleBlockTotal(c.size), c.total);
    auto* p = static_cast<uint8_t*>(ModuleAlloc(c.size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(MemoryBudget, kMemoryBudgetStart - c.total);
    // For size 1 the heap is asked for 36 bytes, a 16-byte prefix and 20 usable ones, so this fill
    // runs past the requested size but stays inside the block.
    std::memset(p, 0xA5, c.total - 4);  // a granule block's whole usable size
    ModuleFree(p);
    EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
  }
  // The budget is a gauge only: it goes below 0 without refusing.
  MemoryBudget = 10;
  void* p = ModuleAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemoryBudget, 10 - 120);
  ModuleFree(p);
  // The free only brings the gauge back to 10; the reset returns it to its full start value for
  // later tests.
  ResetModuleAllocator();
}

// A heap that refuses a given number of requests and logs every call.
struct FakeHeap {
  // Counts down to 0 while positive; a negative value is never changed, so the heap then refuses
  // every request.
  static inline int refusals = 0;
  static inline std::vector<std::string>* log = nullptr;
  static inline std::vector<size_t> requests;
  static void* Alloc(size_t n) {
    requests.push_back(n);
    if (log) log->push_back("heap");
    if (refusals != 0) {
      if (refusals > 0) --refusals;
      return nullptr;
    }
    return std::malloc(n);
  }
  static void Free(void* p) { std::free(p); }
};

// Handlers are plain function pointers, so the test lambdas cannot capture; the event list is
// static to let them reach it.
class LowMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetModuleAllocator();
    savedHandlers_ = LowMemoryHandlerCount();
    savedFlush_ = CurrentJob().baseInputs.flushGlyphCache;
    events.clear();
    FakeHeap::log = &events;
    FakeHeap::refusals = 0;
    FakeHeap::requests.clear();
    g_heap = {FakeHeap::Alloc, FakeHeap::Free};
    CurrentJob().baseInputs.flushGlyphCache = [] { events.push_back("flush"); };
  }
  void TearDown() override {
    ResetHeapOps();
    FakeHeap::log = nullptr;
    CurrentJob().baseInputs.flushGlyphCache = savedFlush_;
    // ResetModuleAllocator keeps the handler table, so handlers added by a test must be cut off
    // here or they would run in later tests.
    RestoreLowMemoryHandlerCount(savedHandlers_);
    ResetModuleAllocator();
  }
  static inline std::vector<std::string> events;
  int savedHandlers_ = 0;
  void (*savedFlush_)() = nullptr;
};

// One allocation asks the heap at most three times: at first, after the flush and after the
// handlers. Two refusals therefore still end in a block, three in null.
TEST_F(LowMemory, FlushThenHandlersInOrderThenGiveUp) {
  ASSERT_EQ(AddLowMemoryHandler([] { events.push_back("h1"); }), 1);
  ASSERT_EQ(AddLowMemoryHandler([] { events.push_back("h2"); }), 1);
  struct Case {
    int refusals;
    bool gotBlock;
    std::vector<std::string> events;
  } cases[] = {
      {0, true, {"heap"}},
      {1, true, {"heap", "flush", "heap"}},
      {2, true, {"heap", "flush", "heap", "h1", "h2", "heap"}},
      {3, false, {"heap", "flush", "heap", "h1", "h2", "heap"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusals);
    events.clear();
    FakeHeap::refusals = c.refusals;
    void* p = ModuleAlloc(100);
    EXPECT_EQ(p != nullptr, c.gotBlock);
    EXPECT_EQ(events, c.events);
    // The charge is taken only once a block is in hand: 100 bytes cost (127 / 24) * 24 = 120, a
    // failed request nothing.
    EXPECT_EQ(MemoryBudget, kMemoryBudgetStart - (c.gotBlock ? 120 : 0));
    if (p) ModuleFree(p);
  }
}

TEST_F(LowMemory, AHandlersOwnAllocationDoesNotRunTheHandlersAgain) {
  ASSERT_EQ(AddLowMemoryHandler([] {
              events.push_back("h1");
              void* p = ModuleAlloc(8);  // refused too: flush and retry, but no handlers
              events.push_back(p ? "h1 got memory" : "h1 got null");
              if (p) ModuleFree(p);
            }),
            1);
  ASSERT_EQ(AddLowMemoryHandler([] { events.push_back("h2"); }), 1);
  FakeHeap::refusals = -1;  // refuses everything
  EXPECT_EQ(ModuleAlloc(100), nullptr);
  const std::vector<std::string> expected = {"heap", "flush", "heap", "h1", "heap", "flush",
                                             "heap", "h1 got null", "h2", "heap"};
  EXPECT_EQ(events, expected);
  // The flag is down again: the next refusal runs the handlers once more.
  events.clear();
  // Both refusals go to the outer request, so the handler's own allocation succeeds at its first
  // try.
  FakeHeap::refusals = 2;
  void* p = ModuleAlloc(10);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"heap", "flush", "heap", "h1", "heap", "h1 got memory", "h2", "heap"}));
  ModuleFree(p);
}

TEST_F(LowMemory, TheFortyFirstHandlerIsRefused) {
  const int room = kMaxLowMemoryHandlers - LowMemoryHandlerCount();
  for (int i = 0; i < room; ++i) ASSERT_EQ(AddLowMemoryHandler([] { events.push_back("h"); }), 1);
  EXPECT_EQ(AddLowMemoryHandler([] { events.push_back("41st"); }), 0);
  EXPECT_EQ(LowMemoryHandlerCount(), kMaxLowMemoryHandlers);
  // A job start keeps the registrations.
  CurrentJob().page.PageOutOfMemory = 1;
  MemoryBudget = 5;
  ResetModuleAllocator();
  EXPECT_EQ(LowMemoryHandlerCount(), kMaxLowMemoryHandlers);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
  EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
  // Three refusals use up every attempt of one call, so the handlers run exactly once.
  FakeHeap::refusals = 3;
  EXPECT_EQ(ModuleAlloc(1), nullptr);
  int calls = 0;
  for (const auto& e : events) calls += e == "h";
  // Handlers registered before the test log no "h", so the count covers just those added here.
  EXPECT_EQ(calls, room);
}

TEST_F(LowMemory, RequestsThatWouldWrapAreRefusedWithoutAskingTheHeap) {
  // The second size is the first whose sum with 27 needs bit 31; 0xFFFFFFE5 + 27 wraps to exactly
  // 0.
  for (uint32_t size : {0u, kLargestModuleRequest + 1, 0xFFFFFFE5u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ModuleBlockTotal(size), 0u);
    EXPECT_EQ(ModuleAlloc(size), nullptr);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
  // The largest request still fits the header; the heap is asked for the
  // header prefix and the block's usable bytes.
  EXPECT_EQ(ModuleBlockTotal(kLargestModuleRequest), 0x7FFFFFF8u);
  FakeHeap::refusals = -1;
  EXPECT_EQ(ModuleAlloc(kLargestModuleRequest), nullptr);
  ASSERT_FALSE(FakeHeap::requests.empty());
  // The sum is 0x80000004, beyond a signed 32-bit value, which is why the request is computed as
  // size_t.
  EXPECT_EQ(FakeHeap::requests[0], 16u + 0x7FFFFFF8u - 4u);
}

}  // namespace
}  // namespace rm
