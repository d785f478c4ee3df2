// Image band buffers: descriptors by band, fills and copies into them,
// packing and expanding again.
#include "images/image_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "heap_faults.h"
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
  // Rows of dots put down by `put` (row, phase; it sets up the row's samples,
  // calls FillImageDots and returns whether the row stopped at a marked
  // level), each on every placing phase and on a white and a black band:
  // inside the row (to its first line when marked) each dot is `want`(x, y,
  // phase), every other dot of the row's lines and of the lines around them
  // keeps the band's colour.
  struct DotRowCase {
    int x0, x1, y0, y1;
    bool marked;
  };
  template <class Put, class Want>
  static void ExpectDotRows(Put put, Want want) {
    const std::vector<DotRowCase> rows = {
        {70, 80, 10, 10, false},   {64, 95, 3, 4, false},      {75, 300, 254, 257, false},
        {96, 319, 0, 12, false},   {65, 318, 100, 100, true},  {77, 200, 250, 260, true},
    };
    const std::vector<std::pair<int, int>> phases = {{0, 0}, {8, 1}, {45, -3}, {-7, 300}};
    for (const DotRowCase& r : rows)
      for (const auto& [px, py] : phases)
        for (const bool onBlack : {false, true}) {
          SCOPED_TRACE(testing::Message() << "row " << r.x0 << ".." << r.x1 << " x " << r.y0 << ".." << r.y1
                                          << " phase " << px << "," << py << (onBlack ? " on black" : ""));
          ASSERT_EQ(SetUpImageBands(64, 0, 319, 320, 0), 1);
          ImageFillBrush black{};
          black.solid = 1;
          if (onBlack) {
            ASSERT_EQ(FillImageRect(0, 320, 64, 319, black), 1);
          }
          EXPECT_EQ(put(r, px, py), r.marked);
          const int lastLine = r.marked ? r.y0 : r.y1;
          for (int y = std::max(0, r.y0 - 1); y <= r.y1 + 1; ++y)
            for (int x = 64; x <= 319; ++x) {
              const bool inside = y >= r.y0 && y <= lastLine && x >= r.x0 && x <= r.x1;
              ASSERT_EQ(Dot(x, y), inside ? want(x, y, px, py) : onBlack) << "at " << x << "," << y;
            }
          FreeImageBandsAndPool();
        }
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

// A band buffer that the heap refuses is asked for once more after the
// other buffers are packed. The page's out-of-memory flag is up only while
// that retry is pending: a retry that succeeds leaves the flag as it found
// it. A page that had lost nothing goes on; one that an earlier refusal had
// already lost (a halftone cell left out, a glyph piece dropped) stays lost
// and is reported at EndPage. The retry once cleared the flag whatever had
// raised it, and such a page printed as if whole.
TEST_F(ImageBandsTest, ARecoveredBufferLeavesThePagesOutOfMemoryFlagAsItFoundIt) {
  for (const int32_t before : {0, 1}) {
    SCOPED_TRACE(before);
    ASSERT_EQ(SetUpImageBands(30, 0, 140, 600, 0), 1);
    ASSERT_NE(GetImageBandBuffer(10), nullptr);  // the first band's buffer, raw
    CurrentJob().page.PageOutOfMemory = before;
    {
      rmtest::HeapFaults faults;
      faults.FailFrom(1);  // the next band's buffer, every attempt
      EXPECT_NE(GetImageBandBuffer(300), nullptr) << "had on the second try";
      EXPECT_EQ(faults.refused(), rmtest::HeapFaults::kAttemptsPerBlock);
    }
    EXPECT_NE(CurrentJob().images.bands.bands[0].state, kBandRaw) << "the first band packed to make room";
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, before);
    CurrentJob().page.PageOutOfMemory = 0;
    FreeImageBandsAndPool();
  }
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

// The runs of a row handed over together show what each run's own fill
// shows: white and black runs, and runs of one-word cells placed alike,
// cell column (x - phase x) mod 32 of cell row (y - phase y) mod height,
// narrow and wide, on lines that cross a band boundary, in an image whose
// buffers start at a word column of their own; the dots between the runs
// stay as they were; up to eight runs share a word. Cells of one row, of
// three, of five (rows wrapping every few lines, inside and between the
// lines put down together) and of 64, the tallest taken.
TEST_F(ImageBandsTest, GatheredRunsShowEachRunsFill) {
  struct Run {
    int x0, x1;
    int cell;  // 0 or 1; -1 solid
    bool black;
  };
  const std::vector<Run> runs = {
      {64, 64, 0, false},  {65, 66, -1, true},    {67, 94, 1, false},   {95, 97, -1, false},
      {98, 98, 0, false},  {104, 204, 1, false},  {205, 205, -1, true}, {214, 215, 1, false},
      {216, 216, -1, true}, {217, 219, 0, false}, {220, 220, -1, false}, {221, 221, 1, false},
      {222, 319, 0, false},
  };
  // One line, lines across a band boundary, and 51 lines (runs put down
  // several lines at a time, the cell rows wrapping on the way).
  const std::vector<std::pair<int, int>> lines = {{10, 10}, {254, 257}, {0, 5}, {30, 80}};
  const std::vector<std::pair<int, int>> phases = {{0, 0}, {8, 1}, {45, -3}, {-7, 300}};
  for (const uint32_t height : {1u, 3u, 5u, 64u}) {
    std::vector<uint32_t> cells[2] = {std::vector<uint32_t>(height), std::vector<uint32_t>(height)};
    for (uint32_t i = 0; i < height; ++i) {
      cells[0][i] = 0x9E3779B9u * (i + 1) ^ (i % 2 ? 0x80000001u : 0);
      cells[1][i] = ~(0x7F4A7C15u * (i + 3));
    }
    for (const auto& [px, py] : phases)
      for (const auto& [y0, y1] : lines)
        for (const bool onBlack : {false, true}) {
          ASSERT_EQ(SetUpImageBands(64, 0, 319, 320, 0), 1);
          ImageFillBrush black{};
          black.solid = 1;
          if (onBlack) {
            ASSERT_EQ(FillImageRect(0, 320, 64, 319, black), 1);
          }
          const ImageFillBrush placing{-1, cells[0].data(), 1, height, 32, px, py};
          ASSERT_TRUE(OneWordBrush(placing));
          std::vector<ImageRunPlan> given;
          for (const Run& r : runs) {
            const uint32_t* rows = r.cell >= 0 ? cells[r.cell].data() : r.black ? kImageBlackCell : kImageWhiteCell;
            given.push_back(PlanImageRun(ImageFirstWordColumn(), r.x0, r.x1, rows));
          }
          // A row whose samples go right to left gives its runs so.
          if (py == 1) std::reverse(given.begin(), given.end());
          ASSERT_EQ(FillImageRuns(y0, y1, given.data(), static_cast<uint32_t>(given.size()), &placing), 1);
          for (int y = std::max(0, y0 - 1); y <= y1 + 1; ++y)
            for (int x = 64; x <= 319; ++x) {
              bool want = onBlack;
              const auto run = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return x >= r.x0 && x <= r.x1; });
              if (y >= y0 && y <= y1 && run != runs.end()) {
                want = run->black;
                if (run->cell >= 0) {
                  const int h = static_cast<int>(height);
                  const int col = ((x - px) % 32 + 32) % 32, line = ((y - py) % h + h) % h;
                  want = (cells[run->cell][line] >> (31 - col)) & 1;
                }
              }
              ASSERT_EQ(Dot(x, y), want) << "height " << height << " phase " << px << "," << py << " lines " << y0
                                         << ".." << y1 << " at " << x << "," << y;
            }
          FreeImageBandsAndPool();
        }
  }
}

