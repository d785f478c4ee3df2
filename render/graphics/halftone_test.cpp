// Halftone methods, downloaded-matrix cells, the built-in cell tables and the
// colour state's reference counts across graphics-state levels.
#include <gtest/gtest.h>

#include <bit>
#include <numeric>
#include <random>
#include <vector>

#include "base/job_context.h"
#include "graphics/color_state.h"
#include "graphics/graphics_operators.h"
#include "graphics_fixture.h"
#include "heap_faults.h"

namespace rm {
namespace {

using rmtest::AttrList;
using rmtest::HeapFaults;

// Helpers that drive the halftone operator through attribute lists and stream data, as a job
// would, and then read back the job's live colour state. Thresholds go in row by row; cells are
// read back dot by dot.
class HalftoneTest : public GraphicsFixture {
 protected:
  static ColorState& Cs() { return CurrentJob().colorState; }
  static AttrList MatrixAttrs(uint16_t w, uint16_t h) {
    // Data type 0 and depth 2 pass the operator's checks; SetHalftoneMethodRefusals shows that a
    // value of 1 is refused for either.
    return AttrList().ubyte(aDitherMatrixDataType, 0).uint16_xy(aDitherMatrixSize, w, h).ubyte(aDitherMatrixDepth, 2);
  }
  // The thresholds as the stream sends them: rows padded to 4 bytes when
  // the width is not a multiple of 4 (the padding 0xEE).
  static std::vector<uint8_t> Padded(uint32_t w, uint32_t h, const std::vector<uint8_t>& t) {
    // Width 5 gives rows of (5 + 3) & ~3 = 8 bytes, width 16 keeps 16.
    const uint32_t row = w % 4 ? (w + 3) & ~3u : w;
    std::vector<uint8_t> out(row * h, 0xEE);
    // Source rows lie w bytes apart, target rows `row` bytes apart, so the gap at the end of a row
    // keeps its 0xEE.
    for (uint32_t i = 0; i < h; ++i) std::copy(t.begin() + i * w, t.begin() + (i + 1) * w, out.begin() + i * row);
    return out;
  }
  // The data must be in the stream before the operator runs, because the operator reads it from
  // there. The result is the operator's own: 1 when the matrix was taken, 0 when it was refused.
  int Download(uint16_t w, uint16_t h, const std::vector<uint8_t>& t) {
    FeedData(Padded(w, h, t));
    return MatrixAttrs(w, h).Run(SetHalftoneMethod);
  }
  // ASSERT_EQ returns from this helper alone; a test calling it goes on after a failure here.
  static void GraySpace() { ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).Run(SetColorSpace), 1); }
  static std::vector<uint8_t> Random(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> t(n);
    // Thresholds run from 1 to 255. A dot is black where its threshold is above the gray, so 1 is
    // white at all grays from 1 up and 255 is black up to gray 254. The caller's fixed seed
    // repeats the same matrix in every run.
    for (auto& v : t) v = static_cast<uint8_t>(1 + rng() % 255);
    return t;
  }
  // Reads width x height bytes in one run, which relies on the stored matrix having no row
  // padding. After a landscape download width and height are the turned ones.
  static std::vector<uint8_t> MatrixBytes() {
    return std::vector<uint8_t>(Cs().matrix.data, Cs().matrix.data + Cs().matrix.width * Cs().matrix.height);
  }
  static bool CellBit(const DitherCell* cell, uint32_t row, uint32_t x) {
    // The leftmost dot is the highest bit of a word: x = 0 is bit 31 of word 0, x = 33 is bit 30
    // of word 1.
    return (DitherCellRows(cell)[row * cell->wordsPerRow + x / 32] >> (31 - x % 32)) & 1;
  }
};

