// Raster patterns: the definition operators and their block codes, the
// pattern store's persistences, and the tiles and group playback the pages
// get from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>

#include "attr_list.h"
#include "base/allocator.h"
#include "codecs/image_rows.h"
#include "comparison_pages.h"
#include "fake_output.h"
#include "graphics/graphics_operators.h"
#include "graphics_fixture.h"
#include "base/job_context.h"
#include "job/layer_inputs.h"
#include "job/render_exports.h"
#include "jpeg_reference.h"
#include "pattern_jobs.h"
#include "patterns/pattern_lifecycle.h"
#include "patterns/pattern_operators.h"
#include "patterns/pattern_realize.h"
#include "patterns/raster_pattern.h"
#include "recorded_page.h"

namespace rm {

namespace {

using rmtest::AttrList;
using rmtest::PatternPicture;

// --- definition, block codes and errors (no page) ---

class PatternDefinition : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    CurrentJob().colorState.colorSpace = kGraySpace;
  }
  void TearDown() override {
    RemoveAllPatterns();
    GraphicsFixture::TearDown();
  }
  static AttrList Begin(uint16_t w, uint16_t h, uint8_t depth = 0, uint8_t mapping = 0, uint8_t persistence = 1,
                        int16_t id = 1) {
    return AttrList()
        .ubyte(aColorMapping, mapping)
        .ubyte(aColorDepth, depth)
        .uint16(aSourceWidth, w)
        .uint16(aSourceHeight, h)
        .uint16_xy(aDestinationSize, w, h)
        .sint16(aPatternDefineID, id)
        .ubyte(aPatternPersistence, persistence);
  }
  static AttrList Read(uint16_t start, uint16_t rows, uint8_t mode, uint8_t pad = 4) {
    return AttrList().uint16(aStartLine, start).uint16(aBlockHeight, rows).ubyte(aCompressMode, mode).ubyte(aPadBytesMultiple, pad);
  }
  // The gray rows of the newest pattern.
  static std::vector<uint8_t> Grays() {
    const PatternData& d = *CurrentJob().patterns.PatternStore->data;
    return std::vector<uint8_t>(d.gray, d.gray + d.width * d.height);
  }
  static bool Failed(uint16_t code, uint8_t subsystem) {
    return CurrentJob().error.code == code && CurrentJob().error.subsystem == subsystem;
  }
};

