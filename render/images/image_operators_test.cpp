// The image operators: row decoders, attribute and sequence checks, and the
// block length checks, with the image drawn into its band buffers.
#include "images/image_operators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "codecs/image_rows.h"
#include "graphics_fixture.h"
#include "images/image_bands.h"
#include "images/image_lifecycle.h"
#include "job/operators.h"

namespace rm {
namespace {

using rmtest::AttrList;
using Bytes = std::vector<uint8_t>;

struct RowCase {
  const char* what;
  Bytes data;
  uint32_t rowLength, maxRows;
  Bytes rows;       // what the rows hold
  uint32_t used;    // input bytes consumed
  bool ok;
};

TEST(ImageRows, RunLength) {
  const std::vector<RowCase> cases = {
      {"literal and repeat", {0x01, 1, 2, 0xFE, 9}, 5, 1, {1, 2, 9, 9, 9}, 5, true},
      {"a literal runs on into the next row", {0x05, 1, 2, 3, 4, 5, 6}, 3, 2, {1, 2, 3, 4, 5, 6}, 7, true},
      {"a repeat longer than a row fills the next", {0xF9, 7}, 4, 2, Bytes(8, 7), 2, true},
      {"what passes the last row is dropped", {0xF9, 7}, 3, 1, {7, 7, 7}, 2, true},
      {"end codes between rows", {0xFE, 1, 0x80, 0xFE, 2, 0x80}, 3, 2, {1, 1, 1, 2, 2, 2}, 6, true},
      {"a row's codes end early", {0x00, 5, 0x80}, 3, 1, {}, 0, false},
      {"the data ends inside a literal", {0x03, 1, 2}, 4, 1, {}, 0, false},
      {"the data ends inside a row", {0xFF, 1}, 4, 1, {}, 0, false},
      {"fewer rows than asked", {0xFE, 1, 0xFE, 2}, 3, 5, {1, 1, 1, 2, 2, 2}, 4, true},
      {"bytes left over after the last row", {0xFE, 1, 0x00, 4}, 3, 1, {1, 1, 1}, 2, true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    Bytes out(c.rowLength * c.maxRows, 0xEE);
    uint32_t used = 0;
    int ok = 1;
    const uint32_t rows = DecodeRunLengthRows(c.data.data(), static_cast<uint32_t>(c.data.size()), out.data(),
                                              c.rowLength, c.maxRows, &used, &ok);
    EXPECT_EQ(ok != 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(CurrentJob().error.code, MissingData);
      EXPECT_EQ(CurrentJob().error.subsystem, IMAGE);
      continue;
    }
    EXPECT_EQ(rows * c.rowLength, c.rows.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + rows * c.rowLength), c.rows);
    EXPECT_EQ(used, c.used);
  }
  ClearXlError();
}

// Long rows of codes of every length, 1 to 128, literals and repeats,
// ending at row ends and going on across them, give the bytes the codes
// say; the block cut after any byte gives the rows made whole before the
// cut when it falls after a code that ends a row, else a MissingData
// error.
TEST(ImageRows, RunLengthCodesOfEveryLength) {
  const uint32_t rowLength = 200, maxRows = 12;
  Bytes data, want;
  std::vector<std::pair<size_t, size_t>> ends;  // data and row bytes after each code
  uint32_t seed = 7;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  while (want.size() < rowLength * maxRows) {
    const uint32_t left = rowLength * maxRows - static_cast<uint32_t>(want.size());
    uint32_t count = next() % 3 ? 1 + next() % 17 : 1 + next() % 128;
    count = std::min(count, left);
    if (count == 1 || next() % 2) {
      data.push_back(static_cast<uint8_t>(count - 1));
      for (uint32_t i = 0; i < count; ++i) {
        data.push_back(static_cast<uint8_t>(next()));
        want.push_back(data.back());
      }
    } else {
      const uint8_t b = static_cast<uint8_t>(next());
      data.insert(data.end(), {static_cast<uint8_t>(257 - count), b});
      want.insert(want.end(), count, b);
    }
    ends.emplace_back(data.size(), want.size());
  }
  for (size_t cut = 0; cut <= data.size(); cut += cut < 64 ? 1 : 7) {
    SCOPED_TRACE(testing::Message() << "cut after " << cut << " of " << data.size());
    ClearXlError();
    Bytes out(rowLength * maxRows, 0xEE);
    uint32_t used = 0;
    int ok = 1;
    const uint32_t rows =
        DecodeRunLengthRows(data.data(), static_cast<uint32_t>(cut), out.data(), rowLength, maxRows, &used, &ok);
    const auto end = std::find_if(ends.begin(), ends.end(), [cut](const auto& e) { return e.first == cut; });
    const bool whole = cut == 0 || (end != ends.end() && end->second % rowLength == 0);
    ASSERT_EQ(ok != 0, whole);
    if (!ok) {
      EXPECT_EQ(CurrentJob().error.code, MissingData);
      continue;
    }
    const size_t made = cut == 0 ? 0 : end->second;
    ASSERT_EQ(rows * rowLength, made);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + made), Bytes(want.begin(), want.begin() + made));
    EXPECT_EQ(used, cut);
  }
  if (data.size() % 7 != 0) {
    // The whole block, whatever the step above left out.
    Bytes out(rowLength * maxRows);
    uint32_t used = 0;
    int ok = 1;
    EXPECT_EQ(DecodeRunLengthRows(data.data(), static_cast<uint32_t>(data.size()), out.data(), rowLength, maxRows,
                                  &used, &ok),
              maxRows);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out, want);
    EXPECT_EQ(used, data.size());
  }
  ClearXlError();
}

