// A page for tests of the band lists and the recorder: Letter at 600 dpi
// (4800 x 6600 dots, 26 bands), the allocator, band heads, recorder and its
// inputs reset before each test; everything the page holds is freed after it.
#pragma once
#include <gtest/gtest.h>

#include "base/allocator.h"
#include "base/components.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "raster/band_list.h"
#include "raster/band_tables.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rmtest {

inline void SetUpBandPage(int width = 4800, int length = 6600) {
  rm::ResetHeapOps();
  rm::ResetModuleAllocator();
  rm::ResetRecorderInputs();
  rm::g_deviceState.PageWidthDots = width;
  rm::g_deviceState.PageLengthDots = length;
  rm::g_deviceState.PageClipLeft = rm::g_deviceState.PageClipTop = 0;
  rm::g_deviceState.PageClipRight = width - 1;
  rm::g_deviceState.PageClipBottom = length - 1;
  rm::g_deviceState.BandRowWords = (width + 31) / 32;
  rm::g_deviceState.BandRowPixels = rm::g_deviceState.BandRowWords * 32;
  rm::g_deviceState.BandCount = (length + rm::kBandLines - 1) / rm::kBandLines;
  if (rm::g_deviceState.BandCount > rm::kMaxBands) rm::g_deviceState.BandCount = rm::kMaxBands;
  rm::g_deviceState.BandBytes = rm::g_deviceState.BandRowWords * 4 * rm::kBandLines;
  rm::BandMemoryRuleLimit = 0x640000;
  rm::InitBandHeads();
  rm::InitBandRecorder();
  rm::g_pageState.PageOutOfMemory = 0;
  rm::PrepareBandClip();
}

inline void TearDownBandPage() {
  rm::DiscardPageBandLists();
  rm::ResetPageBands();
  rm::ResetRecorderInputs();
  rm::ResetHeapOps();
  rm::BandMemoryRuleLimit = 0x640000;
  rm::g_pageState.PageOutOfMemory = 0;
}

class BandPage : public ::testing::Test {
 protected:
  void SetUp() override { SetUpBandPage(); }
  void TearDown() override { TearDownBandPage(); }
};

constexpr rm::Fixed16 Fx(double v) { return static_cast<rm::Fixed16>(v * 65536.0); }

}  // namespace rmtest