TEST_F(PatternDefinition, BlockCodesStoreGrayRows) {
  struct Case {
    const char* what;
    uint16_t w, h;
    uint8_t depth, mode, pad;
    std::vector<uint8_t> block;
    std::vector<uint8_t> grays;
  };
  const Case cases[] = {
      {"1-bit rows padded to 4", 10, 2, 0, 0, 4, {0xA5, 0x40, 0, 0, 0xFF, 0xC0, 0, 0},
       {255, 0, 255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"4-bit nibbles, high first", 3, 1, 1, 0, 1, {0x0F, 0x80}, {0, 255, 143}},
      {"8-bit, pad 4 and 1 alike for width 4", 4, 1, 2, 0, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"run-length: a repeat crossing the row end goes on in the next row", 4, 2, 2, 1, 4,
       {0xFB, 9, 1, 7, 8, 128}, {9, 9, 9, 9, 9, 9, 7, 8}},
      {"run-length: a literal crossing the row end goes on in the next row", 4, 2, 2, 1, 4,
       {5, 1, 2, 3, 4, 5, 6, 1, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"run-length: row ends after full rows", 2, 2, 2, 1, 1, {1, 5, 6, 128, 0xFF, 3, 128}, {5, 6, 3, 3}},
  };
  for (const Case& c : cases) {
    ClearXlError();
    ASSERT_EQ(Begin(c.w, c.h, c.depth).Run(BeginRastPattern), 1) << c.what;
    FeedData(c.block);
    EXPECT_EQ(Read(0, c.h, c.mode, c.pad).Run(ReadRastPattern), 1) << c.what << ": " << CurrentJob().error.code;
    EXPECT_EQ(AttrList().Run(EndRastPattern), 1) << c.what;
    EXPECT_EQ(Grays(), c.grays) << c.what;
  }
}

// One run-length decoder serves image blocks and pattern blocks under their
// own rules: the same bytes through both callers.
TEST_F(PatternDefinition, RunLengthRowsUnderImageAndPatternRules) {
  struct Outcome {
    bool ok;
    std::vector<uint8_t> rows;  // the rows decoded (ok), else the error code
    uint16_t code;
  };
  struct Case {
    const char* what;
    uint16_t rowLength, rows;
    std::vector<uint8_t> block;
    Outcome image, pattern;
  };
  const Case cases[] = {
      {"literal and repeat", 3, 1, {0x00, 4, 0xFF, 6}, {true, {4, 6, 6}, 0}, {true, {4, 6, 6}, 0}},
      {"an end code inside a row", 3, 1, {0x00, 4, 0x80}, {false, {}, MissingData}, {false, {}, MissingData}},
      {"an end code before the first row", 3, 1, {0x80, 0xFE, 1}, {true, {1, 1, 1}, 0}, {false, {}, MissingData}},
      {"end codes after the last row", 3, 1, {0xFE, 1, 0x80, 0x80}, {true, {1, 1, 1}, 0}, {false, {}, ExtraData}},
      {"a literal passing the last row", 2, 1, {0x03, 1, 2, 3, 4}, {true, {1, 2}, 0}, {false, {}, ExtraData}},
      {"a literal cut short after the last row", 2, 1, {0x03, 1, 2}, {false, {}, MissingData}, {true, {1, 2}, 0}},
      {"fewer rows than asked", 3, 2, {0xFE, 1}, {true, {1, 1, 1}, 0}, {false, {}, MissingData}},
      {"a repeat with no byte to repeat", 3, 1, {0xFE}, {false, {}, MissingData}, {false, {}, MissingData}},
      {"a repeat across three rows", 2, 3, {0xFB, 9}, {true, {9, 9, 9, 9, 9, 9}, 0}, {true, {9, 9, 9, 9, 9, 9}, 0}},
      {"a literal across rows, then a repeat passing the last row", 2, 3, {0x04, 1, 2, 3, 4, 5, 0xFF, 7},
       {true, {1, 2, 3, 4, 5, 7}, 0}, {true, {1, 2, 3, 4, 5, 7}, 0}},
      {"fewer rows after a repeat across rows", 2, 3, {0xFD, 1}, {true, {1, 1, 1, 1}, 0}, {false, {}, MissingData}},
      {"a repeat across rows into an end code", 2, 3, {0xFD, 1, 0x80, 0xFF, 2}, {true, {1, 1, 1, 1, 2, 2}, 0},
       {true, {1, 1, 1, 1, 2, 2}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    std::vector<uint8_t> out(static_cast<size_t>(c.rowLength) * c.rows, 0xEE);
    uint32_t used = 0;
    int ok = 0;
    const uint32_t rows = DecodeRunLengthRows(c.block.data(), static_cast<uint32_t>(c.block.size()), out.data(),
                                              c.rowLength, c.rows, &used, &ok);
    EXPECT_EQ(ok != 0, c.image.ok);
    if (c.image.ok) {
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + rows * c.rowLength), c.image.rows);
      EXPECT_EQ(used, c.block.size());
    } else {
      EXPECT_TRUE(Failed(c.image.code, IMAGE)) << CurrentJob().error.code;
    }

    ClearXlError();
    ASSERT_EQ(Begin(c.rowLength, c.rows, 2).Run(BeginRastPattern), 1);
    FeedData(c.block);
    EXPECT_EQ(Read(0, c.rows, 1, 1).Run(ReadRastPattern) != 0, c.pattern.ok);
    if (c.pattern.ok) {
      const std::vector<uint8_t> grays = Grays();
      EXPECT_EQ(std::vector<uint8_t>(grays.begin(), grays.begin() + c.pattern.rows.size()), c.pattern.rows);
    } else {
      EXPECT_TRUE(Failed(c.pattern.code, KERNEL)) << CurrentJob().error.code;
    }
    RemoveAllPatterns();
  }
  ClearXlError();
}

// A pattern block is read in pieces; an end code that opens a piece of its
// own after the last row is taken from the block, and nothing after the
// block is read.
TEST_F(PatternDefinition, RowEndAfterTheLastRowInAPieceOfItsOwn) {
  // 1024 rows of 64 bytes, one repeat each: the rows end at block byte 2048.
  std::vector<uint8_t> block;
  for (int y = 0; y < 1024; ++y) {
    block.push_back(0xC1);
    block.push_back(static_cast<uint8_t>(y));
  }
  block.push_back(0x80);
  ASSERT_EQ(Begin(64, 1024, 2).Run(BeginRastPattern), 1);
  std::vector<uint8_t> input = rmtest::XlStream().data(block).bytes();
  input.push_back(0x42);  // what follows in the stream
  input.push_back(0x43);
  Feed(input);
  ASSERT_EQ(Read(0, 1024, 1, 1).Run(ReadRastPattern), 1) << CurrentJob().error.code;
  EXPECT_EQ(ReadByte(), 0x42);
  EXPECT_EQ(ReadByte(), 0x43);
  EXPECT_EQ(AttrList().Run(EndRastPattern), 1);
  const std::vector<uint8_t> grays = Grays();
  EXPECT_EQ(grays[64 * 1023 + 5], 1023 & 0xFF);
}

TEST_F(PatternDefinition, RefusedDefinitionsAndBlocks) {
  struct Case {
    const char* what;
    uint16_t rowsBefore;  // rows of a good first block
    AttrList read;
    std::vector<uint8_t> block;
    uint16_t code;
    uint8_t subsystem;
  };
  const Case cases[] = {
      {"StartLine 0 after 4 rows", 4, Read(0, 1, 0), {0, 0, 0, 0}, IllegalAttributeValue, IMAGE},
      {"block beyond the source height", 4, Read(4, 5, 0), {}, IllegalAttributeValue, IMAGE},
      {"compress mode 3", 0, Read(0, 1, 3), {}, IllegalAttributeValue, IMAGE},
      {"pad 5", 0, Read(0, 1, 0, 5), {}, IllegalAttributeValue, IMAGE},
      {"no StartLine", 0, AttrList().uint16(aBlockHeight, 1).ubyte(aCompressMode, 0), {}, MissingAttribute, KERNEL},
      {"uncompressed block too long", 0, Read(0, 1, 0), {0, 0, 0, 0, 0}, ExtraData, KERNEL},
      {"uncompressed block too short", 0, Read(0, 2, 0), {0, 0, 0, 0}, MissingData, KERNEL},
      {"run-length 128 inside a row", 0, Read(0, 1, 1), {0, 7, 128}, MissingData, KERNEL},
      {"run-length data ending inside a row", 0, Read(0, 1, 1), {2, 7, 7}, MissingData, KERNEL},
      {"run-length bytes after the last row", 0, Read(0, 1, 1), {0xFD, 1, 0, 9}, ExtraData, KERNEL},
      {"BlockByteLength shorter than the data", 0, Read(0, 1, 0).uint32(aBlockByteLength, 3), {0, 0, 0, 0},
       ExtraData, KERNEL},
  };
  for (const Case& c : cases) {
    ClearXlError();
    ASSERT_EQ(Begin(4, 8, 2).Run(BeginRastPattern), 1) << c.what;
    if (c.rowsBefore) {
      FeedData(std::vector<uint8_t>(4u * c.rowsBefore, 0));
      ASSERT_EQ(Read(0, c.rowsBefore, 0).Run(ReadRastPattern), 1) << c.what;
    }
    FeedData(c.block);
    EXPECT_EQ(c.read.Run(ReadRastPattern), 0) << c.what;
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    RemoveAllPatterns();
  }
}

// The reference encoder makes the blocks: native builds only, where the
// system libjpeg is.
#if defined(VX_HAVE_LIBJPEG)
TEST_F(PatternDefinition, JpegBlocksFillExactlyTheirRows) {
  const std::vector<uint8_t> picture = rmtest::TestPicture(8, 24, 1, 7);
  const std::vector<uint8_t> jpeg = rmtest::ReferenceEncode(picture, 8, 24, {});
  ASSERT_FALSE(jpeg.empty());
  const std::vector<uint8_t> gray = rmtest::ReferenceDecodeGray(jpeg);
  ASSERT_EQ(Begin(8, 24, 2).Run(BeginRastPattern), 1);
  FeedData(jpeg);
  ASSERT_EQ(Read(0, 24, 2).Run(ReadRastPattern), 1) << CurrentJob().error.code;
  ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
  EXPECT_EQ(Grays(), gray);
  // A frame taller than its block is refused, and nothing lands past the pattern's rows.
  RemoveAllPatterns();
  ClearXlError();
  ASSERT_EQ(Begin(8, 16, 2).Run(BeginRastPattern), 1);
  FeedData(jpeg);
  EXPECT_EQ(Read(0, 16, 2).Run(ReadRastPattern), 0);
  EXPECT_TRUE(Failed(MissingData, JPEG)) << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
  // JPEG needs 8-bit samples.
  RemoveAllPatterns();
  ClearXlError();
  ASSERT_EQ(Begin(8, 16, 1).Run(BeginRastPattern), 1);
  EXPECT_EQ(Read(0, 16, 2).Run(ReadRastPattern), 0);
  EXPECT_TRUE(Failed(InternalError, JPEG));
}
#endif

TEST_F(PatternDefinition, SequenceAndAttributeErrors) {
  ClearXlError();
  EXPECT_EQ(Read(0, 1, 0).Run(ReadRastPattern), 0);
  EXPECT_TRUE(Failed(IllegalOperatorSequence, KERNEL));
  ClearXlError();
  EXPECT_EQ(AttrList().Run(BeginRastPattern), 0);
  EXPECT_TRUE(Failed(MissingAttribute, KERNEL));
  ClearXlError();
  EXPECT_EQ(Begin(4, 4, 3).Run(BeginRastPattern), 0);
  EXPECT_TRUE(Failed(IllegalAttributeValue, IMAGE));
  ClearXlError();
  EXPECT_EQ(Begin(0, 4).Run(BeginRastPattern), 0);
  EXPECT_TRUE(Failed(IllegalAttributeValue, IMAGE));
  ASSERT_EQ(Begin(4, 4, 2).Run(BeginRastPattern), 1);
  ClearXlError();
  EXPECT_EQ(AttrList().Run(EndRastPattern), 0);
  EXPECT_TRUE(Failed(IllegalOperatorSequence, KERNEL));
  FeedData(std::vector<uint8_t>(12, 0));
  ASSERT_EQ(Read(0, 3, 0).Run(ReadRastPattern), 1);
  ClearXlError();
  EXPECT_EQ(AttrList().Run(EndRastPattern), 0);
  EXPECT_TRUE(Failed(MissingData, IMAGE));
}

TEST_F(PatternDefinition, OversizedIndexedPatternIsRefusedBeforeAnyAllocation) {
  const int64_t before = MemoryBudget;
  EXPECT_EQ(Begin(65535, 65535, 2, 1).Run(BeginRastPattern), 0);
  EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
  EXPECT_EQ(MemoryBudget, before);
  EXPECT_EQ(CurrentJob().patterns.PatternStore, nullptr);
}

TEST_F(PatternDefinition, SelectionFindsTheNewestVisiblePattern) {
  auto define = [this](int16_t id, uint8_t persistence, uint8_t gray) {
    ASSERT_EQ(Begin(1, 1, 2, 0, persistence, id).Run(BeginRastPattern), 1);
    FeedData({gray, 0, 0, 0});
    ASSERT_EQ(Read(0, 1, 0).Run(ReadRastPattern), 1);
    ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
  };
  auto selected = [](int16_t id) -> int {
    if (SelectRasterPattern(id, false) != 1) return -1;
    return CurrentJob().patterns.brush.data->gray[0];
  };
  define(5, kSessionPattern, 10);
  define(5, kPagePattern, 20);
  EXPECT_EQ(selected(5), 20);
  ASSERT_EQ(PushGS(), 1);
  define(5, kTempPattern, 30);
  EXPECT_EQ(selected(5), 30);
  ASSERT_EQ(PopGS(), 1);
  EXPECT_EQ(selected(5), 20);  // the temporary pattern left with its level
  RemovePagePatterns();
  EXPECT_EQ(selected(5), 10);
  RemoveAllPatterns();
  EXPECT_EQ(selected(5), -1);
}

// --- realization ---

class PatternRealization : public PatternDefinition {
 protected:
  void SetUp() override {
    PatternDefinition::SetUp();
    ResetRecorderInputs();
  }
  void TearDown() override {
    ResetRecorderInputs();
    PatternDefinition::TearDown();
  }
  // Pattern 1: 8 x 2 pixels of 1-bit palette indices, upright at the
  // device origin, with `palette` (two entries) in force.
  void DefineIndexedPattern(uint8_t* palette) {
  SetTransform({1, 0, 0, 1, 0, 0});
  CurrentJob().colorState.colorSpace = kIndexedSpace;
  CurrentJob().colorState.palette = palette;
  CurrentJob().colorState.paletteEntries = 2;
  CurrentJob().colorState.paletteWhole = 1;
  ASSERT_EQ(Begin(8, 2, 0, 1).Run(BeginRastPattern), 1);
  FeedData({0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
  ASSERT_EQ(Read(0, 2, 0).Run(ReadRastPattern), 1);
  ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
  }
  // Downloads a w x h dither matrix (thresholds row by row) as the halftone
  // method; the pen and brush set after it take it.
  // With `originY`, the matrix's dither origin is (0, originY).
  void DownloadMatrix(uint16_t w, uint16_t h, const std::vector<uint8_t>& t, int originY = -1) {
    const uint32_t row = w % 4 ? (w + 3) & ~3u : w;
    std::vector<uint8_t> padded(row * h, 0);
    for (uint32_t i = 0; i < h; ++i) std::copy(t.begin() + i * w, t.begin() + (i + 1) * w, padded.begin() + i * row);
    FeedData(padded);
    AttrList method = AttrList()
                          .ubyte(aDitherMatrixDataType, 0)
                          .uint16_xy(aDitherMatrixSize, w, h)
                          .ubyte(aDitherMatrixDepth, 2);
    if (originY >= 0) method.uint16_xy(aDitherOrigin, 0, static_cast<uint16_t>(originY));
    ASSERT_EQ(method.Run(SetHalftoneMethod), 1);
  }
  // Pattern `id` of one gray at `destW` x `destH` device pixels, selected
  // for the brush.
  void SelectGrayPattern(uint8_t gray, uint16_t w, uint16_t destW, uint16_t destH, uint8_t persistence = 1,
                         int16_t id = 1) {
    ASSERT_EQ(AttrList()
                  .ubyte(aColorMapping, 0)
                  .ubyte(aColorDepth, 2)
                  .uint16(aSourceWidth, w)
                  .uint16(aSourceHeight, w)
                  .uint16_xy(aDestinationSize, destW, destH)
                  .sint16(aPatternDefineID, id)
                  .ubyte(aPatternPersistence, persistence)
                  .Run(BeginRastPattern),
              1);
    const uint32_t row = (w + 3) & ~3u;
    FeedData(std::vector<uint8_t>(row * w, gray));
    ASSERT_EQ(Read(0, w, 0).Run(ReadRastPattern), 1);
    ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
    ASSERT_EQ(AttrList().sint16(aPatternSelectID, id).Run(SetBrushSource), 1);
  }
  // Defines pattern 1 from a picture and selects it for the brush.
  void Select(const PatternPicture& p, uint16_t destW, uint16_t destH, bool origin, int16_t ox, int16_t oy) {
    ASSERT_EQ(AttrList()
                  .ubyte(aColorMapping, 0)
                  .ubyte(aColorDepth, 0)
                  .uint16(aSourceWidth, p.width())
                  .uint16(aSourceHeight, p.height())
                  .uint16_xy(aDestinationSize, destW, destH)
                  .sint16(aPatternDefineID, 1)
                  .ubyte(aPatternPersistence, 1)
                  .Run(BeginRastPattern),
              1);
    FeedData(rmtest::OneBitRows(p));
    ASSERT_EQ(Read(0, p.height(), 0).Run(ReadRastPattern), 1);
    ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
    AttrList brush = AttrList().sint16(aPatternSelectID, 1);
    if (origin) brush.sint16_xy(aPatternOrigin, ox, oy);
    ASSERT_EQ(brush.Run(SetBrushSource), 1) << CurrentJob().error.code;
  }
};

// The device dot the page should show at (x, y): the picture repeats from
// its origin at destW x destH device pixels.
bool ModelDot(const PatternPicture& p, int destW, int destH, int64_t ox, int64_t oy, int64_t x, int64_t y) {
  auto mod = [](int64_t v, int64_t m) { return ((v % m) + m) % m; };
  return p.black(static_cast<size_t>(mod(x - ox, destW) * p.width() / destW),
                 static_cast<size_t>(mod(y - oy, destH) * p.height() / destH));
}

TEST_F(PatternRealization, TilesMatchTheModelForSizesAndPhases) {
  struct Case {
    int w, h, destW, destH;
    bool origin;
    int ox, oy, tx, ty;
    int tileWords, tileRows;  // 0: no tile
  };
  const Case cases[] = {
      {8, 8, 8, 8, false, 0, 0, 0, 0, 1, 16},
      {8, 8, 8, 8, true, -1, -1, 0, 0, 1, 16},
      {8, 8, 8, 8, true, 7, 7, 0, 0, 1, 16},
      {5, 3, 5, 3, true, 3, 5, 100, 37, 5, 48},
      {6, 4, 12, 8, false, 0, 0, 13, 29, 3, 16},
      {37, 11, 37, 11, true, -20, 4, 0, 0, 0, 0},  // 37 words x 176 rows is too large
      {300, 300, 300, 300, true, 17, -9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.destW << "x" << c.destH << " origin " << c.ox
                                    << "," << c.oy);
    const PatternPicture p = rmtest::MarkedPicture(c.w, c.h);
    SetTransform({1, 0, 0, 1, static_cast<float>(c.tx), static_cast<float>(c.ty)});
    Select(p, static_cast<uint16_t>(c.destW), static_cast<uint16_t>(c.destH), c.origin, static_cast<int16_t>(c.ox),
           static_cast<int16_t>(c.oy));
    RealizedPattern* r = nullptr;
    ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
    const int64_t ox = c.tx + c.ox, oy = c.ty + c.oy;
    EXPECT_EQ(r->use.tileFlag, c.tileWords ? 1 : 0);
    if (c.tileWords) {
      EXPECT_EQ(r->tileWords, c.tileWords);
      EXPECT_EQ(r->tileHeight, c.tileRows);
      int wrong = 0;
      for (int y = 0; y < r->tileHeight; ++y)
        for (int x = 0; x < 32 * r->tileWords; ++x) {
          const bool dot = (r->tile[y * r->tileWords + x / 32] >> (31 - x % 32)) & 1;
          wrong += dot != ModelDot(p, c.destW, c.destH, ox, oy, x, y);
        }
      EXPECT_EQ(wrong, 0);
    }
    // Every pattern, tiled or not, gives the model's grays anywhere.
    int wrong = 0;
    for (int y = -40; y < 700; y += 7)
      for (int x = -33; x < 700; x += 3) wrong += (RealizedGrayAt(*r, x, y) == 0) != ModelDot(p, c.destW, c.destH, ox, oy, x, y);
    EXPECT_EQ(wrong, 0);
    RemoveAllPatterns();
  }
}

size_t ListLength(const RealizedPattern* r) {
  size_t n = 0;
  for (; r; r = r->next) ++n;
  return n;
}

// A second fill of the pattern finds the first one's realization when its
// dots fall the same way, and gets its own otherwise.
TEST_F(PatternRealization, FillsPlacedAlikeShareARealization) {
  struct Case {
    const char* what;
    Transform t;
    int16_t ox, oy;
    uint16_t destW, destH;  // 0: the pattern's own size
    bool pen;
    int phaseX;
    bool shared;
  };
  const Case cases[] = {
      {"the same placement", {1, 0, 0, 1, 40, 50}, 2, 3, 0, 0, false, 0, true},
      {"an origin one period on", {1, 0, 0, 1, 40, 50}, 10, 3, 0, 0, false, 0, true},
      {"another origin", {1, 0, 0, 1, 40, 50}, 3, 3, 0, 0, false, 0, false},
      {"another translation", {1, 0, 0, 1, 41, 50}, 2, 3, 0, 0, false, 0, false},
      {"a mirrored transform", {-1, 0, 0, 1, 40, 50}, 2, 3, 0, 0, false, 0, false},
      {"a turned transform", {0, 1, -1, 0, 40, 50}, 2, 3, 0, 0, false, 0, false},
      {"another destination size", {1, 0, 0, 1, 40, 50}, 2, 3, 16, 8, false, 0, false},
      {"the pen's halftone", {1, 0, 0, 1, 40, 50}, 2, 3, 0, 0, true, 0, false},
      {"another halftone phase", {1, 0, 0, 1, 40, 50}, 2, 3, 0, 0, false, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentJob().page.HalftonePhaseX = 0;
    // A gray pattern, so that the halftone cells take part.
    ASSERT_EQ(Begin(8, 4, 2).Run(BeginRastPattern), 1);
    std::vector<uint8_t> rows(32);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 8);
    FeedData(rows);
    ASSERT_EQ(Read(0, 4, 0).Run(ReadRastPattern), 1);
    ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
    SetTransform({1, 0, 0, 1, 40, 50});
    ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, 2, 3).Run(SetBrushSource), 1);
    RealizedPattern* first = nullptr;
    ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &first), 1);

    SetTransform(c.t);
    CurrentJob().page.HalftonePhaseX = static_cast<uint16_t>(c.phaseX);
    AttrList again = AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, c.ox, c.oy);
    if (c.destW) again.uint16_xy(aNewDestinationSize, c.destW, c.destH);
    ASSERT_EQ(again.Run(c.pen ? SetPenSource : SetBrushSource), 1) << CurrentJob().error.code;
    RealizedPattern* second = nullptr;
    ASSERT_EQ(RealizePattern(c.pen ? &CurrentJob().colorState.penPattern : &CurrentJob().colorState.brushPattern, &second), 1);
    EXPECT_EQ(second == first, c.shared);
    EXPECT_EQ(ListLength(CurrentJob().patterns.pageRealizations), c.shared ? 1u : 2u);
    // An upright placement shows the pattern from its own origin, also
    // through a realization made for an earlier fill.
    if (c.t.a == 1 && c.t.d == 1 && !c.destW) {
      const int64_t ox = static_cast<int64_t>(c.t.tx) + c.ox, oy = static_cast<int64_t>(c.t.ty) + c.oy;
      int wrong = 0;
      for (int64_t y = -20; y < 90; y += 3)
        for (int64_t x = -20; x < 90; ++x)
          wrong += RealizedGrayAt(*second, x, y) != rows[((y - oy) % 4 + 4) % 4 * 8 + ((x - ox) % 8 + 8) % 8];
      EXPECT_EQ(wrong, 0);
    }
    RemoveAllPatterns();
    EXPECT_EQ(CurrentJob().patterns.pageRealizations, nullptr);
  }
}

