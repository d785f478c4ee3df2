// Band display-list storage: one list of command words per 256-line band,
// kept in chained 512-byte blocks.
//
// A block holds 126 command words and the link to the next block of the band.
// After every successful put the write cursor points at a free slot of the
// band's last block: a put that fills a block obtains the next block at once,
// so a list never ends exactly at a block boundary and a reader that has
// consumed the 126th word of a block always finds a valid link.
//
// Every put is all-or-nothing: the blocks a put needs are obtained before the
// first word is stored, so a refused allocation leaves the band exactly as it
// was (and raises PageOutOfMemory). No list ever holds part of a command.
#pragma once
#include <cstdint>

#include "base/page_state.h"

namespace rm {

constexpr int kBandBlockWords = 126;
constexpr uint32_t kBandBlockBytes = 512;

struct BandBlock {
  uint32_t words[kBandBlockWords];
  BandBlock* next;  // null in the band's last block
};
static_assert(sizeof(BandBlock) == kBandBlockBytes);

struct BandHead {
  int32_t commandCount;  // top-level commands in the list
  int32_t cost;          // the recorder's estimate of the work to render the band
  BandBlock* first;      // null: the band has no list
  uint32_t* cursor;      // next free word slot
  uint32_t* end;         // just past the current block's last word slot (its link slot)
};

// The band lists of the page being built, the job's: CurrentJob().bandLists.
struct BandListState {
  BandHead heads[kMaxBands];
  BandHead* current = &heads[0];  // the band the puts write to
  int64_t memory = 0;             // bytes of band blocks held by the page being built

  BandListState() : heads{} {}
  BandListState(const BandListState&) = delete;
  BandListState& operator=(const BandListState&) = delete;
};

// Job start: zeroes every band head.
void InitBandHeads();
// Makes band `band` current; an index outside 0..kMaxBands-1 is clamped.
void SelectBand(int band);
int CurrentBandIndex();

// Obtains a block for the current band and links it behind the band's last
// block (or makes it the first). 1, or 0 with PageOutOfMemory raised and the
// band unchanged.
int BandListNewBlock();
// Stores one word at the cursor (a band without a block gets one first).
// 1, or 0 with PageOutOfMemory raised and nothing stored.
int BandListPutWord(uint32_t word);
// Stores n words. When `where` is given, where[i] receives the address of
// word i for i < whereCount, so that callers can raise counts in place.
// 1, or 0 with PageOutOfMemory raised and nothing stored.
int BandListPutWords(const uint32_t* words, uint32_t n, uint32_t** where = nullptr, uint32_t whereCount = 0);

// Frees every block of the band and clears its head (count and cost too).
void BandListDiscard(BandHead* head);
// Frees every block but the last, which becomes the band's only block with
// the cursor at its start; count and cost are cleared. 0 when the band had
// no block.
int BandListRestart(BandHead* head);
// Frees a chain of band blocks (a list moved out of its head), lowering the
// band lists' memory count by 512 per block.
void FreeBandBlockChain(BandBlock* first);

// Walks a band list word by word across its blocks. Reading past the last
// block of a chain yields 0 words and sets overrun(); a well-formed list
// never gets there.
class BandListReader {
 public:
  BandListReader() = default;
  explicit BandListReader(const BandBlock* first) noexcept
      : block_(first), cursor_(first ? first->words : nullptr), end_(first ? first->words + kBandBlockWords : nullptr) {}

  uint32_t Next() noexcept {
    if (cursor_ == end_ && !Advance()) return 0;
    return *cursor_++;
  }
  uint64_t NextU64() noexcept {
    uint32_t low = Next();
    return static_cast<uint64_t>(Next()) << 32 | low;
  }
  template <class T>
  T* NextPointer() noexcept {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(NextU64()));
  }
  // The next n words: at once while the block holds them, else word by word
  // across the blocks (zeros past the list's end, as from Next).
  void NextWords(uint32_t* words, uint32_t n) noexcept {
    if (static_cast<uint64_t>(end_ - cursor_) >= n) {
      for (uint32_t i = 0; i < n; ++i) words[i] = cursor_[i];
      cursor_ += n;
      return;
    }
    for (uint32_t i = 0; i < n; ++i) words[i] = Next();
  }
  // Up to `most` runs of n words (n > 0) that the current block holds
  // whole, taken in place: the first run's first word, *taken of them (0
  // when the next run crosses into the next block or the list has ended:
  // then NextWords reads it).
  const uint32_t* TakeInPlace(uint32_t n, uint32_t most, uint32_t* taken) noexcept {
    const uint64_t fit = static_cast<uint64_t>(end_ - cursor_) / n;
    *taken = static_cast<uint32_t>(fit < most ? fit : most);
    const uint32_t* at = cursor_;
    cursor_ += static_cast<uint64_t>(*taken) * n;
    return at;
  }
  void Skip(uint32_t n) noexcept {
    while (n--) Next();
  }
  bool overrun() const noexcept { return overrun_; }
  const BandBlock* block() const noexcept { return block_; }
  const uint32_t* position() const noexcept { return cursor_; }

 private:
  bool Advance() noexcept;

  const BandBlock* block_ = nullptr;
  const uint32_t* cursor_ = nullptr;
  const uint32_t* end_ = nullptr;
  bool overrun_ = false;
};

}  // namespace rm
