/*
 * Drives an Engine directly, without the exported entries, and compares the bytes it writes and
 * the log it keeps with values worked out by hand. The block's callbacks, Next and Advance,
 * collect output in the global g_sink, since they get no argument to tell them where to write. A
 * test clears the sink, then makes a job through Ready, which sets the line size, and then runs
 * it; clearing after Ready would lose that size.
 */
#include "colourlib_engine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vexorcl {
namespace {

// Where the jobs' output lines land: line after line, each of lineBytes.
struct Sink {
  std::vector<uint8_t> bytes;
  uint32_t lineBytes = 0;
  uint32_t lines = 0;
};
Sink g_sink;

// Grows the buffer by one line past those finished and returns that line's start. The resize may
// move the bytes, so the pointer holds only until the next call. lineBytes must match what the job
// writes, or the engine's copy runs past the end.
uint8_t* Next() {
  g_sink.bytes.resize((g_sink.lines + 1) * static_cast<size_t>(g_sink.lineBytes));
  return g_sink.bytes.data() + g_sink.lines * static_cast<size_t>(g_sink.lineBytes);
}
uint32_t Advance() {
  ++g_sink.lines;
  return g_sink.lineBytes;
}

// Scales of 10000 mean 1:1. The engine only logs colourMode, filterFlag and jobWord, and threshold
// counts only for black-and-white output.
KoraxJobBlock Block(uint32_t width, uint8_t in, uint8_t out, uint32_t flags = 0, int32_t xScale = 10000,
                    int32_t yScale = 10000) {
  KoraxJobBlock b{};
  b.getReadPointer = Next;
  b.advanceReadPointer = Advance;
  b.flags = flags;
  b.inputWidth = width;
  b.xScale = xScale;
  b.yScale = yScale;
  b.colourMode = 5;
  b.inputFormat = in;
  b.outputFormat = out;
  b.filterFlag = 1;
  b.threshold = 1;
  b.jobWord = 2;
  return b;
}

class Jobs : public ::testing::Test {
 protected:
  // The engine is new for each test, but the sink is global and would keep the previous test's
  // lines.
  void SetUp() override { g_sink = Sink{}; }
  KoraxJob Ready(KoraxJobBlock block, uint32_t lineBytes) {
    g_sink.lineBytes = lineBytes;
    // Passing the address of a parameter is enough, because Init copies the block.
    const KoraxJob job = engine.Init(&block);
    engine.Create(job);
    return job;
  }
  Engine engine;
};

TEST_F(Jobs, GreyAndColourLinesPassThrough) {
  const std::vector<uint8_t> grey = {0, 10, 20, 30, 40, 50, 60, 70};
  KoraxJob job = Ready(Block(4, 1, 1), 4);
  EXPECT_EQ(engine.Run(job, grey.data(), 0, 2, 0), 0);
  EXPECT_EQ(g_sink.lines, 2u);
  EXPECT_EQ(g_sink.bytes, grey);
  EXPECT_EQ(engine.End(job), 0);

  g_sink = Sink{};
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  job = Ready(Block(2, 2, 2), 6);
  engine.Run(job, rgb.data(), 0, 1, 0);
  EXPECT_EQ(g_sink.bytes, rgb);

  // Grey to colour repeats each sample; colour to grey averages.
  g_sink = Sink{};
  job = Ready(Block(2, 1, 2), 6);
  // Starts at the second sample, so the two pixels are 10 and 20.
  engine.Run(job, grey.data() + 1, 0, 1, 0);
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{10, 10, 10, 20, 20, 20}));
  g_sink = Sink{};
  job = Ready(Block(2, 2, 1), 2);
  engine.Run(job, rgb.data(), 0, 1, 0);
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{2, 5}));
}