// Rows of runs of one-row cells as wide as a band may be: every run's dots
// take its cell, the dots between runs and beside the row keep the band's.
TEST_F(ImageBandsTest, WideRowsOfOneRowCellsShowEachRunsCell) {
  const uint32_t cell[1] = {0xC3A5F00Fu};
  const ImageFillBrush placing{-1, cell, 1, 1, 32, 5, 0};
  for (const int words : {8, 255, 256, 257, 300})
    for (const bool onBlack : {false, true}) {
      SCOPED_TRACE(testing::Message() << words << " words" << (onBlack ? " on black" : ""));
      const int left = 64 + 7, right = 64 + 32 * words - 3;
      ASSERT_EQ(SetUpImageBands(0, 0, right + 40, 300, 0), 1);
      ImageFillBrush black{};
      black.solid = 1;
      if (onBlack) {
        ASSERT_EQ(FillImageRect(0, 300, 0, right + 40, black), 1);
      }
      // Runs of the cell with a gap inside a word and one of two words
      // between them, and a white run at the end.
      const int gap0 = left + 40, gap1 = left + 44, gap2 = left + 101, gap3 = left + 164;
      const std::vector<std::pair<int, int>> cut = {{left, gap0 - 1}, {gap1 + 1, gap2 - 1}, {gap3 + 1, right - 5}};
      std::vector<ImageRunPlan> given;
      for (const auto& [x0, x1] : cut) given.push_back(PlanImageRun(ImageFirstWordColumn(), x0, x1, cell));
      given.push_back(PlanImageRun(ImageFirstWordColumn(), right - 4, right, kImageWhiteCell));
      ASSERT_EQ(FillImageRuns(250, 260, given.data(), static_cast<uint32_t>(given.size()), &placing), 1);
      for (const int y : {249, 250, 255, 256, 260, 261})
        for (int x = 0; x <= right + 40; ++x) {
          bool want = onBlack;
          if (y >= 250 && y <= 260) {
            for (const auto& [x0, x1] : cut)
              if (x >= x0 && x <= x1) want = (cell[0] >> (31 - ((x - 5) % 32 + 32) % 32)) & 1;
            if (x >= right - 4 && x <= right) want = false;
          }
          ASSERT_EQ(Dot(x, y), want) << "at " << x << "," << y;
        }
      FreeImageBandsAndPool();
    }
}