// An indexed pattern keeps the grays of the palette it was realized with:
// another palette makes another realization, the same one finds it again.
TEST_F(PatternRealization, IndexedPatternsShareOnlyUnderTheSamePalette) {
  uint8_t palette[2] = {0, 255};
  DefineIndexedPattern(palette);
  const auto realize = [] {
    RealizedPattern* r = nullptr;
    EXPECT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1) << CurrentJob().error.code;
    EXPECT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
    return r;
  };
  RealizedPattern* first = realize();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(realize(), first);
  palette[0] = 255;
  palette[1] = 0;
  RealizedPattern* inverted = realize();
  ASSERT_NE(inverted, nullptr);
  EXPECT_NE(inverted, first);
  EXPECT_EQ(RealizedGrayAt(*first, 0, 0), 255);  // index 1 under the first palette
  EXPECT_EQ(RealizedGrayAt(*inverted, 0, 0), 0);
  palette[0] = 0;
  palette[1] = 255;
  EXPECT_EQ(realize(), first);
  EXPECT_EQ(ListLength(CurrentJob().patterns.pageRealizations), 2u);
  CurrentJob().colorState.palette = nullptr;
}

// A direct pattern defined in one colour space and painted in another gets
// the conversion code of the pair, or is refused; what it paints are the
// grays it was defined with (an inverted-RGB pattern is inverted once, when
// its rows are stored, and never again).
TEST_F(PatternRealization, PatternsUsedInAnotherSpaceTakeTheirConversionCode) {
  struct Case {
    const char* what;
    int32_t defined;  // colour space at BeginRastPattern
    uint8_t depth;
    uint16_t width;
    int32_t used;     // colour space at SetBrushSource
    int32_t code;     // conversion, when accepted
    uint16_t error;   // else the error
    uint8_t subsystem, detail;
  };
  const Case cases[] = {
      {"gray in gray", kGraySpace, 2, 2, kGraySpace, kConvertNone},
      {"1-bit gray in gray", kGraySpace, 0, 2, kGraySpace, kConvertNone},
      {"gray in RGB", kGraySpace, 2, 2, kRgbSpace, kConvertGrayToRgb},
      {"gray in calibrated RGB", kGraySpace, 2, 2, kCrgbSpace, kConvertGrayToRgb},
      {"gray in inverted RGB", kGraySpace, 2, 2, kInvertedRgbSpace, kConvertGrayToInvertedRgb},
      {"gray in sRGB", kGraySpace, 2, 2, kSrgbSpace, kConvertGrayToSrgb},
      {"RGB column in gray", kRgbSpace, 2, 1, kGraySpace, kConvertRgbToGray},
      {"RGB in inverted RGB", kRgbSpace, 2, 2, kInvertedRgbSpace, kConvertRgbToInvertedRgb},
      {"RGB in sRGB", kRgbSpace, 2, 2, kSrgbSpace, kConvertNone},
      {"inverted RGB column in gray", kInvertedRgbSpace, 2, 1, kGraySpace, kConvertInvertedRgbToGray},
      {"inverted RGB in RGB", kInvertedRgbSpace, 2, 2, kRgbSpace, kConvertInvertedRgbToRgb},
      {"sRGB column in gray", kSrgbSpace, 2, 1, kGraySpace, kConvertCalibratedToGray},
      {"sRGB in inverted RGB", kSrgbSpace, 2, 2, kInvertedRgbSpace, kConvertCalibratedToInvertedRgb},
      {"sRGB in RGB", kSrgbSpace, 2, 2, kRgbSpace, kConvertNone},
      {"RGB two pixels wide in gray", kRgbSpace, 2, 2, kGraySpace, 0, InternalError, KERNEL, 121},
      {"calibrated RGB two pixels wide in gray", kCrgbSpace, 2, 2, kGraySpace, 0, InternalError, KERNEL, 121},
      {"1-bit gray in RGB", kGraySpace, 0, 2, kRgbSpace, 0, InternalError, IMAGE, 27},
      {"4-bit gray in inverted RGB", kGraySpace, 1, 2, kInvertedRgbSpace, 0, InternalError, IMAGE, 27},
      {"RGB in the percentage space", kRgbSpace, 2, 2, kPercentSpace, 0, InternalError, IMAGE, 27},
  };
  const uint8_t rgb[8] = {200, 40, 10, 0, 90, 250, 0, 0};  // two triples, padded to 8
  const uint8_t gray[4] = {30, 220, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTransform({1, 0, 0, 1, 0, 0});
    CurrentJob().colorState.colorSpace = c.defined;
    CurrentJob().colorState.plainColorSpace = 0;
    const bool triples = c.defined != kGraySpace;
    ASSERT_EQ(Begin(c.width, 1, c.depth).Run(BeginRastPattern), 1) << CurrentJob().error.code;
    if (triples)
      FeedData(std::vector<uint8_t>(rgb, rgb + (c.width == 1 ? 4 : 8)));
    else
      FeedData(std::vector<uint8_t>(gray, gray + 4));
    ASSERT_EQ(Read(0, 1, 0).Run(ReadRastPattern), 1) << CurrentJob().error.code;
    ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
    const std::vector<uint8_t> defined = Grays();

    CurrentJob().colorState.colorSpace = c.used;
    ClearXlError();
    const int result = AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource);
    if (c.error) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(Failed(c.error, c.subsystem)) << CurrentJob().error.code << " " << int(CurrentJob().error.subsystem);
      EXPECT_EQ(CurrentJob().error.detailCode, c.detail);
    } else {
      ASSERT_EQ(result, 1) << CurrentJob().error.code;
      EXPECT_EQ(CurrentJob().patterns.brush.conversion, c.code);
      RealizedPattern* r = nullptr;
      ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
      EXPECT_EQ(r->conversion, c.code);
      for (uint16_t x = 0; x < c.width; ++x) EXPECT_EQ(RealizedGrayAt(*r, x, 0), defined[x]) << x;
    }
    RemoveAllPatterns();
  }
  ClearXlError();
}

