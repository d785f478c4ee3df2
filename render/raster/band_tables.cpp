#include "raster/band_tables.h"

#include "base/allocator.h"
#include "base/job_context.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rm {

BrushTableBlock* PageBrushTable = nullptr;
int32_t BrushTableCount = 0;
ClipBoxBlock* PageClipBoxes = nullptr;
int32_t ClipBoxCount = 0;
ImageNode* PageImageNodes = nullptr;

namespace {

BrushTableBlock* g_brushLast = nullptr;  // block that takes the next pattern
ClipBoxBlock* g_clipLast = nullptr;
ImageNode* g_imageLast = nullptr;

template <class Block>
Block* NewTableBlock() {
  auto* block = static_cast<Block*>(ModuleAlloc(sizeof(Block)));
  if (!block) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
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
  if (PageBrushTable) return 1;
  auto* block = NewTableBlock<BrushTableBlock>();
  if (!block) return 0;
  block->patternPhaseY = CurrentJob().page.PatternPhaseY;
  block->halftonePhaseX = CurrentJob().page.HalftonePhaseX;
  block->halftonePhaseY = CurrentJob().page.HalftonePhaseY;
  block->halftonePhaseX2 = CurrentJob().page.HalftonePhaseX;
  block->halftonePhaseX3 = CurrentJob().page.HalftonePhaseX;
  for (int i = 0; i < kBrushSlotsPerBlock; ++i) block->slots[i] = g_recorderInputs.builtInPattern(i);
  PageBrushTable = g_brushLast = block;
  BrushTableCount = kBrushSlotsPerBlock;
  return 1;
}

int32_t AddBrushPattern(const uint32_t* pattern, BrushSlot** slot) {
  if (!PageBrushTable) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  int index = BrushTableCount % kBrushSlotsPerBlock;
  if (index == 0) {
    auto* block = NewTableBlock<BrushTableBlock>();
    if (!block) return 0;
    g_brushLast->next = block;
    g_brushLast = block;
  }
  g_brushLast->slots[index] = pattern;
  if (slot) *slot = &g_brushLast->slots[index];
  return ++BrushTableCount;
}

BrushSlot* BrushTableSlot(BrushTableBlock* table, int32_t id) {
  if (id < 1) return nullptr;
  int32_t n = id - 1;
  for (int32_t b = n / kBrushSlotsPerBlock; b > 0 && table; --b) table = table->next;
  return table ? &table->slots[n % kBrushSlotsPerBlock] : nullptr;
}

int32_t AppendClipBox(const ClipBox& box, ClipBox** slot) {
  if (ClipBoxCount > 0) {
    ClipBox& last = g_clipLast->boxes[(ClipBoxCount - 1) % kClipBoxesPerBlock];
    if (last.left == box.left && last.top == box.top && last.right == box.right && last.bottom == box.bottom) {
      if (slot) *slot = &last;
      return ClipBoxCount < 4094 ? ClipBoxCount : 4094;
    }
  }
  int index = ClipBoxCount % kClipBoxesPerBlock;
  if (index == 0) {
    auto* block = NewTableBlock<ClipBoxBlock>();
    if (!block) return 0;
    if (g_clipLast && PageClipBoxes)
      g_clipLast->next = block;
    else
      PageClipBoxes = block;
    g_clipLast = block;
  }
  g_clipLast->boxes[index] = box;
  if (slot) *slot = &g_clipLast->boxes[index];
  ++ClipBoxCount;
  return ClipBoxCount < 4094 ? ClipBoxCount : 4094;
}

ClipBox* ClipBoxEntry(ClipBoxBlock* list, int32_t id) {
  if (id < 1) return nullptr;
  int32_t n = id - 1;
  for (int32_t b = n / kClipBoxesPerBlock; b > 0 && list; --b) list = list->next;
  return list ? &list->boxes[n % kClipBoxesPerBlock] : nullptr;
}

void AppendImageNode(ImageNode* node) {
  node->next = nullptr;
  node->prev = g_imageLast;
  if (g_imageLast && PageImageNodes)
    g_imageLast->next = node;
  else
    PageImageNodes = node;
  g_imageLast = node;
}

ImageNode* PageImageNodesTail() { return PageImageNodes ? g_imageLast : nullptr; }

void UnlinkImageNode(ImageNode* node) {
  if (node->prev)
    node->prev->next = node->next;
  else if (PageImageNodes == node)
    PageImageNodes = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else if (g_imageLast == node)
    g_imageLast = node->prev;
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

void ForgetPageTables() {
  PageBrushTable = g_brushLast = nullptr;
  BrushTableCount = 0;
  PageClipBoxes = g_clipLast = nullptr;
  ClipBoxCount = 0;
  PageImageNodes = g_imageLast = nullptr;
}

void TakePageBandLists(PageBandLists* record) {
  *record = PageBandLists{};
  bool anyList = false;
  for (int b = 0; b < kMaxBands; ++b) {
    BandHead& head = BandHeads[b];
    record->firstBlock[b] = head.first;
    record->commandCount[b] = head.first ? head.commandCount : 0;
    if (head.first) anyList = true;
    head = BandHead{};
  }
  record->bandRowWords = CurrentJob().device.BandRowWords;
  record->rightLimit = CurrentJob().device.BandRowPixels;
  if (anyList) {
    record->brushTable = PageBrushTable;
    record->clipBoxes = PageClipBoxes;
    record->imageNodes = PageImageNodes;
    record->ditherCells = g_recorderInputs.takeDitherCells();
    record->pageCounter = CurrentJob().recorder.pageCounter;
  } else {
    FreeBrushTable(PageBrushTable);
    FreeClipBoxList(PageClipBoxes);
    FreeImageNodeList(PageImageNodes);
    g_recorderInputs.freeDitherCells(g_recorderInputs.takeDitherCells());
  }
  ForgetPageTables();
}

void FreePageBandLists(PageBandLists* record) {
  for (int b = 0; b < kMaxBands; ++b) FreeBandBlockChain(record->firstBlock[b]);
  FreeBrushTable(record->brushTable);
  FreeClipBoxList(record->clipBoxes);
  FreeImageNodeList(record->imageNodes);
  g_recorderInputs.freeDitherCells(record->ditherCells);
  *record = PageBandLists{};
}

void DiscardPageBandLists() {
  for (BandHead& head : BandHeads) BandListDiscard(&head);
  FreeBrushTable(PageBrushTable);
  FreeClipBoxList(PageClipBoxes);
  FreeImageNodeList(PageImageNodes);
  g_recorderInputs.freeDitherCells(g_recorderInputs.takeDitherCells());
  ForgetPageTables();
}

}  // namespace rm