// Runs down the page that take the same columns show each its cell on its
// lines as a run along the page does: one word or several, a run following
// the one before (its cell rows going on) or not, lines across a band
// boundary and more lines than the cell has rows (wrapping on the way).
TEST_F(ImageBandsTest, ColumnRunsShowEachRunsCell) {
  const std::vector<std::pair<int, int>> columns = {{70, 80}, {64, 95}, {75, 300}};
  for (const uint32_t height : {1u, 3u, 5u, 64u}) {
    std::vector<uint32_t> cells[2] = {std::vector<uint32_t>(height), std::vector<uint32_t>(height)};
    for (uint32_t i = 0; i < height; ++i) {
      cells[0][i] = 0x9E3779B9u * (i + 1) ^ (i % 2 ? 0x80000001u : 0);
      cells[1][i] = ~(0x7F4A7C15u * (i + 3));
    }
    // Runs that follow each other across a band boundary, one that does
    // not, and a long one.
    const std::vector<ImageColumnRun> runs = {
        {250, 251, cells[0].data()}, {252, 259, cells[1].data()}, {262, 262, cells[0].data()}, {10, 90, cells[1].data()}};
    for (const auto& [px, py] : std::vector<std::pair<int, int>>{{0, 0}, {45, -3}, {-7, 300}})
      for (const auto& [x0, x1] : columns) {
        ASSERT_EQ(SetUpImageBands(64, 0, 319, 320, 0), 1);
        const ImageFillBrush placing{-1, cells[0].data(), 1, height, 32, px, py};
        ASSERT_EQ(FillImageColumnRuns(x0, x1, runs.data(), static_cast<uint32_t>(runs.size()), &placing), 1);
        for (int y = 0; y < 320; ++y)
          for (int x = 64; x <= 319; ++x) {
            bool want = false;
            for (const ImageColumnRun& r : runs)
              if (y >= r.y0 && y <= r.y1 && x >= x0 && x <= x1) {
                const int h = static_cast<int>(height);
                const int col = ((x - px) % 32 + 32) % 32, line = ((y - py) % h + h) % h;
                want = (r.cells[line] >> (31 - col)) & 1;
              }
            ASSERT_EQ(Dot(x, y), want) << "height " << height << " phase " << px << "," << py << " columns " << x0
                                       << ".." << x1 << " at " << x << "," << y;
          }
        FreeImageBandsAndPool();
      }
  }
}

