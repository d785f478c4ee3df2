// Dither selections, the cell pool and the cells of downloaded matrices, and
// what the band recorder asks of them.
#include <cstring>
#include <numeric>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "graphics/color_state_p.h"

namespace rm {

namespace {

// The cell pool: blocks linked through their first word, cells behind it.
// Each block holds 10240 / m cells of m bytes (one cell when m >= 10240).
constexpr uint32_t kCellBlockBytes = 10240;

// The link goes through memcpy because a block is raw bytes with no type of its own; cells start
// right behind it, at sizeof(void*).
void SetNextBlock(void* block, void* next) { std::memcpy(block, &next, sizeof next); }
void* NextBlock(void* block) {
  void* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

// Cuts m bytes from the newest block, or appends a new block when fewer than m bytes remain. The
// tail left in the older block is not used again, as only the newest has a cursor. Cells are not
// freed singly; they live as long as their chain. Returns null, with the pool unchanged, when the
// allocation fails. For m = 1000 a block holds 10 cells, 10000 bytes behind the link.
uint8_t* TakeCellBytes(uint32_t m) {
  if (!CurrentJob().halftone.cellNewest || CurrentJob().halftone.cellFree < m) {
    const uint32_t cells = m >= kCellBlockBytes ? 1 : kCellBlockBytes / m;
    void* block = ModuleAlloc(static_cast<uint32_t>(sizeof(void*)) + cells * m);
    if (!block) return nullptr;
    SetNextBlock(block, nullptr);
    if (CurrentJob().halftone.cellNewest)
      SetNextBlock(CurrentJob().halftone.cellNewest, block);
    else
      CurrentJob().halftone.cellFirst = block;
    CurrentJob().halftone.cellNewest = block;
    CurrentJob().halftone.cellFree = cells * m;
    CurrentJob().halftone.cellCursor = static_cast<uint8_t*>(block) + sizeof(void*);
  }
  uint8_t* cell = CurrentJob().halftone.cellCursor;
  CurrentJob().halftone.cellCursor += m;
  CurrentJob().halftone.cellFree -= m;
  return cell;
}

// A zero cell marks a gray level as not built yet, which is what HalftoneBrushCell tests.
void ClearSelection(DitherSelection* s) { std::memset(s->entries, 0, sizeof s->entries); }

}  // namespace

// --- selectors ---

DitherMatrix& SelectorMatrix(int selector) {
  ColorState& cs = CurrentJob().colorState;
  // Selector 1 is the pen and 2 the brush; any other value falls to the current page setting. The
  // accessors below follow the same rule.
  return selector == 1 ? cs.penMatrix : selector == 2 ? cs.brushMatrix : cs.matrix;
}

DitherDescriptor& SelectorDescriptor(int selector) {
  ColorState& cs = CurrentJob().colorState;
  return selector == 1 ? cs.descriptor1 : selector == 2 ? cs.descriptor2 : cs.descriptor0;
}

DitherSelection* SelectorSelection(int selector) {
  const ColorState& cs = CurrentJob().colorState;
  return selector == 1 ? cs.penSelection : selector == 2 ? cs.brushSelection : cs.selection;
}

bool SelectorIsDeviceHalftone(int selector) {
  const ColorState& cs = CurrentJob().colorState;
  return (selector == 1 ? cs.penDeviceHalftone : selector == 2 ? cs.brushDeviceHalftone : cs.deviceHalftone) != 0;
}

// The size counts rows padded to 4 bytes, while wordsPerRow is the fewest 32-bit words in which
// whole repeats of a row fit. For width 24 the gcd with 32 is 8, giving 3 words: 96 bits, or four
// repeats.
DitherDescriptor DescribeDitherMatrix(uint32_t width, uint32_t height) {
  const uint32_t shift = width ? std::gcd(width, 32u) : 32u;
  const uint32_t rowBytes = (width + 3) & ~3u;
  return {rowBytes * height, width, height, shift, width / shift};
}

// --- selections ---

int NewDitherSelection() {
  ColorState& cs = CurrentJob().colorState;
  // With refCount 0 nobody else shares the selection, so it is emptied in place. Otherwise the
  // sharers still need its cells and a new one must be made.
  if (cs.selection && cs.selection->refCount == 0) {
    ClearSelection(cs.selection);
    return 1;
  }
  auto* s = static_cast<DitherSelection*>(ModuleAlloc(sizeof(DitherSelection)));
  // Failing here leaves the current selection and the list as they were.
  if (!s) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  ClearSelection(s);
  s->refCount = 0;
  s->prev = nullptr;
  s->next = CurrentJob().halftone.selections;
  if (CurrentJob().halftone.selections) CurrentJob().halftone.selections->prev = s;
  CurrentJob().halftone.selections = s;
  // The old one stays with those that share it, one holder fewer.
  ReleaseDitherSelection(cs.selection);
  cs.selection = s;
  return 1;
}

void ReleaseDitherSelection(DitherSelection* s) {
  if (!s) return;
  // refCount counts the holders beyond the first, so a release at 0 is the last one and unlinks
  // and frees the selection.
  if (s->refCount > 0) {
    --s->refCount;
    return;
  }
  if (s->prev)
    s->prev->next = s->next;
  else if (CurrentJob().halftone.selections == s)
    CurrentJob().halftone.selections = s->next;
  if (s->next) s->next->prev = s->prev;
  ModuleFree(s);
}

void FreeAllDitherSelections() {
  // Frees every listed selection whatever its refCount. The pointers in ColorState are not reset
  // here.
  while (CurrentJob().halftone.selections) {
    DitherSelection* next = CurrentJob().halftone.selections->next;
    ModuleFree(CurrentJob().halftone.selections);
    CurrentJob().halftone.selections = next;
  }
}

int DitherSelectionCount() {
  int n = 0;
  for (DitherSelection* s = CurrentJob().halftone.selections; s; s = s->next) ++n;
  return n;
}

// --- cells ---

void BuildDitherCell(int gray, DitherCellEntry* entry, int selector) {
  // The two ends need no pool bytes: they get fixed cell values, whatever the matrix holds.
  if (gray >= 255) {
    entry->cell = kWhiteCell;
    return;
  }
  if (gray <= 0) {
    entry->cell = kBlackCell;
    return;
  }
  const DitherMatrix& m = SelectorMatrix(selector);
  const uint32_t w = m.width, h = m.height;
  const uint8_t* data = m.data;
  uint8_t* bytes = nullptr;
  uint32_t words = 0, cellBytes = 0;
  // The side limit also bounds the cell size, so the multiplication below cannot overflow.
  if (data && w && h && w <= kMaxDitherMatrixSide && h <= kMaxDitherMatrixSide) {
    words = DescribeDitherMatrix(w, h).wordsPerRow;
    cellBytes = 16 + 4 * words * h;
    bytes = TakeCellBytes(cellBytes);
  }
  if (!bytes) {
    // No room (or no matrix): the built-in cell of this gray stands in.
    entry->cell = BuiltInHalftoneTable()[gray].cell;
    // Only this gray level is covered by the substitute, hence a range of one. The entry now has a
    // cell, so later requests do not try the matrix again.
    CurrentJob().halftone.cellGrayRange = {gray, gray + 1};
    if (data) CurrentJob().page.PageOutOfMemory = 1;
    return;
  }
  // The header is four words: 1 for a cell below the block size or else 2, then words per row,
  // rows, and the matrix width in dots. The bit rows follow directly.
  const uint32_t header[4] = {cellBytes < kCellBlockBytes ? 1u : 2u, words, h, w};
  std::memcpy(bytes, header, sizeof header);
  // low becomes the largest threshold not above gray, high the smallest above it. With thresholds
  // 10, 50, 90 and 200, gray 60 gives low 50 and high 90, so levels 50 to 89 share this cell.
  int low = 1, high = 255;
  uint32_t* rows = reinterpret_cast<uint32_t*>(bytes + sizeof header);
  for (uint32_t i = 0; i < h; ++i) {
    const uint8_t* row = data + i * w;
    for (uint32_t c = 0; c < w; ++c) {
      const int t = row[c];
      if (t <= gray) {
        if (t > low) low = t;
      } else if (t < high) {
        high = t;
      }
    }
    uint32_t column = 0;
    for (uint32_t j = 0; j < words; ++j) {
      uint32_t word = 0;
      for (int b = 0; b < 32; ++b) {
        // A dot is set where its threshold exceeds the gray, leftmost dot in the top bit, so
        // lighter grays set fewer dots. The column wraps to repeat the row, and ends at 0 after
        // the last word.
        if (row[column] > gray) word |= 0x80000000u >> b;
        if (++column == w) column = 0;
      }
      rows[i * words + j] = word;
    }
  }
  // Every gray level from low to high - 1 gives these very bits.
  DitherCellEntry* table = entry - gray;
  // This needs entry to be element gray of a full table, since neighbours on both sides are
  // written. Their pattern ids restart at 0 because the cell is new.
  for (int g = low; g < high; ++g) table[g] = {reinterpret_cast<uintptr_t>(bytes), 0};
  entry->cell = reinterpret_cast<uintptr_t>(bytes);
  CurrentJob().halftone.cellGrayRange = {low, high};
}

int RotateDitherMatrix(uint32_t* width, uint32_t* height, uint8_t* data, int orientation) {
  const uint32_t w = *width, h = *height, n = w * h;
  if (orientation == 0 || orientation > 3 || n == 0) return 1;
  // A half turn is the byte sequence reversed, so it works in place and cannot fail.
  if (orientation == 2) {
    for (uint32_t i = 0, j = n - 1; i < j; ++i, --j) {
      const uint8_t t = data[i];
      data[i] = data[j];
      data[j] = t;
    }
    return 1;
  }
  auto* turned = static_cast<uint8_t*>(ModuleAlloc((n + 3) & ~3u));
  // On failure the data, width and height all stay unturned, so they still agree with each other.
  if (!turned) {
    CurrentJob().page.PageOutOfMemory = 1;
    return 0;
  }
  // The turned matrix has h columns and w rows.
  for (uint32_t r = 0; r < w; ++r)
    for (uint32_t c = 0; c < h; ++c)
      turned[r * h + c] = orientation == 1 ? data[(h - 1 - c) * w + r]  // row r is old column r, bottom row first
                                           : data[c * w + (w - 1 - r)];  // column c is old row c, bottom up
  std::memcpy(data, turned, n);
  ModuleFree(turned);
  *width = h;
  *height = w;
  return 1;
}

int FreeBlockChain(void* first) {
  while (first) {
    // The link lies inside the block, so it must be read before the block is freed.
    void* next = NextBlock(first);
    ModuleFree(first);
    first = next;
  }
  return 1;
}

void* TakeDitherCellChain() {
  // Ownership of the blocks passes to the caller, and the next cell starts a fresh chain.
  // Selection entries are not cleared here and still hold addresses in the detached blocks; the
  // raised generation marks the change.
  void* first = CurrentJob().halftone.cellFirst;
  CurrentJob().halftone.cellFirst = CurrentJob().halftone.cellNewest = nullptr;
  CurrentJob().halftone.cellFree = 0;
  CurrentJob().halftone.cellCursor = nullptr;
  ++CurrentJob().halftone.cellGeneration;
  return first;
}

// --- the band recorder's questions ---

const DitherCellEntry* BuiltInHalftoneTable() {
  return HalftoneCellTables(ResolutionMode(), JobByte(job::kHalftoneChoice) == 1 ? 1 : 0);
}

const uint32_t* BuiltInHalftonePattern(int index) {
  // Out-of-range indices are clamped to the nearest of the 254 patterns, 0 to 253.
  if (index < 0) index = 0;
  if (index > 253) index = 253;
  return BuiltInHalftonePatterns()[index];
}

const uint32_t* const* BuiltInHalftonePatterns() {
  return HalftonePatternTables(ResolutionMode(), JobByte(job::kHalftoneChoice) == 1 ? 1 : 0);
}

void HalftoneBrushCell(int gray, int matrix, BrushCell* out) {
  *out = BrushCell{};
  if (gray < 0) gray = 0;
  if (gray > 255) gray = 255;
  const DitherMatrix& m = SelectorMatrix(matrix);
  // A downloaded matrix has sides of at most 256 and an origin reduced below them, so its origin
  // fits a byte.
  out->originX = static_cast<uint8_t>(m.originX);
  out->originY = static_cast<uint8_t>(m.originY);
  DitherSelection* selection = SelectorSelection(matrix);
  if (SelectorIsDeviceHalftone(matrix) || !selection) {
    // Built-in cells are the page's brush table entries 1-254: the gray level.
    out->deviceHalftone = 1;
    out->cell = BuiltInHalftoneTable()[gray].cell;
    out->reference = gray == 0 || gray == 255 ? 0 : static_cast<uint64_t>(gray);
    return;
  }
  if (gray == 0 || gray == 255) {
    out->cell = gray == 0 ? kBlackCell : kWhiteCell;
    return;
  }
  DitherCellEntry& e = selection->entries[gray];
  // Cells are built on first use. One build fills the whole run of equal levels, so a neighbouring
  // gray often finds its cell ready.
  if (!e.cell) BuildDitherCell(gray, &e, matrix);
  out->cell = e.cell;
  // This stays 0 until StoreHalftoneBrushReference records a pattern for the cell.
  out->reference = e.patternId;
}

void StoreHalftoneBrushReference(int gray, int matrix, uint64_t reference) {
  DitherSelection* selection = SelectorSelection(matrix);
  // Built-in cells and the two end levels have no stored reference, so there is nothing to record
  // for them.
  if (SelectorIsDeviceHalftone(matrix) || !selection || gray <= 0 || gray >= 255) return;
  DitherCellEntry* e = selection->entries;
  const uintptr_t cell = e[gray].cell;
  if (!cell) return;
  // The gray levels sharing a cell are one run of entries around this one.
  for (int g = gray; g >= 1 && e[g].cell == cell; --g) e[g].patternId = reference;
  for (int g = gray + 1; g <= 254 && e[g].cell == cell; ++g) e[g].patternId = reference;
}

int TakeDitherOriginSet() {
  // Reading clears the flag, so each setting is reported once.
  const int set = CurrentJob().halftone.ditherOriginSet;
  CurrentJob().halftone.ditherOriginSet = 0;
  return set;
}

}  // namespace rm