TEST(ImageRows, DeltaRows) {
  const std::vector<RowCase> cases = {
      {"replace two bytes at offset 1", {3, 0, 0x21, 7, 8}, 4, 1, {0, 7, 8, 0}, 5, true},
      {"an empty row repeats the seed", {3, 0, 0x21, 7, 8, 0, 0}, 4, 2, {0, 7, 8, 0, 0, 7, 8, 0}, 7, true},
      {"offsets add up from the last byte replaced", {4, 0, 0x00, 1, 0x01, 2}, 4, 1, {1, 0, 2, 0}, 6, true},
      {"long offsets", {3, 0, 0x1F, 0x02, 9}, 40, 1, [] {
         Bytes r(40, 0);
         r[33] = 9;
         return r;
       }(), 5, true},
      {"a count beyond the data", {9, 0, 0x00, 1}, 4, 1, {}, 0, false},
      {"bytes past the row are dropped", {3, 0, 0x23, 1, 2}, 4, 1, {0, 0, 0, 1}, 5, true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    Bytes seed(c.rowLength, 0), out(c.rowLength * c.maxRows, 0xEE);
    uint32_t used = 0;
    int ok = 1;
    const uint32_t rows = DecodeDeltaRows(c.data.data(), static_cast<uint32_t>(c.data.size()), seed.data(), out.data(),
                                          c.rowLength, c.maxRows, &used, &ok);
    EXPECT_EQ(ok != 0, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + rows * c.rowLength), c.rows);
    EXPECT_EQ(used, c.used);
  }
  ClearXlError();
}

