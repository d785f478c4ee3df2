// The recorder under memory pressure: refused allocations and early band
// rendering leave every band list well formed and lose no drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_page.h"
#include "band_store_fake.h"
#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "heap_faults.h"
#include "job/layer_inputs.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"
#include "raster/band_renderer.h"
#include "raster/band_store.h"
#include "raster/glyph_record.h"
#include "raster/raster_lifecycle.h"
#include "raster/recorder.h"

namespace rm {
namespace {

using rmtest::Fx;

struct PenStamp {
  StampBitmap head{9, 9, 0, 0, 0};
  uint32_t rows[9] = {0xFF800000u, 0x80800000u, 0xAA800000u, 0x80800000u, 0xFF800000u,
                      0x80800000u, 0x9C800000u, 0x80800000u, 0xFF800000u};
};

struct Glyph {
  GlyphRecord head{};
  uint32_t rows[26];
  Glyph() {
    head.width = 21;
    head.height = 26;
    for (int r = 0; r < 26; ++r) rows[r] = (0xFFFFF800u >> (r % 5)) & (r % 3 ? 0xF0F0F000u : 0xFFFFF800u);
  }
};

// A page of every kind of command: rectangles, runs, trapezoids over several
// bands, glyphs and pen stamps under rectangular and exterior clips,
// triangles, parallelograms, patterned brushes, a raster-pattern group and an
// image fill. Stops at the first writer that reports a refused block.
void DrawMixedPage(rmtest::RecorderFakes& fakes) {
  static const Glyph glyphRecord;
  const GlyphRecord* glyph = &glyphRecord.head;
  static PenStamp stamp;
  auto ok = [](int r) { return r != 0 || !CurrentJob().page.PageOutOfMemory; };
  CurrentJob().recorder.brushId = kBrushBlack;
  for (int i = 0; i < 40; ++i) {
    const double y = 37.0 * i;
    if (!ok(BandPutRect(Fx(10 + i), Fx(y), Fx(400 + 3 * i), Fx(y + 90)))) return;
    if (!ok(BandPutRun(Fx(500), Fx(y), Fx(520 + i), Fx(y + 300)))) return;
  }
  fakes.rop = 0xFC;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC);
  SetBandBrush(kBrushGray, 90, nullptr, 0);
  for (int i = 0; i < 30; ++i) {
    Trapezoid tz{Fx(600 + i), Fx(900), Fx(640 + i), Fx(880), Fx(0.1), Fx(-0.05), 0, 0};
    if (!ok(BandPutTrapezoid(&tz, Fx(100.0 + 41 * i), Fx(150.5 + 41 * i)))) return;
  }
  fakes.ClipTo(1000, 1000, 1400.5, 1800.5);
  fakes.PrepareClip();
  CurrentJob().recorder.paintKind = kPaintText;
  for (int i = 0; i < 25; ++i)
    if (!ok(BandPutBitmap(Fx(990 + 17 * i), Fx(995 + 33 * i), Fx(1010 + 17 * i), Fx(1020 + 33 * i), glyph))) return;
  CurrentJob().recorder.paintKind = kPaintPath;
  if (!ok(BandPutTriangle(Fx(1200), Fx(1100), Fx(1500), Fx(1700), Fx(900), Fx(1600)))) return;
  BandPutParallelogram(Fx(1100), Fx(1000), Fx(80), Fx(40), Fx(-20), Fx(900));
  if (CurrentJob().page.PageOutOfMemory) return;
  fakes.ClipTo(2000, 2000, 2600, 2600, true);
  fakes.PrepareClip();
  CurrentJob().recorder.paintKind = kPaintPenStamp;
  for (int i = 0; i < 12; ++i)
    if (!ok(BandPutBitmap(Fx(1990 + 50 * i), Fx(1990 + 50 * i), Fx(1999 + 50 * i), Fx(1999 + 50 * i), &stamp.head))) return;
  CurrentJob().recorder.paintKind = kPaintPath;
  fakes.haveClip = false;
  fakes.PrepareClip();
  SetBandBrush(kBrushGray, 200, nullptr, 0);
  fakes.rop = 0xC0;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xC0);
  for (int i = 0; i < 20; ++i)
    if (!ok(BandPutRect(Fx(3000), Fx(200.0 * i), Fx(3100), Fx(200.0 * i + 150)))) return;
  // A raster pattern as the brush: a path group and scan-line groups.
  if (!SetBandBrush(kBrushRasterPattern, 0, &fakes, 0)) return;
  if (!ok(PutGroupHeader(Fx(3200), Fx(100), Fx(3600), Fx(1500)))) return;
  for (int i = 0; i < 10; ++i) {
    Trapezoid tz{Fx(3200), Fx(3600), Fx(3210), Fx(3590), Fx(0.05), Fx(-0.05), 0, 0};
    if (!ok(BandPutTrapezoid(&tz, Fx(100.0 + 130 * i), Fx(229.0 + 130 * i)))) return;
  }
  for (int i = 0; i < 10; ++i) {
    const double y = 3000.0 + 61 * i;
    if (!ok(OpenGroupInBands(Fx(3700), Fx(y), Fx(3790), Fx(y)))) return;
    if (!ok(BandPutRect(Fx(3700), Fx(y), Fx(3790), Fx(y + 1)))) return;
  }
  // An image fill.
  SetBandBrush(kBrushGray, 128, nullptr, 0);
  if (!ok(BeginImageBands(Fx(100), Fx(4000), Fx(900), Fx(4600)))) return;
  CurrentJob().recorder.imageFill = 1;
  for (int y = 4000; y < 4600; y += 7) {
    CurrentJob().recorder.brushId = static_cast<uint32_t>(1 + y % 250);
    if (!ok(BandPutRect(Fx(100), Fx(y), Fx(900), Fx(y + 6)))) return;
  }
  Trapezoid tz{Fx(200), Fx(800), Fx(200), Fx(800), 0, 0, 0, 0};
  if (!ok(BandPutTrapezoid(&tz, Fx(4100), Fx(4400)))) return;
  CurrentJob().recorder.imageFill = 0;
  SetBandBrush(kBrushGray, 0, nullptr, 0);
  for (int i = 0; i < 30; ++i)
    if (!ok(BandPutRect(Fx(10), Fx(5000.0 + 50 * i), Fx(4700), Fx(5000.0 + 50 * i + 20)))) return;
}

