#include "job/print_band.h"

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/allocator.h"
#include "base/job_context.h"
#include "job/page_output.h"
#include "raster/band_renderer.h"
#include "raster/band_store.h"

namespace rm {

void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words) {
  size_t i = 0;
#ifdef __SSE2__
  // Four words at a time: the bytes of each 16-bit half change places, then
  // the halves do.
  for (; i + 4 <= words; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
  }
#else
  // Four words at a time on the compiler's 128-bit vectors.
  using Vec = uint32_t __attribute__((vector_size(16)));
  for (; i + 4 <= words; i += 4) {
    Vec v;
    std::memcpy(&v, source + i, sizeof v);
    v = (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    std::memcpy(destination + i, &v, sizeof v);
  }
#endif
  for (; i < words; ++i) {
    uint8_t b[4];
    std::memcpy(b, source + i, 4);
    const uint8_t swapped[4] = {b[3], b[2], b[1], b[0]};
    std::memcpy(destination + i, swapped, 4);
  }
}

bool OutputBandFillsBuffer(int band, const PageDesc* desc) {
  if (!desc || !desc->record || band < 0 || static_cast<uint32_t>(band) >= PageBandCount(*desc)) return false;
  if (PageRowBytes(*desc) % 4) return false;  // the rows' last bytes lie outside the band's words
  const PageBandLists& lists = desc->record->bands;
  return ListOpensWithWholeStoredBand(lists.firstBlock[band], lists.commandCount[band], band * kBandLines,
                                      PageRowBytes(*desc) / 4);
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
  BandRenderer& renderer = CurrentJob().renderers.print;
  renderer.nodeFreeing = 0;  // the page's nodes stay with its record
  const int played = renderer.PlayBandList(top, top + kBandLines - 1, 0, right, rowWords, count, first, buffer,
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
