// Internals shared by the recorder's files.
#pragma once
#include <cstdint>

#include "base/allocator.h"
#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/band_list.h"
#include "raster/band_store.h"
#include "raster/recorder.h"

namespace rm {
namespace recorder {

// Band of a device line (floor of line / 256, so lines above the page give
// band -1).
constexpr int BandOfLine(int64_t line) { return static_cast<int>(line >> 8); }

// The page's bands from the band of `topLine` to the band of `bottomLine`,
// limited to 0 .. BandCount - 1. False when none is left.
bool BandRange(int64_t topLine, int64_t bottomLine, int* first, int* last);
// Lines of [top, bottom] (inclusive) that lie in band `band`.
int64_t LinesInBand(int band, int64_t top, int64_t bottom);

inline RecorderBand& Band(int band) { return CurrentJob().recorder.bands[band]; }
inline BandHead& Head(int band) { return CurrentJob().bandLists.heads[band]; }

// Saturating add to the band's cost estimate.
void AddBandCost(int band, int64_t cost);

// Commands into one band. Each closes the band's open piece group (and, for
// top-level commands, its open image fill) before it writes.
//  - PutTopLevel: a top-level command, counted in the band's command count.
//  - PutInGroup: a command in the band's open pattern group, counted in the
//    group's operand (a group about to pass 2^24 - 1 body words is followed
//    by a fresh group first).
//  - PutCommand: PutInGroup while a pattern group is recorded, else PutTopLevel.
int PutTopLevel(int band, const uint32_t* words, uint32_t n, uint32_t** where = nullptr, uint32_t whereCount = 0);
int PutInGroup(int band, const uint32_t* words, uint32_t n, uint32_t** where = nullptr, uint32_t whereCount = 0);
int PutCommand(int band, const uint32_t* words, uint32_t n, uint32_t** where = nullptr, uint32_t whereCount = 0);
// An entry of the band's open image fill (opened first when the band has
// none). Raises the fill's entry count.
int PutFillEntry(int band, const uint32_t* words, uint32_t n, uint32_t** where = nullptr, uint32_t whereCount = 0);

// Step 3 of every writer: the ROP word, and the mode word for patterned
// brushes, when they differ from the band's cache.
int SyncRopAndMode(int band);

// The band's ROP or mode cache is written or a piece group is opened: the
// fast path of path fills (AppendToOpenGroup) checks the group in full
// again.
inline void ForgetAppendGroup(RecorderBand& rb) { rb.appendGroup = nullptr; }

// Piece groups: remember the open group of a band with its head words (the
// command word's count is ignored), and test whether a piece with the same
// head (its count 0) may be appended in `context` (PieceContext()): same
// head, same context (top level, pattern group or image fill), and fewer
// than 4093 pieces.
void NotePieceGroup(int band, uint32_t* commandWord, const uint32_t* head, uint32_t n);
int PieceContext();
inline bool PieceGroupMatches(const RecorderBand& rb, const uint32_t* head, uint32_t n, int context) {
  if (!rb.pieceGroup || rb.pieceHeadLength != n || rb.pieceContext != context ||
      PieceCountOf(*rb.pieceGroup) + 1 > kMaxPiecesPerGroup)
    return false;
  for (uint32_t i = 0; i < n; ++i)
    if (head[i] != rb.pieceHead[i]) return false;
  return true;
}

// SelectBand(band) and BandListPutWords(words, n): words that fit in the
// band's last block go there in place.
inline int PutBandWords(int band, const uint32_t* words, uint32_t n) {
  BandListState& lists = CurrentJob().bandLists;
  BandHead* head = &lists.heads[band];
  lists.current = head;
  if (!head->first || static_cast<uint32_t>(head->end - head->cursor) <= n) return BandListPutWords(words, n);
  uint32_t* at = head->cursor;
  for (uint32_t i = 0; i < n; ++i) at[i] = words[i];
  head->cursor = at + n;
  return 1;
}
// Makes room for n more body words in the band's open pattern group (a fresh
// group follows when the operand would pass 24 bits). 1, or 0.
int EnsureGroupRoom(int band, uint32_t n);

void CloseImageFill(int band);
void CloseGroup(int band);
// Closes the band's piece group, pattern group and image fill state.
void ForgetBandGroups(int band);

// The brush field value and its pointer words: appends the pointer to `words`
// (at *n) when the brush id is 4094 and no pattern group is recorded.
void AppendBrushPointer(uint32_t* words, uint32_t* n);
// The same for a brush remembered apart from the current one (an image
// fill's own brush).
void AppendBrushPointer(uint32_t brushId, BrushSlot* slot, uint32_t* words, uint32_t* n);
uint64_t BrushSubject();

// The clip test of bitmaps, parallelograms and triangles: 0 outside the clip
// limits (nothing to record), 1 inside (clip id 4095), 2 partly outside
// (*clipId from AddClipBox, possibly 4094 with the box pointer).
int ClipObject(int64_t left, int64_t top, int64_t right, int64_t bottom, uint32_t* clipId);
void AppendClipPointer(uint32_t clipId, uint32_t* words, uint32_t* n);

// The memory rule after a top-level command: the costliest band rendered
// while the budget is below the limit. (Inline: it follows every
// trapezoid.)
[[gnu::always_inline]] inline void ApplyMemoryRule() {
  if (MemoryBudget < CurrentJob().bandStore.memoryRuleLimit) PickCostliestBand();
}
// Runs the memory rule unless an image fill is open, a group is recorded or
// a bitmap's pieces are (a band rendered between two pieces of a glyph would
// free the glyph its later pieces name; the rule runs once they are all in).
[[gnu::always_inline]] inline void AfterCommand() {
  const BandRecorderState& r = CurrentJob().recorder;
  if (r.imageFill || r.groupRecording || r.bitmapPiecesOpen) return;
  ApplyMemoryRule();
}

}  // namespace recorder
}  // namespace rm