int64_t BlocksOnPage() {
  int64_t n = 0;
  for (const BandHead& head : CurrentJob().bandLists.heads)
    for (const BandBlock* b = head.first; b; b = b->next) ++n;
  return n;
}

class RecorderMemory : public rmtest::BandPage {
 protected:
  void SetUp() override {
    BandPage::SetUp();
    fakes.Install();
  }
  void ExpectConsistentPage() {
    for (int b = 0; b < kMaxBands; ++b)
      ASSERT_EQ(ValidateBandList(CurrentJob().bandLists.heads[b]), 1) << "band " << b << "\n"
                                                                      << DumpBandList(CurrentJob().bandLists.heads[b]);
    EXPECT_EQ(CurrentJob().bandLists.memory, 512 * BlocksOnPage());
  }
  rmtest::RecorderFakes fakes;
};

TEST_F(RecorderMemory, MixedPageIsWellFormed) {
  DrawMixedPage(fakes);
  if (getenv("DUMP_BANDS"))
    for (int b = 0; b < CurrentJob().device.BandCount; ++b)
      printf("== band %d\n%s", b, DumpBandList(CurrentJob().bandLists.heads[b]).c_str());
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
  ExpectConsistentPage();
  int withLists = 0;
  for (int b = 0; b < CurrentJob().device.BandCount; ++b) withLists += CurrentJob().bandLists.heads[b].first != nullptr;
  EXPECT_GT(withLists, 20);
}