class ImageOperatorTest : public GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    CurrentJob().colorState.colorSpace = kGraySpace;
    CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
  }
  void TearDown() override {
    CloseImage();
    ReleaseImageBuffers();
    FreeImageBands();
    CurrentJob().expectedOperators[0] = CurrentJob().expectedOperators[1] = 0;
    GraphicsFixture::TearDown();
  }
  static AttrList Image(uint8_t mapping, uint8_t depth, uint16_t w, uint16_t h) {
    return AttrList().ubyte(aColorMapping, mapping).ubyte(aColorDepth, depth).uint16_xy(aDestinationSize, w, h)
        .uint16(aSourceHeight, h).uint16(aSourceWidth, w);
  }
  static AttrList Read(uint16_t start, uint16_t rows, uint8_t mode) {
    return AttrList().uint16(aStartLine, start).uint16(aBlockHeight, rows).ubyte(aCompressMode, mode);
  }
  int ReadBlock(const AttrList& a, const Bytes& data) {
    FeedData(data);
    return a.Run(ReadImage);
  }
  static std::pair<uint16_t, uint8_t> Error() { return {CurrentJob().error.code, CurrentJob().error.subsystem}; }
};

TEST_F(ImageOperatorTest, BeginImageRefusals) {
  struct Case {
    const char* what;
    AttrList attrs;
    uint16_t code;
    uint8_t subsystem;
  };
  const std::vector<Case> cases = {
      {"no attributes", AttrList(), MissingAttribute, KERNEL},
      {"no source width",
       AttrList().ubyte(aColorMapping, 0).ubyte(aColorDepth, 2).uint16_xy(aDestinationSize, 4, 4).uint16(aSourceHeight, 4),
       MissingAttribute, KERNEL},
      {"mapping 2", Image(2, 2, 4, 4), IllegalAttributeValue, IMAGE},
      {"depth 3", Image(0, 3, 4, 4), IllegalAttributeValue, IMAGE},
      {"zero width", Image(0, 2, 0, 4), IllegalAttributeValue, IMAGE},
      {"indexed without a palette", Image(1, 2, 4, 4), MissingPalette, IMAGE},
      {"wrong type", AttrList().uint16(aColorMapping, 0).ubyte(aColorDepth, 2).uint16_xy(aDestinationSize, 4, 4)
                         .uint16(aSourceHeight, 4).uint16(aSourceWidth, 4),
       IllegalAttributeDataType, IMAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(BeginImage), 0);
    EXPECT_EQ(Error(), std::make_pair(c.code, c.subsystem));
    EXPECT_EQ(CurrentJob().images.image.open, 0);
  }
  ClearXlError();
  SetTransform({0.7f, 0.7f, -0.7f, 0.7f, 0, 0});
  EXPECT_EQ(Image(0, 2, 4, 4).Run(BeginImage), 0);
  EXPECT_EQ(Error(), std::make_pair(uint16_t{InternalError}, uint8_t{IMAGE}));
  EXPECT_EQ(CurrentJob().error.detailCode, 22);
}

