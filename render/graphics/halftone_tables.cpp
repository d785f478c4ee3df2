// The four built-in halftone cell tables.
//
// Each table tiles one small screen (8 x 8 dots at 600 dpi, 12 x 6 in the
// 1200-dot mode, whose dots are half as wide) over a cell of 32 x 32 or
// 96 x 24 dots. The screen's dots are ranked once; the tiles of a cell take
// turns at each rank in a dispersed order, so that a cell darkens by single
// dots. Gray g (1-254) blacks the n(g) lowest ranks, n(g) being the share
// (255 - g) / 255 of the cell; the cells of darker grays hold those of the
// lighter ones.
//
// Table 0 of each mode is a line screen at 600 dpi and a round dot in the
// 1200-dot mode; grays 64 and 128 give whole screen ranks (three quarters and
// one half of the dots), their first rows fixed. Table 1 (the job's other
// halftone choice) is a round dot in both modes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/untraced.h"
#include "graphics/color_state.h"

namespace rm {

namespace {

// Dispersed order of an 8 x 8 square (0..63).
int Bayer8(int r, int c) {
  int v = 0;
  for (int bit = 0; bit < 3; ++bit) {
    const int x = (c >> (2 - bit)) & 1, y = (r >> (2 - bit)) & 1;
    v = v * 4 + ((x ^ y) << 1 | y);
  }
  return v;
}

// A first row a screen must have at one of the two fixed gray levels:
// bit c set = column c black.
struct FixedRow {
  int row;
  uint32_t half;          // at gray 128
  uint32_t threeQuarter;  // at gray 64
};

struct ScreenDesign {
  int width, height;          // the screen
  int cellWidth, cellHeight;  // the cell it tiles
  double (*spot)(int r, int c);
  const FixedRow* fixed;
  int fixedCount;
};

constexpr uint32_t Columns(std::initializer_list<int> cs) {
  uint32_t m = 0;
  for (int c : cs) m |= 1u << c;
  return m;
}

double Periodic(double d, double period) {
  d = std::fabs(d);
  return std::min(d, period - d);
}

// 600 dpi: lines along the columns, centred between columns 1 and 2.
double LineSpot(int r, int c) { return Periodic(c - 1.5, 8) + Bayer8(r, c) * 1e-4; }
// Round dots; in the 1200-dot mode a column is half a dot wide.
double Dot600(int r, int c) {
  const double dx = Periodic(c - 3.5, 8), dy = Periodic(r - 3.5, 8);
  return dx * dx + dy * dy + Bayer8(r, c) * 1e-4;
}
double Dot1200(int r, int c) {
  const double dx = Periodic(c - 5.5, 12) / 2, dy = Periodic(r - 3.0, 6);
  return dx * dx + dy * dy + Bayer8(r & 7, c & 7) * 1e-4;
}

constexpr FixedRow kLineRows[] = {
    {0, Columns({0, 1, 2, 3}), Columns({0, 1, 2, 3, 4, 7})},
    {1, Columns({0, 1, 2, 3}), Columns({0, 1, 2, 3, 4})},
    {2, Columns({0, 1, 2, 3}), Columns({0, 1, 2, 3, 4})},
    {3, Columns({0, 1, 2, 3}), Columns({0, 1, 2, 3, 4, 5, 7})},
};
constexpr FixedRow kDotRows[] = {
    {0, Columns({3, 4, 5, 6, 7}), Columns({2, 3, 4, 5, 6, 7, 8, 9})},
};

// Ranks of the screen's dots (0 blackens first). The dots black at gray 128
// come first, then those black at gray 64, each group in spot order; rows
// with a fixed pattern hold exactly their given columns in each group.
RM_UNTRACED std::vector<int> RankScreen(const ScreenDesign& d) {
  const int n = d.width * d.height;
  const int half = n / 2, threeQuarter = n * 3 / 4;
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return d.spot(a / d.width, a % d.width) < d.spot(b / d.width, b % d.width);
  });
  auto fixedRow = [&](int row) -> const FixedRow* {
    for (int i = 0; i < d.fixedCount; ++i)
      if (d.fixed[i].row == row) return &d.fixed[i];
    return nullptr;
  };
  // group[i]: 0 black at 128, 1 black at 64, 2 lighter.
  std::vector<int> group(n, 2);
  int counts[2] = {0, 0};
  for (int i = 0; i < n; ++i)
    if (const FixedRow* f = fixedRow(i / d.width)) {
      const uint32_t bit = 1u << (i % d.width);
      group[i] = f->half & bit ? 0 : f->threeQuarter & bit ? 1 : 2;
      if (group[i] < 2) ++counts[group[i]];
    }
  int inHalf = counts[0], inThreeQuarter = counts[0] + counts[1];
  for (int i : order)
    if (!fixedRow(i / d.width) && inHalf < half) group[i] = 0, ++inHalf, ++inThreeQuarter;
  for (int i : order)
    if (!fixedRow(i / d.width) && group[i] == 2 && inThreeQuarter < threeQuarter) group[i] = 1, ++inThreeQuarter;
  std::vector<int> rank(n);
  int next = 0;
  for (int g = 0; g < 3; ++g)
    for (int i : order)
      if (group[i] == g) rank[i] = next++;
  return rank;
}