// Palette indices take the palette in force: of the sample depth's size,
// whole; outside an indexed space only a palette of the pattern's own base
// space (still set) serves. Under an indexed space any base space serves:
// the indices map through the palette's grays.
TEST_F(PatternRealization, IndexedPatternsNeedAMatchingPalette) {
  uint8_t palette[2] = {0, 255};
  uint8_t cut[2] = {0, 255};
  struct Case {
    const char* what;
    int32_t space, base;
    uint8_t* palette;
    uint16_t entries;
    int32_t whole;
    uint16_t error;  // 0: accepted
  };
  const Case cases[] = {
      {"the same palette", kIndexedSpace, kRgbSpace, palette, 2, 1, 0},
      {"no palette set", kGraySpace, kRgbSpace, nullptr, 0, 1, ImagePaletteMismatch},
      {"a palette of another base space", kIndexedSpace, kGraySpace, palette, 2, 1, 0},
      {"RGB space with the RGB palette still set", kRgbSpace, kRgbSpace, palette, 2, 1, 0},
      {"gray space with the RGB palette still set", kGraySpace, kRgbSpace, palette, 2, 1, ImagePaletteMismatch},
      {"a palette of four entries", kIndexedSpace, kRgbSpace, palette, 4, 1, ImagePaletteMismatch},
      {"a palette cut to 256 entries", kIndexedSpace, kRgbSpace, cut, 2, 0, ImagePaletteMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentJob().colorState.paletteBase = kRgbSpace;
    DefineIndexedPattern(palette);  // indexed, base RGB
    CurrentJob().colorState.colorSpace = c.space;
    CurrentJob().colorState.paletteBase = c.base;
    CurrentJob().colorState.palette = c.palette;
    CurrentJob().colorState.paletteEntries = c.entries;
    CurrentJob().colorState.paletteWhole = c.whole;
    ClearXlError();
    const int result = AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource);
    EXPECT_EQ(result, c.error ? 0 : 1) << CurrentJob().error.code << " " << int(CurrentJob().error.subsystem);
    if (c.error) {
      EXPECT_TRUE(Failed(c.error, IMAGE)) << CurrentJob().error.code;
    }
    RemoveAllPatterns();
  }
  // Indices defined with no palette at all.
  CurrentJob().colorState.colorSpace = kGraySpace;
  ASSERT_EQ(Begin(8, 1, 0, 1).Run(BeginRastPattern), 1);
  FeedData({0xF0, 0, 0, 0});
  ASSERT_EQ(Read(0, 1, 0).Run(ReadRastPattern), 1);
  ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
  EXPECT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 0);
  EXPECT_TRUE(Failed(MissingPalette, IMAGE));
  // Once realized under a palette (of its own gray base), the same pattern
  // is no longer missing one: another placement in the gray space takes
  // the gray palette still set.
  CurrentJob().colorState.colorSpace = kIndexedSpace;
  CurrentJob().colorState.paletteBase = kGraySpace;
  CurrentJob().colorState.palette = palette;
  CurrentJob().colorState.paletteEntries = 2;
  CurrentJob().colorState.paletteWhole = 1;
  ClearXlError();
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1) << CurrentJob().error.code;
  RealizedPattern* r = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
  CurrentJob().colorState.colorSpace = kGraySpace;
  EXPECT_EQ(AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, 3, 0).Run(SetBrushSource), 1)
      << CurrentJob().error.code;
  CurrentJob().colorState.palette = nullptr;
  RemoveAllPatterns();
  ClearXlError();
}