TEST_F(HalftoneTest, CellsMatchTheMatrixTiledOverThePage) {
  struct Size {
    uint16_t w, h;
  };
  // The widths cover each way of meeting the 32-bit word: 1, 3 and 5 share no factor with 32, 16
  // divides it, 32 fills it, and 48 is wider but no multiple.
  for (const Size s : {Size{1, 1}, Size{3, 2}, Size{5, 7}, Size{16, 16}, Size{32, 3}, Size{48, 5}}) {
    const std::vector<uint8_t> t = Random(s.w * s.h, s.w * 100u + s.h);
    ASSERT_EQ(Download(s.w, s.h, t), 1) << s.w;
    ASSERT_EQ(Cs().deviceHalftone, 0);
    // A cell row must end both on a word and on a whole matrix width, so it is lcm(w, 32) dots
    // long, or w / gcd(w, 32) words. For width 48 the gcd is 16, which gives 3 words: 96 dots, two
    // matrix widths.
    const uint32_t words = s.w / std::gcd<uint32_t>(s.w, 32);
    EXPECT_EQ(Cs().descriptor0.wordsPerRow, words);
    EXPECT_EQ(Cs().descriptor0.shift, std::gcd<uint32_t>(s.w, 32));
    std::vector<int> grays = {1, 17, 100, 128, 200, 254};
    // The thresholds themselves are the grays where the bits change: a dot of threshold t is black
    // at t - 1 and white at t.
    grays.insert(grays.end(), t.begin(), t.end());
    for (int g : grays) {
      // A random threshold can be 255, which as a gray is white and has no cell to build.
      if (g >= 255) continue;
      DitherCellEntry* entries = Cs().selection->entries;
      // An entry may be filled already, since building one gray also fills the other grays of its
      // range.
      if (!entries[g].cell) BuildDitherCell(g, &entries[g], 0);
      const auto* cell = reinterpret_cast<const DitherCell*>(entries[g].cell);
      // Checked before the first read through cell, which would be a null pointer for an entry
      // still at 0.
      ASSERT_NE(entries[g].cell, 0u);
      EXPECT_EQ(cell->wordsPerRow, words);
      EXPECT_EQ(cell->height, s.h);
      // The cell keeps the matrix width, not the width of its repeated row; for width 3 that is 3
      // although a row has 96 dots.
      EXPECT_EQ(cell->width, s.w);
      EXPECT_EQ(cell->kind, 1u);
      // Tiled from the page origin, the cell gives the matrix tiled: a dot
      // is black where its threshold is above the gray.
      for (uint32_t y = 0; y < 2u * s.h; ++y)
        for (uint32_t x = 0; x < 2 * 32 * words + 7; ++x)
          ASSERT_EQ(CellBit(cell, y % s.h, x % (32 * words)), t[(y % s.h) * s.w + x % s.w] > g)
              << "width " << s.w << " gray " << g << " at " << x << "," << y;
      // The entries of the grays that give the same bits share the cell.
      int low = 1, high = 255;
      // Finds the range low <= k < high around g with no threshold strictly inside: low is the
      // largest threshold not above g (1 if there is none), high the smallest above it (255 if
      // there is none). With thresholds 50 and 150, gray 60 gives 50 and 150, so grays 50 to 149
      // share one cell.
      for (uint8_t v : t) {
        if (v <= g && v > low) low = v;
        if (v > g && v < high) high = v;
      }
      for (int k = low; k < high; ++k) ASSERT_EQ(entries[k].cell, entries[g].cell) << k;
      // A low above 1 is a real threshold, and its dots turn black one gray further down. The
      // neighbour may also still be unbuilt, and its 0 then differs as well.
      if (low > 1) {
        EXPECT_NE(entries[low - 1].cell, entries[g].cell);
      }
      // The upper end is exclusive: at gray `high` the dots with that threshold have turned white.
      if (high < 255) {
        EXPECT_NE(entries[high].cell, entries[g].cell);
      }
    }
  }
}

