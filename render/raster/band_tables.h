// The page-wide side tables that band commands refer to by number, the image
// node record behind the bitmap-node commands, and the band side of the
// record that carries a closed page to the page output.
//
// BrushTable: a chain of blocks of 254 pattern pointers. Ids 1-254 are the
// built-in halftone cells (one per gray level), further patterns get ids from
// 255 on; id n is slot (n - 1) % 254 of block (n - 1) / 254. Ids from 4094 on
// are written as 4094 and the slot's address.
//
// ClipBoxList: a chain of blocks of 20 boxes; id n is box (n - 1) % 20 of
// block (n - 1) / 20. Ids saturate at 4094 (written with the box's address).
#pragma once
#include <cstdint>

#include "base/page_state.h"
#include "raster/band_list.h"
#include "raster/fixed16.h"

namespace rm {

constexpr int kBrushSlotsPerBlock = 254;
constexpr int kClipBoxesPerBlock = 20;

// A brush pattern is a halftone-cell record: kind, row stride in words,
// height in rows, width in pixels (four 32-bit values), then the rows.
using BrushSlot = const uint32_t*;

struct BrushTableBlock {
  BrushSlot slots[kBrushSlotsPerBlock];
  BrushTableBlock* next;
  // First block only: the page's phases when the table was made; the
  // renderers take them from here.
  uint16_t patternPhaseY;
  uint16_t halftonePhaseX;
  uint16_t halftonePhaseY;
  uint16_t halftonePhaseX2;
  uint32_t halftonePhaseX3;
};

struct ClipBox {
  uint16_t left, top, right, bottom;  // inclusive device pixels
};

struct ClipBoxBlock {
  ClipBox boxes[kClipBoxesPerBlock];
  ClipBoxBlock* next;
};

// How a node's packed data is coded. Nodes record it so that a page decodes
// as it was packed, whatever the resolution mode of a later page.
enum ImagePackFormat : uint8_t {
  kPackedByMode = 0,       // by the resolution mode when played (packers that do not say)
  kPackedWordDeltaRows = 1,
  kPackedBandFormat = 2,
};

struct ImageNode {
  ImageNode* prev;
  ImageNode* next;
  uint16_t width;      // words per row; for an image band its last column minus its first
  uint16_t rows;
  uint16_t leftX;
  uint16_t firstLine;
  int32_t kind;        // 0 stored band bitmap or image strip, 1 image band
  uint32_t packedSize; // 0: raw rows
  void* data;
  uint16_t firstWordColumn;
  uint16_t lastWordColumn;
  uint8_t packFormat;  // ImagePackFormat of packed data
  // Commands in the band lists that name the node and have not been played
  // yet. The store-time renderer frees a node once its last command has been
  // played; a node still named elsewhere stays until then (or the page ends).
  uint32_t references;
};

// A writer has recorded a command naming `node`.
inline void ReferenceImageNode(ImageNode* node) {
  if (node) ++node->references;
}

// The tables and image nodes of the page being built, the job's:
// CurrentJob().bandTables.
struct BandTableState {
  BrushTableBlock* brushTable = nullptr;
  BrushTableBlock* brushLast = nullptr;  // the block that takes the next pattern
  int32_t brushCount = 0;
  ClipBoxBlock* clipBoxes = nullptr;
  ClipBoxBlock* clipLast = nullptr;
  int32_t clipBoxCount = 0;
  ImageNode* imageNodes = nullptr;
  ImageNode* imageLast = nullptr;
};

// Creates the page's brush table with the page's phases and the 254 built-in
// cells. 1; 0 with PageOutOfMemory raised when no block can be had.
int InitBrushTable();
// Appends a pattern; its id is the new count. *slot receives the slot's
// address. 0 with PageOutOfMemory raised (and nothing stored) when the table
// needs a block and none can be had, or has no first block.
int32_t AddBrushPattern(const uint32_t* pattern, BrushSlot** slot);
// The slot of brush id `id` (1 .. count), or null.
BrushSlot* BrushTableSlot(BrushTableBlock* table, int32_t id);

// Appends a box in device pixels (or finds it equal to the last box); the id
// is min(count, 4094). 0 with PageOutOfMemory raised when no block can be had.
int32_t AppendClipBox(const ClipBox& box, ClipBox** slot);
ClipBox* ClipBoxEntry(ClipBoxBlock* list, int32_t id);

void AppendImageNode(ImageNode* node);
// The last node of the page's list, or null.
ImageNode* PageImageNodesTail();
void UnlinkImageNode(ImageNode* node);
// Frees a node and its data (the node must be unlinked).
void FreeImageNode(ImageNode* node);
void FreeImageNodeList(ImageNode* first);

void FreeBrushTable(BrushTableBlock* table);
void FreeClipBoxList(ClipBoxBlock* list);

// The band side of a closed page's record.
struct PageBandLists {
  BrushTableBlock* brushTable;
  ClipBoxBlock* clipBoxes;
  ImageNode* imageNodes;
  void* ditherCells;       // the page's halftone cell blocks (the colour code's FreeBlockChain)
  int32_t pageCounter;     // the recorder's page counter when any band had a list, else 0
  BandBlock* firstBlock[kMaxBands];
  int32_t commandCount[kMaxBands];
  int32_t bandRowWords;
  int32_t rightLimit;      // right pixel limit of the band bitmaps
  uint32_t* storedBands[kMaxBands];  // the print path's own; null when closed
};

// Moves the page's band lists, tables and image nodes into `record` and
// clears the band heads. A page on which no band has a list is blank: its
// tables and nodes are freed at once and `record` holds none.
void TakePageBandLists(PageBandLists* record);
// Frees what a record holds (blocks, tables, nodes; not the print path's
// stored bands) and clears it.
void FreePageBandLists(PageBandLists* record);
// Forgets the page's tables and nodes without freeing them (they have been
// handed over, or a job starts).
void ForgetPageTables();
// Discards the page being built: every band list, the tables and the nodes.
void DiscardPageBandLists();
// A context's end: frees the band lists, tables and nodes of the page being
// built (its dither cells are the graphics records', freed with them).
void FreeRasterRecords();

}  // namespace rm