TEST_F(Jobs, ScalesAcrossAndDown) {
  const std::vector<uint8_t> line = {0, 1, 2, 3, 4, 5, 6, 7};
  // Half across, and one output line for every second input line.
  KoraxJob job = Ready(Block(8, 1, 1, 0x100, 5000, 5000), 4);
  std::vector<uint8_t> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), line.begin(), line.end());
  // Three lines at half scale owe 1.5 output lines, rounded down to 1. The fourth, in the next
  // call, brings the total to 2.
  engine.Run(job, three.data(), 0, 3, 0);
  EXPECT_EQ(g_sink.lines, 1u);
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{0, 2, 4, 6}));
  engine.Run(job, line.data(), 0, 1, 3);
  EXPECT_EQ(g_sink.lines, 2u) << "the count carries over between calls";

  // Twice across and down: eight device lines give sixteen.
  g_sink = Sink{};
  job = Ready(Block(2, 1, 1, 0x100, 20000, 20000), 4);
  std::vector<uint8_t> eight(16, 9);
  engine.Run(job, eight.data(), 0, 8, 0);
  EXPECT_EQ(g_sink.lines, 16u);
  EXPECT_EQ(std::vector<uint8_t>(g_sink.bytes.begin(), g_sink.bytes.begin() + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
}

TEST_F(Jobs, AppliesTheCurveAndThresholds) {
  RgbCurveTable curve;
  for (int i = 0; i < 256; ++i) {
    curve.red[i] = static_cast<uint8_t>(255 - i);
    curve.green[i] = static_cast<uint8_t>(i / 2);
    curve.blue[i] = 7;
  }
  const std::vector<uint8_t> rgb = {10, 20, 30, 200, 100, 0};
  KoraxJobBlock b = Block(2, 2, 2);
  // Done by hand instead of through Ready, so that the curve can go in between Init and Create.
  g_sink.lineBytes = 6;
  KoraxJob job = engine.Init(&b);
  engine.StartAdjustCurveJob(job, &curve, nullptr);
  curve.red[10] = 0;  // the job keeps its own copy
  engine.Create(job);
  engine.Run(job, rgb.data(), 0, 1, 0);
  // First pixel: red 255 - 10 = 245, green 20 / 2 = 10, blue 7. Had the job kept a pointer to the
  // table, the changed entry would make that red 0.
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{245, 10, 7, 55, 50, 7}));

  // Black and white: 1 for at or above the threshold, leftmost pixel high.
  g_sink = Sink{};
  b = Block(10, 1, 1, 0x28);
  b.threshold = 128;
  job = Ready(b, 2);
  const std::vector<uint8_t> grey = {255, 128, 127, 0, 0, 0, 0, 0, 0, 200};
  engine.Run(job, grey.data(), 0, 1, 0);
  // Pixels 0 and 1 set the top two bits, 0xC0, with 128 just reaching the threshold and 127
  // missing it. Pixel 9 is the second bit of the second byte, 0x40.
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{0xC0, 0x40}));
}

TEST_F(Jobs, TwoSidesArePackedEachOnItsOwn) {
  KoraxJobBlock b = Block(20, 1, 1, 0x4028);
  b.threshold = 1;
  KoraxJob job = Ready(b, 4);
  std::vector<uint8_t> line(20, 0);
  line[9] = 255;   // last pixel of the first side
  line[10] = 255;  // first pixel of the second
  engine.Run(job, line.data(), 0, 1, 0);
  // Ten pixels a side take two bytes each: pixel 9 gives 0x40 in the second byte, and pixel 10
  // opens the third with 0x80. Packed as one run, the line would be three bytes with both bits in
  // the second.
  EXPECT_EQ(g_sink.bytes, (std::vector<uint8_t>{0x00, 0x40, 0x80, 0x00}));
}

TEST_F(Jobs, EndingIsHarmlessWhateverTheHandle) {
  EXPECT_EQ(engine.End(0), 0);
  KoraxJob job = Ready(Block(4, 1, 1), 4);
  EXPECT_EQ(engine.jobsOpen(), 1u);
  EXPECT_EQ(engine.End(job), 0);
  EXPECT_EQ(engine.End(job), 0);
  EXPECT_EQ(engine.jobsOpen(), 0u);
  const std::vector<uint8_t> line(4, 1);
  EXPECT_EQ(engine.Run(job, line.data(), 0, 1, 0), -1) << "an ended job runs nothing";
  EXPECT_EQ(g_sink.lines, 0u);
  const std::string log = engine.callLog();
  EXPECT_NE(log.find("EndKORAX(job=0) -> 0 (no such job)\n"), std::string::npos) << log;
  // The job's handle is 1, since ending handle 0 used none up. The two lines must be neighbours,
  // so nothing else may be logged between the two End calls.
  EXPECT_NE(log.find("EndKORAX(job=1) -> 0\nEndKORAX(job=1) -> 0 (no such job)\n"), std::string::npos) << log;
  EXPECT_EQ(engine.Init(nullptr), 0xFFFFFFFFu);
}