// Whichever allocation is refused (once, or from then on), every list stays
// well formed, the block total matches the lists, the page is marked out of
// memory, and freeing the page gives the whole budget back.
TEST_F(RecorderMemory, RefusedAllocationsLeaveListsAndBudgetConsistent) {
  int64_t allocations;
  {
    rmtest::HeapFaults heap;
    DrawMixedPage(fakes);
    allocations = heap.requests();
  }
  ASSERT_GT(allocations, 25);
  for (bool persistent : {false, true}) {
    for (int64_t k = 1; k <= allocations; ++k) {
      SCOPED_TRACE(testing::Message() << "allocation " << k << (persistent ? " and all after" : " alone") << " refused");
      rmtest::TearDownBandPage();
      rmtest::SetUpBandPage();
      fakes.Install();
      {
        rmtest::HeapFaults heap;
        heap.FailFrom(k, persistent ? INT64_MAX / 4 : rmtest::HeapFaults::kAttemptsPerBlock);
        DrawMixedPage(fakes);
        EXPECT_GT(heap.refused(), 0);
        EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
      }
      ExpectConsistentPage();
      if (HasFatalFailure()) return;
      DiscardPageBandLists();
      EXPECT_EQ(CurrentJob().bandLists.memory, 0);
      EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
    }
  }
}

// The memory rule renders the costliest band after a command. Forced after
// every command, each band's drawing is split over early renderings and the
// final list, but nothing is lost, repeated or drawn under another ROP,
// mode or brush: the same commands in the same order as without the rule.
// (ForcedMemoryRuleGivesTheSameBitmaps compares the rendered bands.)
TEST_F(RecorderMemory, ForcedMemoryRuleLosesNoCommand) {
  CurrentJob().bandStore.memoryRuleLimit = INT64_MIN;
  DrawMixedPage(fakes);
  ASSERT_EQ(fakes.renderCalls, 0);
  std::vector<std::vector<std::string>> expected(kMaxBands);
  size_t commands = 0;
  for (int b = 0; b < kMaxBands; ++b) {
    expected[b] = rmtest::NormalizedCommands(DumpBandList(CurrentJob().bandLists.heads[b]));
    commands += expected[b].size();
  }
  EXPECT_GT(commands, 300u);

  rmtest::TearDownBandPage();
  rmtest::SetUpBandPage();
  fakes.Install();
  fakes.rendered.clear();
  CurrentJob().bandStore.memoryRuleLimit = INT64_MAX;
  DrawMixedPage(fakes);
  EXPECT_GT(fakes.renderCalls, 100);
  ExpectConsistentPage();
  for (int b = 0; b < kMaxBands; ++b) {
    std::vector<std::string> got;
    for (const std::string& text : fakes.rendered[b]) {
      std::vector<std::string> part = rmtest::NormalizedCommands(text);
      got.insert(got.end(), part.begin(), part.end());
    }
    std::vector<std::string> rest = rmtest::NormalizedCommands(DumpBandList(CurrentJob().bandLists.heads[b]));
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got, expected[b]) << "band " << b;
  }
}

