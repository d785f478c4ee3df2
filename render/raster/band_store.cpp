/*
 * Turns the drawing recorded for a band into a stored bitmap, packed when that makes it smaller,
 * and reads such bitmaps back. scm_CreateBandBitmap plays the current band's command list into a
 * fresh bitmap, restarts the list, and then puts in a command that points to a node holding the
 * packed rows. If packing gives nothing, the raw rows go into one or more strip nodes instead. The
 * packing and decoding routines choose between two codecs by the device's resolution mode, and
 * each packed node records which one was used. Pack scratch, band lists, renderer and the page's
 * out-of-memory flag all live in the current job, so the code works on whichever job and band are
 * selected.
 */
#include "raster/band_store.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/byte_order.h"
#include "base/job_context.h"
#include "codecs/packed_band.h"
#include "codecs/word_delta_rows.h"
#include "raster/band_command.h"
#include "raster/band_renderer.h"
#include "raster/recorder_p.h"

namespace rm {

namespace {

uint32_t StandInLargestFreeBlock() {
  // A budget of zero or less reports no free block, which makes PutImageStripNode skip its copying
  // loop. Larger budgets are capped at 0x7FFFFFFF so the result fits 32 bits.
  return MemoryBudget <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(MemoryBudget, 0x7FFFFFFF));
}
constexpr BandStoreInputs kStoreDefaults = {StandInLargestFreeBlock};

// Chooses the packed-band codec over word delta rows, and with it the size of the pack scratch. A
// job with no device record counts as the lower mode.
bool BandFormatMode() { return CurrentJob().deviceRecord && CurrentJob().deviceRecord->resolutionMode >= 2; }

// Cost of a band that holds a stored bitmap it could not pack.
constexpr int32_t kImageFillBandCost = 5920;

// A row buffer for the word delta-row codec: on the stack up to 512 words.
class RowBuffer {
 public:
  explicit RowBuffer(uint32_t words) : words_(words) {
    // 512 words still use the local array; 513 words take 2052 bytes from the module heap.
    if (words > kLocal) heap_ = static_cast<uint32_t*>(ModuleAlloc(words * 4));
  }
  ~RowBuffer() {
    if (heap_) ModuleFree(heap_);
  }
  // Returns null when a long row's allocation failed, so callers must test it before use.
  uint32_t* get() { return words_ > kLocal ? heap_ : local_; }

 private:
  static constexpr uint32_t kLocal = 512;
  uint32_t words_;
  uint32_t local_[kLocal];
  uint32_t* heap_ = nullptr;
};

}  // namespace

BandStoreState::BandStoreState() : inputs(kStoreDefaults) {}

// Makes sure the session holds a scratch buffer of the size the current mode needs. A buffer of
// exactly that size is kept; after a mode change the old one is given up and a new one allocated.
// Returns 0 with pointer and size both cleared if memory runs out, and PackImageNode then
// allocates its own area per call.
int AllocPackScratch() {
  const uint32_t bytes = BandFormatMode() ? 0x6E000 : 0x38000;
  if (CurrentJob().session.SessionBuffer && CurrentJob().session.SessionBufferSize == bytes) return 1;
  FreePackScratch();
  CurrentJob().session.SessionBuffer = ModuleAlloc(bytes);
  if (!CurrentJob().session.SessionBuffer) return 0;
  CurrentJob().session.SessionBufferSize = bytes;
  return 1;
}

// The pack scratch buffer is the session's SessionBuffer.
void FreePackScratch() {
  SessionState& session = CurrentJob().session;
  if (session.SessionBuffer && !CurrentJob().bandStore.packScratchBusy) ModuleFree(session.SessionBuffer);
  session.SessionBuffer = nullptr;
  session.SessionBufferSize = 0;
}

// --- packing ---

uint32_t NodeRowWords(const ImageNode* node) {
  // Kind 1 nodes store an inclusive range of word columns: first 3 and last 7 give 5 words. A last
  // column before the first means an empty row, and the test keeps the unsigned result from
  // wrapping.
  if (node->kind == 1)
    return node->lastWordColumn >= node->firstWordColumn ? node->lastWordColumn - node->firstWordColumn + 1u : 0;
  return node->width;
}