TEST_F(Jobs, BuildsCurvesFromLevels) {
  const int32_t identity[3] = {100, 100, 100}, low[3] = {0, 0, 0}, high[3] = {255, 255, 255};
  RgbCurveTable t{};
  ASSERT_EQ(engine.CreateRGBCurve(4, identity, low, high, low, high, &t), 1);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t.green[i], i);
  // The table holds the identity curve at this point, so kind 5 on top of it shows these levels
  // alone.
  const int32_t brighter[3] = {200, 100, 100}, inLow[3] = {0, 50, 0}, inHigh[3] = {255, 150, 255};
  const int32_t outLow[3] = {0, 0, 100}, outHigh[3] = {255, 255, 200};
  ASSERT_EQ(engine.CreateRGBCurve(5, brighter, inLow, inHigh, outLow, outHigh, &t), 1);
  EXPECT_GT(t.red[64], 64) << "a gamma above 1 brightens";
  EXPECT_EQ(t.green[50], 0);
  // (100 - 50) / (150 - 50) is 0.5, and half of 255 rounds up to 128; entries 50 and 200 lie on or
  // past the ends of the range.
  EXPECT_EQ(t.green[100], 128);
  EXPECT_EQ(t.green[200], 255);
  EXPECT_EQ(t.blue[0], 100);
  EXPECT_EQ(t.blue[255], 200);
  // The per-channel curves go on top of the RGB channel's: a darker RGB
  // output and a brighter red both show.
  const int32_t half[3] = {128, 128, 128};
  // Kind 4 starts from the plain values 0 to 255 and so discards the curves built above.
  ASSERT_EQ(engine.CreateRGBCurve(4, identity, low, high, low, half, &t), 1);
  ASSERT_EQ(engine.CreateRGBCurve(5, identity, low, high, low, high, &t), 1);
  EXPECT_EQ(t.red[255], 128);
  EXPECT_EQ(t.blue[255], 128);
  const int32_t redHigh[3] = {128, 255, 255};
  ASSERT_EQ(engine.CreateRGBCurve(5, identity, low, redHigh, low, high, &t), 1);
  // Red 255 already maps to 128, which is now the top of red's input range and so goes to 255;
  // green keeps its 128.
  EXPECT_EQ(t.red[255], 255);
  EXPECT_EQ(t.green[255], 128);
  const int32_t inverted[3] = {200, 0, 0};
  // Here inverted is the input low and low the input high, so red's range would run from 200 down
  // to 0.
  EXPECT_EQ(engine.CreateRGBCurve(4, identity, inverted, low, low, high, &t), 0);
  EXPECT_EQ(engine.CreateRGBCurve(4, nullptr, low, high, low, high, &t), 0);
}

TEST_F(Jobs, LogLinesGoToTheNamedFileToo) {
  const std::string path = ::testing::TempDir() + "vexorcl_log_test.txt";
  // The engine appends, so a file left by an earlier run would spoil the comparison.
  std::remove(path.c_str());
#if defined(_WIN32)
  _putenv_s("VEXORCL_LOG", path.c_str());
#else
  setenv("VEXORCL_LOG", path.c_str(), 1);
#endif
  engine.OneValue("StartKORAX", 3);
  KoraxJobBlock b = Block(4, 1, 1);
  engine.Init(&b);
#if defined(_WIN32)
  _putenv_s("VEXORCL_LOG", "");
#else
  unsetenv("VEXORCL_LOG");
#endif
  // Logged with the variable cleared, so this line must reach the log in memory but not the file.
  engine.OneValue("StartFilter", 4);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().rfind("StartKORAX(3) -> 0\nInitKORAX(flags=0x0,width=4,", 0), 0u) << text.str();
  EXPECT_EQ(text.str().find("StartFilter(4)"), std::string::npos);
  // The file must hold exactly the first two lines of the log, byte for byte.
  EXPECT_EQ(engine.callLog(), text.str() + "StartFilter(4) -> 0\n");
}

}  // namespace
}  // namespace vexorcl
