#include "job/print_band.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "job/page_output.h"
#include "raster/band_renderer.h"

namespace rm {

void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words) {
  // Four words at a time on the compiler's 128-bit vectors (plain SSE2 on
  // x86-64), the rest one by one.
  using Vec = uint32_t __attribute__((vector_size(16)));
  size_t i = 0;
  for (; i + 4 <= words; i += 4) {
    Vec v;
    std::memcpy(&v, source + i, sizeof v);
    v = (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    std::memcpy(destination + i, &v, sizeof v);
  }
  for (; i < words; ++i) {
    uint8_t b[4];
    std::memcpy(b, source + i, 4);
    const uint8_t swapped[4] = {b[3], b[2], b[1], b[0]};
    std::memcpy(destination + i, swapped, 4);
  }
}

int RenderOutputBand(int band, const PageDesc* desc, uint32_t* buffer) {
  if (!desc || !buffer || band < 0 || static_cast<uint32_t>(band) >= PageBandCount(*desc)) return 1;
  const PageListRecord* record = desc->record;
  const uint32_t rowWords = PageRowBytes(*desc) / 4;
  if (!record || rowWords == 0) return 1;
  const PageBandLists& lists = record->bands;
  const BandBlock* first = lists.firstBlock[band];
  const int32_t count = lists.commandCount[band];
  if (!first || count <= 0) return 1;
  const int32_t top = band * kBandLines;
  const int32_t right = std::min<int32_t>(lists.rightLimit, static_cast<int32_t>(rowWords * 32));
  PrintRenderer.nodeFreeing = 0;  // the page's nodes stay with its record
  const int played = PrintRenderer.PlayBandList(top, top + kBandLines - 1, 0, right, rowWords, count, first, buffer,
                                                lists.brushTable, lists.clipBoxes);
  const size_t words = static_cast<size_t>(rowWords) * kBandLines;
  if (!played) {
    ClearBytes(buffer, words * 4);  // no half-decoded band goes to the printer
    return 0;
  }
  SwapBandBytes(buffer, buffer, words);
  return 1;
}

}  // namespace rm