TEST_F(ImageOperatorTest, ReadImageChecksLinesModesAndLengths) {
  ASSERT_EQ(Image(0, 2, 4, 12).Run(BeginImage), 1) << XlErrorName(CurrentJob().error.code);
  EXPECT_EQ(CurrentJob().expectedOperators[0], 0xB1);
  EXPECT_EQ(CurrentJob().expectedOperators[1], 0);
  // A block's lines count whatever its data holds: a zero-length block
  // counts its two lines, a block of one row for two lines both.
  ASSERT_EQ(ReadBlock(Read(0, 2, 0), {}), 1);
  EXPECT_EQ(CurrentJob().images.image.ImageLinesRead, 2u);
  EXPECT_EQ(CurrentJob().expectedOperators[1], 0xB2);
  ASSERT_EQ(ReadBlock(Read(2, 2, 0), Bytes(4, 0x80)), 1) << XlErrorName(CurrentJob().error.code) << int(CurrentJob().error.subsystem);
  EXPECT_EQ(CurrentJob().images.image.ImageLinesRead, 4u);
  struct Case {
    const char* what;
    AttrList attrs;
    Bytes data;
    uint16_t code;
    uint8_t subsystem;
  };
  const std::vector<Case> cases = {
      {"start line 5 after 4", Read(5, 1, 0), Bytes(4), IllegalAttributeValue, IMAGE},
      {"past the source height", Read(4, 9, 0), Bytes(4), IllegalAttributeValue, IMAGE},
      {"compression 4", Read(4, 1, 4), Bytes(4), IllegalAttributeValue, IMAGE},
      {"pad multiple 5", Read(4, 1, 0).ubyte(aPadBytesMultiple, 5), Bytes(4), IllegalAttributeValue, IMAGE},
      {"no compression given", AttrList().uint16(aStartLine, 4).uint16(aBlockHeight, 1), Bytes(4), MissingAttribute,
       KERNEL},
      // The length comes from the stream: a block longer than its rows can
      // be is refused before any buffer is grown to it.
      {"longer than its rows", Read(4, 1, 0), Bytes(4096), ExtraData, IMAGE},
      {"a run-length block longer than its rows can be", Read(4, 1, 1), Bytes(64, 0x80), ExtraData, IMAGE},
      {"padding given and a row short", Read(4, 2, 0).ubyte(aPadBytesMultiple, 1), Bytes(6), MissingData, IMAGE},
      {"bytes left over", Read(4, 1, 0), Bytes(6), ExtraData, IMAGE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    EXPECT_EQ(ReadBlock(c.attrs, c.data), 0);
    EXPECT_EQ(Error(), std::make_pair(c.code, c.subsystem));
  }
  ClearXlError();
  EXPECT_EQ(CurrentJob().images.image.ImageLinesRead, 4u);
  // Lines still missing at the end.
  EXPECT_EQ(AttrList().Run(EndImage), 0);
  EXPECT_EQ(Error(), std::make_pair(uint16_t{MissingData}, uint8_t{IMAGE}));
  EXPECT_EQ(CurrentJob().images.image.open, 0);
  ClearXlError();
  EXPECT_EQ(AttrList().Run(EndImage), 0);
  EXPECT_EQ(Error(), std::make_pair(uint16_t{IllegalOperatorSequence}, uint8_t{KERNEL}));
}

TEST_F(ImageOperatorTest, SamplesBecomeGrayBytes) {
  struct Case {
    const char* what;
    uint8_t space;              // colour space; 7: indexed with the palette below
    std::vector<uint8_t> palette;
    uint8_t mapping, depth;
    uint16_t width;
    Bytes row;                  // one row, padded to 4 bytes
    Bytes gray;
  };
  // A palette mapping every index to itself, but entry `odd` (if any) to `v`.
  const auto Ramp = [](int odd, uint8_t v) {
    std::vector<uint8_t> p(256);
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i == odd ? v : i);
    return p;
  };
  const std::vector<Case> cases = {
      {"8-bit direct", kGraySpace, {}, 0, 2, 4, {0, 17, 200, 255}, {0, 17, 200, 255}},
      {"4-bit direct", kGraySpace, {}, 0, 1, 4, {0x01, 0xF7, 0, 0}, {0, 31, 255, 127}},
      {"1-bit direct", kGraySpace, {}, 0, 0, 3, {0xA0, 0, 0, 0}, {255, 0, 255}},
      {"1-bit indexed", kIndexedSpace, {200, 10}, 1, 0, 3, {0x40, 0, 0, 0}, {200, 10, 200}},
      {"4-bit indexed, high nibble first", kIndexedSpace, [] {
         std::vector<uint8_t> p(16);
         for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i * 10);
         return p;
       }(), 1, 1, 3, {0x2F, 0x50, 0, 0}, {20, 150, 50}},
      {"8-bit indexed", kIndexedSpace, [] {
         std::vector<uint8_t> p(256);
         for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 7 + 3);
         return p;
       }(), 1, 2, 9, {0, 1, 2, 37, 128, 200, 254, 255, 9, 0, 0, 0}, {3, 10, 17, 6, 131, 123, 245, 252, 66}},
      {"8-bit indexed, a gray ramp palette", kIndexedSpace, Ramp(-1, 0), 1, 2, 5, {0, 1, 128, 254, 255, 0, 0, 0},
       {0, 1, 128, 254, 255}},
      {"8-bit indexed, a ramp but for its first entry", kIndexedSpace, Ramp(0, 9), 1, 2, 5,
       {0, 1, 128, 254, 255, 0, 0, 0}, {9, 1, 128, 254, 255}},
      {"8-bit indexed, a ramp but for its last entry", kIndexedSpace, Ramp(255, 40), 1, 2, 5,
       {0, 1, 128, 254, 255, 0, 0, 0}, {0, 1, 128, 254, 40}},
      {"RGB: white and black stay", kRgbSpace, {}, 0, 2, 3, {255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0},
       {255, 0, RgbToGray(255, 0, 0)}},
      {"inverted RGB", kInvertedRgbSpace, {}, 0, 2, 1, {0, 0, 0, 0}, {255}},
  };
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = CurrentJob().device.PageClipBottom = 4000;
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    CurrentJob().colorState.colorSpace = c.space;
    uint8_t palette[256] = {};
    if (c.space == kIndexedSpace) {
      std::copy(c.palette.begin(), c.palette.end(), palette);
      CurrentJob().colorState.paletteBase = kGraySpace;
      CurrentJob().colorState.palette = palette;
      CurrentJob().colorState.paletteEntries = static_cast<uint16_t>(c.palette.size());
      CurrentJob().colorState.paletteWhole = 1;
    }
    SetTransform({7, 0, 0, 7, 100, 100});  // runs, never copied
    ASSERT_EQ(Image(c.mapping, c.depth, c.width, 1).Run(BeginImage), 1) << XlErrorName(CurrentJob().error.code);
    ASSERT_EQ(ReadBlock(Read(0, 1, 0), c.row), 1) << XlErrorName(CurrentJob().error.code);
    EXPECT_EQ(Bytes(CurrentJob().images.image.grayRow, CurrentJob().images.image.grayRow + c.width), c.gray);
    CloseImage();
    CurrentJob().colorState.palette = nullptr;
    CurrentJob().colorState.paletteEntries = 0;
  }
}