TEST_F(HalftoneTest, CellKindsAndSharedGrayRanges) {
  std::vector<uint8_t> t(256);
  // The matrix holds every threshold from 1 to 255, so each gray has a range of its own; gray 100
  // gives low 100 and high 101.
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i == 0 ? 1 : i);
  ASSERT_EQ(Download(16, 16, t), 1);
  DitherCellEntry* e = Cs().selection->entries;
  BuildDitherCell(100, &e[100], 0);
  const auto* cell = reinterpret_cast<const DitherCell*>(e[100].cell);
  EXPECT_EQ(cell->kind, 1u);
  EXPECT_EQ(cell->wordsPerRow, 1u);
  EXPECT_EQ(CurrentJob().halftone.cellGrayRange.low, 100);
  EXPECT_EQ(CurrentJob().halftone.cellGrayRange.high, 101);
  // Thresholds 1 and 255 only: every gray from 1 to 254 is one cell.
  ASSERT_EQ(Download(48, 2, std::vector<uint8_t>(96, 255)), 1);
  // Fetched again after each download, because a new matrix may come with another selection.
  e = Cs().selection->entries;
  EXPECT_EQ(e[100].cell, 0u);  // the new matrix starts without cells
  // With all thresholds at 255 no gray from 1 to 254 changes a dot, so this one build must fill
  // all those entries while leaving 0 and 255 alone.
  BuildDitherCell(7, &e[7], 0);
  EXPECT_EQ(CurrentJob().halftone.cellGrayRange.low, 1);
  EXPECT_EQ(CurrentJob().halftone.cellGrayRange.high, 255);
  EXPECT_EQ(e[1].cell, e[254].cell);
  EXPECT_EQ(reinterpret_cast<const DitherCell*>(e[1].cell)->wordsPerRow, 3u);
  EXPECT_EQ(e[0].cell, 0u);
  EXPECT_EQ(e[255].cell, 0u);
  // A cell of 10240 bytes or more is of kind 2.
  ASSERT_EQ(Download(255, 16, Random(255 * 16, 3)), 1);
  e = Cs().selection->entries;
  BuildDitherCell(128, &e[128], 0);
  // Width 255 shares no factor with 32, so a row takes 255 words or 1020 bytes, and 16 rows make
  // 16320 bytes, well over the limit.
  EXPECT_EQ(reinterpret_cast<const DitherCell*>(e[128].cell)->kind, 2u);
  EXPECT_EQ(reinterpret_cast<const DitherCell*>(e[128].cell)->wordsPerRow, 255u);
  // Black and white are never built.
  BuildDitherCell(0, &e[0], 0);
  // For these two grays the entry receives a fixed marker value instead of the address of a cell.
  BuildDitherCell(255, &e[255], 0);
  EXPECT_EQ(e[0].cell, kBlackCell);
  EXPECT_EQ(e[255].cell, kWhiteCell);
}

// A cell that cannot be allocated must not stop the page: the entry takes the built-in cell of the
// same gray, and the shortage is noted on the page without raising an XL error.
TEST_F(HalftoneTest, CellWithoutMemoryBorrowsTheBuiltInOne) {
  ASSERT_EQ(Download(16, 16, Random(256, 9)), 1);
  DitherCellEntry* e = Cs().selection->entries;
  HeapFaults heap;
  // Allocation is refused only from here on, so the matrix itself is already in place.
  heap.FailAlways();
  BuildDitherCell(90, &e[90], 0);
  EXPECT_EQ(e[90].cell, BuiltInHalftoneTable()[90].cell);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
  EXPECT_FALSE(XlErrorSet());
}

