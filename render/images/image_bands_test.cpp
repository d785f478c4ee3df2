// Image band buffers: descriptors by band, fills and copies into them,
// packing and expanding again.
#include "images/image_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A halftone fill shows, at device dot (x, y), cell column (x - phase x)
// mod width of cell row (y - phase y) mod height, and leaves every dot
// outside the rectangle as it was: whole-word cells of one to three words
// at every kind of bit phase, narrower cells, one-word and wide spans.
TEST_F(ImageBandsTest, HalftoneFillsShowTheCellDotByDot) {
  struct Cell {
    std::vector<uint32_t> rows;
    uint32_t stride, height, width;
  };
  const std::vector<Cell> cells = {
      {{0x80000001u, 0x12345678u, 0xF0F0F00Fu}, 1, 3, 32},
      {{0xDEADBEEFu, 0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u}, 2, 2, 64},
      {{0x11111111u, 0x80000000u, 0x00000001u, 0xCAFEF00Du, 0x0F0F0F0Fu, 0x76543210u}, 3, 2, 96},
      {{0xFFFFF000u, 0x5555A000u}, 1, 2, 20},
      {{0xA5A5A5A5u, 0x3C3C3C3Cu, 0x12345678u, 0x9ABCDEF0u}, 2, 2, 40},
  };
  struct Rect {
    int x0, x1, y0, y1;
  };
  const std::vector<Rect> rects = {
      {3, 3, 250, 258},    {0, 31, 0, 2},       {5, 40, 1, 1},     {33, 62, 3, 7},
      {10, 200, 254, 257}, {64, 127, 100, 101}, {31, 96, 300, 303}, {70, 90, 2, 4},
  };
  // Negative phases (a dither origin left of or above the page) count back
  // from column and row 0.
  const std::vector<std::pair<int, int>> phases = {{0, 0},   {8, 1},    {32, 0},  {45, -3},
                                                   {7, 5},   {100, 255}, {-5, 2}, {-100, -7}};
  for (const Cell& c : cells)
    for (const auto& [px, py] : phases)
      for (const Rect& r : rects)
        for (const bool onBlack : {false, true}) {
          ASSERT_EQ(SetUpImageBands(0, 0, 255, 320, 0), 1);
          if (onBlack) {
            ImageFillBrush black{};
            black.solid = 1;
            ASSERT_EQ(FillImageRect(0, 320, 0, 255, black), 1);
          }
          const ImageFillBrush brush{-1, c.rows.data(), c.stride, c.height, c.width, px, py};
          ASSERT_EQ(FillImageRect(r.y0, r.y1, r.x0, r.x1, brush), 1);
          for (int y = std::max(0, r.y0 - 1); y <= r.y1 + 1; ++y)
            for (int x = std::max(0, r.x0 - 33); x <= std::min(255, r.x1 + 33); ++x) {
              bool want = onBlack;
              if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) {
                const int col = ((x - px) % static_cast<int>(c.width) + static_cast<int>(c.width)) % static_cast<int>(c.width);
                const int line = ((y - py) % static_cast<int>(c.height) + static_cast<int>(c.height)) % static_cast<int>(c.height);
                want = (c.rows[line * c.stride + col / 32] >> (31 - col % 32)) & 1;
              }
              ASSERT_EQ(Dot(x, y), want) << "width " << c.width << " phase " << px << "," << py << " rect " << r.x0
                                         << ".." << r.x1 << " x " << r.y0 << ".." << r.y1 << " at " << x << "," << y;
            }
          FreeImageBandsAndPool();
        }
}

}  // namespace
}  // namespace rm