// A palette-index pattern selected where a realization placed alike was
// made takes that realization's grays back when the palette in force
// cannot give them: here there is none at all. (With a usable palette the
// indices take it, so that a changed palette is never hidden by an older
// realization.)
TEST_F(PatternRealization, IndexedPatternsFoundRealizedNeedNoPalette) {
  uint8_t palette[2] = {255, 0};
  DefineIndexedPattern(palette);
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  RealizedPattern* first = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &first), 1);
  EXPECT_EQ(RealizedGrayAt(*first, 0, 0), 0);  // index 1
  CurrentJob().colorState.colorSpace = kGraySpace;
  CurrentJob().colorState.palette = nullptr;
  CurrentJob().colorState.paletteEntries = 0;
  ClearXlError();
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1) << CurrentJob().error.code;
  EXPECT_EQ(CurrentJob().patterns.brush.realizeAgain, 0);
  RealizedPattern* again = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &again), 1);
  EXPECT_EQ(again, first);
  // Placed elsewhere, there is no realization to take and no palette.
  EXPECT_EQ(AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, 3, 0).Run(SetBrushSource), 0);
  EXPECT_TRUE(Failed(ImagePaletteMismatch, IMAGE));
  RemoveAllPatterns();
  ClearXlError();
}

// The source operator tells the next fill whether a realization made so far
// places the pattern as it does; when none does, the fill makes a new one
// without searching, and later fills of the same selection find that one.
TEST_F(PatternRealization, RealizeAgainFlagFollowsThePlacement) {
  const PatternPicture p = rmtest::MarkedPicture(8, 8);
  SetTransform({1, 0, 0, 1, 0, 0});
  Select(p, 8, 8, true, 2, 3);
  EXPECT_EQ(CurrentJob().patterns.brush.realizeAgain, 1);
  RealizedPattern* first = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &first), 1);
  EXPECT_EQ(CurrentJob().patterns.brush.realizeAgain, 0);
  RealizedPattern* again = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &again), 1);
  EXPECT_EQ(again, first);
  const struct {
    const char* what;
    int16_t ox, oy;
    float tx;
    int flag;
  } cases[] = {{"the same origin", 2, 3, 0, 0},
               {"an origin one period on", 10, 11, 0, 0},
               {"another origin", 3, 3, 0, 1},
               {"another translation", 2, 3, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTransform({1, 0, 0, 1, c.tx, 0});
    ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, c.ox, c.oy).Run(SetBrushSource), 1);
    EXPECT_EQ(CurrentJob().patterns.brush.realizeAgain, c.flag);
  }
}

// Each allocation of a realization can fail: the fill fails with
// InsufficientMemory, nothing it took stays behind, and realizations made
// before are untouched. Finding an earlier realization allocates nothing.
int g_allocsLeft = -1;
void* FailingAlloc(size_t n) {
  if (g_allocsLeft == 0) return nullptr;  // this request and every later one
  --g_allocsLeft;
  return std::malloc(n);
}

TEST_F(PatternRealization, FailedRealizationsLeaveNothingBehind) {
  uint8_t palette[2] = {0, 255};
  DefineIndexedPattern(palette);
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  RealizedPattern* kept = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &kept), 1);
  const int32_t refs = CurrentJob().patterns.PatternStore->data->refCount;
  int64_t budget = MemoryBudget;
  RealizedPattern* again = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &again), 1);
  EXPECT_EQ(again, kept);
  EXPECT_EQ(MemoryBudget, budget);

  // Another origin needs its own: the record, the gray copy, the tile.
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).sint16_xy(aPatternOrigin, 1, 0).Run(SetBrushSource), 1);
  for (int fail = 0; fail < 3; ++fail) {
    SCOPED_TRACE(fail);
    budget = MemoryBudget;
    CurrentJob().page.PageOutOfMemory = 0;
    g_allocsLeft = fail;
    g_heap.alloc = FailingAlloc;
    RealizedPattern* r = nullptr;
    const int result = RealizePattern(&CurrentJob().colorState.brushPattern, &r);
    ResetHeapOps();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
    EXPECT_EQ(MemoryBudget, budget);
    EXPECT_EQ(CurrentJob().patterns.pageRealizations, kept);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(CurrentJob().patterns.PatternStore->data->refCount, refs);
  }
  CurrentJob().page.PageOutOfMemory = 0;
  RealizedPattern* other = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &other), 1);
  EXPECT_NE(other, kept);
  EXPECT_EQ(other->use.tileFlag, 1);
  CurrentJob().colorState.palette = nullptr;
}

