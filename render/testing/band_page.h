// A page for tests of the band lists and the recorder: Letter at 600 dpi
// (4800 x 6600 dots, 26 bands), the allocator, band heads, recorder and its
// inputs reset before each test, the raster operation the page starts with;
// everything the page holds is freed after it. BandPage tests run in a job
// context of their own.
#pragma once
#include <gtest/gtest.h>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/graphics_state.h"
#include "job/layer_inputs.h"
#include "raster/band_list.h"
#include "raster/band_tables.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"

namespace rmtest {

inline void SetUpBandPage(int width = 4800, int length = 6600) {
  rm::ResetHeapOps();
  rm::ResetModuleAllocator();
  rm::ResetRecorderInputs();
  rm::CurrentJob().device.PageWidthDots = width;
  rm::CurrentJob().device.PageLengthDots = length;
  rm::CurrentJob().device.PageClipLeft = rm::CurrentJob().device.PageClipTop = 0;
  rm::CurrentJob().device.PageClipRight = width - 1;
  rm::CurrentJob().device.PageClipBottom = length - 1;
  rm::CurrentJob().device.BandRowWords = (width + 31) / 32;
  rm::CurrentJob().device.BandRowPixels = rm::CurrentJob().device.BandRowWords * 32;
  rm::CurrentJob().device.BandCount = (length + rm::kBandLines - 1) / rm::kBandLines;
  if (rm::CurrentJob().device.BandCount > rm::kMaxBands) rm::CurrentJob().device.BandCount = rm::kMaxBands;
  rm::CurrentJob().device.BandBytes = rm::CurrentJob().device.BandRowWords * 4 * rm::kBandLines;
  rm::InitBandHeads();
  rm::InitBandRecorder();
  rm::CurrentJob().page.PageOutOfMemory = 0;
  rm::ResetRopState();
  rm::PrepareBandClip();
}

inline void TearDownBandPage() {
  rm::DiscardPageBandLists();
  rm::ResetPageBands();
  rm::ResetRecorderInputs();
  rm::ResetHeapOps();
}

class BandPage : public ::testing::Test {
 protected:
  void SetUp() override { SetUpBandPage(); }
  void TearDown() override { TearDownBandPage(); }

  rm::JobContext job_;
  rm::JobScope jobScope_{job_};
};

constexpr rm::Fixed16 Fx(double v) { return static_cast<rm::Fixed16>(v * 65536.0); }

}  // namespace rmtest
