#include "job/print_band.h"

#include <algorithm>

#include "base/allocator.h"
#include "base/byte_order.h"
#include "base/job_context.h"
#include "job/page_output.h"
#include "raster/band_renderer.h"
#include "raster/band_store.h"

namespace rm {

bool OutputBandFillsBuffer(int band, const pPageDesc* desc) {
  if (!desc || !desc->record || band < 0 || static_cast<uint32_t>(band) >= PageBandCount(*desc)) return false;
  if (PageRowBytes(*desc) % 4) return false;  // the rows' last bytes lie outside the band's words
  const PageBandLists& lists = desc->record->bands;
  return ListOpensWithWholeStoredBand(lists.firstBlock[band], lists.commandCount[band], band * kBandLines,
                                      PageRowBytes(*desc) / 4);
}

int RenderOutputBand(int band, const pPageDesc* desc, uint32_t* buffer) {
  if (!desc || !buffer || band < 0 || static_cast<uint32_t>(band) >= PageBandCount(*desc)) return 1;
  const PageListRecord* record = desc->record;
  const uint32_t rowWords = PageRowBytes(*desc) / 4;
  if (!record || rowWords == 0) return 1;
  const PageBandLists& lists = record->bands;
  const BandBlock* first = lists.firstBlock[band];
  const int32_t count = lists.commandCount[band];
  if (!first || count <= 0) return 1;
  const int32_t top = band * kBandLines;
  const size_t words = static_cast<size_t>(rowWords) * kBandLines;
  // A band that is its packed bitmap alone is decoded straight to the
  // printer's byte order.
  if (const ImageNode* node = ListIsWholeStoredBand(first, count, top, rowWords); node && node->packedSize) {
    if (DecodeNodeRows(node, buffer, kBandLines, rowWords, true)) return 1;
    ClearBytes(buffer, words * 4);
    return 0;
  }
  const int32_t right = std::min<int32_t>(lists.rightLimit, static_cast<int32_t>(rowWords * 32));
  BandRenderer& renderer = CurrentJob().renderers.print;
  renderer.nodeFreeing = 0;  // the page's nodes stay with its record
  const int played = renderer.PlayBandList(top, top + kBandLines - 1, 0, right, rowWords, count, first, buffer,
                                           lists.brushTable, lists.clipBoxes);
  if (!played) {
    // No half-decoded band goes to the printer: the buffer of a band whose
    // stored bitmap covers it whole is not cleared before the copy, so rows
    // the decoder left unwritten would be the previous band's.
    ClearBytes(buffer, words * 4);
    return 0;
  }
  SwapBandBytes(buffer, buffer, words);
  return 1;
}

}  // namespace rm