TEST_F(HalftoneTest, SetHalftoneMethodRefusals) {
  // One refused call: its attributes, the raw stream bytes behind it, whether a data source is
  // open, and the expected error. Code and subsystem are both compared because a code can come
  // from two places: MissingData is KERNEL without a length tag and IMAGE when the data is too
  // short.
  struct Case {
    const char* what;
    AttrList attrs;
    std::vector<uint8_t> input;
    bool dataSourceOpen;
    uint16_t code;
    uint8_t subsystem;
  };
  // Puts the tag 0xFB and a length byte before the data. The length is given apart from the data
  // so that a case can announce more than it sends: block(16, {1, 2, 3}) promises 16 bytes and
  // ends after 3.
  auto block = [](uint8_t n, std::vector<uint8_t> data) {
    data.insert(data.begin(), {0xFB, n});
    return data;
  };
  // Exactly the data of a 4 x 4 matrix, whose rows need no padding. A 5 x 4 matrix needs 4 x 8 =
  // 32 bytes, which is why 20 bytes are too few for it below.
  const std::vector<uint8_t> sixteen(16, 9);
  const Case cases[] = {
      {"nothing", AttrList(), {}, true, MissingAttribute, KERNEL},
      {"an unknown attribute", AttrList().ubyte(aDeviceMatrix, 0).ubyte(aPointType, 0), {}, true, IllegalAttribute,
       KERNEL},
      {"a uint16 device matrix", AttrList().uint16(aDeviceMatrix, 0), {}, true, IllegalAttributeDataType, KERNEL},
      {"device matrix 1", AttrList().ubyte(aDeviceMatrix, 1), {}, true, IllegalAttributeValue, IMAGE},
      {"data type 1",
       AttrList().ubyte(aDitherMatrixDataType, 1).uint16_xy(aDitherMatrixSize, 4, 4).ubyte(aDitherMatrixDepth, 2), {},
       true, IllegalAttributeValue, IMAGE},
      {"depth 1",
       AttrList().ubyte(aDitherMatrixDataType, 0).uint16_xy(aDitherMatrixSize, 4, 4).ubyte(aDitherMatrixDepth, 1), {},
       true, IllegalAttributeValue, IMAGE},
      {"an origin alone", AttrList().ubyte_xy(aDitherOrigin, 1, 1), {}, true, IllegalAttributeCombination, KERNEL},
      {"device matrix and a size", AttrList().ubyte(aDeviceMatrix, 0).uint16_xy(aDitherMatrixSize, 4, 4), {}, true,
       IllegalAttributeCombination, KERNEL},
      {"a size alone", AttrList().uint16_xy(aDitherMatrixSize, 4, 4), {}, true, MissingAttribute, KERNEL},
      {"width 0", MatrixAttrs(0, 4), {}, true, IllegalAttributeValue, IMAGE},
      {"height 0", MatrixAttrs(4, 0), {}, true, IllegalAttributeValue, IMAGE},
      {"width 257", MatrixAttrs(257, 1), {}, true, IllegalAttributeValue, IMAGE},
      {"height 65535", MatrixAttrs(1, 65535), {}, true, IllegalAttributeValue, IMAGE},
      {"no length tag", MatrixAttrs(4, 4), sixteen, true, MissingData, KERNEL},
      {"no data source", MatrixAttrs(4, 4), block(16, sixteen), false, DataSourceNotOpened, IMAGE},
      {"too short", MatrixAttrs(4, 4), block(15, sixteen), true, MissingData, IMAGE},
      {"too long", MatrixAttrs(4, 4), block(17, std::vector<uint8_t>(17, 9)), true, ExtraData, IMAGE},
      {"unpadded rows", MatrixAttrs(5, 4), block(20, std::vector<uint8_t>(20, 9)), true, MissingData, IMAGE},
      {"the input ends inside the data", MatrixAttrs(4, 4), block(16, {1, 2, 3}), true, MissingData, IMAGE},
      {"the input ends inside padded rows", MatrixAttrs(5, 4), block(32, {1, 2, 3, 4, 5, 6, 7, 8, 9}), true,
       MissingData, IMAGE},
  };
  // A known matrix is put in force first, so that a refusal which changed anything would show.
  const std::vector<uint8_t> kept = Random(64, 1);
  ASSERT_EQ(Download(8, 8, kept), 1);
  // Copies the struct and its data pointer, not the bytes behind it; those are compared with
  // `kept`.
  DitherMatrix before = Cs().matrix;
  for (const Case& c : cases) {
    // Set for every case, since one of them closes the data source.
    CurrentJob().session.DataSourceOpen = c.dataSourceOpen ? 1 : 0;
    Feed(c.input);
    // Without this the error left by the case before could satisfy the check.
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(SetHalftoneMethod), 0) << c.what;
    // The unary plus prints the one-byte subsystem as a number instead of a character.
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    // The matrix in force stays, data and all.
    EXPECT_EQ(Cs().deviceHalftone, 0) << c.what;
    EXPECT_EQ(Cs().matrix.data, before.data) << c.what;
    // The same pointer does not prove the same contents, so the bytes are compared too.
    EXPECT_EQ(MatrixBytes(), kept) << c.what;
  }
}

TEST_F(HalftoneTest, MatrixWithoutMemoryKeepsTheOldOne) {
  const std::vector<uint8_t> kept = Random(64, 2);
  ASSERT_EQ(Download(8, 8, kept), 1);
  // A saved level shares the selection, so a new one must be allocated.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  for (int64_t refused : {1, 2}) {  // the data block, then the selection
    HeapFaults heap;
    // The first round refuses the first allocation; the second lets the data block through and
    // refuses the selection, so a half-finished download must be undone.
    heap.FailFrom(refused);
    ClearXlError();
    EXPECT_EQ(Download(4, 4, Random(16, 3)), 0);
    EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
    EXPECT_EQ(MatrixBytes(), kept);
    EXPECT_EQ(Cs().matrix.width, 8u);
    // The descriptor must still agree with the matrix: 8 in both, not the 4 of the refused
    // download.
    EXPECT_EQ(Cs().descriptor0.width, 8u);
  }
  // The live state and the saved level still share the old selection, and the refused rounds left
  // no other behind.
  EXPECT_EQ(DitherSelectionCount(), 1);
}

