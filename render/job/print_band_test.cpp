// Print-time band rendering of a closed page's stored bands, in output byte
// order, on a page of 4-word (128-pixel) rows.
#include "job/print_band.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "band_lists.h"
#include "base/allocator.h"
#include "base/byte_order.h"
#include "base/job_context.h"
#include "job/page_output.h"
#include "raster/band_command.h"
#include "raster/band_store.h"

namespace rm {
namespace {

using rmtest::TestList;

constexpr uint32_t kRowWords = 4;
constexpr size_t kBandWords = kRowWords * kBandLines;

// A band bitmap with something on a few rows, so that it packs.
std::vector<uint32_t> Bitmap(uint32_t rowWords, uint32_t rows, uint32_t seed) {
  std::vector<uint32_t> b(static_cast<size_t>(rowWords) * rows, 0);
  for (uint32_t r = 0; r < rows; r += 5)
    for (uint32_t w = 0; w < rowWords; ++w) b[r * rowWords + w] = (0x80000001u >> (r % 31)) ^ (seed * 0x01010101u) ^ w;
  return b;
}

// The bytes of the bitmap's rows as the printer gets them: each word's
// leftmost pixel first, most significant bit first.
std::vector<uint8_t> OutputBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(w >> shift));
  return out;
}

class PrintBand : public ::testing::Test {
 protected:
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    ResetHeapOps();
    CreateDeviceRecord();
    CurrentJob().device.BandCount = 3;
    info = pPageInfo{};
    info.bandRowBytes = kRowWords * 4;
    info.flags = kRenderBands;
    desc = pPageDesc{};
    desc.info = &info;
    desc.bandCount = 3;
    record = PageListRecord{};
    record.bands.bandRowWords = kRowWords;
    record.bands.rightLimit = kRowWords * 32;
    desc.record = &record;
  }
  void TearDown() override {
    for (void* p : owned) ModuleFree(p);
  }

  // Band `band`'s list is `list`.
  void SetList(int band, TestList& list) {
    record.bands.firstBlock[band] = const_cast<BandBlock*>(list.Blocks());
    record.bands.commandCount[band] = list.count();
  }
  // A node of raw rows (copied) or packed in the given resolution mode.
  ImageNode Node(const std::vector<uint32_t>& rows, uint32_t width, uint32_t firstLine, int packMode = 0) {
    ImageNode n{};
    n.width = static_cast<uint16_t>(width);
    n.rows = static_cast<uint16_t>(rows.size() / width);
    n.firstLine = static_cast<uint16_t>(firstLine);
    if (packMode) {
      CurrentJob().deviceRecord->resolutionMode = static_cast<uint8_t>(packMode);
      uint32_t size = 0;
      uint8_t format = 0;
      n.data = PackImageNode(const_cast<uint32_t*>(rows.data()), 1, width, n.rows, &size, &format);
      EXPECT_NE(n.data, nullptr) << "the test bitmap must pack";
      n.packedSize = size;
      n.packFormat = format;
    } else {
      n.data = ModuleAlloc(static_cast<uint32_t>(rows.size() * 4));
      std::memcpy(n.data, rows.data(), rows.size() * 4);
    }
    owned.push_back(n.data);
    return n;
  }
  std::vector<uint8_t> Render(int band, int expect = 1) {
    std::vector<uint32_t> buffer(kBandWords, 0);
    EXPECT_EQ(RenderOutputBand(band, &desc, buffer.data()), expect);
    std::vector<uint8_t> bytes(kBandWords * 4);
    std::memcpy(bytes.data(), buffer.data(), bytes.size());
    return bytes;
  }

  pPageInfo info;
  pPageDesc desc;
  PageListRecord record;
  std::vector<void*> owned;
};