TEST_F(PatternRealization, TileSizesThatOverflowGiveNoTile) {
  // lcm(65535, 32) x lcm(65535, 16) rows does not fit 32 bits.
  SetTransform({1, 0, 0, 1, 0, 0});
  Select(rmtest::MarkedPicture(3, 3), 65535, 65535, false, 0, 0);
  RealizedPattern* r = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
  EXPECT_EQ(r->use.tileFlag, 0);
  EXPECT_EQ(PatternLcm(UINT64_MAX / 2, UINT64_MAX / 3), 0u);
  EXPECT_EQ(PatternLcm(65535, 32), 2097120u);
}

// The origin's integer part is wrapped into -32768..32767 for every
// translation a float holds: past 2^24 the translation is whole and is
// reduced before the pattern origin's whole pixels are added, so nothing
// of either is lost; one that is not finite places the pattern as a
// translation of 0 would. (Upright transform, a period of 100 dots.)
TEST_F(PatternRealization, OriginsWrapForEveryTranslation) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float tx;
    int16_t patternOriginX;  // given with the brush
    int64_t originX;         // reduced modulo the period, the sign kept
  } cases[] = {
      {"2^24 + 6, back by 10", 16777222.0f, -10, -4},
      {"-(2^24 + 6), on by 10", -16777222.0f, 10, 4},
      {"1e20, a multiple of 65536", 1e20f, 7, 7},
      {"-5e35", -5e35f, -3, -3},
      {"32767.5 and 1 more: wraps to -32768", 32767.5f, 1, -68},
      {"the largest float", std::numeric_limits<float>::max(), 99, 99},
      {"infinity", inf, 3, 3},
      {"minus infinity", -inf, -3, -3},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectedPattern s{};
    s.width = s.height = s.destWidth = s.destHeight = 100;
    s.a = s.d = 1;
    s.tx = c.tx;
    s.ty = 0;
    PatternReference ref{};
    ref.originX = c.patternOriginX;
    ref.given = kPatternOriginGiven;
    RealizedPattern r{};
    PlacePattern(s, ref, &r);
    EXPECT_EQ(r.periodX, 100);
    EXPECT_EQ(r.originX, c.originX);
    EXPECT_EQ(r.originY, 0);
  }
}

// A cell of 10240 bytes or more (kind 2, here of a 101 x 101 matrix): its
// dots repeat every width columns, and pattern pixels of its gray show them.
TEST_F(PatternRealization, Kind2HalftoneCellsPaintPatternPixels) {
  std::vector<uint8_t> t(101 * 101, 1);
  for (int y = 0; y < 101; ++y)
    for (int x = 0; x < 32; x += 2) t[y * 101 + x] = 200;  // the first 32 columns alternate
  DownloadMatrix(101, 101, t);
  SelectGrayPattern(128, 1, 1, 1);
  RealizedPattern* r = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
  EXPECT_EQ(r->use.tileFlag, 0);  // 101 x 101 cells make the tile too large
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = 0;
  uint32_t rows[4] = {};
  RenderRealization(r, 0, 0, 2, 2, rows);
  EXPECT_EQ(rows[0], 0xAAAAAAAAu);
  EXPECT_EQ(rows[2], 0xAAAAAAAAu);
  EXPECT_EQ(rows[1], 0u);  // columns 32-63 of the cell are clear
}

// A session pattern realized under a downloaded matrix outlives the page
// whose cell pool held its cells; the pool is freed and the next page's
// cells are made where they were. A realization made under a downloaded
// matrix is found again only within the pool generation it was made in;
// built-in cells never move, and their realizations are still shared.
TEST_F(PatternRealization, ACellMadeAgainAtAFreedCellsAddressGetsItsOwnRealization) {
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = 0;
  auto realize = [] {
    RealizedPattern* r = nullptr;
    EXPECT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
    return r;
  };
  DownloadMatrix(2, 1, {200, 1});  // gray 128: every other dot, from the first
  SelectGrayPattern(128, 8, 8, 8, kSessionPattern);
  RealizedPattern* first = realize();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->use.tileFlag, 1);
  EXPECT_EQ(first->tile[0], 0xAAAAAAAAu);
  EXPECT_EQ(realize(), first) << "the same matrix, the same realization";

  FreeBlockChain(TakeDitherCellChain());  // the page's cells go
  DownloadMatrix(2, 1, {1, 200});         // and the next ones are made where they were
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  RealizedPattern* second = realize();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  ASSERT_EQ(second->use.tileFlag, 1);
  EXPECT_EQ(second->tile[0], 0x55555555u);
  EXPECT_EQ(realize(), second);

  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).Run(SetHalftoneMethod), 1);  // the built-in halftone
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  RealizedPattern* builtIn = realize();
  EXPECT_NE(builtIn, second);
  FreeBlockChain(TakeDitherCellChain());
  EXPECT_EQ(realize(), builtIn) << "built-in cells stay where they are";
}

// A realization keeps the halftone it was made under: one made under a
// downloaded matrix carries a private copy of it and of its cells, one made
// under the device halftone uses the page's built-in cells. A pattern too
// large for a tile is rendered again at every group it is played in, so
// its halftone must survive a later halftone method, a new brush, and the
// page's cell pool being freed and made again (cells at the same addresses
// with other dots).
TEST_F(PatternRealization, RealizationsKeepTheHalftoneTheyWereMadeUnder) {
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = 0;
  struct Case {
    const char* what;
    bool downloaded;     // made under the downloaded matrix, else under the device halftone
    bool poolFreed;      // the cell pool freed before the second render
  };
  const Case cases[] = {
      {"downloaded matrix, then another method", true, false},
      {"downloaded matrix, then another method and a new pool", true, true},
      {"device halftone, then a downloaded method", false, false},
      {"device halftone, then a downloaded method and a new pool", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.downloaded)
      DownloadMatrix(2, 1, {200, 1});  // gray 128: every other dot, from the first
    else
      ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).Run(SetHalftoneMethod), 1);
    SelectGrayPattern(128, 1, 300, 300);  // 300 x 300 dots: no tile
    RealizedPattern* r = nullptr;
    ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
    ASSERT_EQ(r->use.tileFlag, 0);
    uint32_t made[2 * 4] = {};
    RenderRealization(r, 0, 0, 2, 4, made);
    if (c.downloaded) {
      for (uint32_t w : made) EXPECT_EQ(w, 0xAAAAAAAAu);
    } else {
      const auto* cell = reinterpret_cast<const uint32_t*>(BuiltInHalftoneTable()[128].cell);
      ASSERT_EQ(cell[1], 1u);  // one word a row
      for (int y = 0; y < 4; ++y)
        for (int w = 0; w < 2; ++w) EXPECT_EQ(made[y * 2 + w], cell[4 + y % cell[2]]);
    }

    // Another halftone for what follows, with its cells made in the pool.
    if (c.poolFreed) FreeBlockChain(TakeDitherCellChain());
    DownloadMatrix(2, 1, {1, 200});
    ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
    BrushCell other{};
    CurrentJob().recorderInputs.brushCell(128, 2, &other);
    ASSERT_EQ(reinterpret_cast<const uint32_t*>(other.cell)[4], 0x55555555u);

    uint32_t later[2 * 4] = {};
    RenderRealization(r, 0, 0, 2, 4, later);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(later[i], made[i]) << "word " << i;
    RemovePagePatterns();
    FreeUnusedPatternRecords();
    r = nullptr;
    FreeBlockChain(TakeDitherCellChain());
  }
}