TEST_F(ImageOperatorTest, RowsInPiecesOfEverySizeGiveOneImage) {
  // 1-bit direct, 40 x 24, three dots a sample, at (30, 250) so that it
  // spans two bands: the band buffers hold the samples (0 black) whatever
  // the blocks the rows come in and their compression.
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = CurrentJob().device.PageClipBottom = 4000;
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  const uint16_t w = 40, h = 24;
  Bytes rows(8 * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t i = 0; i < 5; ++i) rows[8 * y + i] = static_cast<uint8_t>(y * 37 + i * 11);
  auto runLength = [](const Bytes& raw) {
    Bytes out;
    for (size_t at = 0; at < raw.size(); at += 8) {
      out.push_back(0x07);
      out.insert(out.end(), raw.begin() + at, raw.begin() + at + 8);
    }
    return out;
  };
  auto deltaRows = [](const Bytes& raw) {
    Bytes out;
    for (size_t at = 0; at < raw.size(); at += 8) {
      out.insert(out.end(), {6, 0, 0xA0});  // five bytes from offset 0
      out.insert(out.end(), raw.begin() + at, raw.begin() + at + 5);
    }
    return out;
  };
  const int x0 = 30, y0 = 250;
  for (uint8_t mode : {kImageNoCompression, kImageRunLength, kImageDeltaRow}) {
    for (uint16_t piece : {1, 2, 5, 7, 24}) {
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " piece " << piece);
      SetTransform({3, 0, 0, 3, static_cast<float>(x0), static_cast<float>(y0)});
      ASSERT_EQ(AttrList().sint16_xy(aPoint, 0, 0).Run(SetCursor), 1);
      ASSERT_EQ(Image(0, 0, w, h).Run(BeginImage), 1) << XlErrorName(CurrentJob().error.code);
      for (uint16_t y = 0; y < h; y += piece) {
        const uint16_t n = std::min<uint16_t>(piece, h - y);
        Bytes block(rows.begin() + 8 * y, rows.begin() + 8 * (y + n));
        if (mode == kImageDeltaRow) {
          block = deltaRows(block);
        } else if (mode == kImageRunLength) {
          block = runLength(block);
        }
        ASSERT_EQ(ReadBlock(Read(y, n, mode), block), 1) << XlErrorName(CurrentJob().error.code);
      }
      EXPECT_EQ(CurrentJob().images.image.ImageLinesRead, h);
      ASSERT_EQ(CurrentJob().images.bands.count, 2);
      int wrong = 0;
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          const int x = x0 + 3 * i + 1, y = y0 + 3 * j + 1;
          const uint32_t* row = GetImageBandBuffer(y);
          ASSERT_NE(row, nullptr);
          const int c = x - 32 * CurrentJob().images.bands.bands[0].firstWordColumn;
          const bool black = (row[c / 32] >> (31 - c % 32)) & 1;
          const bool sample = (rows[8 * j + i / 8] >> (7 - i % 8)) & 1;
          wrong += black == sample;
        }
      EXPECT_EQ(wrong, 0);
      CloseImage();
    }
  }
}

