#include "raster/band_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "band_page.h"
#include "heap_faults.h"
#include "base/job_context.h"
#include "raster/band_command.h"

namespace rm {
namespace {

using rmtest::BandPage;
using rmtest::HeapFaults;

int BlocksOf(const BandHead& head) {
  int n = 0;
  for (const BandBlock* b = head.first; b; b = b->next) ++n;
  return n;
}

std::vector<uint32_t> Words(uint32_t n, uint32_t seed) {
  std::vector<uint32_t> w(n);
  for (uint32_t i = 0; i < n; ++i) w[i] = seed * 1000003u + i * 7919u;
  return w;
}

class BandListTest : public BandPage {};

// A list of n words takes n / 126 + 1 blocks: a put that fills a block links
// the next one at once, so the cursor always points at a free slot.
TEST_F(BandListTest, ListsReadBackAcrossBlocks) {
  struct Case {
    uint32_t words;
    int blocks;
  };
  const Case cases[] = {{1, 1}, {125, 1}, {126, 2}, {127, 2}, {252, 3}};
  for (const Case& c : cases) {
    for (bool oneByOne : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.words << " words" << (oneByOne ? " one by one" : " in one put"));
      InitBandHeads();
      SelectBand(3);
      const std::vector<uint32_t> w = Words(c.words, c.words);
      if (oneByOne) {
        for (uint32_t x : w) ASSERT_EQ(BandListPutWord(x), 1);
      } else {
        ASSERT_EQ(BandListPutWords(w.data(), c.words), 1);
      }
      const BandHead& head = CurrentJob().bandLists.heads[3];
      EXPECT_EQ(BlocksOf(head), c.blocks);
      EXPECT_EQ(CurrentJob().bandLists.memory, 512 * c.blocks);
      EXPECT_NE(head.cursor, head.end);
      BandListReader reader(head.first);
      for (uint32_t i = 0; i < c.words; ++i) ASSERT_EQ(reader.Next(), w[i]) << "word " << i;
      EXPECT_FALSE(reader.overrun());
      BandListDiscard(&CurrentJob().bandLists.heads[3]);
      EXPECT_EQ(CurrentJob().bandLists.memory, 0);
    }
  }
  EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
}

// `where` gives the slot each of the first words went to, whether the put
// stays in the last block, fills it or runs on into the next one; slots past
// whereCount are left alone.
TEST_F(BandListTest, WhereGivesTheSlotsOfTheFirstWords) {
  for (uint32_t before : {0u, 10u, 121u, 124u}) {
    SCOPED_TRACE(testing::Message() << before << " words before");
    InitBandHeads();
    SelectBand(2);
    const std::vector<uint32_t> prefix = Words(before, 1);
    if (before) {
      ASSERT_EQ(BandListPutWords(prefix.data(), before), 1);
    }
    const std::vector<uint32_t> w = Words(5, 2);
    uint32_t* where[4] = {nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(BandListPutWords(w.data(), 5, where, 3), 1);
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(where[i], nullptr);
      EXPECT_EQ(*where[i], w[i]) << "word " << i;
    }
    EXPECT_EQ(where[3], nullptr);
    BandListReader reader(CurrentJob().bandLists.heads[2].first);
    reader.Skip(before);
    for (uint32_t x : w) EXPECT_EQ(reader.Next(), x);
    EXPECT_EQ(BlocksOf(CurrentJob().bandLists.heads[2]), static_cast<int>(before + 5) / kBandBlockWords + 1);
    BandListDiscard(&CurrentJob().bandLists.heads[2]);
  }
}

TEST_F(BandListTest, PointerStraddlingABlockReadsBackIntact) {
  SelectBand(0);
  const std::vector<uint32_t> fill = Words(125, 1);
  ASSERT_EQ(BandListPutWords(fill.data(), 125), 1);
  int marker = 0;
  uint32_t p[2];
  SplitPointer(&marker, p);
  ASSERT_EQ(BandListPutWords(p, 2), 1);  // word 126 ends the first block
  BandListReader reader(CurrentJob().bandLists.heads[0].first);
  reader.Skip(125);
  EXPECT_EQ(reader.NextPointer<int>(), &marker);
  EXPECT_EQ(reader.block(), CurrentJob().bandLists.heads[0].first->next);
}

TEST_F(BandListTest, ReadingPastTheListEndYieldsZerosAndOverrun) {
  SelectBand(0);
  const std::vector<uint32_t> w = Words(126, 2);
  ASSERT_EQ(BandListPutWords(w.data(), 126), 1);
  BandListReader reader(CurrentJob().bandLists.heads[0].first);
  reader.Skip(126 + 126);  // the whole (empty) second block
  EXPECT_FALSE(reader.overrun());
  EXPECT_EQ(reader.Next(), 0u);
  EXPECT_TRUE(reader.overrun());
  BandListReader empty(nullptr);
  EXPECT_EQ(empty.Next(), 0u);
  EXPECT_TRUE(empty.overrun());
}

// Words read five at a time are the words put, across the block ends, and
// past the list's end they are what reading one by one gives (zeros, with
// the overrun noted).
TEST_F(BandListTest, WordGroupsReadAcrossBlocksAsOneByOne) {
  SelectBand(0);
  const std::vector<uint32_t> w = Words(300, 3);
  ASSERT_EQ(BandListPutWords(w.data(), 300), 1);
  BandListReader one(CurrentJob().bandLists.heads[0].first);
  BandListReader five(CurrentJob().bandLists.heads[0].first);
  for (uint32_t k = 0; k < 400; k += 5) {
    uint32_t g[5];
    five.NextWords(g, 5);
    for (uint32_t i = 0; i < 5; ++i) {
      const uint32_t expected = one.Next();
      ASSERT_EQ(g[i], expected) << "word " << k + i;
      if (k + i < 300) {
        ASSERT_EQ(g[i], w[k + i]) << "word " << k + i;
      }
    }
    ASSERT_EQ(five.overrun(), one.overrun()) << "after word " << k + 4;
  }
  EXPECT_TRUE(five.overrun());
  BandListReader empty(nullptr);
  uint32_t g[5] = {1, 1, 1, 1, 1};
  empty.NextWords(g, 5);
  for (uint32_t v : g) EXPECT_EQ(v, 0u);
  EXPECT_TRUE(empty.overrun());
}

// Runs taken in place lie within one block, never more than asked for, and
// together with the runs that cross a block end (read by NextWords) give
// the words put, in order.
TEST_F(BandListTest, RunsTakenInPlaceStopAtBlockEnds) {
  SelectBand(0);
  const std::vector<uint32_t> w = Words(300, 4);
  ASSERT_EQ(BandListPutWords(w.data(), 300), 1);
  BandListReader reader(CurrentJob().bandLists.heads[0].first);
  uint32_t k = 0, crossings = 0;
  while (k < 300) {
    const uint32_t most = std::min<uint32_t>(7, (300 - k) / 5);
    const BandBlock* block = reader.block();
    uint32_t taken = 99;
    const uint32_t* at = reader.TakeInPlace(5, most, &taken);
    if (taken == 0) {
      ++crossings;
      uint32_t g[5];
      reader.NextWords(g, 5);
      for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(g[i], w[k + i]) << "word " << k + i;
      k += 5;
      continue;
    }
    ASSERT_LE(taken, most);
    ASSERT_EQ(reader.block(), block);
    ASSERT_GE(at, block->words);
    ASSERT_LE(at + 5 * taken, block->words + kBandBlockWords);
    for (uint32_t i = 0; i < 5 * taken; ++i) ASSERT_EQ(at[i], w[k + i]) << "word " << k + i;
    k += 5 * taken;
  }
  // 126 words a block: the runs at words 125 and 250 cross.
  EXPECT_EQ(crossings, 2u);
  EXPECT_FALSE(reader.overrun());
  BandListReader empty(nullptr);
  uint32_t taken = 99;
  empty.TakeInPlace(5, 3, &taken);
  EXPECT_EQ(taken, 0u);
}

// Whichever block allocation of a put is refused, the band keeps exactly its
// earlier words and blocks, the memory total and the budget are unchanged,
// and a later put continues the list correctly.
TEST_F(BandListTest, RefusedAllocationLeavesTheBandAsItWas) {
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(testing::Message() << "allocation " << k << " refused");
    InitBandHeads();
    HeapFaults heap;
    SelectBand(1);
    const std::vector<uint32_t> before = Words(100, 3);
    ASSERT_EQ(BandListPutWords(before.data(), 100), 1);
    const BandHead saved = CurrentJob().bandLists.heads[1];
    const int64_t memory = CurrentJob().bandLists.memory, budget = MemoryBudget;

    heap.FailFrom(k);
    CurrentJob().page.PageOutOfMemory = 0;
    const std::vector<uint32_t> big = Words(400, 4);  // fills 3 more blocks
    EXPECT_EQ(BandListPutWords(big.data(), 400), 0);
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
    EXPECT_EQ(CurrentJob().bandLists.heads[1].first, saved.first);
    EXPECT_EQ(CurrentJob().bandLists.heads[1].cursor, saved.cursor);
    EXPECT_EQ(CurrentJob().bandLists.heads[1].end, saved.end);
    EXPECT_EQ(CurrentJob().bandLists.memory, memory);
    EXPECT_EQ(MemoryBudget, budget);

    heap.Heal();
    ASSERT_EQ(BandListPutWords(big.data(), 400), 1);
    BandListReader reader(CurrentJob().bandLists.heads[1].first);
    for (uint32_t x : before) ASSERT_EQ(reader.Next(), x);
    for (uint32_t x : big) ASSERT_EQ(reader.Next(), x);
    BandListDiscard(&CurrentJob().bandLists.heads[1]);
  }
  EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
}

