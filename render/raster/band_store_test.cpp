// Early band rendering through the recorder: the stored bitmaps play back as
// the lists they replace, in both packed forms and as raw strips, under
// refused allocations too.
#include "raster/band_store.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "band_page.h"
#include "heap_faults.h"
#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"
#include "raster/band_renderer.h"
#include "raster/glyph_record.h"
#include "raster/recorder.h"

namespace rm {
namespace {

using rmtest::Fx;

// The bitmap a band's list draws (print-time instance: nothing is freed).
std::vector<uint32_t> RenderBand(int band) {
  std::vector<uint32_t> bitmap(static_cast<size_t>(CurrentJob().device.BandRowWords) * kBandLines, 0);
  const BandHead& head = CurrentJob().bandLists.heads[band];
  EXPECT_EQ(CurrentJob().renderers.print.PlayBandList(
                band * kBandLines, band * kBandLines + 255, 0, CurrentJob().device.BandRowPixels,
                CurrentJob().device.BandRowWords, head.commandCount, head.first, bitmap.data(),
                CurrentJob().bandTables.brushTable, CurrentJob().bandTables.clipBoxes),
            1);
  return bitmap;
}

std::vector<uint32_t> Opcodes(int band) {
  std::vector<uint32_t> ops;
  BandListReader in(CurrentJob().bandLists.heads[band].first);
  for (int i = 0; i < CurrentJob().bandLists.heads[band].commandCount; ++i) {
    const uint32_t w = in.Next();
    ops.push_back(OpcodeOf(w));
    if (OpcodeOf(w) == kOpStoredBand || OpcodeOf(w) == kOpImageStrip) in.Skip(2);
  }
  return ops;
}

int NodesOnPage() {
  int n = 0;
  for (ImageNode* node = CurrentJob().bandTables.imageNodes; node; node = node->next) ++n;
  return n;
}

// A glyph of random bits as wide as the page and a band high.
struct NoiseGlyph {
  std::vector<uint32_t> storage;
  GlyphRecord* glyph;
  explicit NoiseGlyph(uint32_t seed) {
    const uint32_t words = static_cast<uint32_t>(CurrentJob().device.BandRowWords);
    storage.assign(sizeof(GlyphRecord) / 4 + static_cast<size_t>(words) * kBandLines, 0);
    glyph = reinterpret_cast<GlyphRecord*>(storage.data());
    glyph->width = static_cast<uint16_t>(words * 32);
    glyph->height = kBandLines;
    std::mt19937 rng(seed);
    for (size_t i = sizeof(GlyphRecord) / 4; i < storage.size(); ++i) storage[i] = rng();
  }
};

class BandStore : public rmtest::BandPage {
 protected:
  void SetUp() override {
    BandPage::SetUp();
    device_ = DeviceRecord{};
    device_.resolutionMode = 1;
    saved_ = CurrentJob().deviceRecord;
    CurrentJob().deviceRecord = &device_;
    CurrentJob().recorder.brushId = kBrushBlack;
  }
  void TearDown() override {
    FreePackScratch();
    CurrentJob().deviceRecord = saved_;
    BandPage::TearDown();
  }
  void NewPage() {
    rmtest::TearDownBandPage();
    rmtest::SetUpBandPage();
    CurrentJob().recorder.brushId = kBrushBlack;
  }
  void DrawSome(int band) {
    const double y = band * 256.0;
    ASSERT_EQ(BandPutRect(Fx(10), Fx(y + 3), Fx(900), Fx(y + 40)), 1);
    ASSERT_EQ(BandPutRun(Fx(1000), Fx(y + 2), Fx(1400), Fx(y + 250)), 1);
    Trapezoid tz{Fx(2000), Fx(2600), Fx(2100), Fx(2500), Fx(0.4), Fx(-0.4), 0, 0};
    ASSERT_EQ(BandPutTrapezoid(&tz, Fx(y + 20.5), Fx(y + 270.25)), 1);
    SetBandBrush(kBrushGray, 100, nullptr, 0);
    ASSERT_EQ(BandPutRect(Fx(3000), Fx(y), Fx(4700), Fx(y + 256)), 1);
    CurrentJob().recorder.brushId = kBrushBlack;
  }
  DeviceRecord device_;
  DeviceRecord* saved_ = nullptr;
};

TEST_F(BandStore, RenderedBandsAreStoredPackedAndPlayBackTheSame) {
  for (int mode : {1, 2}) {
    for (bool scratch : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (scratch ? " with" : " without") << " the pack scratch");
      NewPage();
      device_.resolutionMode = static_cast<uint8_t>(mode);
      if (scratch) {
        ASSERT_EQ(AllocPackScratch(), 1);
      }
      DrawSome(0);
      DrawSome(1);
      const auto want0 = RenderBand(0), want1 = RenderBand(1);
      ASSERT_EQ(FlushBands(0, 1), 1);
      EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
      for (int b : {0, 1}) {
        EXPECT_EQ(Opcodes(b), std::vector<uint32_t>{kOpStoredBand});
        EXPECT_EQ(ValidateBandList(CurrentJob().bandLists.heads[b]), 1);
        EXPECT_EQ(CurrentJob().bandLists.heads[b].cost, 0);
      }
      ASSERT_EQ(NodesOnPage(), 2);
      EXPECT_EQ(CurrentJob().bandTables.imageNodes->packFormat, mode == 2 ? kPackedBandFormat : kPackedWordDeltaRows);
      EXPECT_GT(CurrentJob().bandTables.imageNodes->packedSize, 0u);
      EXPECT_EQ(RenderBand(0), want0);
      EXPECT_EQ(RenderBand(1), want1);
      FreePackScratch();
    }
  }
}

TEST_F(BandStore, BandRenderedEarlyTwiceKeepsOneStoredBitmap) {
  ASSERT_EQ(BandPutRect(Fx(10), Fx(10), Fx(300), Fx(20)), 1);
  ASSERT_EQ(FlushBands(0, 0), 1);
  ImageNode* first = CurrentJob().bandTables.imageNodes;
  ASSERT_NE(first, nullptr);
  // A list that is only the stored bitmap is not rendered again.
  ASSERT_EQ(FlushBands(0, 0), 1);
  EXPECT_EQ(CurrentJob().bandTables.imageNodes, first);
  ASSERT_EQ(BandPutRect(Fx(200), Fx(15), Fx(600), Fx(30)), 1);
  const auto want = RenderBand(0);
  ASSERT_EQ(FlushBands(0, 0), 1);
  EXPECT_EQ(NodesOnPage(), 1);
  EXPECT_EQ(Opcodes(0), std::vector<uint32_t>{kOpStoredBand});
  EXPECT_EQ(RenderBand(0), want);
  // Both rectangles are in it.
  const uint32_t row = static_cast<uint32_t>(CurrentJob().device.BandRowWords);
  EXPECT_NE(want[12 * row + 10 / 32], 0u);
  EXPECT_NE(want[25 * row + 500 / 32], 0u);
}

TEST_F(BandStore, NoiseIsStoredAsRawStripsAndRendersTheSame) {
  NoiseGlyph noise(7);
  CurrentJob().recorder.paintKind = kPaintText;
  for (uint32_t stripBytes : {0x7FFFFFFFu, 37u * 600u, 0u}) {
    SCOPED_TRACE(testing::Message() << "largest block " << stripBytes);
    NewPage();
    CurrentJob().recorder.paintKind = kPaintText;
    static uint32_t largest;
    largest = stripBytes;
    CurrentJob().bandStore.inputs.largestFreeBlock = [] { return largest; };
    ASSERT_EQ(BandPutBitmap(Fx(0), Fx(0), Fx(4799), Fx(255), noise.glyph), 1);
    const auto want = RenderBand(0);
    ASSERT_EQ(FlushBands(0, 0), 1);
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
    const auto ops = Opcodes(0);
    ASSERT_FALSE(ops.empty());
    for (uint32_t op : ops) EXPECT_EQ(op, kOpImageStrip);
    // One strip of 256 rows, strips of 37 rows, or the bitmap itself.
    EXPECT_EQ(ops.size(), stripBytes == 37u * 600u ? 7u : 1u);
    EXPECT_EQ(RenderBand(0), want);
    EXPECT_EQ(ValidateBandList(CurrentJob().bandLists.heads[0]), 1);
  }
}

// Whichever allocation the early rendering makes is refused, the lists stay
// well formed, nothing leaks, and a band's drawing is either stored whole or
// the page is marked out of memory.
TEST_F(BandStore, RefusedAllocationsLoseNothingSilentlyAndLeakNothing) {
  NoiseGlyph noise(3);
  for (int mode : {1, 2}) {
    auto draw = [&] {
      DrawSome(0);
      DrawSome(2);
      CurrentJob().recorder.paintKind = kPaintText;
      ASSERT_EQ(BandPutBitmap(Fx(0), Fx(256), Fx(4799), Fx(511), noise.glyph), 1);
      CurrentJob().recorder.paintKind = kPaintPath;
    };
    NewPage();
    device_.resolutionMode = static_cast<uint8_t>(mode);
    draw();
    std::vector<std::vector<uint32_t>> want;
    for (int b = 0; b < 3; ++b) want.push_back(RenderBand(b));
    int64_t allocations;
    {
      rmtest::HeapFaults heap;
      ASSERT_EQ(FlushBands(0, 2), 1);
      allocations = heap.requests();
    }
    ASSERT_GT(allocations, 6);
    for (bool persistent : {false, true}) {
      for (int64_t k = 1; k <= allocations; ++k) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << k << (persistent ? " and after" : ""));
        NewPage();
        device_.resolutionMode = static_cast<uint8_t>(mode);
        draw();
        {
          rmtest::HeapFaults heap;
          heap.FailFrom(k, persistent ? INT64_MAX / 4 : rmtest::HeapFaults::kAttemptsPerBlock);
          FlushBands(0, 2);
        }
        for (int b = 0; b < kMaxBands; ++b)
          ASSERT_EQ(ValidateBandList(CurrentJob().bandLists.heads[b]), 1) << "band " << b;
        if (!CurrentJob().page.PageOutOfMemory) {
          for (int b = 0; b < 3; ++b) EXPECT_EQ(RenderBand(b), want[b]) << "band " << b;
        }
        DiscardPageBandLists();
        EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
      }
    }
  }
}

