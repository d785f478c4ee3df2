#include "images/image_bands.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/span_sink.h"
#include "raster/band_store.h"
#include "raster/band_tables.h"
#include "raster/bit_copy.h"
#include "raster/recorder.h"
#include "raster/span.h"

namespace rm {

ImageBandSet ImageBands;

namespace {

uint32_t BandLines(const ImageBandBuffer& b) { return static_cast<uint32_t>(b.lastLine - b.firstLine + 1); }
uint32_t RawBytes(const ImageBandBuffer& b) { return static_cast<uint32_t>(ImageBands.words) * BandLines(b) * 4; }

uint32_t* AllocateRaw(const ImageBandBuffer& b) {
  const uint32_t bytes = RawBytes(b);
  auto* p = static_cast<uint32_t*>(ModuleAlloc(bytes));
  if (p) std::memset(p, 0, bytes);
  return p;
}

// The buffer of descriptor `b` raw and current; false when memory ran out.
bool MakeRaw(ImageBandBuffer& b) {
  if (b.state == kBandRaw) return true;
  if (MemoryBudget < kImageBandCompressBudget && !CompressImageBands()) return false;
  if (b.state == kBandPacked) return DecompressImageBand(&b) != 0;
  uint32_t* p = AllocateRaw(b);
  if (!p) {
    CurrentJob().page.PageOutOfMemory = 1;
    if (!CompressImageBands()) return false;
    p = AllocateRaw(b);
    if (!p) return false;
    CurrentJob().page.PageOutOfMemory = 0;
  }
  b.data = p;
  b.size = RawBytes(b);
  b.state = kBandRaw;
  return true;
}

// Walks the lines y0..y1 band by band; `line` gets each line's row, already
// offset to the word column of `x0`.
template <class F>
int WalkLines(int32_t y0, int32_t y1, F&& line) {
  ImageBandSet& s = ImageBands;
  for (int32_t y = y0; y <= y1;) {
    uint32_t* row = GetImageBandBuffer(y);
    if (!row) return 0;
    const int32_t last = std::min<int32_t>(y1, s.current->lastLine);
    for (; y <= last; ++y, row += s.words) line(y, row);
    if (s.compressAsWritten && s.current->state == kBandRaw) CompressImageBand(s.current);
  }
  return 1;
}

}  // namespace

int SetUpImageBands(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t area) {
  ImageBandSet& s = ImageBands;
  const int32_t firstWord = left >> 5, lastWord = right >> 5;
  s.words = lastWord - firstWord + 1;
  s.firstBand = top / kBandLines;
  const int32_t n = bottom / kBandLines - s.firstBand;
  for (int32_t i = 0; i <= n; ++i) {
    ImageBandBuffer& b = s.bands[i];
    b = ImageBandBuffer{};
    b.leftDot = static_cast<int16_t>(left);
    b.rightDot = static_cast<int16_t>(right);
    b.firstWordColumn = static_cast<int16_t>(firstWord);
    b.lastWordColumn = static_cast<int16_t>(lastWord);
    b.firstLine = static_cast<int16_t>(i == 0 ? top : (s.firstBand + i) * kBandLines);
    b.lastLine = static_cast<int16_t>(i == n ? bottom : (s.firstBand + i) * kBandLines + kBandLines - 1);
  }
  s.count = n + 1;
  s.current = nullptr;
  s.area = area;
  return 1;
}

uint32_t* GetImageBandBuffer(int32_t y) {
  ImageBandSet& s = ImageBands;
  const int32_t i = y / kBandLines - s.firstBand;
  if (y < 0 || i < 0 || i >= s.count) return nullptr;
  ImageBandBuffer& b = s.bands[i];
  if (y < b.firstLine || y > b.lastLine) return nullptr;
  if (!MakeRaw(b)) return nullptr;
  s.current = &b;
  return b.data + static_cast<size_t>(s.words) * (y - b.firstLine);
}

int FillImageRect(int32_t y0, int32_t y1, int32_t x0, int32_t x1, const ImageFillBrush& brush) {
  if (ImageBands.count == 0 || x0 > x1 || y0 > y1) return 1;
  const int32_t firstWord = ImageBands.bands[0].firstWordColumn;
  const int32_t a = (x0 >> 5) - firstWord, b = (x1 >> 5) - firstWord;
  uint32_t left = LeftEdgeMask[x0 & 31], right = RightEdgeMask[x1 & 31];
  if (a == b) left = right = left & right;
  return WalkLines(y0, y1, [&](int32_t y, uint32_t* row) {
    if (brush.solid >= 0) {
      const uint32_t v = brush.solid ? 0xFFFFFFFFu : 0;
      row[a] = (row[a] & ~left) | (v & left);
      for (int32_t w = a + 1; w < b; ++w) row[w] = v;
      if (b != a) row[b] = (row[b] & ~right) | (v & right);
      return;
    }
    int64_t r = (static_cast<int64_t>(y) - brush.phaseY) % brush.height;
    if (r < 0) r += brush.height;
    const PatternRow p = PixelPatternRow(brush.rows + r * brush.stride, brush.width,
                                         static_cast<uint32_t>(brush.phaseX) % brush.width);
    for (int32_t w = a; w <= b; ++w) {
      const uint32_t m = w == a ? left : w == b ? right : 0xFFFFFFFFu;
      row[w] = (row[w] & ~m) | (PatternWordAt(p, w + firstWord) & m);
    }
  });
}

int CopyImageRow(const uint32_t* source, uint32_t d, int32_t y, int32_t x0, int32_t x1) {
  if (ImageBands.count == 0 || x0 > x1) return 1;
  const int32_t base = 32 * ImageBands.bands[0].firstWordColumn;
  return WalkLines(y, y, [&](int32_t, uint32_t* row) { CopyShiftedRow(source, row, x0 - base, x1 - base, d); });
}

int CompressImageBand(ImageBandBuffer* b) {
  if (b->state != kBandRaw || !b->data) return 1;
  uint32_t size = 0;
  uint8_t format = 0;
  int outOfMemory = 0;
  void* packed = PackImageNode(b->data, 0, static_cast<uint32_t>(ImageBands.words), BandLines(*b), &size, &format,
                               &outOfMemory);
  if (!packed) return outOfMemory ? 0 : 1;
  b->data = static_cast<uint32_t*>(packed);
  b->size = size;
  b->packFormat = format;
  b->state = kBandPacked;
  if (ImageBands.current == b) ImageBands.current = nullptr;
  return 1;
}

int CompressImageBands() {
  ImageBandSet& s = ImageBands;
  for (int32_t i = 0; i < s.count; ++i) {
    if (!CompressImageBand(&s.bands[i])) {
      FreeImageBandSet();
      return 0;
    }
  }
  return 1;
}

int DecompressImageBand(ImageBandBuffer* b) {
  if (b->state != kBandPacked) return 1;
  ImageNode probe{};
  probe.width = static_cast<uint16_t>(b->rightDot - b->leftDot);
  probe.rows = static_cast<uint16_t>(BandLines(*b));
  probe.kind = 1;
  probe.packedSize = b->size;
  probe.data = b->data;
  probe.firstWordColumn = static_cast<uint16_t>(b->firstWordColumn);
  probe.lastWordColumn = static_cast<uint16_t>(b->lastWordColumn);
  probe.packFormat = b->packFormat;
  int fromScratch = 0;
  uint32_t* rows = UnpackImageNode(&probe, &fromScratch);
  if (!rows) {
    if (!CompressImageBands()) return 0;
    rows = UnpackImageNode(&probe, &fromScratch);
    if (!rows) return 0;
  }
  ModuleFree(b->data);
  b->data = rows;
  b->size = RawBytes(*b);
  b->state = kBandRaw;
  return 1;
}

int AttachImageBands(int regionClip) {
  ImageBandSet& s = ImageBands;
  if (s.pageStamp != CurrentJob().session.PagesBegun) {
    s.pageStamp = CurrentJob().session.PagesBegun;
    s.attachCount = 0;
    s.attachArea = 0;
  }
  ++s.attachCount;
  for (int32_t i = 0; i < s.count; ++i) {
    ImageBandBuffer& b = s.bands[i];
    const int band = b.firstLine / kBandLines;
    auto* node = static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
    if (!node) {
      CurrentJob().page.PageOutOfMemory = 1;
      return 0;
    }
    *node = ImageNode{};
    node->leftX = static_cast<uint16_t>(b.leftDot);
    node->firstLine = static_cast<uint16_t>(b.firstLine);
    node->width = static_cast<uint16_t>(b.rightDot - b.leftDot);
    node->rows = static_cast<uint16_t>(BandLines(b));
    node->firstWordColumn = static_cast<uint16_t>(b.firstWordColumn);
    node->lastWordColumn = static_cast<uint16_t>(b.lastWordColumn);
    node->packedSize = b.state == kBandPacked ? b.size : 0;
    node->packFormat = b.packFormat;
    node->data = b.data;
    node->kind = 1;
    AppendImageNode(node);
    b.size = 0;
    b.data = nullptr;
    b.state = kBandEmpty;
    if (!node->data) continue;  // no row reached this band
    int ok;
    BandSink sink;
    if (regionClip) {
      CurrentJob().recorder.paintKind = kPaintImage;
      CurrentJob().recorder.attachingNode = node;
      // Pieces cover the lines below their top edge down to their bottom edge.
      ok = ClipRectangleToRegion(static_cast<Fixed16>(b.leftDot) << 16, static_cast<Fixed16>(b.firstLine - 1) << 16,
                                 static_cast<Fixed16>(b.rightDot + 1) << 16, static_cast<Fixed16>(b.lastLine) << 16, sink);
      CloseBandPieceGroups(band, band);
      CurrentJob().recorder.attachingNode = nullptr;
      CurrentJob().recorder.paintKind = kPaintPath;
    } else {
      const int64_t rows = node->rows;
      const int64_t cost = node->packedSize ? 6 : std::max<int64_t>(6, ((s.words * 32 * rows) >> 10) * 3 + (rows / 3) * 3);
      ok = sink.PutImageNode(band, node, cost);
    }
    if (!ok || CurrentJob().page.PageOutOfMemory) return 0;
  }
  s.count = 0;
  s.current = nullptr;
  s.attachArea += s.area;
  if (s.attachCount > 400 || (s.attachArea > 0x60000 && MemoryBudget < 0xA0000)) {
    if (!FlushAllBands()) return 0;
    s.attachCount = 0;
    s.attachArea = 0;
  }
  return 1;
}

void FreeImageBandSet() {
  ImageBandSet& s = ImageBands;
  for (int32_t i = 0; i < s.count; ++i) {
    ImageBandBuffer& b = s.bands[i];
    if (b.size && b.data) ModuleFree(b.data);
    b = ImageBandBuffer{};
  }
  s.count = 0;
  s.current = nullptr;
  s.words = 0;
  s.area = 0;
}

}  // namespace rm