// Packs raw rows into a new block of exactly the coded size, or returns null with *size 0 and
// *format untouched. Null has two meanings: the data did not get smaller, or memory ran out, and
// only outOfMemory tells them apart. With keep 0 the input is freed, but only on success; after
// null the caller still owns it.
void* PackImageNode(void* data, int keep, uint32_t wordsPerRow, uint32_t rows, uint32_t* size, uint8_t* format,
                    int* outOfMemory) {
  if (outOfMemory) *outOfMemory = 0;
  *size = 0;
  // The product is formed in 64 bits so that large dimensions are rejected by the limit below
  // instead of wrapping to a small size.
  const uint64_t raw64 = static_cast<uint64_t>(wordsPerRow) * rows * 4;
  if (!data || raw64 == 0 || raw64 > 0x3FFFFFFF) return nullptr;
  const uint32_t raw = static_cast<uint32_t>(raw64);
  // Small inputs get working room beyond their own size: 200 raw bytes get 600, 2000 get 3000, and
  // from 3072 up the room equals the input.
  const uint32_t room = raw < 300 ? 3 * raw : raw < 3072 ? raw + raw / 2 : raw;

  uint8_t* area;
  size_t capacity;
  BandStoreState& store = CurrentJob().bandStore;
  // The session buffer serves one pack at a time. While the busy flag is set, another call takes
  // the allocating branch, so it can't overwrite coded bytes that are not yet copied out.
  const bool scratch = CurrentJob().session.SessionBuffer && !store.packScratchBusy;
  if (scratch) {
    area = static_cast<uint8_t*>(CurrentJob().session.SessionBuffer);
    capacity = std::min(room, CurrentJob().session.SessionBufferSize);
    store.packScratchBusy = true;
  } else {
    area = static_cast<uint8_t*>(ModuleAlloc(room + 2048));
    if (!area) {
      if (outOfMemory) *outOfMemory = 1;
      return nullptr;
    }
    capacity = room;
  }

  const bool bandFormat = BandFormatMode();
  size_t coded = 0;
  if (bandFormat) {
    coded = PackBandBitmap(area, capacity, static_cast<const uint8_t*>(data), raw, 1);
  } else {
    RowBuffer row(wordsPerRow);
    if (row.get())
      coded = EncodeWordDeltaRows(data, raw, area, wordsPerRow * 4, capacity, row.get());
    else if (outOfMemory)
      *outOfMemory = 1;
  }

  void* result = nullptr;
  // A result as large as the input is dropped too, so whatever is stored packed is strictly
  // smaller than its raw rows.
  if (coded != 0 && coded < raw) {
    result = ModuleAlloc(static_cast<uint32_t>(coded));
    if (result) {
      std::memcpy(result, area, coded);
      *size = static_cast<uint32_t>(coded);
      *format = bandFormat ? kPackedBandFormat : kPackedWordDeltaRows;
      if (!keep) ModuleFree(data);
    } else if (outOfMemory) {
      *outOfMemory = 1;
    }
  }
  if (scratch)
    store.packScratchBusy = false;
  else
    ModuleFree(area);
  return result;
}

// Replaces a node's raw rows with packed ones. Returns 0 and leaves the node as it was if it is
// null, empty, already packed or does not shrink. On success PackImageNode has already freed the
// old rows, so the data pointer must be replaced here.
int PackNodeInPlace(ImageNode* node) {
  if (!node || node->packedSize || !node->data) return 0;
  uint32_t size = 0;
  uint8_t format = kPackedByMode;
  void* packed = PackImageNode(node->data, 0, NodeRowWords(node), node->rows, &size, &format);
  if (!packed) return 0;
  node->data = packed;
  node->packedSize = size;
  node->packFormat = format;
  return 1;
}