// Under a private colour state (a downloaded matrix) the cells' rows start
// at the pattern's own dither origin, as that matrix's fills on the page
// start them: line y shows cell row (y - origin y) mod H, whatever the
// page's pattern phase. The device halftone keeps the page's phase.
TEST_F(PatternRealization, PrivateColorStateCellsStartAtTheDitherOrigin) {
  CurrentJob().page.HalftonePhaseX = 0;
  CurrentJob().page.PatternPhaseY = 2;
  struct Case {
    uint16_t destSize;  // 8: a tile is made; 300: rendered over each area
    int originY;
  };
  const Case cases[] = {{300, 0}, {300, 1}, {300, 3}, {8, 0}, {8, 1}, {8, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.destSize << ", origin y " << c.originY);
    // Gray 128 under a 2 x 4 matrix: its row 0 black, rows 1-3 white.
    DownloadMatrix(2, 4, {200, 200, 1, 1, 1, 1, 1, 1}, c.originY);
    ASSERT_EQ(CurrentJob().colorState.matrix.originY, c.originY);
    SelectGrayPattern(128, 1, c.destSize, c.destSize);
    RealizedPattern* r = nullptr;
    ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
    uint32_t rows[8] = {};
    if (c.destSize == 8) {
      ASSERT_EQ(r->use.tileFlag, 1);
      ASSERT_EQ(r->tileWords, 1);
      ASSERT_GE(r->tileHeight, 8);
      std::copy(r->tile, r->tile + 8, rows);
    } else {
      ASSERT_EQ(r->use.tileFlag, 0);
      RenderRealization(r, 0, 0, 1, 8, rows);
    }
    for (int y = 0; y < 8; ++y)
      EXPECT_EQ(rows[y], (y - c.originY + 4) % 4 == 0 ? 0xFFFFFFFFu : 0u) << "line " << y;
    RemovePagePatterns();
    FreeUnusedPatternRecords();
  }
  // The device halftone's cells keep the page's phase: line y, cell row y + 2.
  ASSERT_EQ(AttrList().ubyte(aDeviceMatrix, 0).Run(SetHalftoneMethod), 1);
  SelectGrayPattern(128, 1, 300, 300);
  RealizedPattern* r = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
  uint32_t rows[4] = {};
  RenderRealization(r, 0, 0, 1, 4, rows);
  const auto* cell = reinterpret_cast<const uint32_t*>(BuiltInHalftoneTable()[128].cell);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[y], cell[4 + (y + 2) % cell[2]]) << "line " << y;
}

// Two fills of one pattern under matrices alike but for their dither origin
// start their cells' rows apart: they share no realization.
TEST_F(PatternRealization, DitherOriginsApartShareNoRealization) {
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = 0;
  DownloadMatrix(2, 4, {200, 200, 1, 1, 1, 1, 1, 1}, 0);
  SelectGrayPattern(128, 1, 300, 300);
  RealizedPattern* first = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &first), 1);
  DownloadMatrix(2, 4, {200, 200, 1, 1, 1, 1, 1, 1}, 1);
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  RealizedPattern* second = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &second), 1);
  EXPECT_NE(first, second);
  uint32_t a[4] = {}, b[4] = {};
  RenderRealization(first, 0, 0, 1, 4, a);
  RenderRealization(second, 0, 0, 1, 4, b);
  EXPECT_EQ(a[0], 0xFFFFFFFFu);
  EXPECT_EQ(b[1], 0xFFFFFFFFu);
  EXPECT_EQ(b[0], 0u);
}

