// Image band buffers: descriptors by band, fills and copies into them,
// packing and expanding again.
#include "images/image_bands.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "images/image_operators.h"

namespace rm {
namespace {

class ImageBandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentJob().images.bands = ImageBandSet{};
    budget_ = MemoryBudget;
  }
  void TearDown() override {
    FreeImageBandsAndPool();
    EXPECT_EQ(MemoryBudget, budget_);
  }
  static bool Dot(int x, int y) {
    const uint32_t* row = GetImageBandBuffer(y);
    const int c = x - 32 * CurrentJob().images.bands.bands[0].firstWordColumn;
    return row && ((row[c / 32] >> (31 - c % 32)) & 1);
  }
  int64_t budget_ = 0;
};

TEST_F(ImageBandsTest, DescriptorsFollowTheBands) {
  struct Case {
    int left, top, right, bottom;
    int count, words;
    std::vector<std::pair<int, int>> lines;  // each descriptor's first and last line
  };
  const std::vector<Case> cases = {
      {30, 200, 33, 499, 2, 2, {{200, 255}, {256, 499}}},
      {0, 0, 31, 0, 1, 1, {{0, 0}}},
      {64, 255, 127, 768, 4, 2, {{255, 255}, {256, 511}, {512, 767}, {768, 768}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetUpImageBands(c.left, c.top, c.right, c.bottom, 0), 1);
    EXPECT_EQ(CurrentJob().images.bands.count, c.count);
    EXPECT_EQ(CurrentJob().images.bands.words, c.words);
    for (int i = 0; i < c.count; ++i) {
      EXPECT_EQ(CurrentJob().images.bands.bands[i].firstLine, c.lines[i].first);
      EXPECT_EQ(CurrentJob().images.bands.bands[i].lastLine, c.lines[i].second);
      EXPECT_EQ(CurrentJob().images.bands.bands[i].state, kBandEmpty);  // allocated on the first write only
    }
    FreeImageBandsAndPool();
  }
}

TEST_F(ImageBandsTest, FillsCopiesAndPackedBuffersKeepTheirDots) {
  ASSERT_EQ(SetUpImageBands(30, 200, 140, 300, 0), 1);
  ImageFillBrush black{};
  black.solid = 1;
  ASSERT_EQ(FillImageRect(250, 260, 35, 100, black), 1);  // across the band boundary
  const uint32_t words[2] = {0xF0F0F0F0u, 0x80000001u};
  ASSERT_EQ(CopyImageRows(words, 8, 4, 290, 290, 40, 99, 1), 1);  // bit 4 of the first word onto column 40
  ImageFillBrush white{};
  ASSERT_EQ(FillImageRect(255, 256, 50, 60, white), 1);
  auto check = [&] {
    for (int y : {249, 250, 255, 256, 260, 261})
      for (int x : {34, 35, 49, 50, 60, 61, 100, 101}) {
        const bool want = y >= 250 && y <= 260 && x >= 35 && x <= 100 && !((y == 255 || y == 256) && x >= 50 && x <= 60);
        EXPECT_EQ(Dot(x, y), want) << x << "," << y;
      }
    // Columns 40.. show the source from its bit 4: 0000 1111 0000 ...
    for (int i = 0; i < 60; ++i) {
      const int bit = 4 + i;
      const bool want = (words[bit / 32] >> (31 - bit % 32)) & 1;
      EXPECT_EQ(Dot(40 + i, 290), want) << i;
    }
  };
  check();
  // Packed and written into again: expanded first, the same dots after.
  ASSERT_EQ(CompressImageBands(), 1);
  for (int i = 0; i < CurrentJob().images.bands.count; ++i) EXPECT_NE(CurrentJob().images.bands.bands[i].state, kBandRaw);
  check();
  EXPECT_EQ(CurrentJob().images.bands.bands[0].state, kBandRaw);
}

TEST_F(ImageBandsTest, HalftoneRowsFollowThePhase) {
  ASSERT_EQ(SetUpImageBands(0, 0, 63, 3, 0), 1);
  const uint32_t cell[2] = {0xAAAAAAAAu, 0x0000FFFFu};
  ImageFillBrush brush{-1, cell, 1, 2, 32, 8, 1};
  ASSERT_EQ(FillImageRect(0, 3, 0, 63, brush), 1);
  for (int y = 0; y < 4; ++y) {
    const uint32_t want = cell[(y - 1 + 2) % 2];
    const uint32_t rotated = want >> 8 | want << 24;  // device column x shows pattern column x - 8
    EXPECT_EQ(GetImageBandBuffer(y)[0], rotated) << y;
    EXPECT_EQ(GetImageBandBuffer(y)[1], rotated) << y;
  }
}

}  // namespace
}  // namespace rm