// A gray image whose samples and lines take a dot or two shows at every dot
// the fill of the level of the sample that covers it: white, black or its
// halftone cell, cell column (x - phase x) mod width of cell row
// (y - phase y) mod height. Samples of 1.25 dots and of 0.75 (some then
// cover no dot, the edges moved on 0.01 dot first), 1.5 lines a row, across
// a band boundary, at a dot inside a word; levels new to the image come on
// every row. Turned a quarter, the samples run down the page and the rows
// right to left.
TEST_F(ImageOperatorTest, ShortSamplesShowTheirLevelsFill) {
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = CurrentJob().device.PageClipBottom = 4000;
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  // Rows enough that the cell rows come round again with levels new to them.
  const uint16_t w = 100, h = 48;
  Bytes rows(static_cast<size_t>(w) * h);
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) rows[j * w + i] = static_cast<uint8_t>(i % 9 == 4 ? 0 : ((i / 2) * 53 + j * 29) % 256);
  const double x0 = 101, y0 = 250, sy = 1.5;  // a turned image's 48 rows go left to dot 29
  for (const bool turned : {false, true})
    for (const double sx : {1.25, 0.75}) {
      SCOPED_TRACE(testing::Message() << "scale " << sx << (turned ? ", turned" : ""));
      const float a = static_cast<float>(sx), d = static_cast<float>(sy);
      SetTransform(turned ? Transform{0, a, -d, 0, static_cast<float>(x0), static_cast<float>(y0)}
                          : Transform{a, 0, 0, d, static_cast<float>(x0), static_cast<float>(y0)});
      ASSERT_EQ(AttrList().sint16_xy(aPoint, 0, 0).Run(SetCursor), 1);
      ASSERT_EQ(Image(0, 2, w, h).Run(BeginImage), 1) << XlErrorName(CurrentJob().error.code);
      ASSERT_EQ(ReadBlock(Read(0, h, kImageNoCompression), rows), 1) << XlErrorName(CurrentJob().error.code);
      const double nudge = sx < 0.9 ? 0.01 : 0;
      const ImageGrayCache& brushes = CurrentJob().images.grayCache;
      int wrong = 0, dots = 0;
      for (uint32_t j = 0; j < h; ++j)
        for (uint32_t i = 0; i < w; ++i) {
          const uint8_t g = rows[j * w + i];
          // The sample's dots along the row and the row's lines across it.
          const int first = static_cast<int>(std::floor((turned ? y0 : x0) + sx * i + nudge));
          const int end = static_cast<int>(std::floor((turned ? y0 : x0) + sx * (i + 1) + nudge));
          if (first == end) continue;  // a sample of no dot
          const int lineFirst = static_cast<int>(std::floor(turned ? x0 - sy * (j + 1) : y0 + sy * j));
          const int lineEnd = static_cast<int>(std::floor(turned ? x0 - sy * j : y0 + sy * (j + 1)));
          ASSERT_TRUE(brushes.known[g]);
          const ImageFillBrush& b = brushes.brush[g];
          for (int line = lineFirst; line < lineEnd; ++line)
            for (int dot = first; dot < end; ++dot) {
              const int x = turned ? line : dot, y = turned ? dot : line;
              bool want = b.solid == 1;
              if (b.solid < 0) {
                const int cw = static_cast<int>(b.width), ch = static_cast<int>(b.height);
                const int col = ((x - b.phaseX) % cw + cw) % cw, cellRow = ((y - b.phaseY) % ch + ch) % ch;
                want = (b.rows[cellRow * b.stride + col / 32] >> (31 - col % 32)) & 1;
              }
              const uint32_t* row = GetImageBandBuffer(y);
              ASSERT_NE(row, nullptr);
              const int c = x - 32 * CurrentJob().images.bands.bands[0].firstWordColumn;
              wrong += ((row[c / 32] >> (31 - c % 32)) & 1) != want;
              ++dots;
            }
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_GT(dots, static_cast<int>(w * h * sx));
      CloseImage();
    }
}