TEST_F(PrintBand, StoredBitmapsComeOutInOutputByteOrder) {
  const std::vector<uint32_t> band = Bitmap(kRowWords, kBandLines, 3);
  const std::vector<uint32_t> strip = Bitmap(kRowWords, 10, 7);
  std::vector<uint32_t> stripsExpected(kBandWords, 0);
  std::copy(strip.begin(), strip.end(), stripsExpected.begin() + 20 * kRowWords);
  std::copy(strip.begin(), strip.end(), stripsExpected.begin() + 200 * kRowWords);
  // Narrow rows fill their width only; wide rows are cut to the page's row.
  const std::vector<uint32_t> narrow = Bitmap(2, kBandLines, 5), wide = Bitmap(6, kBandLines, 9);
  std::vector<uint32_t> narrowExpected(kBandWords, 0), wideExpected(kBandWords, 0);
  for (uint32_t r = 0; r < kBandLines; ++r)
    for (uint32_t w = 0; w < kRowWords; ++w) {
      if (w < 2) narrowExpected[r * kRowWords + w] = narrow[r * 2 + w];
      wideExpected[r * kRowWords + w] = wide[r * 6 + w];
    }

  struct Case {
    const char* name;
    std::function<void(TestList&, std::vector<ImageNode>&)> build;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {"an empty list is white", [](TestList&, std::vector<ImageNode>&) {}, std::vector<uint32_t>(kBandWords, 0)},
      {"a raw stored band", [&](TestList& l, std::vector<ImageNode>& n) { n.push_back(Node(band, kRowWords, 256)); },
       band},
      {"a band packed as word delta rows (mode 1)",
       [&](TestList& l, std::vector<ImageNode>& n) { n.push_back(Node(band, kRowWords, 256, 1)); }, band},
      {"a band packed in the band format (mode 2)",
       [&](TestList& l, std::vector<ImageNode>& n) { n.push_back(Node(band, kRowWords, 256, 2)); }, band},
      {"image strips land at their own lines",
       [&](TestList& l, std::vector<ImageNode>& n) {
         n.push_back(Node(strip, kRowWords, 256 + 20));
         n.push_back(Node(strip, kRowWords, 256 + 200));
       },
       stripsExpected},
      {"a narrow node", [&](TestList& l, std::vector<ImageNode>& n) { n.push_back(Node(narrow, 2, 256)); },
       narrowExpected},
      {"a wide node", [&](TestList& l, std::vector<ImageNode>& n) { n.push_back(Node(wide, 6, 256)); }, wideExpected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ImageNode> nodes;
    nodes.reserve(4);
    TestList list;
    c.build(list, nodes);
    // A ROP word first: nodes are copied whatever the ROP.
    if (!nodes.empty()) list.Add({CommandWord(kOpRop, 0x66)});
    for (ImageNode& n : nodes) {
      list.Add({CommandWord(n.firstLine % kBandLines == 0 && n.rows == kBandLines ? kOpStoredBand : kOpImageStrip, 0)});
      list.Pointer(&n);
    }
    SetList(1, list);
    const std::vector<uint8_t> first = Render(1);
    EXPECT_EQ(first, OutputBytes(c.expected));
    // Printing consumes nothing: the same band again is the same.
    EXPECT_EQ(Render(1), first);
    record.bands.firstBlock[1] = nullptr;
    record.bands.commandCount[1] = 0;
  }
}

// Only a list that opens with the whole band's stored bitmap may be drawn
// into an uncleared buffer, and drawn so it leaves nothing of what was there.
TEST_F(PrintBand, OnlyAWholeStoredBandFillsTheBuffer) {
  const std::vector<uint32_t> band = Bitmap(kRowWords, kBandLines, 4);
  const std::vector<uint32_t> part = Bitmap(kRowWords, 200, 6), narrow = Bitmap(2, kBandLines, 8);
  struct Case {
    const char* name;
    uint32_t opcode;
    const std::vector<uint32_t>* rows;
    uint32_t width, firstLine;
    int packMode;
    bool fills;
  } cases[] = {
      {"raw rows of the whole band", kOpStoredBand, &band, kRowWords, 256, 0, true},
      {"the whole band as word delta rows", kOpStoredBand, &band, kRowWords, 256, 1, true},
      {"the whole band in the band format", kOpStoredBand, &band, kRowWords, 256, 2, true},
      {"fewer rows than the band", kOpStoredBand, &part, kRowWords, 256, 0, false},
      {"another band's lines", kOpStoredBand, &band, kRowWords, 512, 0, false},
      {"rows narrower than the page's", kOpStoredBand, &narrow, 2, 256, 0, false},
      {"an image strip", kOpImageStrip, &band, kRowWords, 256, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageNode node = Node(*c.rows, c.width, c.firstLine, c.packMode);
    TestList list;
    list.Add({CommandWord(c.opcode, 0)}).Pointer(&node);
    SetList(1, list);
    EXPECT_EQ(OutputBandFillsBuffer(1, &desc), c.fills);
    if (c.fills) {
      std::vector<uint32_t> buffer(kBandWords, 0xA5A5A5A5u);
      EXPECT_EQ(RenderOutputBand(1, &desc, buffer.data()), 1);
      std::vector<uint8_t> bytes(kBandWords * 4);
      std::memcpy(bytes.data(), buffer.data(), bytes.size());
      EXPECT_EQ(bytes, OutputBytes(band));
    }
  }
  record.bands.firstBlock[1] = nullptr;
  record.bands.commandCount[1] = 0;
  EXPECT_FALSE(OutputBandFillsBuffer(1, &desc));  // an empty list
}

// What is drawn after a whole stored band lies over it in the output.
TEST_F(PrintBand, DrawingAfterAWholeStoredBandComesOutOverIt) {
  const std::vector<uint32_t> band = Bitmap(kRowWords, kBandLines, 2), strip = Bitmap(kRowWords, 10, 11);
  std::vector<uint32_t> expected = band;
  std::copy(strip.begin(), strip.end(), expected.begin() + 40 * kRowWords);
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    ImageNode stored = Node(band, kRowWords, 256, mode), over = Node(strip, kRowWords, 256 + 40);
    TestList list;
    list.Add({CommandWord(kOpStoredBand, 0)}).Pointer(&stored);
    list.Add({CommandWord(kOpImageStrip, 0)}).Pointer(&over);
    SetList(1, list);
    EXPECT_EQ(Render(1), OutputBytes(expected));
  }
  record.bands.firstBlock[1] = nullptr;
  record.bands.commandCount[1] = 0;
}

TEST_F(PrintBand, ALoneLeftmostPixelLeadsTheRow) {
  std::vector<uint32_t> band(kBandWords, 0);
  band[0] = 0x80000000u;
  band[kRowWords * 255 + 3] = 1;  // the last band row is drawn too
  ImageNode node = Node(band, kRowWords, 512);
  TestList list;
  list.Add({CommandWord(kOpStoredBand, 0)}).Pointer(&node);
  SetList(2, list);
  const std::vector<uint8_t> bytes = Render(2);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x80, 0, 0, 0}));
  EXPECT_EQ(bytes[kRowWords * 4 * 256 - 1], 0x01);

  uint32_t word = 0x80000000u, swapped = 0;
  SwapBandBytes(&swapped, &word, 1);
  uint8_t memory[4];
  std::memcpy(memory, &swapped, 4);
  EXPECT_EQ(memory[0], 0x80);
  EXPECT_EQ(memory[3], 0x00);
}

// A stored bitmap that does not decode to the band's size leaves the band
// white and says so, rather than sending what the decoder left.
TEST_F(PrintBand, UndecodableStoredBandsComeOutWhite) {
  const std::vector<uint32_t> band = Bitmap(kRowWords, kBandLines, 1);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    ImageNode node = Node(band, kRowWords, 256, mode);
    node.packedSize -= 6;  // data cut short
    TestList list;
    list.Add({CommandWord(kOpStoredBand, 0)}).Pointer(&node);
    SetList(1, list);
    EXPECT_EQ(Render(1, 0), std::vector<uint8_t>(kBandWords * 4, 0));
  }
}

}  // namespace
}  // namespace rm
