/*
 * Pins down the arithmetic of a scan set-up with tables of worked cases, needing neither a device
 * nor a session. The tests call the functions of scan_parameters.h directly and go from geometry
 * and refusals through modes, sources and workers to ring sizes and the tone map. They share no
 * state beyond the Request helper, so they can run in any order. Most failure messages carry the
 * row's name or inputs, because the checks run in loops where a line number alone would not tell
 * the rows apart.
 */
#include "devmon/scan_parameters.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

// Takes both x positions before both y positions, unlike the field order of ScanRequest, so
// arguments copied from the struct's order would swap start y and end x. Mode 2 by default means
// three bytes per pixel on the device and in the delivered image.
ScanRequest Request(int32_t xRes, int32_t startX, int32_t endX, int32_t startY, int32_t endY, int32_t mode = 2) {
  ScanRequest r;
  r.xResolution = xRes;
  r.yResolution = xRes;
  r.scanMode = mode;
  r.startX = startX;
  r.endX = endX;
  r.startY = startY;
  r.endY = endY;
  return r;
}

// Device sizes are rounded first and the delivered sizes follow from the rounded ones. At 200 dpi
// the bed gives 10200 x 300 / 1200 = 2550 pixels, rounded up to 2560, and 2560 x 200 / 300 =
// 1706.67 gives 1707; scaling the unrounded 2550 would give 1700. Lines round up to a multiple of
// 4: 14028 x 300 / 1200 = 3507 becomes 3508.
TEST(ScanGeometry, ResolutionsSizesAndPositions) {
  const struct {
    const char* what;
    ScanRequest request;
    uint32_t devX, devY, devPixels, outPixels, devLines, outLines, devStartX, devStartY;
  } cases[] = {
      // 2550 device pixels rounded up to a multiple of 32.
      {"300 dpi across the bed", Request(300, 0, 10200, 0, 14028), 300, 300, 2560, 2560, 3508, 3508, 0, 0},
      {"600 dpi", Request(600, 0, 5100, 0, 1200), 600, 600, 2560, 2560, 600, 600, 0, 0},
      // The device reads 600 lines an inch at 1200 dpi: twice the lines come out.
      {"1200 dpi doubles the lines", Request(1200, 0, 10200, 0, 1200), 1200, 600, 10208, 10208, 600, 1200, 0, 0},
      {"150 dpi halves the pixels", Request(150, 0, 10200, 0, 14028), 300, 300, 2560, 1280, 3508, 1754, 0, 0},
      {"200 dpi rounds 1706.67 up", Request(200, 0, 10200, 0, 1200), 300, 300, 2560, 1707, 300, 200, 0, 0},
      {"100 dpi rounds 853.33 down", Request(100, 0, 10200, 0, 1200), 300, 300, 2560, 853, 300, 100, 0, 0},
      {"75 dpi", Request(75, 0, 10200, 0, 14028), 300, 300, 2560, 640, 3508, 877, 0, 0},
      {"open length at 300 dpi", Request(300, 0, 10200, 0, 0xFFFF), 300, 300, 2560, 2560, 0xFFFF, 0xFFFF, 0, 0},
      {"open length at 150 dpi rounds the half up", Request(150, 0, 10200, 0, 0xFFFF), 300, 300, 2560, 1280, 0xFFFF,
       32768, 0, 0},
      {"open length at 1200 dpi", Request(1200, 0, 10200, 0, 0xFFFF), 1200, 600, 10208, 10208, 0xFFFF, 131070, 0, 0},
      {"start 1000 at 600 dpi", Request(600, 1000, 5100, 1000, 2200), 600, 600, 2080, 2080, 600, 600, 500, 500},
      {"start 1210 at 300 dpi goes up to a multiple of 4", Request(300, 1210, 10200, 0, 1200), 300, 300, 2272, 2272,
       300, 300, 304, 0},
      {"start y at 1200 dpi in device lines", Request(1200, 0, 1200, 1000, 2200), 1200, 600, 1216, 1216, 600, 1200,
       0, 500},
      {"the smallest area", Request(300, 0, 1, 0, 1), 300, 300, 32, 32, 4, 4, 0, 0},
  };
  for (const auto& c : cases) {
    ScanGeometry g;
    // A refused request leaves the geometry unset, so the test stops here instead of comparing
    // sizes that mean nothing.
    ASSERT_EQ(ComputeGeometry(c.request, &g), AreaCheck::kAreaOk) << c.what;
    EXPECT_EQ(g.deviceXResolution, c.devX) << c.what;
    EXPECT_EQ(g.deviceYResolution, c.devY) << c.what;
    EXPECT_EQ(g.devicePixels, c.devPixels) << c.what;
    EXPECT_EQ(g.outputPixels, c.outPixels) << c.what;
    EXPECT_EQ(g.deviceLines, c.devLines) << c.what;
    EXPECT_EQ(g.outputLines, c.outLines) << c.what;
    EXPECT_EQ(g.deviceStartX, c.devStartX) << c.what;
    EXPECT_EQ(g.deviceStartY, c.devStartY) << c.what;
    // The factor 3 holds because every row uses the default mode 2; a row with another mode would
    // need its own byte count.
    EXPECT_EQ(g.deviceLineBytes, c.devPixels * 3) << c.what << ": colour";
    EXPECT_EQ(g.outputLineBytes, c.outPixels * 3) << c.what;
  }
}