TEST_F(HalftoneTest, PaddedRowsArePacked) {
  std::vector<uint8_t> t(20);
  // The values 1 to 20 differ from the padding byte 0xEE, so a padding byte left between rows
  // would show.
  std::iota(t.begin(), t.end(), 1);
  FeedData(Padded(5, 4, t));
  ASSERT_EQ(Padded(5, 4, t).size(), 32u);
  ASSERT_EQ(MatrixAttrs(5, 4).Run(SetHalftoneMethod), 1);
  EXPECT_EQ(MatrixBytes(), t);
  // Equals the 4 x 8 bytes sent with padding, while the matrix itself holds 20.
  EXPECT_EQ(Cs().descriptor0.size, 32u);
  EXPECT_EQ(Cs().descriptor0.width, 5u);
  EXPECT_EQ(Cs().descriptor0.height, 4u);
  EXPECT_EQ(Cs().descriptor0.shift, 1u);
  EXPECT_EQ(Cs().descriptor0.wordsPerRow, 5u);
}

TEST_F(HalftoneTest, Origins) {
  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).sint16_xy(aDitherOrigin, -1, -1).Run(SetHalftoneMethod), 1);
  // The origin is reduced to the period of the built-in cell, 32 dots here, and the result is not
  // negative: -1 becomes 31.
  EXPECT_EQ(Cs().matrix.originX, 31);
  EXPECT_EQ(Cs().matrix.originY, 31);
  EXPECT_EQ(Cs().deviceHalftone, 1);
  EXPECT_EQ(TakeDitherOriginSet(), 1);
  // Taking the flag also clears it, so a second call returns 0.
  EXPECT_EQ(TakeDitherOriginSet(), 0);
  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).uint16_xy(aDitherOrigin, 64, 32).Run(SetHalftoneMethod), 1);
  EXPECT_EQ(Cs().matrix.originX, 0);
  // (64, 32) is a whole number of cells and reduces to (0, 0), and the flag stays clear for it.
  EXPECT_EQ(CurrentJob().halftone.ditherOriginSet, 0);
  // A downloaded matrix: the origin in device dots, then the page's translation.
  SetTransform({2, 0, 0, 3, 5, -7});
  FeedData(Random(16 * 8, 4));
  ASSERT_EQ(MatrixAttrs(16, 8).ubyte_xy(aDitherOrigin, 19, 2).Run(SetHalftoneMethod), 1);
  // 19 reduces to 3 in a period of 16, then 3 x 2 + 5 = 11. Scaling first gives 43, which also
  // leaves 11.
  EXPECT_EQ(Cs().matrix.originX, (3 * 2 + 5) % 16);
  // 2 x 3 - 7 is -1; adding 16, two periods, keeps the C++ remainder from being negative, and 15 %
  // 8 is 7.
  EXPECT_EQ(Cs().matrix.originY, (2 * 3 - 7 + 16) % 8);
  EXPECT_EQ(CurrentJob().halftone.ditherOriginSet, 1);
  // A landscape page turns the matrix a quarter and exchanges the periods.
  CurrentJob().page.CurrentOrientation = 1;
  SetTransform({0, -1, 1, 0, 0, 99});
  std::vector<uint8_t> t(6);
  std::iota(t.begin(), t.end(), 1);
  FeedData(Padded(3, 2, t));
  ASSERT_EQ(MatrixAttrs(3, 2).sint16_xy(aDitherOrigin, 1, 1).Run(SetHalftoneMethod), 1);
  // The orientation matters while the operator runs; the stored matrix stays turned afterwards.
  CurrentJob().page.CurrentOrientation = 0;
  EXPECT_EQ(Cs().matrix.width, 2u);
  EXPECT_EQ(Cs().matrix.height, 3u);
  // The rows 1 2 3 and 4 5 6 turn clockwise: each old column, read from the bottom up, becomes a
  // row, so the first is 4 1.
  EXPECT_EQ(MatrixBytes(), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(Cs().matrix.originX, 1 % 2);            // y |b|
  // x is measured from the far edge of the unturned width 3: 3 - 1 = 2, plus 99 is 101, and 101 %
  // 3 is 2.
  EXPECT_EQ(Cs().matrix.originY, (2 + 99) % 3);      // (W - x) |c| + ty
  EXPECT_EQ(Cs().descriptor0.width, 2u);
  EXPECT_EQ(Cs().descriptor0.height, 3u);
}

