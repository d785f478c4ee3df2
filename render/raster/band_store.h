// The band store: bands rendered before the page ends (under memory
// pressure, and for every band at page close) and kept as packed bitmaps.
//
// scm_CreateBandBitmap renders the current band with the store-time renderer
// and replaces its list by one stored-band command (opcode 0x0E) naming an
// image node that holds the bitmap packed: PackedBandFormat in resolution
// modes 2 and 3, WordDeltaRows otherwise. Later drawing into the band goes
// after that command, and rendering the band again starts by playing the
// stored bitmap, so a band keeps one stored bitmap however often it is
// rendered. A bitmap that does not pack smaller is kept raw, as image strips
// (opcode 0x0F). A pack that finds no memory marks the page out of memory,
// gives up the drawing of the costliest other band to make room and is tried
// once more before the bitmap goes to strips.
#pragma once
#include <cstdint>

#include "raster/band_tables.h"

namespace rm {

struct BandBlock;

// What the band store asks of other code.
struct BandStoreInputs {
  // The largest block the allocator can still provide, in bytes; image
  // strips are sized by it. The stand-in answers the remaining budget.
  uint32_t (*largestFreeBlock)();
};

// The band store's part of the job: CurrentJob().bandStore.
struct BandStoreState {
  BandStoreState();  // the inputs' stand-ins
  BandStoreInputs inputs;
  // A pack is using the pack scratch buffer (the low-memory handler may pack
  // meanwhile, in a block of its own).
  bool packScratchBusy = false;
  // The recorder's low-memory handler is running: what it packs allocates,
  // and a refused block would call it again.
  bool reclaimRunning = false;
  // The budget below which the recorder's memory rule renders the costliest
  // band early (6.25 MiB); tests move it.
  int64_t memoryRuleLimit = 0x640000;
};

// The session's pack scratch buffer (0x38000 bytes in resolution modes 0
// and 1, 0x6E000 in modes 2 and 3): packing uses it as its output area when
// it is there and free. 1, or 0 when it cannot be allocated (packing then
// takes a block of its own each time).
int AllocPackScratch();
void FreePackScratch();

// Renders the current band (SelectBand) early and stores it; installed
// as the recorder's createBandBitmap. Failures raise PageOutOfMemory.
void scm_CreateBandBitmap();

// Packs `rows` rows of `wordsPerRow` words. Returns the packed data (a block
// of exactly *size bytes; *format its ImagePackFormat) when it is smaller
// than the raw data, which is then freed unless `keep` is 1. Null when it is
// not smaller or memory is short (*outOfMemory set); the raw data then stays
// as it is.
void* PackImageNode(void* data, int keep, uint32_t wordsPerRow, uint32_t rows, uint32_t* size, uint8_t* format,
                    int* outOfMemory = nullptr);
// Packs a raw node in place (the recorder's low-memory handler); 1 when it
// now holds packed data.
int PackNodeInPlace(ImageNode* node);
// The words per row of a node's data (an image band's word columns).
uint32_t NodeRowWords(const ImageNode* node);
// Unpacks a packed node into new rows (rows x NodeRowWords words) that the
// caller frees with ModuleFree; *fromScratch is set to 0. Null, with
// PageOutOfMemory raised, when the rows cannot be allocated or the data does
// not decode.
uint32_t* UnpackImageNode(const ImageNode* node, int* fromScratch);
// Decodes the first `rows` rows of a packed node into destination rows
// `strideWords` apart, min(node words, strideWords) words each; with
// `byteRaster` each 32-bit word's bytes come out in reverse order (as
// SwapBandBytes leaves them). 1, or 0 when the data does not decode or
// memory for a work buffer is short.
int DecodeNodeRows(const ImageNode* node, uint32_t* destination, uint32_t rows, uint32_t strideWords,
                   bool byteRaster = false);
// Whether a band list opens with the stored bitmap of its whole band
// (kBandLines rows of `rowWords` words from line `top`): playing the list
// then writes every word of the band before anything else, or fails.
bool ListOpensWithWholeStoredBand(const BandBlock* first, int32_t count, int32_t top, uint32_t rowWords);
// The node of a list that is nothing but that stored bitmap (one command);
// null for any other list.
const ImageNode* ListIsWholeStoredBand(const BandBlock* first, int32_t count, int32_t top, uint32_t rowWords);

// The raw fallback: the band bitmap's 256 rows go into strips sized to the
// memory left, each an image node (the first `node`) with a 0x0F command in
// the current band. Rows that no strip can be had for stay in the bitmap
// itself, which then becomes the last strip; otherwise the bitmap is freed.
// 1 when every row is stored.
int PutImageStripNode(uint32_t* bitmap, ImageNode* node, int32_t firstLine);

}  // namespace rm