// Decodes the first `rows` rows of a packed node into a destination whose rows are strideWords
// apart, swapping bytes if byteRaster is set. Rows beyond the node's own count are not written.
// Returns 0 for raw or empty nodes, on failed allocation, or when the decoder yields a different
// amount than expected.
int DecodeNodeRows(const ImageNode* node, uint32_t* destination, uint32_t rows, uint32_t strideWords,
                   bool byteRaster) {
  const uint32_t words = NodeRowWords(node);
  if (!node->data || !node->packedSize || words == 0 || strideWords == 0) return 0;
  rows = std::min<uint32_t>(rows, node->rows);
  // A node row wider than the destination loses its right part: 100 words into a stride of 80
  // copies 80 and skips 20 in the source.
  const uint32_t copyWords = std::min(words, strideWords);
  uint8_t format = node->packFormat;
  // Nodes without a recorded codec are read by the mode in force now; those from PackImageNode
  // carry their own format and do not depend on it.
  if (format == kPackedByMode) format = BandFormatMode() ? kPackedBandFormat : kPackedWordDeltaRows;
  const size_t total = static_cast<size_t>(node->rows) * words * 4;

  // Rows copied out of a whole decoded temp, in the order asked for.
  const auto copyRows = [&](const uint32_t* temp) {
    for (uint32_t r = 0; r < rows; ++r) {
      uint32_t* to = destination + static_cast<size_t>(r) * strideWords;
      const uint32_t* from = temp + static_cast<size_t>(r) * words;
      if (byteRaster)
        SwapBandBytes(to, from, copyWords);
      else
        std::memcpy(to, from, copyWords * 4);
    }
  };

  if (format == kPackedBandFormat) {
    const auto* packed = static_cast<const uint8_t*>(node->data);
    // This codec is given only a total length, no row width, so it can write straight to the
    // destination only if the layouts match and all rows are wanted. Otherwise the whole bitmap is
    // decoded aside and the rows are copied out.
    if (words == strideWords && rows == node->rows) {
      const bool good =
          UnpackBandBitmap(reinterpret_cast<uint8_t*>(destination), total, packed, node->packedSize) == total;
      if (good && byteRaster) SwapBandBytes(destination, destination, total / 4);
      return good;
    }
    auto* temp = static_cast<uint32_t*>(ModuleAlloc(static_cast<uint32_t>(total)));
    if (!temp) return 0;
    const bool good = UnpackBandBitmap(reinterpret_cast<uint8_t*>(temp), total, packed, node->packedSize) == total;
    if (good) copyRows(temp);
    ModuleFree(temp);
    return good;
  }

  // Four words more than a row let the decoder store sixteen bytes from
  // any word of the row.
  const uint32_t bufferWords = words + 4;
  // With the four extra words, rows of up to 508 words still fit the stack buffer.
  RowBuffer row(bufferWords);
  if (!row.get()) return 0;
  if (words <= strideWords)
    return DecodeWordDeltaRows(node->data, node->packedSize, destination, words * 4, rows, row.get(), bufferWords,
                               strideWords, byteRaster) == rows;
  // Rows wider than the destination: decode whole, keep the left part.
  auto* temp = static_cast<uint32_t*>(ModuleAlloc(static_cast<uint32_t>(static_cast<size_t>(rows) * words * 4)));
  if (!temp) return 0;
  // No byte swap is asked for here, because copyRows does it; swapping in both places would undo
  // it.
  const bool good =
      DecodeWordDeltaRows(node->data, node->packedSize, temp, words * 4, rows, row.get(), bufferWords, words) == rows;
  if (good) copyRows(temp);
  ModuleFree(temp);
  return good;
}

namespace {

// The node of the stored-band command a list opens with when it is the
// whole band's bitmap (kBandLines rows of `rowWords` words from line `top`).
const ImageNode* OpeningWholeStoredBand(BandListReader& in, int32_t top, uint32_t rowWords) {
  // The node pointer is read only after the opcode matches, since the words that follow another
  // command need not be a pointer.
  if (OpcodeOf(in.Next()) != kOpStoredBand) return nullptr;
  const ImageNode* node = in.NextPointer<const ImageNode>();
  const bool whole = node && node->data && node->kind == 0 && node->firstLine == top && node->rows >= kBandLines &&
                     node->width == rowWords;
  return whole ? node : nullptr;
}

}  // namespace