TEST_F(HalftoneTest, RotateDitherMatrix) {
  struct Case {
    int orientation;
    uint32_t w, h;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},
      {1, 2, 3, {4, 1, 5, 2, 6, 3}},  // a quarter turn clockwise
      {2, 3, 2, {6, 5, 4, 3, 2, 1}},
      {3, 2, 3, {3, 6, 2, 5, 1, 4}},  // a quarter turn counterclockwise
  };
  for (const Case& c : cases) {
    // Made anew for each case, because the turn is done in place and also rewrites w and h.
    std::vector<uint8_t> m = {1, 2, 3, 4, 5, 6};
    uint32_t w = 3, h = 2;
    EXPECT_EQ(RotateDitherMatrix(&w, &h, m.data(), c.orientation), 1);
    EXPECT_EQ(w, c.w) << c.orientation;
    EXPECT_EQ(h, c.h) << c.orientation;
    EXPECT_EQ(m, c.data) << c.orientation;
  }
  HeapFaults heap;
  heap.FailAlways();
  std::vector<uint8_t> m = {1, 2, 3, 4, 5, 6};
  uint32_t w = 3, h = 2;
  // A quarter turn needs memory of its own. When that is refused the call returns 0 with bytes and
  // sizes as they were, and the page is marked.
  EXPECT_EQ(RotateDitherMatrix(&w, &h, m.data(), 1), 0);
  EXPECT_EQ(m, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
}

TEST_F(HalftoneTest, BuiltInTables) {
  struct Table {
    int mode, choice;
    uint32_t words, height;
  };
  // Mode 1 has cells of 1 word by 32 rows (1024 dots), mode 2 of 3 words by 24 rows (2304 dots).
  for (const Table t : {Table{1, 0, 1, 32}, Table{1, 1, 1, 32}, Table{2, 0, 3, 24}, Table{2, 1, 3, 24}}) {
    const DitherCellEntry* table = HalftoneCellTables(t.mode, t.choice);
    EXPECT_EQ(table[0].cell, kBlackCell);
    EXPECT_EQ(table[255].cell, kWhiteCell);
    const uint32_t dots = 32 * t.words * t.height;
    std::vector<uint32_t> darker;  // the cell of the previous (darker) gray
    for (int g = 1; g <= 254; ++g) {
      const auto* cell = reinterpret_cast<const DitherCell*>(table[g].cell);
      ASSERT_EQ(table[g].patternId, static_cast<uint64_t>(g));
      ASSERT_EQ(cell->kind, 1u);
      ASSERT_EQ(cell->wordsPerRow, t.words);
      ASSERT_EQ(cell->height, t.height);
      ASSERT_EQ(cell->width, 32 * t.words);
      const uint32_t* rows = DitherCellRows(cell);
      uint32_t black = 0;
      for (uint32_t i = 0; i < t.words * t.height; ++i) {
        black += static_cast<uint32_t>(std::popcount(rows[i]));
        // Every dot black at this gray is black at every darker one.
        if (!darker.empty()) {
          // The bits left by the mask are dots black here but white at the gray before, which
          // would break the nesting of the cells.
          ASSERT_EQ(rows[i] & ~darker[i], 0u) << "mode " << t.mode << " gray " << g;
        }
      }
      const double share = static_cast<double>(black) / dots, expected = (255.0 - g) / 255.0;
      // The tolerance covers rounding to whole dots and the two fixed grays: gray 128 blacks
      // exactly 0.5 where 127 / 255 is 0.498.
      EXPECT_NEAR(share, expected, 0.006) << "mode " << t.mode << " choice " << t.choice << " gray " << g;
      // Even the end grays stay mixed: gray 254 has 4 black dots of 1024, and gray 1 has 4 white
      // ones.
      EXPECT_GT(black, 0u);
      EXPECT_LT(black, dots);
      darker.assign(rows, rows + t.words * t.height);
    }
  }
  auto row = [](int mode, int gray, int r) {
    const auto* cell = reinterpret_cast<const DitherCell*>(HalftoneCellTables(mode, 0)[gray].cell);
    return std::vector<uint32_t>(DitherCellRows(cell) + r * cell->wordsPerRow,
                                 DitherCellRows(cell) + (r + 1) * cell->wordsPerRow);
  };
  using W = std::vector<uint32_t>;
  // Columns 2 to 9 of a 12-dot row are the bits 0011 1111 1100, or 3FC; eight repeats fill the 96
  // dots and run across the word ends.
  EXPECT_EQ(row(2, 64, 0), (W{0x3FC3FC3F, 0xC3FC3FC3, 0xFC3FC3FC}));
  EXPECT_EQ(row(2, 128, 0), (W{0x1F01F01F, 0x01F01F01, 0xF01F01F0}));
  EXPECT_EQ(row(1, 64, 0), W{0xF9F9F9F9});
  EXPECT_EQ(row(1, 64, 1), W{0xF8F8F8F8});
  EXPECT_EQ(row(1, 64, 2), W{0xF8F8F8F8});
  EXPECT_EQ(row(1, 64, 3), W{0xFDFDFDFD});
  // Only screen rows 0 to 3 are fixed; the others reach the same columns 0 to 3 through the spot
  // order.
  for (int r = 0; r < 32; ++r) EXPECT_EQ(row(1, 128, r), W{0xF0F0F0F0}) << r;
  // The page's table follows the resolution mode and the job's choice.
  EXPECT_EQ(BuiltInHalftoneTable(), HalftoneCellTables(1, 0));
  SetResolutionMode(2);
  CurrentJob().printJobInfo[job::kHalftoneChoice] = 1;
  EXPECT_EQ(BuiltInHalftoneTable(), HalftoneCellTables(2, 1));
  // Patterns start at gray 1, so pattern 0 is the cell of entry 1.
  EXPECT_EQ(BuiltInHalftonePattern(0), reinterpret_cast<const uint32_t*>(HalftoneCellTables(2, 1)[1].cell));
}

