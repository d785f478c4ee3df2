// The page being built, as pixels: every band's display list as it stands
// is played (print-time renderer, nothing freed) into one page bitmap.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/job_context.h"
#include "base/page_state.h"
#include "raster/band_list.h"
#include "raster/band_renderer.h"
#include "raster/band_tables.h"

namespace rmtest {

struct PagePixels {
  uint32_t rowWords = 0;
  int32_t lines = 0;
  std::vector<uint32_t> words;  // rowWords per line, leftmost pixel in the top bit, 1 black

  bool Black(int32_t x, int32_t y) const {
    // Outside the bitmap reads as white; the right limit is whole words, not a dot count.
    if (x < 0 || y < 0 || y >= lines || x >= static_cast<int32_t>(rowWords * 32)) return false;
    // For x = 33 this takes word 1 of the row and shifts it down by 30.
    return (words[static_cast<size_t>(y) * rowWords + x / 32] >> (31 - x % 32)) & 1;
  }
  size_t BlackCount() const {
    size_t n = 0;
    for (uint32_t w : words) n += static_cast<size_t>(__builtin_popcount(w));
    return n;
  }
};

// Each band draws straight into its own slice of the bitmap; a failing band is reported by number
// and the others still play.
inline PagePixels RecordedPage() {
  PagePixels page;
  page.rowWords = static_cast<uint32_t>(rm::CurrentJob().device.BandRowWords);
  page.lines = rm::CurrentJob().device.BandCount * rm::kBandLines;
  // Sized for whole bands, as each is played over a full kBandLines lines, and zeroed so that
  // unpainted dots are white.
  page.words.assign(static_cast<size_t>(page.rowWords) * page.lines, 0);
  for (int b = 0; b < rm::CurrentJob().device.BandCount; ++b) {
    const rm::BandHead& head = rm::CurrentJob().bandLists.heads[b];
    uint32_t* bitmap = page.words.data() + static_cast<size_t>(b) * rm::kBandLines * page.rowWords;
    // The line range includes both ends: band 1 runs from kBandLines to 2 * kBandLines - 1.
    EXPECT_EQ(rm::CurrentJob().renderers.print.PlayBandList(
                  b * rm::kBandLines, b * rm::kBandLines + rm::kBandLines - 1, 0, rm::CurrentJob().device.BandRowPixels,
                  page.rowWords, head.commandCount, head.first, bitmap, rm::CurrentJob().bandTables.brushTable,
                  rm::CurrentJob().bandTables.clipBoxes),
              1)
        << "band " << b;
  }
  // Set to the page's length only after playing, since the last band may draw below it.
  page.lines = rm::CurrentJob().device.PageLengthDots;
  page.words.resize(static_cast<size_t>(page.rowWords) * page.lines);
  return page;
}

}  // namespace rmtest
