// A page for tests of the band lists and the recorder: Letter at 600 dpi
// (4800 x 6600 dots, 26 bands), the allocator, band heads, recorder and its
// inputs reset before each test; everything the page holds is freed after it.
#pragma once
#include <gtest/gtest.h>

#include "core/allocator.h"
#include "core/components.h"
#include "core/page_state.h"
#include "raster/band_list.h"
#include "raster/band_tables.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rmtest {

inline void SetUpBandPage(int width = 4800, int length = 6600) {
  rm::ResetHeapOps();
  rm::ResetModuleAllocator();
  rm::ResetRecorderInputs();
  rm::PageWidthDots = width;
  rm::PageLengthDots = length;
  rm::PageClipLeft = rm::PageClipTop = 0;
  rm::PageClipRight = width - 1;
  rm::PageClipBottom = length - 1;
  rm::BandRowWords = (width + 31) / 32;
  rm::BandRowPixels = rm::BandRowWords * 32;
  rm::BandCount = (length + rm::kBandLines - 1) / rm::kBandLines;
  if (rm::BandCount > rm::kMaxBands) rm::BandCount = rm::kMaxBands;
  rm::BandBytes = rm::BandRowWords * 4 * rm::kBandLines;
  rm::BandMemoryRuleLimit = 0x640000;
  rm::InitBandHeads();
  rm::InitBandRecorder();
  rm::PageOutOfMemory = 0;
  rm::PrepareBandClip();
}

inline void TearDownBandPage() {
  rm::DiscardPageBandLists();
  rm::ResetPageBands();
  rm::ResetRecorderInputs();
  rm::ResetHeapOps();
  rm::BandMemoryRuleLimit = 0x640000;
  rm::PageOutOfMemory = 0;
}

class BandPage : public ::testing::Test {
 protected:
  void SetUp() override { SetUpBandPage(); }
  void TearDown() override { TearDownBandPage(); }
};

constexpr rm::Fixed16 Fx(double v) { return static_cast<rm::Fixed16>(v * 65536.0); }

}  // namespace rmtest