TEST_F(HalftoneTest, BrushCellsForTheBandRecorder) {
  BrushCell out;
  // The device halftone: the built-in cell, whose reference is the gray.
  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).ubyte_xy(aDitherOrigin, 3, 4).Run(SetHalftoneMethod), 1);
  HalftoneBrushCell(77, 0, &out);
  EXPECT_EQ(out.cell, BuiltInHalftoneTable()[77].cell);
  EXPECT_EQ(out.reference, 77u);
  EXPECT_EQ(out.deviceHalftone, 1);
  EXPECT_EQ(out.originX, 3);
  EXPECT_EQ(out.originY, 4);
  HalftoneBrushCell(0, 2, &out);
  EXPECT_EQ(out.cell, kBlackCell);
  EXPECT_EQ(out.reference, 0u);

  // A downloaded matrix: cells built on first use, one per gray range, and
  // the brush reference kept for the whole range of the cell looked up.
  GraySpace();
  std::vector<uint8_t> t(64);
  // Two thresholds divide the grays into three ranges: 1 to 49, 50 to 149 and 150 to 254.
  for (int i = 0; i < 64; ++i) t[i] = static_cast<uint8_t>(i < 32 ? 50 : 150);
  ASSERT_EQ(Download(8, 8, t), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 0).Run(SetBrushSource), 1);  // the brush takes the matrix
  HalftoneBrushCell(255, 2, &out);
  EXPECT_EQ(out.cell, kWhiteCell);
  EXPECT_EQ(TakeDitherCellChain(), nullptr);  // nothing built for white
  HalftoneBrushCell(60, 2, &out);
  const uintptr_t cell60 = out.cell;
  EXPECT_EQ(out.deviceHalftone, 0);
  EXPECT_EQ(out.reference, 0u);
  HalftoneBrushCell(160, 2, &out);
  EXPECT_NE(out.cell, cell60);
  EXPECT_EQ(CurrentJob().halftone.cellGrayRange.low, 150);
  // Gray 100 belongs to the cell built for 60, while cellGrayRange now describes the range from
  // 150. The reference must go to all entries of 50 to 149 and to no other range.
  StoreHalftoneBrushReference(100, 2, 4321);  // not the range built last
  for (int g : {50, 60, 149}) {
    HalftoneBrushCell(g, 2, &out);
    EXPECT_EQ(out.cell, cell60) << g;
    EXPECT_EQ(out.reference, 4321u) << g;
  }
  HalftoneBrushCell(150, 2, &out);
  EXPECT_EQ(out.reference, 0u);
  // Gray 49 is just below the range and has a cell of its own, so it must not inherit the
  // reference.
  HalftoneBrushCell(49, 2, &out);
  EXPECT_EQ(out.reference, 0u);
  // The brush shares matrix 0's cells while they come from the same matrix.
  HalftoneBrushCell(60, 0, &out);
  EXPECT_EQ(out.cell, cell60);
  EXPECT_EQ(out.reference, 4321u);
}