// A row given dot by dot shows at each dot its level's cell word on the
// line, the dots outside it as they were; a row that starts or ends inside
// a word, one word, lines across a band boundary and more lines than the
// cell has rows (wrapping). A marked level stops the row after its first
// line, whose other dots are put down all the same.
TEST_F(ImageBandsTest, DotRowsShowEachDotsLevel) {
  constexpr uint32_t kHeight = 5;
  // Levels 0..3: white, black and two cells; level 4 is marked.
  std::vector<uint32_t> cells[2] = {std::vector<uint32_t>(kHeight), std::vector<uint32_t>(kHeight)};
  for (uint32_t i = 0; i < kHeight; ++i) {
    cells[0][i] = 0x9E3779B9u * (i + 1);
    cells[1][i] = ~(0x7F4A7C15u * (i + 3)) ^ 0x80000001u;
  }
  const auto cellBit = [&](int level, int col, int line) {
    if (level < 2) return level == 1;
    return ((cells[level - 2][line] >> (31 - col)) & 1) != 0;
  };
  std::vector<uint8_t> gray;
  std::vector<uint16_t> sampleOf;
  int x0 = 0;
  const auto put = [&](const DotRowCase& r, int px, int py) {
    const ImageFillBrush placing{-1, cells[0].data(), 1, kHeight, 32, px, py};
    // Samples of one to three dots, their levels in turn.
    gray.clear();
    sampleOf.clear();
    x0 = r.x0;
    for (int x = r.x0, i = 0; x <= r.x1; ++i) {
      const int level = (i * 7 + i / 3) % 4;
      gray.push_back(static_cast<uint8_t>(r.marked && i == 5 ? 4 : level));
      for (int k = 0; k < 1 + i % 3 && x <= r.x1; ++k, ++x) sampleOf.push_back(static_cast<uint16_t>(i));
    }
    std::vector<uint64_t> words(256 * kHeight, kImageLevelNotGathered);
    const uint32_t shift = ImageRunCellRowOf(0, &placing).shift;
    for (uint32_t line = 0; line < kHeight; ++line) {
      words[256 * line + 0] = 0;
      words[256 * line + 1] = 0xFFFFFFFFu;
      words[256 * line + 2] = std::rotl(cells[0][line], static_cast<int>(shift));
      words[256 * line + 3] = std::rotl(cells[1][line], static_cast<int>(shift));
    }
    bool marked = false;
    EXPECT_EQ(FillImageDots(r.y0, r.y1, ImageDotRow{gray.data(), sampleOf.data(), r.x0, r.x1}, words.data(),
                            &placing, &marked),
              1);
    return marked;
  };
  ExpectDotRows(put, [&](int x, int y, int px, int py) {
    const int level = gray[sampleOf[x - x0]];
    const int col = ((x - px) % 32 + 32) % 32, line = ((y - py) % int{kHeight} + int{kHeight}) % int{kHeight};
    return level == 4 ? false : cellBit(level, col, line);
  });
}