// A pack that finds no memory marks the page out of memory, gives up the
// costliest other band's drawing and packs again; a band whose bitmap packs
// is never left as raw strips on a page that still counts as printable.
TEST_F(BandStore, PackWithoutMemoryGivesUpTheCostliestOtherBand) {
  for (int mode : {1, 2}) {
    auto draw = [&] {
      NewPage();
      device_.resolutionMode = static_cast<uint8_t>(mode);
      FreePackScratch();  // packing takes an output area of its own
      DrawSome(0);
      DrawSome(2);
      CurrentJob().bandLists.heads[2].cost += 1000;  // the costliest band but band 0
    };
    draw();
    const std::vector<uint32_t> want = RenderBand(0);
    int64_t allocations;
    {
      rmtest::HeapFaults heap;
      SelectBand(0);
      scm_CreateBandBitmap();
      allocations = heap.requests();
    }
    int retried = 0;
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << k);
      draw();
      {
        rmtest::HeapFaults heap;
        heap.FailFrom(k);
        SelectBand(0);
        scm_CreateBandBitmap();
      }
      const std::vector<uint32_t> ops = Opcodes(0);
      const bool strips = !ops.empty() && ops[0] == kOpImageStrip;
      EXPECT_FALSE(strips && !CurrentJob().page.PageOutOfMemory);
      if (CurrentJob().page.PageOutOfMemory && ops.size() == 1 && ops[0] == kOpStoredBand) {
        // Stored after the second pack: band 2 made the room.
        ++retried;
        EXPECT_EQ(CurrentJob().bandLists.heads[2].first, nullptr);
        EXPECT_EQ(RenderBand(0), want);
      }
      DiscardPageBandLists();
      EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
    }
    EXPECT_GT(retried, 0);
  }
}