TEST_F(HalftoneTest, ReferenceCountsThroughPushAndPop) {
  GraySpace();
  ASSERT_EQ(Download(8, 8, Random(64, 5)), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 10).Run(SetPenSource), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 20).Run(SetBrushSource), 1);
  ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, "abc").Run(SetColorSpace), 1);
  DitherSelection* selection = Cs().selection;
  // The count is of holders beyond the first: three holders give 2.
  EXPECT_EQ(selection->refCount, 2);  // matrix 0, the pen and the brush
  // Pen and brush share the selection, and with it the cells, but each has its own block of
  // thresholds.
  EXPECT_NE(Cs().penMatrix.data, Cs().matrix.data);  // private copies
  EXPECT_NE(Cs().brushMatrix.data, Cs().penMatrix.data);
  // Read once the base level is complete, so the comparison at the end covers just what the pushed
  // levels allocate.
  const int64_t budget = MemoryBudget;
  // A plain copy that raises no reference count; it serves to compare pointers after the last pop.
  const ColorState base = Cs();

  ASSERT_EQ(AttrList().Run(PushGS), 1);
  // The saved level adds three holders to the live three: six holders, count 5.
  EXPECT_EQ(selection->refCount, 5);
  EXPECT_EQ(Cs().paletteRefCount, 1);
  EXPECT_EQ(Cs().matrix.refCount, 1);
  EXPECT_EQ(Cs().penMatrix.refCount, 1);
  // Change everything on the new level.
  ASSERT_EQ(Download(4, 4, Random(16, 6)), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 30).Run(SetPenSource), 1);
  ASSERT_EQ(AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, "de").Run(SetColorSpace), 1);
  EXPECT_EQ(DitherSelectionCount(), 2);
  // The download and the new pen source drop two live holders; the brush was not set again and
  // keeps the old selection.
  EXPECT_EQ(selection->refCount, 3);  // the saved level's three, and the live brush
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).Run(SetHalftoneMethod), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 40).Run(SetBrushSource), 1);
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 50).Run(SetPenSource), 1);
  // With the device halftone in force, setting a source lets go of the downloaded selection.
  EXPECT_EQ(Cs().brushSelection, nullptr);
  EXPECT_EQ(Cs().penSelection, nullptr);
  ASSERT_EQ(AttrList().Run(PushGS), 1);  // a level with nothing downloaded
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  // Two of the three pushes are undone here, so the pen set after the first push is back.
  EXPECT_EQ(Cs().penGray, 30);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(DitherSelectionCount(), 1);
  EXPECT_EQ(Cs().selection, selection);
  EXPECT_EQ(selection->refCount, 2);
  EXPECT_EQ(Cs().paletteRefCount, 0);
  EXPECT_EQ(Cs().matrix.refCount, 0);
  // The pointers must be the old ones: equal bytes in a new block would mean the pop had copied
  // instead of handing back.
  EXPECT_EQ(Cs().matrix.data, base.matrix.data);
  EXPECT_EQ(Cs().penMatrix.data, base.penMatrix.data);
  EXPECT_EQ(Cs().penGray, 10);
  EXPECT_EQ(std::vector<uint8_t>(Cs().palette, Cs().palette + 3), (std::vector<uint8_t>{'a', 'b', 'c'}));
  // Whatever the levels made is gone again.
  EXPECT_EQ(MemoryBudget, budget);
}

}  // namespace
}  // namespace rm