// The limits are probed one step outside: 10201 across, 0x10000 down, -1 at either start. The last
// row has a valid area, so its size alone refuses it: 8.5 inches at 2000000000 dpi are 17000000000
// pixels, beyond 32 bits.
TEST(ScanGeometry, RefusesAreasThatCannotBeScanned) {
  const struct {
    const char* what;
    ScanRequest request;
    AreaCheck check;
  } cases[] = {
      {"x resolution 0", Request(0, 0, 10200, 0, 14028), AreaCheck::kBadResolution},
      {"negative x resolution", Request(-300, 0, 10200, 0, 14028), AreaCheck::kBadResolution},
      {"no width", Request(300, 5000, 5000, 0, 14028), AreaCheck::kBadArea},
      {"inverted across", Request(300, 6000, 5000, 0, 14028), AreaCheck::kBadArea},
      {"no length", Request(300, 0, 10200, 700, 700), AreaCheck::kBadArea},
      {"inverted down", Request(300, 0, 10200, 900, 700), AreaCheck::kBadArea},
      {"wider than the bed", Request(300, 0, 10201, 0, 14028), AreaCheck::kBadArea},
      {"negative start x", Request(300, -1, 10200, 0, 14028), AreaCheck::kBadArea},
      {"negative start y", Request(300, 0, 10200, -1, 14028), AreaCheck::kBadArea},
      {"longer than the block can say", Request(300, 0, 10200, 0, 0x10000), AreaCheck::kBadArea},
      {"start at the open length", Request(300, 0, 10200, 0xFFFF, 0xFFFF), AreaCheck::kBadArea},
      {"an image past 32-bit sizes", Request(2000000000, 0, 10200, 0, 14028), AreaCheck::kTooLarge},
  };
  for (const auto& c : cases) {
    ScanGeometry g;
    // A marker no successful set-up could leave, as 77 is not a multiple of 32; it shows that a
    // refusal does not touch the caller's geometry.
    g.devicePixels = 77;
    EXPECT_EQ(ComputeGeometry(c.request, &g), c.check) << c.what;
    EXPECT_EQ(g.devicePixels, 77u) << c.what << ": nothing is stored";
  }
}

// Modes 11 and 12 read deeper samples but continue as modes 1 and 2, and 99 gets the same row as
// 12. Modes -1 and 10 read one byte a pixel yet deliver three, since their mode stays unchanged.
TEST(ScanModes, Table) {
  const struct {
    int32_t mode;
    ModeRow row;
    // 1707 is not a multiple of 8, so mode 0 shows the rounding up: 1707 / 8 = 213.4 gives 214
    // bytes.
    uint64_t lineBytesOf1707;  // delivered line of 1707 pixels
  } cases[] = {
      {-1, {8, 1, 2, -1}, 5121}, {0, {8, 1, 2, 0}, 214},   {1, {8, 1, 2, 1}, 1707},  {2, {24, 3, 4, 2}, 5121},
      {3, {24, 3, 4, 3}, 5121},  {4, {8, 1, 2, 4}, 1707},  {10, {8, 1, 2, 10}, 5121}, {11, {16, 2, 2, 1}, 1707},
      {12, {48, 6, 4, 2}, 5121}, {99, {48, 6, 4, 2}, 5121},
  };
  for (const auto& c : cases) {
    const ModeRow row = ScanModeRow(c.mode);
    EXPECT_EQ(row.deviceBits, c.row.deviceBits) << c.mode;
    EXPECT_EQ(row.bytesPerPixel, c.row.bytesPerPixel) << c.mode;
    EXPECT_EQ(row.sampleCode, c.row.sampleCode) << c.mode;
    EXPECT_EQ(row.modeAfterwards, c.row.modeAfterwards) << c.mode;
    // The line size must be asked with the mode used afterwards: mode 11 becomes 1 and gives 1707
    // bytes, while 11 itself would count as three bytes a pixel.
    EXPECT_EQ(OutputLineBytes(row.modeAfterwards, 1707), c.lineBytesOf1707) << c.mode;
  }
}