// The image's bounds are the dots its samples cover, each sample's span
// taken from the dot holding its lower edge to the dot before the one holding
// its upper edge; along an axis where a step is shorter than 0.9 dot the
// edges move 0.01 dot on first, so that a sum of steps that lands just short
// of a whole dot (0.7 in single precision is 0.69999999) does not lose that
// dot. The runs of an all-black image paint exactly the bounds.
TEST_F(ImageOperatorTest, BoundsHoldTheDotsTheSamplesCover) {
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = CurrentJob().device.PageClipBottom = 4000;
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  struct Case {
    const char* what;
    float a, d, tx, ty;           // transform: scale and the device point of the user origin
    uint16_t w, h, destW, destH;  // source and destination size
    int left, top, right, bottom;
  };
  const std::vector<Case> cases = {
      {"one dot a sample at half-dot origins", 1, 1, 30.5f, 250.25f, 64, 64, 64, 64, 30, 250, 93, 313},
      {"three dots a sample", 3, 3, 30, 250, 40, 20, 40, 20, 30, 250, 149, 309},
      {"0.7 dot a sample: ten of them end on dot 107", 0.7f, 0.7f, 100, 100, 10, 10, 10, 10, 100, 100, 106, 106},
      {"0.35 dot a sample", 0.7f, 0.7f, 100, 100, 20, 20, 10, 10, 100, 100, 106, 106},
      {"mirrored, 0.7 dot a sample", -0.7f, 0.7f, 100, 100, 10, 10, 10, 10, 93, 100, 99, 106},
      {"0.7 dot a sample across, 1.5 dots a line", 0.7f, 1.5f, 100.5f, 100, 10, 4, 10, 4, 100, 100, 106, 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTransform({c.a, 0, 0, c.d, c.tx, c.ty});
    ASSERT_EQ(AttrList().sint16_xy(aPoint, 0, 0).Run(SetCursor), 1);
    const AttrList image = AttrList()
                               .ubyte(aColorMapping, 0)
                               .ubyte(aColorDepth, 2)
                               .uint16_xy(aDestinationSize, c.destW, c.destH)
                               .uint16(aSourceHeight, c.h)
                               .uint16(aSourceWidth, c.w);
    ASSERT_EQ(image.Run(BeginImage), 1)
        << XlErrorName(CurrentJob().error.code);
    const ImageState& s = CurrentJob().images.image;
    EXPECT_EQ(s.ImageBounds.left, c.left);
    EXPECT_EQ(s.ImageBounds.top, c.top);
    EXPECT_EQ(s.ImageBounds.right, c.right);
    EXPECT_EQ(s.ImageBounds.bottom, c.bottom);
    ASSERT_EQ(ReadBlock(Read(0, c.h, kImageNoCompression), Bytes((c.w + 3u) / 4 * 4 * c.h, 0)), 1);
    int wrong = 0;
    for (int y = c.top - 2; y <= c.bottom + 2; ++y)
      for (int x = c.left - 2; x <= c.right + 2; ++x) {
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        const uint32_t* row = inside ? GetImageBandBuffer(y) : nullptr;
        if (inside) {
          ASSERT_NE(row, nullptr);
        }
        const int col = x - 32 * CurrentJob().images.bands.bands[0].firstWordColumn;
        wrong += inside != (row && ((row[col / 32] >> (31 - col % 32)) & 1));
      }
    EXPECT_EQ(wrong, 0);
    CloseImage();
  }
}

TEST_F(ImageOperatorTest, WideRgbRowsInATallBlockAreSizedIn64Bits) {
  // A 65,535-wide RGB row is 196,605 bytes (196,608 padded); 21,846 of them
  // pass 4 GiB, which a 32-bit product wraps to a few KiB. A block of that
  // height whose bytes make one row decodes that row; one whose bytes could
  // make more rows than memory can hold is refused with InsufficientMemory.
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = CurrentJob().device.PageClipBottom = 4000;
  ASSERT_EQ(AttrList().Run(SetClipToPage), 1);
  constexpr uint16_t kWide = 65535, kTall = 21846;
  Bytes runLengthRow;  // 196,608 bytes of gray 0x40 in repeats of 128
  for (int i = 0; i < 196608 / 128; ++i) runLengthRow.insert(runLengthRow.end(), {0x81, 0x40});
  Bytes deltaRowsMany;  // 10,923 rows, each the seed row again
  for (int i = 0; i < 10923; ++i) deltaRowsMany.insert(deltaRowsMany.end(), {0, 0});
  struct Case {
    const char* what;
    uint8_t mode;
    uint16_t blockHeight;
    Bytes data;
    int result;
    uint32_t lines;  // the block counts its height, whatever rows its bytes made
    uint8_t gray;  // of the row decoded
  };
  const std::vector<Case> cases = {
      {"delta rows: two bytes make one row", kImageDeltaRow, kTall, {0, 0}, 1, kTall, 0},
      {"run-length: one row of repeats", kImageRunLength, kTall, runLengthRow, 1, kTall, RgbToGray(0x40, 0x40, 0x40)},
      {"delta rows: 10,923 rows pass 2 GiB", kImageDeltaRow, 10923, deltaRowsMany, 0, 0, 0},
  };
  CurrentJob().colorState.colorSpace = kRgbSpace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    CurrentJob().page.PageOutOfMemory = 0;
    SetTransform({1, 0, 0, 1, 0, 0});
    ASSERT_EQ(Image(0, 2, kWide, kTall).Run(BeginImage), 1) << XlErrorName(CurrentJob().error.code);
    ASSERT_EQ(CurrentJob().images.image.rgb, 1);
    EXPECT_EQ(ReadBlock(Read(0, c.blockHeight, c.mode), c.data), c.result) << XlErrorName(CurrentJob().error.code);
    EXPECT_EQ(CurrentJob().images.image.ImageLinesRead, c.lines);
    if (c.result) {
      const uint8_t* gray = CurrentJob().images.image.grayRow;
      EXPECT_EQ(gray[0], c.gray);
      EXPECT_EQ(gray[kWide - 1], c.gray);
    } else {
      EXPECT_EQ(Error(), std::make_pair(uint16_t{InsufficientMemory}, uint8_t{KERNEL}));
      EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
    }
    CloseImage();
  }
}

}  // namespace
}  // namespace rm
