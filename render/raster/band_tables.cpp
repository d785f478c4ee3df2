/*
 * Keeps the page's side tables, which band commands refer to by number, as chains of fixed-size
 * blocks, and the image nodes as a doubly linked list. All of it hangs off
 * CurrentJob().bandTables, whose counts give both the next id and the place where the next entry
 * goes. The brush table has to be created before a pattern can be added, while the clip box chain
 * starts itself on first use. When the page closes, everything moves into a record or, on a blank
 * page, is freed; either way the job's pointers are then reset so that nothing has two owners.
 */
#include "raster/band_tables.h"

#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rm {

namespace {

template <class Block>
Block* NewTableBlock() {
  auto* block = static_cast<Block*>(ModuleAlloc(sizeof(Block)));
  if (!block) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  // The zeroed block has a null next, which ends the chain for the lookups and for FreeChain.
  ClearBytes(block, sizeof(Block));
  return block;
}

template <class Block>
void FreeChain(Block* block) {
  while (block) {
    Block* next = block->next;
    ModuleFree(block);
    block = next;
  }
}

}  // namespace

int InitBrushTable() {
  BandTableState& tables = CurrentJob().bandTables;
  if (tables.brushTable) return 1;
  auto* block = NewTableBlock<BrushTableBlock>();
  if (!block) return 0;
  block->patternPhaseY = CurrentJob().page.PatternPhaseY;
  block->halftonePhaseX = CurrentJob().page.HalftonePhaseX;
  block->halftonePhaseY = CurrentJob().page.HalftonePhaseY;
  block->halftonePhaseX2 = CurrentJob().page.HalftonePhaseX;
  block->halftonePhaseX3 = CurrentJob().page.HalftonePhaseX;
  const RecorderInputs& inputs = CurrentJob().recorderInputs;
  if (inputs.builtInPatterns)
    std::memcpy(block->slots, inputs.builtInPatterns(), sizeof block->slots);
  else
    for (int i = 0; i < kBrushSlotsPerBlock; ++i) block->slots[i] = inputs.builtInPattern(i);
  // The count starts at a full block, so the first added pattern finds 254 % 254 = 0, opens a
  // second block and gets id 255.
  tables.brushTable = tables.brushLast = block;
  tables.brushCount = kBrushSlotsPerBlock;
  return 1;
}

int32_t AddBrushPattern(const uint32_t* pattern, BrushSlot** slot) {
  BandTableState& tables = CurrentJob().bandTables;
  if (!tables.brushTable) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  int index = tables.brushCount % kBrushSlotsPerBlock;
  if (index == 0) {
    auto* block = NewTableBlock<BrushTableBlock>();
    // Chain and count are still untouched here, so a later call can try the same id again.
    if (!block) return 0;
    tables.brushLast->next = block;
    tables.brushLast = block;
  }
  tables.brushLast->slots[index] = pattern;
  if (slot) *slot = &tables.brushLast->slots[index];
  // With 300 patterns present, the new one went into slot 46 of the second block and gets id 301;
  // BrushTableSlot(301) walks back to that same slot.
  return ++tables.brushCount;
}

BrushSlot* BrushTableSlot(BrushTableBlock* table, int32_t id) {
  if (id < 1) return nullptr;
  int32_t n = id - 1;
  for (int32_t b = n / kBrushSlotsPerBlock; b > 0 && table; --b) table = table->next;
  return table ? &table->slots[n % kBrushSlotsPerBlock] : nullptr;
}

int32_t AppendClipBox(const ClipBox& box, ClipBox** slot) {
  BandTableState& tables = CurrentJob().bandTables;
  // Only the last box is compared, so a box equal to an earlier one still takes a new entry.
  if (tables.clipBoxCount > 0) {
    ClipBox& last = tables.clipLast->boxes[(tables.clipBoxCount - 1) % kClipBoxesPerBlock];
    if (last.left == box.left && last.top == box.top && last.right == box.right && last.bottom == box.bottom) {
      if (slot) *slot = &last;
      // Past 4094 boxes the id no longer tells them apart, so the caller needs *slot; that address
      // holds while the chain lives, because blocks are never moved.
      return tables.clipBoxCount < 4094 ? tables.clipBoxCount : 4094;
    }
  }
  int index = tables.clipBoxCount % kClipBoxesPerBlock;
  if (index == 0) {
    auto* block = NewTableBlock<ClipBoxBlock>();
    if (!block) return 0;
    if (tables.clipLast && tables.clipBoxes)
      tables.clipLast->next = block;
    else
      tables.clipBoxes = block;
    tables.clipLast = block;
  }
  tables.clipLast->boxes[index] = box;
  if (slot) *slot = &tables.clipLast->boxes[index];
  ++tables.clipBoxCount;
  return tables.clipBoxCount < 4094 ? tables.clipBoxCount : 4094;
}