// The same page recorded with the memory rule forced after every command
// (bands rendered early over and over, each time replaced by its stored
// bitmap) and with the rule never firing gives the same band bitmaps, in
// both packed forms.
TEST_F(RecorderMemory, ForcedMemoryRuleGivesTheSameBitmaps) {
  static int renders;
  DeviceRecord device{};
  DeviceRecord* saved = CurrentJob().deviceRecord;
  CurrentJob().deviceRecord = &device;
  // Groups play with a tile of their own.
  static const uint32_t tile[2] = {0xCCCC3333u, 0x0F0F0F0Fu};
  CurrentJob().rendererInputs.playStoredCommands = [](BandRenderer& r, RealizedPattern*, int32_t, int32_t, int32_t, int32_t,
                                           uint32_t words) {
    GroupTile t;
    t.rows = tile;
    t.height = 2;
    return r.PlayGroupBody(t, words);
  };
  auto page = [&](int64_t limit) {
    rmtest::TearDownBandPage();
    rmtest::SetUpBandPage();
    fakes.Install();
    CurrentJob().recorderInputs.createBandBitmap = [] {
      ++renders;
      scm_CreateBandBitmap();
    };
    renders = 0;
    CurrentJob().bandStore.memoryRuleLimit = limit;
    DrawMixedPage(fakes);
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
    EXPECT_EQ(FlushBands(0, CurrentJob().device.BandCount - 1), 1);
    std::vector<std::vector<uint32_t>> bands;
    for (int b = 0; b < CurrentJob().device.BandCount; ++b) {
      std::vector<uint32_t> bitmap(static_cast<size_t>(CurrentJob().device.BandRowWords) * kBandLines, 0);
      EXPECT_EQ(CurrentJob().renderers.print.PlayBandList(
                    b * kBandLines, b * kBandLines + 255, 0, CurrentJob().device.BandRowPixels,
                    CurrentJob().device.BandRowWords, CurrentJob().bandLists.heads[b].commandCount,
                    CurrentJob().bandLists.heads[b].first, bitmap.data(), CurrentJob().bandTables.brushTable,
                    CurrentJob().bandTables.clipBoxes),
                1);
      bands.push_back(std::move(bitmap));
    }
    return bands;
  };
  for (int mode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "resolution mode " << mode);
    device.resolutionMode = static_cast<uint8_t>(mode);
    const auto calm = page(INT64_MIN);
    const int calmRenders = renders;
    const auto forced = page(INT64_MAX);
    EXPECT_GT(renders, calmRenders + 100);
    size_t inked = 0;
    for (int b = 0; b < CurrentJob().device.BandCount; ++b) {
      for (uint32_t w : calm[b]) inked += w != 0;
      EXPECT_TRUE(calm[b] == forced[b]) << "band " << b;
    }
    EXPECT_GT(inked, 10000u);
  }
  ResetRendererInputs();
  CurrentJob().deviceRecord = saved;
}

TEST_F(RecorderMemory, CostliestBandIsRenderedFirstAndTheLowestWinsTies) {
  CurrentJob().bandLists.heads[3].cost = 50;
  CurrentJob().bandLists.heads[7].cost = 90;
  CurrentJob().bandLists.heads[9].cost = 90;
  PickCostliestBand();
  ASSERT_EQ(fakes.renderCalls, 1);
  EXPECT_EQ(fakes.rendered.count(7), 1u);
  EXPECT_EQ(CurrentJob().bandLists.heads[7].cost, 0);
  EXPECT_EQ(CurrentJob().bandLists.heads[9].cost, 90);
  for (BandHead& head : CurrentJob().bandLists.heads) head.cost = 0;
  PickCostliestBand();
  EXPECT_EQ(fakes.renderCalls, 1);  // nothing costs anything: nothing to do
}

TEST_F(RecorderMemory, FlushRendersOnlyBandsWithCommandsAndStopsOnFailure) {
  ASSERT_EQ(BandPutRect(Fx(0), Fx(0), Fx(10), Fx(10)), 1);
  ASSERT_EQ(BandPutRect(Fx(0), Fx(600), Fx(10), Fx(610)), 1);
  ASSERT_EQ(FlushBands(0, CurrentJob().device.BandCount - 1), 1);
  EXPECT_EQ(fakes.renderCalls, 2);
  for (int b = 0; b < kMaxBands; ++b) EXPECT_EQ(CurrentJob().bandLists.heads[b].cost, 0);
  CurrentJob().page.PageOutOfMemory = 1;
  EXPECT_EQ(FlushBands(0, 3), 0);
}

TEST_F(RecorderMemory, LowMemoryHandlerRegistersOnceAcrossJobs) {
  // A job start registers the handler; later job starts do not add it again,
  // so the allocator's 40 slots are not used up by a long-lived module.
  int calls = 0;
  static int* counter;
  counter = &calls;
  CurrentJob().recorderInputs.freeUnusedPenBitmaps = [] { ++*counter; };
  for (int job = 0; job < 50; ++job) InitBandRecorder();
  {
    rmtest::HeapFaults heap;
    heap.FailFrom(1);
    EXPECT_EQ(ModuleAlloc(64), nullptr);
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace rm