// Cells made from a threshold matrix (a level's dot is black below the
// dot's threshold): the row taken 16 dots at a time shows each dot's level
// on each line as dot by dot, with samples of no dot among them, rows that
// start or end inside a word or lie in one, lines across a band boundary
// and past the cell's height; a level not gathered is told as dot by dot
// (the first line put down, its dots white). The rows that have no such
// level are taken with only their levels gathered and with every level.
TEST_F(ImageBandsTest, ThresholdDotRowsShowEachDotsLevel) {
  constexpr uint32_t kHeight = 5;
  uint8_t threshold[kHeight][32];
  for (uint32_t line = 0; line < kHeight; ++line)
    for (uint32_t c = 0; c < 32; ++c) threshold[line][c] = static_cast<uint8_t>((line * 131 + c * 97 + 11) % 251 + 1);
  const uint8_t levels[] = {0, 1, 37, 90, 128, 129, 200, 254, 255};
  constexpr uint8_t kMarked = 150;
  std::vector<std::vector<uint32_t>> cells;
  for (const uint8_t g : levels) {
    std::vector<uint32_t> cell(kHeight);
    for (uint32_t line = 0; line < kHeight; ++line)
      for (uint32_t c = 0; c < 32; ++c) cell[line] |= static_cast<uint32_t>(g < threshold[line][c]) << (31 - c);
    cells.push_back(cell);
  }
  std::vector<uint8_t> gray;
  std::vector<uint16_t> sampleOf;
  int x0 = 0;
  bool everyLevel = false;
  const auto put = [&](const DotRowCase& r, int px, int py) {
    const ImageFillBrush placing{-1, cells[2].data(), 1, kHeight, 32, px, py};
    // Samples of zero to three dots.
    gray.clear();
    sampleOf.clear();
    x0 = r.x0;
    for (int x = r.x0, i = 0; x <= r.x1; ++i) {
      gray.push_back(r.marked && i == 7 ? kMarked : levels[(i * 5 + i / 4) % std::size(levels)]);
      for (int k = 0; k < (i * 7) % 4 && x <= r.x1; ++k, ++x) sampleOf.push_back(static_cast<uint16_t>(i));
    }
    gray.resize(std::max<size_t>(gray.size() + 1, 32));
    std::vector<uint64_t> words(256 * kHeight, kImageLevelNotGathered);
    const uint32_t shift = ImageRunCellRowOf(0, &placing).shift;
    std::vector<uint8_t> thresholds(32 * kHeight);
    uint64_t thresholdRows = 0;
    for (uint32_t line = 0; line < kHeight; ++line) {
      if (everyLevel && !r.marked)
        for (uint32_t g = 0; g < 256; ++g) {
          uint32_t w = 0;
          for (uint32_t c = 0; c < 32; ++c) w |= static_cast<uint32_t>(g < threshold[line][c]) << (31 - c);
          words[256 * line + g] = std::rotl(w, static_cast<int>(shift));
        }
      for (size_t i = 0; i < std::size(levels); ++i)
        words[256 * line + levels[i]] = std::rotl(cells[i][line], static_cast<int>(shift));
      if (MakeLevelThresholds(words.data() + 256 * line, thresholds.data() + 32 * line))
        thresholdRows |= uint64_t{1} << line;
    }
    EXPECT_EQ(thresholdRows, (uint64_t{1} << kHeight) - 1);
    uint8_t set[32];
    MakeGatheredLevelSet(words.data(), set);
    const int words32 = (r.x1 >> 5) - (r.x0 >> 5) + 1;
    std::vector<ImageDotHalf> halves(2 * static_cast<size_t>(words32));
    EXPECT_TRUE(MakeImageDotHalves(sampleOf.data(), r.x0, r.x1, static_cast<uint32_t>(gray.size()), halves.data()));
    std::vector<uint8_t> scratch(32 * static_cast<size_t>(words32));
    const ImageDotShuffles shuffles{halves.data(), scratch.data(), thresholds.data(), thresholdRows, set};
    bool marked = false;
    EXPECT_EQ(FillImageDots(r.y0, r.y1, ImageDotRow{gray.data(), sampleOf.data(), r.x0, r.x1}, words.data(),
                            &placing, &marked, &shuffles),
              1);
    return marked;
  };
  for (const bool every : {false, true}) {
    SCOPED_TRACE(every ? "every level gathered" : "the row's levels gathered");
    everyLevel = every;
    ExpectDotRows(put, [&](int x, int y, int px, int py) {
      const int level = gray[sampleOf[x - x0]];
      const int col = ((x - px) % 32 + 32) % 32, line = ((y - py) % int{kHeight} + int{kHeight}) % int{kHeight};
      return level != kMarked && level < threshold[line][col];
    });
  }
}