// The tile holds whole repeats of the halftone cells it copies: an 8 x 8
// pattern of a mid gray at one dot a pixel under the 32 x 32 device cell
// gets a tile of 32 x 32, every row of it the cell's. A tile only as high
// as the pattern's period rounded to 16 rows (32 x 16) would print the
// cell's first 16 rows twice and never its last 16.
TEST_F(PatternRealization, TilesHoldWholeHalftoneCells) {
  ASSERT_EQ(Begin(8, 8, 2).Run(BeginRastPattern), 1);
  FeedData(std::vector<uint8_t>(64, 128));
  ASSERT_EQ(Read(0, 8, 0).Run(ReadRastPattern), 1);
  ASSERT_EQ(AttrList().Run(EndRastPattern), 1);
  ASSERT_EQ(AttrList().sint16(aPatternSelectID, 1).Run(SetBrushSource), 1);
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = 0;
  BrushCell cell{};
  CurrentJob().recorderInputs.brushCell(128, 2, &cell);
  ASSERT_EQ(cell.deviceHalftone, 1);
  const auto* rec = reinterpret_cast<const uint32_t*>(cell.cell);
  ASSERT_EQ(rec[1], 1u);
  ASSERT_EQ(rec[2], 32u);
  RealizedPattern* r = nullptr;
  ASSERT_EQ(RealizePattern(&CurrentJob().colorState.brushPattern, &r), 1);
  ASSERT_EQ(r->use.tileFlag, 1);
  EXPECT_EQ(r->tileWords, 1);
  ASSERT_EQ(r->tileHeight, 32);
  int wrong = 0;
  for (int y = 0; y < 32; ++y) wrong += r->tile[y] != rec[4 + y];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace rm

namespace rm {
namespace {

// --- whole jobs ---

struct JobResult {
  uint32_t result;
  XlJobError error;
};

JobResult RunJob(const rmtest::XlStream& s, rmtest::FakeOutput& out) {
  JobResult r{};
  r.result = out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20);
  GetJobError(&r.error);
  return r;
}

rmtest::XlStream PageStart() {
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  return s;
}

TEST(PatternJobs, PatternFillsLandOnThePageAsTheModelSays) {
  const PatternPicture p = rmtest::MarkedPicture(7, 5);
  rmtest::XlStream s = PageStart();
  rmtest::DefinePattern(s, 3, p, kPagePattern, 14, 5);
  rmtest::PatternBrush(s, 3, true, 2, -1);
  rmtest::Rectangle(s, 100, 100, 900, 1400);  // across band boundaries
  const size_t pause = s.size();
  s.endPage().closeDataSource().endSession();
  rmtest::FakeOutput out;
  out.pauses = {pause};
  int wrong = -1, black = 0;
  out.onPause = [&](size_t) {
    const rmtest::PagePixels page = rmtest::RecordedPage();
    const Transform& t = CurrentJob().graphicsState.CurrentTransform;
    const int64_t ox = static_cast<int64_t>(t.tx) + 2, oy = static_cast<int64_t>(t.ty) - 1;
    wrong = 0;
    for (int y = 102; y < 1398; ++y)
      for (int x = 102; x < 898; ++x) {
        const int dx = x + static_cast<int>(t.tx), dy = y + static_cast<int>(t.ty);
        const bool dot = page.Black(dx, dy);
        black += dot;
        wrong += dot != ModelDot(p, 14, 5, ox, oy, dx, dy);
      }
  };
  const JobResult r = RunJob(s, out);
  EXPECT_EQ(r.result, kJobCompleted) << r.error.name;
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(black, 1000);
  EXPECT_EQ(CurrentJob().patterns.pageRealizations, nullptr);  // freed once the page had printed
}

// A pattern selected under a translation far beyond the device is placed
// as its rule gives: the origin's integer part wrapped into -32768..32767.
// A float translation of 2^40 dots or more is a whole multiple of 65536, so
// the pattern's origin is the device origin (plus the pattern origin given
// with the brush); one that is not finite has no integer part and is placed
// at the device origin too. The page operators make such translations from
// ordinary values (PatternFromAFarTranslationPage); the origin once went
// through a 64-bit integer that cannot hold 5e35. The rectangle filled under
// the far transformation is off the page; the one filled after
// SetPageDefaultCTM shows the placement.
TEST(PatternJobs, ATranslationFarOffTheDevicePlacesThePatternFromItsWrappedOrigin) {
  struct Case {
    const char* what;
    int16_t ox, oy;
    bool nearFloatLimit;
    bool patternOrigin;
  } cases[] = {
      {"about 5e35 dots right and down", 1000, 1000, false, false},
      {"about 5e35 dots right and down, with a pattern origin", 1000, 1000, false, true},
      {"about 7e35 dots left and up, with a pattern origin", -1000, -1200, false, true},
      {"past what a float holds", 1000, 1000, true, false},
      {"past what a float holds, left and up, with a pattern origin", -1000, -1000, true, true},
  };
  const PatternPicture p = rmtest::MarkedPicture(7, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmtest::XlStream s;
    s.beginSession().openDataSource();
    rmtest::PatternFromAFarTranslationPage(s, c.ox, c.oy, c.nearFloatLimit, c.patternOrigin);
    s.closeDataSource().endSession();
    rmtest::FakeOutput out;
    const JobResult r = RunJob(s, out);
    ASSERT_EQ(r.result, kJobCompleted) << r.error.name;
    ASSERT_EQ(out.pages.size(), 1u);
    const int64_t ox = c.patternOrigin ? 2 : 0, oy = c.patternOrigin ? -1 : 0;
    int wrong = 0, black = 0;
    for (int y = 102; y < 1398; ++y)
      for (int x = 102; x < 898; ++x) {
        const bool dot = out.pages[0].Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        black += dot;
        wrong += dot != ModelDot(p, 14, 5, ox, oy, x, y);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(black, 1000);
    size_t inRectangle = 0;  // its edges included
    for (uint32_t y = 98; y < 1403; ++y)
      for (uint32_t x = 98; x < 903; ++x) inRectangle += out.pages[0].Black(x, y);
    EXPECT_EQ(out.pages[0].BlackCount(), inRectangle) << "nothing on the page but the rectangle";
  }
}

// The bad-input sweep's job (render/testing/far_pattern_origin.pxl) and the
// job fuzzer's seed: a page of each far translation above, under the
// pattern brush with and without a pattern origin.
TEST(PatternJobs, SweepJobAndFuzzSeedOfFarTranslationsAreWhatTheBuildersMake) {
  rmtest::XlStream all;
  all.beginSession().openDataSource();
  for (const bool nearFloatLimit : {false, true})
    for (const bool patternOrigin : {false, true}) {
      rmtest::PatternFromAFarTranslationPage(all, 1000, 1000, nearFloatLimit, patternOrigin);
      rmtest::PatternFromAFarTranslationPage(all, -1000, -1200, nearFloatLimit, patternOrigin);
    }
  all.closeDataSource().endSession();
  rmtest::CheckMadeFile("render/testing/far_pattern_origin.pxl", rmtest::WrapJob(all));
  std::vector<uint8_t> seed{0};  // one copy
  seed.insert(seed.end(), all.bytes().begin(), all.bytes().end());
  rmtest::CheckMadeFile("render/testing/corpus/job_fuzz/pattern_from_a_far_translation", seed);
}

// An image under a null brush is recorded with brush id 0 (white), not the
// black brush: a raster operation that takes the brush sees white. The
// image is black all over (1-bit samples 0).
TEST(PatternJobs, ImagesUnderANullBrushTakeTheWhiteBrush) {
  struct Case {
    uint8_t rop;
    int black;  // of the 60 x 36 pixels inside the image
  } cases[] = {{0xCC, 60 * 36}, {0xF0, 0}};  // the source; the brush
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ROP " << int(c.rop));
    rmtest::XlStream s = PageStart();
    s.ubyte(0).attr(4).op(0x63);  // NullBrush
    rmtest::Rop(s, c.rop);
    const uint16_t w = 64, h = 40;
    s.sint16_xy(200, 300).attr(aPoint).op(0x6B);
    s.ubyte(0).attr(aColorMapping).ubyte(0).attr(aColorDepth).uint16(w).attr(aSourceWidth).uint16(h).attr(aSourceHeight)
        .uint16_xy(w, h).attr(aDestinationSize).op(0xB0);
    s.uint16(0).attr(aStartLine).uint16(h).attr(aBlockHeight).ubyte(0).attr(aCompressMode).op(0xB1);
    s.data(std::vector<uint8_t>(static_cast<size_t>(w / 8) * h, 0x00));
    s.op(0xB2);
    const size_t pause = s.size();
    s.endPage().closeDataSource().endSession();
    rmtest::FakeOutput out;
    out.pauses = {pause};
    int black = -1;
    out.onPause = [&](size_t) {
      const rmtest::PagePixels page = rmtest::RecordedPage();
      const Transform& t = CurrentJob().graphicsState.CurrentTransform;
      black = 0;
      for (int y = 302; y < 300 + h - 2; ++y)
        for (int x = 202; x < 200 + w - 2; ++x) black += page.Black(x + static_cast<int>(t.tx), y + static_cast<int>(t.ty));
    };
    const JobResult r = RunJob(s, out);
    EXPECT_EQ(r.result, kJobCompleted) << r.error.name;
    EXPECT_EQ(black, c.black);
  }
}

// A page of thousands of fills with one pattern keeps one realization for
// them, alive until the page has played every group it is named in; a
// second origin has its own.
TEST(PatternJobs, ManyFillsOfOnePatternShareTheirRealization) {
  const PatternPicture p = rmtest::MarkedPicture(6, 5);
  rmtest::XlStream s = PageStart();
  rmtest::DefinePattern(s, 4, p, kPagePattern);
  constexpr int kFills = 2400;
  for (int i = 0; i < kFills; ++i) {
    const int16_t x = static_cast<int16_t>(100 + i % 40 * 20), y = static_cast<int16_t>(100 + i / 40 * 30);
    rmtest::PatternBrush(s, 4, true, i < kFills / 2 ? 1 : 3, 2);  // two origins, half the page each
    rmtest::Rectangle(s, x, y, static_cast<int16_t>(x + 16), static_cast<int16_t>(y + 26));
  }
  const size_t pause = s.size();
  s.endPage().closeDataSource().endSession();
  rmtest::FakeOutput out;
  out.pauses = {pause};
  size_t realizations = 0;
  int32_t groups = 0, left = -1;
  int wrong = -1, black = 0;
  out.onPause = [&](size_t) {
    for (const RealizedPattern* r = CurrentJob().patterns.pageRealizations; r; r = r->next) {
      ++realizations;
      groups += r->use.bandsLeft;
    }
    const rmtest::PagePixels page = rmtest::RecordedPage();
    // Playing every band once plays each counted group once.
    left = 0;
    for (const RealizedPattern* r = CurrentJob().patterns.pageRealizations; r; r = r->next) left += r->use.bandsLeft;
    const Transform& t = CurrentJob().graphicsState.CurrentTransform;
    wrong = 0;
    for (int i = 0; i < kFills; i += 7) {
      const int x0 = 100 + i % 40 * 20, y0 = 100 + i / 40 * 30;
      const int64_t ox = static_cast<int64_t>(t.tx) + (i < kFills / 2 ? 1 : 3), oy = static_cast<int64_t>(t.ty) + 2;
      for (int y = y0 + 2; y < y0 + 24; ++y)
        for (int x = x0 + 2; x < x0 + 14; ++x) {
          const int dx = x + static_cast<int>(t.tx), dy = y + static_cast<int>(t.ty);
          const bool dot = page.Black(dx, dy);
          black += dot;
          wrong += dot != ModelDot(p, 6, 5, ox, oy, dx, dy);
        }
    }
  };
  const JobResult r = RunJob(s, out);
  EXPECT_EQ(r.result, kJobCompleted) << r.error.name;
  EXPECT_EQ(realizations, 2u);
  EXPECT_GE(groups, kFills);  // every fill's group still waits for its band
  EXPECT_EQ(left, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(black, 1000);
  EXPECT_EQ(CurrentJob().patterns.pageRealizations, nullptr);  // freed once the page had printed
}

TEST(PatternJobs, PersistenceAcrossPagesAndSessions) {
  struct Case {
    const char* what;
    uint8_t persistence;
    bool nextPage;     // else the next session
    bool defined;      // the pattern is still there
  };
  const Case cases[] = {
      {"temporary, next page", kTempPattern, true, false},
      {"page, next page", kPagePattern, true, false},
      {"session, next page", kSessionPattern, true, true},
  };
  for (const Case& c : cases) {
    rmtest::XlStream s = PageStart();
    rmtest::DefinePattern(s, 9, rmtest::MarkedPicture(4, 4), c.persistence);
    rmtest::PatternBrush(s, 9);
    rmtest::Rectangle(s, 10, 10, 50, 50);
    s.endPage();
    if (!c.nextPage) s.closeDataSource().endSession().beginSession().openDataSource();
    s.beginPage();
    // Each page starts in the RGB space; the 1-bit gray pattern needs its own.
    rmtest::GraySpace(s);
    rmtest::NullPen(s);
    rmtest::PatternBrush(s, 9);
    rmtest::Rectangle(s, 10, 10, 50, 50);
    s.endPage().closeDataSource().endSession();
    rmtest::FakeOutput out;
    const JobResult r = RunJob(s, out);
    if (c.defined) {
      EXPECT_EQ(r.result, kJobCompleted) << c.what << ": " << r.error.name << " " << r.error.subsystemName << " at " << r.error.operatorPosition;
    } else {
      EXPECT_NE(r.result, kJobCompleted) << c.what;
      EXPECT_STREQ(r.error.subsystemName, "PATMGR") << c.what;
    }
    EXPECT_EQ(CurrentJob().patterns.sessionRealizations, nullptr) << c.what;
    EXPECT_EQ(CurrentJob().patterns.PatternStore, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace rm