// Accepts a list with further commands after the stored band, unlike ListIsWholeStoredBand, which
// demands exactly one.
bool ListOpensWithWholeStoredBand(const BandBlock* first, int32_t count, int32_t top, uint32_t rowWords) {
  if (!first || count <= 0) return false;
  BandListReader in(first);
  return OpeningWholeStoredBand(in, top, rowWords) != nullptr;
}

const ImageNode* ListIsWholeStoredBand(const BandBlock* first, int32_t count, int32_t top, uint32_t rowWords) {
  if (!first || count != 1) return nullptr;
  BandListReader in(first);
  return OpeningWholeStoredBand(in, top, rowWords);
}

// Returns the node's rows in a new block that the caller must free, or null. Each failure, a
// decoding error included, marks the page out of memory. *fromScratch is set to 0 on every path.
uint32_t* UnpackImageNode(const ImageNode* node, int* fromScratch) {
  if (fromScratch) *fromScratch = 0;
  const uint32_t words = NodeRowWords(node);
  const uint64_t bytes = static_cast<uint64_t>(node->rows) * words * 4;
  if (bytes == 0 || bytes > 0x3FFFFFFF) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  auto* rows = static_cast<uint32_t*>(ModuleAlloc(static_cast<uint32_t>(bytes)));
  if (!rows) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  ClearBytes(rows, bytes);
  if (!DecodeNodeRows(node, rows, node->rows, words)) {
    ModuleFree(rows);
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  return rows;
}

// --- early rendering ---

namespace {

// A list that is one stored-band command, or a ROP word and one, holds
// nothing to render.
bool HoldsOnlyStoredBand(const BandHead& head) {
  if (head.commandCount != 1 && head.commandCount != 2) return false;
  BandListReader in(head.first);
  uint32_t word = in.Next();
  // Two commands count only if the first is a ROP, which takes a single word, so the next word
  // read is the second command's.
  if (head.commandCount == 2) {
    if (OpcodeOf(word) != kOpRop) return false;
    word = in.Next();
  }
  return OpcodeOf(word) == kOpStoredBand;
}

// Writes a node command into the band's (restarted) list and counts it.
int PutNodeCommand(int band, uint32_t opcode, ImageNode* node) {
  uint32_t words[3] = {CommandWord(opcode, 0), 0, 0};
  // The node's address fills the second and third words, the form in which NextPointer reads it
  // back.
  SplitPointer(node, words + 1);
  SelectBand(band);
  if (!BandListPutWords(words, 3)) return 0;
  // Counted only once the words are written, so a failed write leaves commandCount matching the
  // list.
  ++CurrentJob().bandLists.heads[band].commandCount;
  return 1;
}

// After the band's list starts again with stored rows: its caches are those
// of a fresh list, and an image fill in progress continues in a fresh fill.
void ResumeBand(int band) {
  if (CurrentJob().recorder.imageFill) ResumeImageFillInBand(band);
}

void AddCost(int band, int64_t cost) {
  BandHead& head = CurrentJob().bandLists.heads[band];
  // Summed in 64 bits and capped at INT32_MAX, so a huge cost can't turn negative and make the
  // band look cheap.
  const int64_t total = static_cast<int64_t>(head.cost) + cost;
  head.cost = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// The page's band with the largest cost other than `except`: its drawing is
// given up (the page is out of memory) to make room.
void DiscardCostliestOtherBand(int except) {
  BandHead* heads = CurrentJob().bandLists.heads;
  int best = -1;
  int32_t bestCost = 0;
  for (int b = 0; b < kMaxBands; ++b)
    if (b != except && heads[b].first && heads[b].cost > bestCost) {
      best = b;
      bestCost = heads[b].cost;
    }
  CurrentJob().page.PageOutOfMemory = 1;
  if (best < 0) return;
  recorder::ForgetBandGroups(best);
  BandListDiscard(&heads[best]);
}

// Fills in the node as a full-width, full-height band and makes its command the list's only one.
// Expects the list to have been restarted already. The node takes over `packed`.
void StorePacked(int band, ImageNode* node, void* packed, uint32_t size, uint8_t format, int32_t cost) {
  node->width = static_cast<uint16_t>(CurrentJob().device.BandRowWords);
  node->rows = kBandLines;
  node->leftX = 0;
  node->firstLine = static_cast<uint16_t>(band * kBandLines);
  node->kind = 0;
  node->packedSize = size;
  node->packFormat = format;
  node->data = packed;
  node->references = 1;
  ResetBandCaches(band);
  AppendImageNode(node);
  BandHead& head = CurrentJob().bandLists.heads[band];
  // Back to zero because PutNodeCommand adds one, which makes the count match the single command.
  head.commandCount = 0;
  if (!PutNodeCommand(band, kOpStoredBand, node)) return;
  head.cost = cost;
  ResumeBand(band);
}

}  // namespace

// Stores an unpacked band as strips small enough for the free blocks, and takes over both bitmap
// and node. The node becomes the first strip, and later strips allocate their own. Returns 1 only
// if all rows were kept and all commands written.
int PutImageStripNode(uint32_t* bitmap, ImageNode* node, int32_t firstLine) {
  const int band = CurrentBandIndex();
  const uint32_t rowWords = static_cast<uint32_t>(CurrentJob().device.BandRowWords);
  const uint32_t rowBytes = rowWords * 4;
  ImageNode* strips[kBandLines];
  int count = 0;
  uint32_t done = 0;
  const BandStoreInputs& inputs = CurrentJob().bandStore.inputs;
  // Whole rows that fit the largest free block: 50000 bytes with 1200-byte rows gives 41, subject
  // to the kBandLines cap.
  uint32_t perStrip = std::min<uint32_t>(inputs.largestFreeBlock() / rowBytes, kBandLines);
  while (done < kBandLines && perStrip >= 1) {
    const uint32_t rows = std::min<uint32_t>(perStrip, kBandLines - done);
    auto* strip = static_cast<uint32_t*>(ModuleAlloc(rows * rowBytes));
    if (!strip) {
      // Each failed allocation at least halves the strip height, so the loop ends at zero even if
      // the reported free block stays large.
      perStrip = std::min<uint32_t>(inputs.largestFreeBlock() / rowBytes, rows / 2);
      continue;
    }
    ImageNode* n = count == 0 ? node : static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
    if (!n) {
      ModuleFree(strip);
      break;
    }
    std::memcpy(strip, bitmap + static_cast<size_t>(done) * rowWords, static_cast<size_t>(rows) * rowBytes);
    *n = ImageNode{};
    n->width = static_cast<uint16_t>(rowWords);
    n->rows = static_cast<uint16_t>(rows);
    n->firstLine = static_cast<uint16_t>(firstLine + static_cast<int32_t>(done));
    n->data = strip;
    n->references = 1;
    // Each strip holds at least one row, so the array of kBandLines entries can't overflow.
    strips[count++] = n;
    done += rows;
  }
  if (done < kBandLines) {
    // The rows left stay where they are: the bitmap becomes the last strip.
    ImageNode* n = count == 0 ? node : static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
    if (n) {
      // The remaining rows move to the front because a node's data must start at its first row;
      // source and target may overlap. If nothing was copied, done is 0 and the bitmap serves
      // whole.
      std::memmove(bitmap, bitmap + static_cast<size_t>(done) * rowWords, static_cast<size_t>(kBandLines - done) * rowBytes);
      *n = ImageNode{};
      n->width = static_cast<uint16_t>(rowWords);
      n->rows = static_cast<uint16_t>(kBandLines - done);
      n->firstLine = static_cast<uint16_t>(firstLine + static_cast<int32_t>(done));
      n->data = bitmap;
      n->references = 1;
      strips[count++] = n;
      done = kBandLines;
      // The node owns the bitmap now; clearing the pointer keeps it from being freed below.
      bitmap = nullptr;
    } else {
      CurrentJob().page.PageOutOfMemory = 1;  // those rows are lost
    }
  }
  if (bitmap) ModuleFree(bitmap);
  if (count == 0) {
    FreeImageNode(node);
    return 0;
  }

  ResetBandCaches(band);
  BandHead& head = CurrentJob().bandLists.heads[band];
  head.commandCount = 0;
  bool written = true;
  for (int i = 0; i < count; ++i) {
    AppendImageNode(strips[i]);
    // After one failed write no more commands are added, but the remaining nodes are still
    // appended.
    if (written && !PutNodeCommand(band, kOpImageStrip, strips[i])) written = false;
    // The second term counts the whole band for every strip, so a band split into more strips is
    // rated costlier.
    AddCost(band, strips[i]->rows / 6 + ((rowWords * kBandLines) >> 10));
  }
  if (CurrentJob().recorder.imageFill) head.cost = kImageFillBandCost;
  ResumeBand(band);
  return done == kBandLines && written ? 1 : 0;
}

// Replaces the current band's drawing commands with the bitmap they produce. Does nothing for an
// empty list or one that already holds just a stored band. If the bitmap can't be allocated or the
// playback fails, the band's list is discarded and the page is marked out of memory.
void scm_CreateBandBitmap() {
  BandHead* head = CurrentJob().bandLists.current;
  const int band = CurrentBandIndex();
  if (!head->first || head->commandCount <= 0 || HoldsOnlyStoredBand(*head)) return;
  const uint32_t rowWords = static_cast<uint32_t>(CurrentJob().device.BandRowWords);
  const uint32_t bytes = rowWords * 4 * kBandLines;

  auto* bitmap = rowWords ? static_cast<uint32_t*>(ModuleAlloc(bytes)) : nullptr;
  if (!bitmap) {
    CurrentJob().page.PageOutOfMemory = 1;
    CurrentJob().recorderInputs.freeBandGlyphs(band);
    BandListDiscard(head);
    return;
  }
  ClearBytes(bitmap, bytes);
  const int32_t top = band * kBandLines;
  BandRenderer& renderer = CurrentJob().renderers.store;
  const BandTableState& tables = CurrentJob().bandTables;
  // Set only around this playback and cleared straight after it, whether or not it succeeded, so
  // later use of the renderer does not inherit it.
  renderer.nodeFreeing = 1;
  const int played =
      renderer.PlayBandList(top, top + kBandLines - 1, 0, CurrentJob().device.BandRowPixels, rowWords,
                            head->commandCount, head->first, bitmap, tables.brushTable, tables.clipBoxes);
  renderer.nodeFreeing = 0;
  // The band's glyphs made for this page alone are in the bitmap now.
  CurrentJob().recorderInputs.freeBandGlyphs(band);
  if (!played) {
    CurrentJob().page.PageOutOfMemory = 1;
    BandListDiscard(head);
    ModuleFree(bitmap);
    return;
  }
  // Must come after the playback, which reads the old commands, and before StorePacked or
  // PutImageStripNode writes the new ones.
  BandListRestart(head);

  auto* node = static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
  if (!node) {
    CurrentJob().page.PageOutOfMemory = 1;
    ModuleFree(bitmap);
    return;
  }
  *node = ImageNode{};
  uint32_t size = 0;
  uint8_t format = kPackedByMode;
  int outOfMemory = 0;
  // On success the bitmap has been freed; on null it is still valid, which the retry and the strip
  // path rely on.
  void* packed = PackImageNode(bitmap, 0, rowWords, kBandLines, &size, &format, &outOfMemory);
  if (packed) {
    // With cost 0, DiscardCostliestOtherBand passes this band over unless cost is added later.
    StorePacked(band, node, packed, size, format, 0);
    return;
  }
  // Not smaller, or no memory to pack in. Without memory the page is lost
  // (PageOutOfMemory): the costliest other band's drawing is given up to make
  // room, and the pack is tried once more. A bitmap that only does not pack
  // smaller costs no other band: it goes to strips and the page prints.
  if (outOfMemory) {
    DiscardCostliestOtherBand(band);
    packed = PackImageNode(bitmap, 0, rowWords, kBandLines, &size, &format, &outOfMemory);
    if (packed) {
      // Outside an image fill the cost is one per 1024 words of the band: 38400 words give 37.
      StorePacked(band, node, packed, size, format,
                  CurrentJob().recorder.imageFill ? kImageFillBandCost : static_cast<int32_t>((rowWords * kBandLines) >> 10));
      return;
    }
  }
  PutImageStripNode(bitmap, node, top);
}

}  // namespace rm