ClipBox* ClipBoxEntry(ClipBoxBlock* list, int32_t id) {
  if (id < 1) return nullptr;
  int32_t n = id - 1;
  for (int32_t b = n / kClipBoxesPerBlock; b > 0 && list; --b) list = list->next;
  return list ? &list->boxes[n % kClipBoxesPerBlock] : nullptr;
}

void AppendImageNode(ImageNode* node) {
  BandTableState& tables = CurrentJob().bandTables;
  node->next = nullptr;
  node->prev = tables.imageLast;
  if (tables.imageLast && tables.imageNodes)
    tables.imageLast->next = node;
  else
    tables.imageNodes = node;
  tables.imageLast = node;
}

ImageNode* PageImageNodesTail() {
  const BandTableState& tables = CurrentJob().bandTables;
  return tables.imageNodes ? tables.imageLast : nullptr;
}

// The head and tail are changed only if they point at this node, so a node without neighbours that
// is not on the page's list leaves the list alone.
void UnlinkImageNode(ImageNode* node) {
  BandTableState& tables = CurrentJob().bandTables;
  if (node->prev)
    node->prev->next = node->next;
  else if (tables.imageNodes == node)
    tables.imageNodes = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else if (tables.imageLast == node)
    tables.imageLast = node->prev;
  node->prev = node->next = nullptr;
}

void FreeImageNode(ImageNode* node) {
  if (!node) return;
  if (node->data) ModuleFree(node->data);
  ModuleFree(node);
}

void FreeImageNodeList(ImageNode* first) {
  while (first) {
    ImageNode* next = first->next;
    FreeImageNode(first);
    first = next;
  }
}

void FreeBrushTable(BrushTableBlock* table) { FreeChain(table); }
void FreeClipBoxList(ClipBoxBlock* list) { FreeChain(list); }

void ForgetPageTables() { CurrentJob().bandTables = BandTableState{}; }

namespace {

// Leaves the pointers in `tables` dangling, so callers follow it with ForgetPageTables.
void FreeTablesAndNodes(const BandTableState& tables) {
  FreeBrushTable(tables.brushTable);
  FreeClipBoxList(tables.clipBoxes);
  FreeImageNodeList(tables.imageNodes);
}

}  // namespace

void TakePageBandLists(PageBandLists* record) {
  *record = PageBandLists{};
  BandTableState& tables = CurrentJob().bandTables;
  bool anyList = false;
  for (int b = 0; b < kMaxBands; ++b) {
    BandHead& head = CurrentJob().bandLists.heads[b];
    record->firstBlock[b] = head.first;
    record->commandCount[b] = head.first ? head.commandCount : 0;
    if (head.first) anyList = true;
    // The record owns the chain from here on, and the next page starts with an empty head.
    head = BandHead{};
  }
  record->bandRowWords = CurrentJob().device.BandRowWords;
  record->rightLimit = CurrentJob().device.BandRowPixels;
  if (anyList) {
    record->brushTable = tables.brushTable;
    record->clipBoxes = tables.clipBoxes;
    record->imageNodes = tables.imageNodes;
    record->ditherCells = CurrentJob().recorderInputs.takeDitherCells();
    record->pageCounter = CurrentJob().recorder.pageCounter;
  } else {
    FreeTablesAndNodes(tables);
    CurrentJob().recorderInputs.freeDitherCells(CurrentJob().recorderInputs.takeDitherCells());
  }
  // Needed on both paths: the pointers now belong to the record or have been freed.
  ForgetPageTables();
}

// The final clearing also wipes the storedBands pointers, so their owner must be done with them
// before this call.
void FreePageBandLists(PageBandLists* record) {
  for (int b = 0; b < kMaxBands; ++b) FreeBandBlockChain(record->firstBlock[b]);
  FreeBrushTable(record->brushTable);
  FreeClipBoxList(record->clipBoxes);
  FreeImageNodeList(record->imageNodes);
  CurrentJob().recorderInputs.freeDitherCells(record->ditherCells);
  *record = PageBandLists{};
}

void FreeRasterRecords() {
  for (BandHead& head : CurrentJob().bandLists.heads) BandListDiscard(&head);
  FreeTablesAndNodes(CurrentJob().bandTables);
  ForgetPageTables();
}

void DiscardPageBandLists() {
  FreeRasterRecords();
  // Taking the cells before freeing them leaves none behind for the next page; FreeRasterRecords
  // does not touch them.
  CurrentJob().recorderInputs.freeDitherCells(CurrentJob().recorderInputs.takeDitherCells());
}

}  // namespace rm