// Thresholds are had only for words that a threshold matrix makes; halves
// only for 16 dots that take fewer than 32 samples and a row of 32 bytes
// or more.
TEST_F(ImageBandsTest, ThresholdsAndHalvesOnlyWhereTheyHold) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint32_t>> levels;  // level, word
    bool made;
    uint8_t bit0, bit31;  // the thresholds of bits 0 and 31
  };
  const std::vector<Case> cases = {
      {"nested", {{0, 0xFFFFFFFFu}, {10, 0xFFFF0001u}, {20, 0x00000001u}, {255, 0}}, true, 255, 20},
      {"nested, none clear", {{3, 0xFFFFFFFFu}, {9, 0xFFFFFFFFu}}, true, 255, 255},
      {"a lighter level sets a dot", {{0, 0xFFFFFFFFu}, {10, 0x0000FFFFu}, {20, 0x00010000u}}, false, 0, 0},
      {"white sets a dot", {{0, 0xFFFFFFFFu}, {255, 1}}, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> words(256, kImageLevelNotGathered);
    for (const auto& [g, w] : c.levels) words[g] = w;
    uint8_t t[32];
    EXPECT_EQ(MakeLevelThresholds(words.data(), t), c.made) << c.what;
    if (c.made) {
      EXPECT_EQ(t[0], c.bit0) << c.what;
      EXPECT_EQ(t[31], c.bit31) << c.what;
    }
    uint8_t set[32];
    MakeGatheredLevelSet(words.data(), set);
    for (uint32_t g = 0; g < 256; ++g) {
      const bool in = std::any_of(c.levels.begin(), c.levels.end(), [&](const auto& l) { return l.first == int(g); });
      EXPECT_EQ((set[(g & 15) + (g >= 128 ? 16 : 0)] >> (g >> 4 & 7)) & 1, in ? 1 : 0) << c.what << " level " << g;
    }
  }
  // One dot a sample, and every third sample.
  std::vector<uint16_t> near(64), far(64);
  for (uint16_t i = 0; i < 64; ++i) {
    near[i] = i;
    far[i] = static_cast<uint16_t>(3 * i);
  }
  ImageDotHalf halves[6];
  EXPECT_TRUE(MakeImageDotHalves(near.data(), 40, 103, 65, halves));
  EXPECT_FALSE(MakeImageDotHalves(near.data(), 40, 60, 31, halves));
  EXPECT_FALSE(MakeImageDotHalves(far.data(), 40, 103, 193, halves));
}

// Only white, black and cells one word wide and at most 64 words tall are
// gathered; wider or taller cells are filled run by run.
TEST_F(ImageBandsTest, OnlyShortOneWordCellsAreGathered) {
  const uint32_t rows[130] = {};
  struct Case {
    ImageFillBrush brush;
    bool taken;
  };
  const std::vector<Case> cases = {
      {{0, nullptr, 0, 0, 0, 0, 0}, true},     {{1, nullptr, 0, 0, 0, 0, 0}, true},
      {{-1, rows, 1, 32, 32, 0, 0}, true},     {{-1, rows, 1, 64, 32, 5, 7}, true},
      {{-1, rows, 2, 32, 32, 0, 0}, true},     {{-1, rows, 1, 65, 32, 0, 0}, false},
      {{-1, rows, 2, 33, 32, 0, 0}, false},    {{-1, rows, 2, 32, 64, 0, 0}, false},
      {{-1, rows, 1, 32, 20, 0, 0}, false},    {{-1, rows, 1, 0, 32, 0, 0}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OneWordBrush(c.brush), c.taken) << c.brush.stride << " x " << c.brush.height << ", " << c.brush.width;
}

}  // namespace
}  // namespace rm