// Black dots of the cell at gray g: the share (255 - g) / 255, made a whole
// screen rank at the two fixed gray levels.
int DarkCount(int g, int total, int tiles) {
  const int screen = total / tiles;
  if (g == 64) return screen * 3 / 4 * tiles;
  if (g == 128) return screen / 2 * tiles;
  return static_cast<int>(std::lround(static_cast<double>(total) * (255 - g) / 255.0));
}

class BuiltInTable {
 public:
  RM_UNTRACED explicit BuiltInTable(const ScreenDesign& d) {
    const int words = d.cellWidth / 32, dots = d.cellWidth * d.cellHeight;
    const int tilesAcross = d.cellWidth / d.width, tilesDown = d.cellHeight / d.height;
    const int tiles = tilesAcross * tilesDown;
    const std::vector<int> screen = RankScreen(d);
    // Tiles take turns in a dispersed order.
    std::vector<int> tileOrder(tiles);
    std::iota(tileOrder.begin(), tileOrder.end(), 0);
    std::stable_sort(tileOrder.begin(), tileOrder.end(), [&](int a, int b) {
      return Bayer8(a / tilesAcross, a % tilesAcross) < Bayer8(b / tilesAcross, b % tilesAcross);
    });
    std::vector<int> tileRank(tiles);
    for (int i = 0; i < tiles; ++i) tileRank[tileOrder[i]] = i;
    std::vector<int> rank(dots);
    for (int r = 0; r < d.cellHeight; ++r)
      for (int c = 0; c < d.cellWidth; ++c) {
        const int tile = (r / d.height) * tilesAcross + c / d.width;
        rank[r * d.cellWidth + c] = screen[(r % d.height) * d.width + c % d.width] * tiles + tileRank[tile];
      }
    const size_t cellWords = 4 + static_cast<size_t>(words) * d.cellHeight;
    cells_.assign(cellWords * 254, 0);
    entries_[0] = {kBlackCell, 0};
    entries_[255] = {kWhiteCell, 0};
    // Every dot has a rank of its own (screen rank x tiles + tile rank), so
    // the cells are built from the lightest gray on: each takes the one
    // before it and blackens the next ranks, instead of testing every dot
    // of the cell at every gray.
    std::vector<int> dotOfRank(dots, -1);
    for (int i = 0; i < dots; ++i)
      if (rank[i] >= 0 && rank[i] < dots) dotOfRank[rank[i]] = i;
    std::vector<uint32_t> rows(cellWords - 4, 0);  // the dots black at the gray being built
    int blackened = 0;                             // ranks below this are black in rows
    for (int g = 254; g >= 1; --g) {
      const int dark = std::clamp(DarkCount(g, dots, tiles), 0, dots);
      if (dark < blackened) {  // lighter than the gray before it: built afresh
        std::fill(rows.begin(), rows.end(), 0u);
        blackened = 0;
      }
      for (; blackened < dark; ++blackened) {
        const int i = dotOfRank[blackened];
        if (i >= 0) rows[(i / d.cellWidth) * words + (i % d.cellWidth) / 32] |= 0x80000000u >> (i % 32);
      }
      uint32_t* cell = &cells_[cellWords * (g - 1)];
      const uint32_t header[4] = {1, static_cast<uint32_t>(words), static_cast<uint32_t>(d.cellHeight),
                                  static_cast<uint32_t>(d.cellWidth)};
      std::memcpy(cell, header, sizeof header);
      std::memcpy(cell + 4, rows.data(), rows.size() * sizeof rows[0]);
      entries_[g] = {reinterpret_cast<uintptr_t>(cell), static_cast<uint64_t>(g)};
      patterns_[g - 1] = cell;
    }
  }
  const DitherCellEntry* entries() const { return entries_; }
  const uint32_t* const* patterns() const { return patterns_; }

 private:
  std::vector<uint32_t> cells_;
  DitherCellEntry entries_[256];
  const uint32_t* patterns_[254];  // the cells of grays 1-254, as a page's brush table starts
};

const BuiltInTable& Table(int resolutionMode, int choice) {
  // Each table is built when it is first asked for: a job needs one or two
  // of the four, and building one takes a few milliseconds.
  if (resolutionMode == 2) {
    if (choice == 1) {
      static const BuiltInTable table({12, 6, 96, 24, Dot1200, nullptr, 0});  // 1200-dot mode, table 1
      return table;
    }
    static const BuiltInTable table({12, 6, 96, 24, Dot1200, kDotRows, 1});  // 1200-dot mode, table 0
    return table;
  }
  if (choice == 1) {
    static const BuiltInTable table({8, 8, 32, 32, Dot600, nullptr, 0});  // 600 dpi, table 1
    return table;
  }
  static const BuiltInTable table({8, 8, 32, 32, LineSpot, kLineRows, 4});  // 600 dpi, table 0
  return table;
}

}  // namespace

const DitherCellEntry* HalftoneCellTables(int resolutionMode, int choice) {
  return Table(resolutionMode, choice).entries();
}

const uint32_t* const* HalftonePatternTables(int resolutionMode, int choice) {
  return Table(resolutionMode, choice).patterns();
}

}  // namespace rm
