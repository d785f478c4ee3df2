/*
 * Checks that paint commands recorded and then replayed leave the same band lists as the same
 * commands put there directly. The painting helpers choose between a BandSink and a
 * PaintRecorderSink, and BandLists turns the bands into text for comparison. Both routes work on
 * the state in CurrentJob(), so FreshPage comes between them, and StartPaintRecording has to
 * succeed before anything is recorded. The last test makes a node's allocation fail and expects
 * the bands to stay empty.
 */
#include "graphics/paint_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "band_page.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "codecs/small_bitmap.h"
#include "graphics/scan_convert.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"

namespace rm {
namespace {

using rmtest::Fx;

// Kept in a global because the recorded stamp command holds only its address, which must still be
// valid when the replay reads it.
struct Stamp {
  StampBitmap header{8, 8, 0, 0, 0};
  uint32_t rows[8] = {0x18000000, 0x3C000000, 0x7E000000, 0xFF000000, 0xFF000000, 0x7E000000, 0x3C000000, 0x18000000};
};
Stamp g_stamp;

// Trapezoids of whole pixels, whose slopes are those the replay works out
// again from their corners.
Trapezoid Pixels(int lt, int rt, int lb, int rb, int top, int bottom) {
  // Whole-pixel height in Fixed16. For the first entry of Traps() it is 200 rows, so the left
  // slope is (30 - 10) / 200 = 0.1 and the right one (60 - 90) / 200 = -0.15.
  const Fixed16 h = (bottom - top) << 16;
  return {lt << 16, rt << 16, lb << 16, rb << 16, FixedDiv((lb - lt) << 16, h), FixedDiv((rb - rt) << 16, h), 0, 0};
}

struct Trap {
  int top, bottom;
  Trapezoid t;
};
const std::vector<Trap>& Traps() {
  static const std::vector<Trap> traps = {{100, 300, Pixels(10, 90, 30, 60, 100, 300)},
                                          {300, 301, Pixels(30, 60, 31, 62, 300, 301)},
                                          {250, 700, Pixels(400, 500, 380, 530, 250, 700)}};
  return traps;
}

// Every kind of paint command once, each through the sink painting uses:
// into the band lists directly (record = false), or into the recorder.
void PaintEverything(bool record) {
  BandSink band;
  PaintRecorderSink recorder;
  SpanSink& out = record ? static_cast<SpanSink&>(recorder) : band;
  // With no other command between them the three trapezoids share one run when recorded.
  for (const Trap& t : Traps()) ASSERT_EQ(out.TrapezoidCallback(t.top << 16, t.bottom << 16, &t.t), 1);
  const Segment s{Fx(20), Fx(240), Fx(70), Fx(520), FixedDiv(Fx(50), Fx(280))};
  ASSERT_EQ(out.SegmentCallback(&s), 1);
  ASSERT_EQ(out.RectangleCallback(Fx(5), Fx(500), Fx(45), Fx(800)), 1);
  // The segment and the rectangle have closed the run, so this repeated trapezoid has to open a
  // second one.
  ASSERT_EQ(out.TrapezoidCallback(Traps()[0].top << 16, Traps()[0].bottom << 16, &Traps()[0].t), 1);
  // A piece of a wide line cut in the stroker's right-edge mode, of
  // fractional edges: recorded whole, played in that mode.
  const Trapezoid edge = {Fx(200) + 0x4000, Fx(230) + 0x4000, Fx(210) + 0x4000, Fx(240) + 0x4000, 0x4000, 0x4000, 0, 0};
  // The mode is job state and not an argument, so it is on for this one call. The slope 0x4000 is
  // 0.25, which matches edges that move 10 pixels over 40 rows.
  CurrentJob().recorder.rightEdgeMode = 1;
  ASSERT_EQ(out.TrapezoidCallback(Fx(250) + 0x8000, Fx(290) + 0x8000, &edge), 1);
  CurrentJob().recorder.rightEdgeMode = 0;
  const Fixed16 parallelogram[6] = {Fx(600), Fx(100), Fx(80), Fx(30), Fx(20), Fx(400)};
  const Fixed16 stampBox[4] = {Fx(700), Fx(520), Fx(707), Fx(527)};
  // Fixed16 vertices, one left of the page: the recorder keeps them whole.
  const Fixed16 triangle[6] = {Fx(900) + 0x4000, Fx(240), Fx(980), Fx(600) + 0xC000, -Fx(3) - 0x8000, Fx(560)};
  if (record) {
    uint32_t words[12];
    words[0] = kPaintParallelogram;
    for (int i = 0; i < 6; ++i) words[1 + i] = static_cast<uint32_t>(parallelogram[i]);
    // The edge trapezoid has already closed the run, so no open run is left whose count these
    // words could upset.
    ASSERT_EQ(RecordWords(words, 7), 1);
    words[0] = kPaintStamp;
    for (int i = 0; i < 4; ++i) words[1 + i] = static_cast<uint32_t>(stampBox[i]);
    // The address fills words 5 and 6, after the command word and the four box values, which makes
    // seven words.
    SplitPointer(&g_stamp, words + 5);
    ASSERT_EQ(RecordWords(words, 7), 1);
    words[0] = kPaintTriangle;
    for (int i = 0; i < 6; ++i) words[1 + i] = static_cast<uint32_t>(triangle[i]);
    ASSERT_EQ(RecordCommand(words, 7), 1);
  } else {
    BandPutParallelogram(parallelogram[0], parallelogram[1], parallelogram[2], parallelogram[3], parallelogram[4],
                         parallelogram[5]);
    // The direct route needs the paint kind set around the put; it goes back to kPaintPath so that
    // the triangle is painted as the other pieces are.
    CurrentJob().recorder.paintKind = kPaintPenStamp;
    BandPutBitmap(stampBox[0], stampBox[1], stampBox[2], stampBox[3], &g_stamp);
    CurrentJob().recorder.paintKind = kPaintPath;
    BandPutTriangle(triangle[0], triangle[1], triangle[2], triangle[3], triangle[4], triangle[5]);
  }
}

std::vector<std::string> BandLists() {
  std::vector<std::string> out;
  for (int b = 0; b < CurrentJob().device.BandCount; ++b) {
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(ValidateBandList(CurrentJob().bandLists.heads[b]), 1) << "band " << b;
    out.push_back(DumpBandList(CurrentJob().bandLists.heads[b]));
  }
  return out;
}

class PaintRecorderTest : public rmtest::BandPage {
 protected:
  void SetUp() override {
    BandPage::SetUp();
    CurrentJob().recorder.paintKind = kPaintPath;
  }
  void TearDown() override {
    DiscardPaintCommands();
    BandPage::TearDown();
  }
  // Runs the whole fixture cycle inside a test, so the next painting starts with empty bands and
  // nothing recorded.
  void FreshPage() {
    TearDown();
    SetUp();
  }
};

TEST_F(PaintRecorderTest, ReplayEqualsDirectEmissionWhereverANodeEnds) {
  PaintEverything(false);
  const std::vector<std::string> direct = BandLists();
  // Guards against a comparison of empty lists, which would pass whatever the replay did.
  ASSERT_GT(direct[1].size(), 0u);

  FreshPage();
  ASSERT_EQ(StartPaintRecording(), 1);
  PaintEverything(true);
  const uint64_t words = RecordedPaintWords();
  ASSERT_GT(words, 30u);
  DiscardPaintCommands();

  // Words of no command in front move the node boundary through every word
  // of the commands; they are skipped alone.
  for (uint64_t at = 0; at <= words; ++at) {
    SCOPED_TRACE(testing::Message() << "node boundary " << at << " words into the commands");
    FreshPage();
    ASSERT_EQ(StartPaintRecording(), 1);
    const std::vector<uint32_t> filler(kRecorderNodeWords - at, 0);
    ASSERT_EQ(RecordWords(filler.data(), static_cast<uint32_t>(filler.size())), 1);
    PaintEverything(true);
    BandSink band;
    ASSERT_EQ(ReplayPaintCommands(band), 1);
    EXPECT_EQ(RecordedPaintWords(), 0u);
    ASSERT_EQ(BandLists(), direct);
  }
}

TEST_F(PaintRecorderTest, LongTrapezoidRunsSplit) {
  // 4100 trapezoids: a run holds at most 4095 in its 12-bit count.
  auto paint = [](bool record) {
    BandSink band;
    PaintRecorderSink recorder;
    SpanSink& out = record ? static_cast<SpanSink&>(recorder) : band;
    for (int i = 0; i < 4100; ++i) {
      // Steps of 7 rows spread the trapezoids down the page: i = 857 gives 5999 and i = 858 wraps
      // to 6.
      const int top = (i * 7) % 6000;
      const Trapezoid t = Pixels(10 + i % 900, 40 + i % 900, 12 + i % 900, 44 + i % 900, top, top + 3);
      ASSERT_EQ(out.TrapezoidCallback(top << 16, (top + 3) << 16, &t), 1);
    }
  };
  paint(false);
  const std::vector<std::string> direct = BandLists();
  FreshPage();
  ASSERT_EQ(StartPaintRecording(), 1);
  paint(true);
  // Two command words, for runs of 4095 and 5, plus three words a trapezoid: 12302 in all, which
  // also spans several nodes.
  EXPECT_EQ(RecordedPaintWords(), 2 + 3 * 4100u);
  BandSink band;
  ASSERT_EQ(ReplayPaintCommands(band), 1);
  EXPECT_EQ(BandLists(), direct);
}

TEST_F(PaintRecorderTest, ARefusedNodeEndsTheRecording) {
  ASSERT_EQ(StartPaintRecording(), 1);
  // Leaves one free word, while a new run with one trapezoid needs four, so the command is bound
  // to ask for a second node.
  const std::vector<uint32_t> words(kRecorderNodeWords - 1, 0);
  ASSERT_EQ(RecordWords(words.data(), static_cast<uint32_t>(words.size())), 1);
  g_heap.alloc = [](size_t) -> void* { return nullptr; };
  PaintRecorderSink recorder;
  const Trapezoid t = Pixels(10, 90, 30, 60, 100, 300);
  EXPECT_EQ(recorder.TrapezoidCallback(100 << 16, 300 << 16, &t), 0);
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
  EXPECT_EQ(CurrentJob().error.code, InsufficientMemory);
  ResetHeapOps();
  // What was recorded of the cut command is not played.
  BandSink band;
  EXPECT_EQ(ReplayPaintCommands(band), 0);
  for (int b = 0; b < CurrentJob().device.BandCount; ++b) EXPECT_EQ(CurrentJob().bandLists.heads[b].commandCount, 0);
  // The error was raised on purpose and must not outlast the test.
  ClearXlError();
}

}  // namespace
}  // namespace rm