// An image node named by several commands, in one band and in two, is freed
// after its last command has been played, and not before.
TEST_F(BandStore, ImageNodeNamedTwiceIsFreedAfterItsLastCommand) {
  auto* node = static_cast<ImageNode*>(ModuleAlloc(sizeof(ImageNode)));
  *node = ImageNode{};
  node->kind = 1;
  node->leftX = 64;
  node->width = 127;
  node->firstWordColumn = 2;
  node->lastWordColumn = 5;
  node->rows = 512;
  node->firstLine = 0;
  const uint32_t bytes = 4 * 512 * 4;
  node->data = ModuleAlloc(bytes);
  std::mt19937 rng(1);
  for (uint32_t i = 0; i < bytes / 4; ++i) static_cast<uint32_t*>(node->data)[i] = rng();
  AppendImageNode(node);
  CurrentJob().recorder.paintKind = kPaintImage;
  CurrentJob().recorder.attachingNode = node;
  auto piece = [](double top, double bottom) {
    Trapezoid tz{Fx(64), Fx(191.9), Fx(64), Fx(191.9), 0, 0, Fx(64), Fx(191.9)};
    return BandPutTrapezoid(&tz, Fx(top), Fx(bottom));
  };
  ASSERT_EQ(piece(-0.5, 50.5), 1);
  CloseBandPieceGroups(0, kMaxBands - 1);
  ASSERT_EQ(piece(60.5, 80.5), 1);  // a second command naming the node in band 0
  CloseBandPieceGroups(0, kMaxBands - 1);
  ASSERT_EQ(piece(200.5, 300.5), 1);  // one more in band 0 and one in band 1
  CurrentJob().recorder.paintKind = kPaintPath;
  EXPECT_EQ(node->references, 4u);
  const auto want0 = RenderBand(0), want1 = RenderBand(1);
  ASSERT_EQ(FlushBands(0, 0), 1);
  EXPECT_EQ(node->references, 1u);
  EXPECT_EQ(RenderBand(0), want0);
  ASSERT_EQ(FlushBands(1, 1), 1);
  EXPECT_EQ(RenderBand(1), want1);
  EXPECT_EQ(NodesOnPage(), 2);  // the two stored bands; the image node is gone
  for (ImageNode* n = CurrentJob().bandTables.imageNodes; n; n = n->next) EXPECT_NE(n->kind, 1);
}

