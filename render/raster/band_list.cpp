/*
 * Keeps command words in chained blocks and walks them back through a reader. Puts go to the band
 * that SelectBand made current, and the job's memory total follows each block obtained or freed. A
 * put first reserves all the blocks it needs on a private chain, then stores words and links the
 * next block as soon as one fills. The reader relies on that link when it crosses from block to
 * block.
 */
#include "raster/band_list.h"

#include <cstddef>

#include "base/allocator.h"
#include "base/job_context.h"

namespace rm {

namespace {

// Works because `end` is also the address of the block's link: 126 words of 4 bytes place both at
// offset 504. A cursor inside the block would give a wrong address.
BandBlock* BlockOfEnd(uint32_t* end) {
  return reinterpret_cast<BandBlock*>(reinterpret_cast<char*>(end) - offsetof(BandBlock, next));
}

BandBlock* AllocBlock() {
  auto* block = static_cast<BandBlock*>(ModuleAlloc(kBandBlockBytes));
  if (!block) return nullptr;
  block->next = nullptr;
  CurrentJob().bandLists.memory += kBandBlockBytes;
  return block;
}

void FreeBlock(BandBlock* block) {
  ModuleFree(block);
  CurrentJob().bandLists.memory -= kBandBlockBytes;
}

// Links `block` behind the head's last block (or makes it the first) and
// points the cursor at its first slot.
void LinkBlock(BandHead* head, BandBlock* block) {
  if (head->first)
    BlockOfEnd(head->end)->next = block;
  else
    head->first = block;
  head->cursor = block->words;
  head->end = block->words + kBandBlockWords;
}

}  // namespace

// No block is freed here; a chain still linked would drop out of both its head and the memory
// count.
void InitBandHeads() {
  BandListState& lists = CurrentJob().bandLists;
  for (BandHead& head : lists.heads) head = BandHead{};
  lists.current = &lists.heads[0];
  lists.memory = 0;
}

void SelectBand(int band) {
  if (band < 0) band = 0;
  if (band >= kMaxBands) band = kMaxBands - 1;
  BandListState& lists = CurrentJob().bandLists;
  lists.current = &lists.heads[band];
}

int CurrentBandIndex() {
  const BandListState& lists = CurrentJob().bandLists;
  return static_cast<int>(lists.current - lists.heads);
}

int BandListNewBlock() {
  BandBlock* block = AllocBlock();
  if (!block) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  LinkBlock(CurrentJob().bandLists.current, block);
  return 1;
}

int BandListPutWord(uint32_t word) { return BandListPutWords(&word, 1); }

int BandListPutWords(const uint32_t* words, uint32_t n, uint32_t** where, uint32_t whereCount) {
  if (n == 0) return 1;
  BandHead* head = CurrentJob().bandLists.current;
  // Most puts leave room in the band's last block: no block to obtain, no
  // block end to watch for.
  if (head->first && n < static_cast<uint32_t>(head->end - head->cursor)) {
    uint32_t* at = head->cursor;
    if (where)
      for (uint32_t i = 0; i < whereCount && i < n; ++i) where[i] = at + i;
    for (uint32_t i = 0; i < n; ++i) at[i] = words[i];
    head->cursor = at + n;
    return 1;
  }
  // Blocks this put needs: the first block when the band has none, and one
  // for every block that the words fill (the next block is obtained as soon
  // as a block fills).
  uint32_t room = head->first ? static_cast<uint32_t>(head->end - head->cursor) : kBandBlockWords;
  uint32_t needed = head->first ? 0 : 1;
  // A put that exactly fills a block also needs the one after it, hence >=. With 10 free slots, 9
  // words need no block, 10 need one and 136 need two; 126 words into an empty band need two.
  if (n >= room) needed += 1 + (n - room) / kBandBlockWords;

  BandBlock* reserved = nullptr;  // chained through next, in order
  BandBlock** tail = &reserved;
  for (uint32_t i = 0; i < needed; ++i) {
    BandBlock* block = AllocBlock();
    if (!block) {
      // Nothing is linked to the band yet, so freeing the reserved chain undoes everything.
      while (reserved) {
        BandBlock* next = reserved->next;
        FreeBlock(reserved);
        reserved = next;
      }
      CurrentJob().page.PageOutOfMemory = 1;
      return 0;
    }
    *tail = block;
    tail = &block->next;
  }

  if (!head->first) {
    BandBlock* block = reserved;
    reserved = block->next;
    block->next = nullptr;
    LinkBlock(head, block);
  }
  for (uint32_t i = 0; i < n; ++i) {
    // The addresses may lie in different blocks, so where[i + 1] need not follow where[i] in
    // memory.
    if (where && i < whereCount) where[i] = head->cursor;
    *head->cursor++ = words[i];
    if (head->cursor == head->end) {
      BandBlock* block = reserved;
      reserved = block->next;
      block->next = nullptr;
      LinkBlock(head, block);
    }
  }
  return 1;
}

void FreeBandBlockChain(BandBlock* first) {
  while (first) {
    BandBlock* next = first->next;
    FreeBlock(first);
    first = next;
  }
}

void BandListDiscard(BandHead* head) {
  FreeBandBlockChain(head->first);
  *head = BandHead{};
}

int BandListRestart(BandHead* head) {
  if (!head->first) {
    *head = BandHead{};
    return 0;
  }
  // Taken from the old `end`, so it must be found before the head is cleared.
  BandBlock* last = BlockOfEnd(head->end);
  BandBlock* block = head->first;
  while (block != last) {
    BandBlock* next = block->next;
    FreeBlock(block);
    block = next;
  }
  *head = BandHead{};
  head->first = last;
  head->cursor = last->words;
  head->end = last->words + kBandBlockWords;
  return 1;
}

bool BandListReader::Advance() noexcept {
  // The position stays as it was, so each later Next fails here again and yields 0.
  if (!block_ || !block_->next) {
    overrun_ = true;
    return false;
  }
  block_ = block_->next;
  cursor_ = block_->words;
  end_ = block_->words + kBandBlockWords;
  return true;
}

}  // namespace rm