TEST(ScanSource, IndexFormatAndWorker) {
  const struct {
    int32_t scanSource;
    int32_t index;   // -1: the session's value stays
    int32_t format;  // 0: the session's value stays
  } sources[] = {{0, -1, 0}, {1, -1, 0}, {2, 1, 0}, {3, 2, 0}, {0x10, -1, 1}, {0x21, -1, 2}, {0x13, 2, 1}};
  for (const auto& c : sources) {
    EXPECT_EQ(SourceIndexOf(c.scanSource), c.index) << c.scanSource;
    EXPECT_EQ(DataFormatOf(c.scanSource), c.format) << c.scanSource;
  }
  // Indexes 1 and 2 part ways only for format 0; with JPEG data they share a worker, which tells
  // one stream from two while it runs. Format 3 falls to the same band worker as format 1.
  const struct {
    int32_t format, index;
    ScanWorker worker;
  } workers[] = {
      {0, 0, ScanWorker::kBuffer2CmsLine1},     {0, 1, ScanWorker::kBuffer2CmsLine2},
      {0, 2, ScanWorker::kBuffer2CmsBand2},     {1, 0, ScanWorker::kBuffer2JpegCmsBand1},
      {1, 1, ScanWorker::kBuffer2JpegCmsBand2}, {1, 2, ScanWorker::kBuffer2JpegCmsBand2},
      {2, 0, ScanWorker::kBuffer2JpegPage1},    {2, 1, ScanWorker::kBuffer2JpegPage2},
      {2, 2, ScanWorker::kBuffer2JpegPage2},    {3, 0, ScanWorker::kBuffer2JpegCmsBand1},
  };
  for (const auto& c : workers)
    EXPECT_EQ(ChooseWorker(c.format, c.index), c.worker) << c.format << "," << c.index << " "
                                                         << WorkerName(ChooseWorker(c.format, c.index));
}

// Every ring is a whole number of lines: 65536 / 27 + 1 = 2428 lines of 27 bytes make 65556.
// FeedRawLine relies on this, as it passes a line straight from the ring and would otherwise read
// across its end.
TEST(ScanBuffers, RingSizes) {
  const struct {
    uint64_t k;
    int32_t index;
    uint64_t ring;
  } cases[] = {
      {7680, 0, 9216000},  // 1200 lines
      {7680, 1, 23040000},  // 3000 lines for two sides
      {7680, 2, 23040000},
      {28, 0, 33600},      // 1200 lines are just enough
      {27, 0, 65556},      // 32400 is too small: 65536 / 27 + 1 lines
      {10, 1, 65540},      // 30000 is too small
      {11, 2, 33000},
      {1, 0, 65537},
  };
  for (const auto& c : cases) EXPECT_EQ(RingSize(c.k, c.index), c.ring) << c.k << "," << c.index;

  // Raw one-sided data needs a single ring; the 16 extra lines lie behind its end.
  const BufferPlan one = PlanBuffers(7680, 0, 0);
  EXPECT_EQ(one.ring[0], 16 * 7680 + 9216000u);
  EXPECT_EQ(one.ring[1] + one.jpegBand[0] + one.jpegBand[1] + one.pairLine, 0u);
  // JPEG data add a band buffer of eight lines for the decoder's output.
  const BufferPlan jpeg = PlanBuffers(7680, 0, 1);
  EXPECT_EQ(jpeg.jpegBand[0], 8 * 7680u);
  EXPECT_EQ(jpeg.ring[1] + jpeg.jpegBand[1] + jpeg.pairLine, 0u);
  // With index 2 each side has its own stream, hence a second ring and band, and a pair line in
  // which the two sides are joined for the colour job.
  const BufferPlan two = PlanBuffers(7680, 2, 1);
  EXPECT_EQ(two.ring[0], 16 * 7680 + 23040000u);
  EXPECT_EQ(two.ring[1], two.ring[0]);
  EXPECT_EQ(two.jpegBand[1], 8 * 7680u);
  EXPECT_EQ(two.pairLine, 2 * 7680u);
  const BufferPlan oneStream = PlanBuffers(15360, 1, 0);  // two sides in one stream: one ring of doubled lines
  EXPECT_EQ(oneStream.ring[0], 16 * 15360 + 15360 * 3000u);
  EXPECT_EQ(oneStream.ring[1] + oneStream.pairLine, 0u);
}

// Media 4 sets the lowest bit in modes 1 and 2 (0x12 becomes 0x13) but not in 3 or 4. The switch's
// halves are judged apart: 0x15 loses its low 5 and keeps 16.
TEST(ScanBlock, ToneMap) {
  const struct {
    uint8_t testFlag;
    int32_t mode;
    uint32_t media;
    int32_t toneMap;
  } cases[] = {
      {0, 2, 0, 0},    {0x01, 2, 0, 1},    {0x12, 1, 0, 0x12}, {0x05, 2, 0, 0},
      {0x15, 2, 0, 16}, {0x3F, 2, 0, 16},  {0, 2, 4, 1},       {0, 3, 4, 0},
      {0, 4, 4, 0},    {0x12, 1, 4, 0x13}, {0, 0, 3, 0},
  };
  // The media sits from bit 16 up in the adjustment word, hence the shift. The flag is widened to
  // int for the message, as a uint8_t would print as a character.
  for (const auto& c : cases)
    EXPECT_EQ(ToneMap(c.testFlag, c.mode, c.media << 16), c.toneMap)
        << int{c.testFlag} << " mode " << c.mode << " media " << c.media;
}

}  // namespace
}  // namespace dm