TEST_F(BandStore, StoredBitmapThatDoesNotDecodeMarksThePageOutOfMemory) {
  for (int mode : {1, 2}) {
    NewPage();
    device_.resolutionMode = static_cast<uint8_t>(mode);
    DrawSome(0);
    ASSERT_EQ(FlushBands(0, 0), 1);
    ASSERT_NE(CurrentJob().bandTables.imageNodes, nullptr);
    ASSERT_GT(CurrentJob().bandTables.imageNodes->packedSize, 8u);
    CurrentJob().bandTables.imageNodes->packedSize /= 2;  // the data now ends early
    ASSERT_EQ(BandPutRect(Fx(0), Fx(0), Fx(10), Fx(10)), 1);
    EXPECT_EQ(FlushBands(0, 0), 0);
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1) << "mode " << mode;
  }
}

// Where the recorder puts a trapezoid's lines and the player paints them
// agree: a trapezoid covers the lines n with yTop < n <= yBottom, x sampled
// at y = n, columns from the left x's integer part up to the right x's, the
// right column left out. (A rectangle's bottom is exclusive instead.)
TEST_F(BandStore, TrapezoidLinesAsRecordedArePlayed) {
  struct Case {
    double top, bottom, left, right;
    int firstLine, lastLine, xa, xb;
  } cases[] = {
      {10.0, 20.0, 100.0, 200.0, 11, 20, 100, 199},
      {10.5, 20.5, 100.0, 200.0, 11, 20, 100, 199},
      {10.25, 11.75, 100.5, 150.5, 11, 11, 100, 149},
      {250.0, 262.0, 8.0, 40.0, 251, 262, 8, 39},  // across a band boundary
  };
  for (const Case& c : cases) {
    NewPage();
    Trapezoid tz{Fx(c.left), Fx(c.right), Fx(c.left), Fx(c.right), 0, 0, Fx(c.left), Fx(c.right)};
    ASSERT_EQ(BandPutTrapezoid(&tz, Fx(c.top), Fx(c.bottom)), 1);
    for (int band : {0, 1}) {
      const auto bitmap = RenderBand(band);
      const uint32_t words = static_cast<uint32_t>(CurrentJob().device.BandRowWords);
      for (int r = 0; r < kBandLines; ++r) {
        const int line = band * kBandLines + r;
        for (int x = 0; x < 260; ++x) {
          const bool dot = (bitmap[r * words + x / 32] >> (31 - x % 32)) & 1;
          const bool want = line >= c.firstLine && line <= c.lastLine && x >= c.xa && x <= c.xb;
          ASSERT_EQ(dot, want) << "trapezoid " << c.top << ".." << c.bottom << " line " << line << " column " << x;
        }
      }
    }
  }
}

// An image fill that reaches 2001 rectangles in a band has the band stored
// and goes on in a fresh fill after the stored bitmap.
TEST_F(BandStore, LongImageFillContinuesAfterTheStoredBand) {
  ASSERT_EQ(BeginImageBands(Fx(0), Fx(0), Fx(800), Fx(200)), 1);
  CurrentJob().recorder.imageFill = 1;
  std::vector<uint32_t> want(static_cast<size_t>(CurrentJob().device.BandRowWords) * kBandLines, 0);
  for (int i = 0; i < 2100; ++i) {
    const int y = i % 200, x = (i / 200) * 40;
    CurrentJob().recorder.brushId = kBrushBlack;  // the rectangle's own brush: a black source
    ASSERT_EQ(BandPutRect(Fx(x), Fx(y), Fx(x + 30), Fx(y)), 1);
    for (int c = x; c <= x + 30; ++c) want[y * CurrentJob().device.BandRowWords + c / 32] |= 0x80000000u >> (c % 32);
  }
  CurrentJob().recorder.imageFill = 0;
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
  EXPECT_EQ(Opcodes(0), (std::vector<uint32_t>{kOpStoredBand, kOpImageFill}));
  EXPECT_EQ(ValidateBandList(CurrentJob().bandLists.heads[0]), 1);
  EXPECT_EQ(RenderBand(0), want);
}

}  // namespace
}  // namespace rm