TEST_F(BandListTest, RefusedFirstBlockLeavesTheBandWithoutAList) {
  HeapFaults heap;
  heap.FailFrom(1);
  SelectBand(5);
  EXPECT_EQ(BandListPutWord(0x07000000), 0);
  EXPECT_EQ(CurrentJob().bandLists.heads[5].first, nullptr);
  EXPECT_EQ(BandListNewBlock(), 1);  // the next request is served again
  EXPECT_NE(CurrentJob().bandLists.heads[5].first, nullptr);
}

TEST_F(BandListTest, RestartKeepsOnlyTheLastBlockAsAnEmptyList) {
  SelectBand(2);
  const std::vector<uint32_t> w = Words(300, 5);
  ASSERT_EQ(BandListPutWords(w.data(), 300), 1);
  CurrentJob().bandLists.heads[2].commandCount = 9;
  CurrentJob().bandLists.heads[2].cost = 77;
  BandBlock* last = CurrentJob().bandLists.heads[2].first->next->next;
  ASSERT_EQ(BandListRestart(&CurrentJob().bandLists.heads[2]), 1);
  EXPECT_EQ(CurrentJob().bandLists.heads[2].first, last);
  EXPECT_EQ(CurrentJob().bandLists.heads[2].cursor, last->words);
  EXPECT_EQ(CurrentJob().bandLists.heads[2].commandCount, 0);
  EXPECT_EQ(CurrentJob().bandLists.heads[2].cost, 0);
  EXPECT_EQ(CurrentJob().bandLists.memory, 512);
  EXPECT_EQ(BandListRestart(&CurrentJob().bandLists.heads[7]), 0);
}

TEST_F(BandListTest, BandIndexOutsideThePageIsClamped) {
  SelectBand(-1);
  EXPECT_EQ(CurrentBandIndex(), 0);
  SelectBand(kMaxBands);
  EXPECT_EQ(CurrentBandIndex(), kMaxBands - 1);
}

}  // namespace
}  // namespace rm
