// The scan set-up entries against the scripted driver and the colour library
// stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "colourlib_call_log.h"
#include "colourlib_exports.h"
#include "devmon/devmon.h"
#include "devmon/platform.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::Bytes;
using dmtest::FakeUsb;
using dmtest::ScannerTest;

// Searches the whole text of the call log, which grows over several set-ups, so a check that a
// call is absent holds for one page only after VexorCl_Reset has emptied the log.
bool Called(const std::string& part) { return CallLog().find(part) != std::string::npos; }

// Each test starts with an open, locked session and empty records of USB writes and log lines, so
// what it counts comes from the entries it calls itself.
class ScanSetUp : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    // A failed ASSERT in SetUp keeps the test body from running. The session is opened before the
    // lock is asked for.
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    // The lock itself goes through the driver. Without this, tests that compare the whole list of
    // writes or its letters would see the lock's traffic too.
    usb.writes.clear();
    platform.lines.clear();
  }
  // The reply of the scanner to the next parameter block.
  void ReplyToParameters(const Bytes& reply) {
    // Both captures are copies because the function outlives this call. Blocks starting 0x53 0x69
    // get the given reply and others, such as the unlock, still get the normal answers. It stays
    // in place until usb.answer is assigned again.
    usb.answer = [reply, normal = FakeUsb::Answers()](FakeUsb& u, const Bytes& block) {
      if (block.size() >= 2 && block[0] == 0x53 && block[1] == 0x69) {
        u.queue(reply);
      } else {
        normal(u, block);
      }
    };
  }
  // Uses one resolution for both axes. The defaults are source 0, whose upper four bits choose no
  // new data format, and threshold 128.
  static int32_t Set(int32_t xRes, int32_t mode, int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                     int32_t source = 0, int32_t threshold = 128) {
    return DevMon_SetScanParameter(xRes, xRes, mode, startX, startY, endX, endY, threshold, source);
  }
  // The last parameter block the scanner got.
  Bytes LastBlock() const {
    // A parameter write is 8 command bytes plus a 160-byte block, 168 together, and its length
    // tells it from the other writes. Searching from the end finds the latest page, and dropping
    // the command makes offsets match those noted in GoldenParameterBlock.
    for (auto it = usb.writes.rbegin(); it != usb.writes.rend(); ++it)
      if (it->size() == 168) return Bytes(it->begin() + 8, it->end());
    return {};
  }
  // Reads four bytes in the byte order of the host, so on a little-endian machine 2C 01 00 00
  // gives 300. The block must hold at least offset + 4 bytes.
  static uint32_t Field(const Bytes& block, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, block.data() + offset, 4);
    return v;
  }
};

// 300 dpi colour over 1000..9500 across and 2000..12000 down, JPEG bands,
// "TestFlag" 0x12 (tone map 0x12), at 13:45 on 17 May 2024, five hours west
// of UTC.
TEST_F(ScanSetUp, GoldenParameterBlock) {
  // The upper four bits are 1, not 3, so the set-up does not ask for the sensor offsets first and
  // the parameter block is the one write.
  platform.setSwitch("TestFlag", 0x12);
  // The offset from UTC goes out as a signed 16-bit value: -300 is 0xFED4, sent as D4 FE.
  platform.now = LocalDateTime{2024, 5, 17, 13, 45, -300};
  ASSERT_EQ(Set(300, 2, 1000, 2000, 9500, 12000, 0x10), 0);
  const Bytes golden = {
      0x53, 0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // command
      0x00, 0x00, 0x00, 0x00,                          //   0 source 0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //   4, 8
      0xE8, 0x07, 0x05, 0x11, 0x0D, 0x2D, 0xD4, 0xFE,  //  12 2024-05-17 13:45, -300 minutes
      0x34, 0x21, 0x00, 0x00, 0xAA, 0x2D, 0x00, 0x00,  //  20 8500, 11690
      0x81, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00,  //  28 -127, 127
      0x01, 0x00, 0x00, 0x00, 0x81, 0xFF, 0xFF, 0xFF,  //  36 1, -127
      0x7F, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //  44 127, 1
      0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  //  52 JPEG, 7
      0x60, 0x08, 0x00, 0x00, 0x20, 0x19, 0x00, 0x00,  //  60 2144 pixels, 6432 bytes
      0xC4, 0x09, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  //  68 2500 lines, sample code 4
      0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //  76 24 bits, 0
      0x00, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00,  //  84 0, 300 dpi
      0x2C, 0x01, 0x00, 0x00, 0xFC, 0x00, 0x00, 0x00,  //  92 300 dpi, start x 252
      0xF4, 0x01, 0x00, 0x00, 0x60, 0x08, 0x00, 0x00,  // 100 start y 500, 2144 pixels
      0xC4, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 108 2500 lines, 0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 116
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 124
      0x12, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 132 tone map, JPEG
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 140 1, 0
      0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 148 1, 0
      0x00, 0x00, 0x00, 0x00,                          // 156 0
  };
  ASSERT_EQ(usb.writes.size(), 1u) << "one write";
  EXPECT_EQ(usb.writes[0], golden);
  EXPECT_TRUE(platform.logged("SetScanParameter DATE=05/17/2024,TIME=13:45(-300)"));
  EXPECT_TRUE(platform.logged("SetScanParameter ResoFW=(300,300),InWidth=2144,InHeight=2500,OutWidth=2144,"
                              "OutHeight=2500"));
  // The image edge is start plus size in device pixels: 252 + 2144 = 2396 and 500 + 2500 = 3000.
  // The switch 0x12 prints as 18, and the mask 0x1F used while the offsets are unknown would not
  // change it.
  EXPECT_TRUE(platform.logged("SetScanParameter for Gap TestFlag=18,ToneMap=18,ImageEdge=2396(3000)"));
  EXPECT_TRUE(platform.logged("DevMon_SetScanParameter Return DEVMON_STATUS_OK"));
  int32_t pixels = 0, lines = 0;
  EXPECT_EQ(DevMon_GetScanParameter(&pixels, &lines), 0);
  EXPECT_EQ(pixels, 2144);
  EXPECT_EQ(lines, 2500);
  // Either pointer may be null; the entry skips that value and still succeeds.
  EXPECT_EQ(DevMon_GetScanParameter(nullptr, nullptr), 0);
  // JPEG pages give the colour job colour lines; the switch's low bits 2 start
  // the job without flags.
  EXPECT_TRUE(Called("InitKORAX(flags=0x0,width=2144,xscale=10000,yscale=10000,mode=5,resolution=6,descreen=0,"
                     "in=2,out=2,filter=1,level=1,word=2,fixed=0,profile=C:\\windows\\system32\\spool\\drivers\\color"
                     "\\VEXOR) -> 1"))
      << CallLog();
  EXPECT_TRUE(Called("CreateKORAX(job=1) -> 0"));
}

// A reply is refused when its first byte is not the tag or its second is not zero. The set-up then
// unlocks, turns the reply into a status and returns before the colour job is set up.
TEST_F(ScanSetUp, ARefusedBlockUnlocksTheScanner) {
  const struct {
    Bytes reply;
    int32_t status;
  } cases[] = {
      {{0x73, 2, 0, 0, 0, 0, 0, 0}, DEVMON_ERROR_IN_USE},
      {{0x73, 3, 0, 0, 0, 0, 0, 0}, DEVMON_STILL_WARMUP},
      {{0x73, 4, 14, 0, 0, 0, 0, 0}, DEVMON_ERROR_ADF_OPEN},
      {{0x73, 16, 0, 0, 0, 0, 0, 0}, DEVMON_ERROR_INCOMPL_CASH},
      // A block that is no reply at all is a failure, never a success.
      {{0x41, 0, 0, 0, 0, 0, 0, 0}, DEVMON_ERROR},
  };
  for (const auto& c : cases) {
    ReplyToParameters(c.reply);
    usb.writes.clear();
    platform.lines.clear();
    // Empties the call log so that the check for InitKORAX below speaks of this case alone.
    VexorCl_Reset();
    EXPECT_EQ(Set(300, 2, 0, 0, 10200, 14028), c.status) << int{c.reply[0]} << "," << int{c.reply[1]};
    // The letters are the second bytes of the writes: i for the parameter block, u for the unlock.
    EXPECT_EQ(usb.letters(), "iu") << "the unlock follows the refused block";
    EXPECT_EQ(session().lockEvent, nullptr);
    EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR")) << "the scanner is free for the next lock";
    EXPECT_TRUE(platform.logged("***SetScanParameter Pstatus: "));
    EXPECT_TRUE(platform.logged("***DevMon_SetScanParameter Return DEVMON_ERROR"));
    EXPECT_FALSE(Called("InitKORAX")) << "no colour job for a refused page";
    // The refusal gave up the lock, so the next case has to take it again, with the normal answers
    // back in place.
    usb.answer = FakeUsb::Answers();
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  }
}

TEST_F(ScanSetUp, ATransferFailureIsReturnedAndKeepsTheLock) {
  // The writes fail and no reply arrives, so the log line shows the zeros the reply buffer was
  // filled with. This path returns before the refusal branch, which is why no unlock is sent and
  // the lock event remains.
  usb.writeScript = {-1, -1, -1};
  EXPECT_EQ(Set(300, 2, 0, 0, 10200, 14028), DEVMON_ERROR_USB_INTRP);
  EXPECT_TRUE(platform.logged("***DevMon_SetScanParameter Pstatus: 0,0,0,0,0,0,0,0,Ret=-12(-12:ERROR_USB_INTRP)"));
  EXPECT_NE(session().lockEvent, nullptr);
  EXPECT_FALSE(Called("InitKORAX"));
}

// The cases are an empty and a reversed width, an empty and a reversed height, a right edge past
// the limit, a negative start, a zero resolution and an end line too far down.
TEST_F(ScanSetUp, AnAreaThatCannotBeScannedSendsNothing) {
  const struct {
    int32_t xRes, startX, startY, endX, endY;
  } cases[] = {
      {300, 5000, 0, 5000, 14028},  {300, 6000, 0, 5000, 14028}, {300, 0, 900, 10200, 900},
      {300, 0, 900, 10200, 800},    {300, 0, 0, 10300, 14028},   {300, -12, 0, 10200, 14028},
      {0, 0, 0, 10200, 14028},      {300, 0, 0, 10200, 70000},
  };
  for (const auto& c : cases) {
    platform.lines.clear();
    EXPECT_EQ(DevMon_SetScanParameter(c.xRes, c.xRes, 2, c.startX, c.startY, c.endX, c.endY, 128, 0), DEVMON_ERROR);
    EXPECT_EQ(platform.count("***DevMon_SetScanParameter Return=-1( -1:ERROR): "), 1u);
  }
  // Checked once after the loop, so it covers all the cases: the geometry is tested before the
  // session changes, a buffer is made or a block is sent.
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_EQ(session().rings[0], nullptr);
  EXPECT_EQ(session().devicePixelsPerLine, 0u);
  EXPECT_EQ(platform.allocations, 0);
}

// Two sides in two streams as JPEG bands: ring 0, band buffer 0, ring 1,
// band buffer 1, the pair line, then the colour output buffer.
TEST_F(ScanSetUp, AllocationFailuresGiveMinus98) {
  const struct {
    int failAt;
    const char* line;
  } cases[] = {
      {1, "***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=1"},
      {2, "***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=2"},
      {3, "***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=11"},
      {4, "***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=12"},
      {5, "***DevMon_SetScanParameter ScanBuffer or CMSBuffer fail=13"},
      {6, "***SetKoraxPageParameter Error=-98"},
  };
  for (const auto& c : cases) {
    // Unlocking frees the rings but not the band buffers, the pair line or the colour output, so
    // those are freed by hand below. Each case then starts with none of the six buffers.
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);  // frees the rings
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    DevMonSession& s = session();
    for (auto** b : {&s.jpegBand[0], &s.jpegBand[1], &s.pairLine}) {
      std::free(*b);
      *b = nullptr;
    }
    // The held sizes go to zero with the pointers because the set-up hands both to EnsureBuffer.
    s.jpegBandBytes[0] = s.jpegBandBytes[1] = s.pairLineBytes = 0;
    std::free(s.colourOutput);
    s.colourOutput = nullptr;
    s.colourOutputSize = 0;
    usb.writes.clear();
    platform.lines.clear();
    // The failure is counted from here, so failAt 3 means the third buffer of the coming set-up,
    // ring 1, which is reported as code 11.
    platform.allocations = 0;
    platform.failAllocationAt = c.failAt;
    EXPECT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x13), DEVMON_ERROR_BUFFER_ALLOC) << c.failAt;
    EXPECT_TRUE(platform.logged(c.line)) << c.failAt << "\n" << platform.joined();
    // Failures 1 to 5 return before the parameter block is built. The sixth is in the colour page
    // set-up, which runs after the scanner has accepted the block.
    EXPECT_EQ(usb.writes.empty(), c.failAt < 6) << "the block goes out only once the scan buffers are there";

    // What was made stays and is used again; the rest is made now.
    platform.failAllocationAt = 0;
    platform.allocations = 0;
    EXPECT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x13), 0) << c.failAt;
    // With failAt 3, two buffers were made and kept, so 6 - 3 + 1 = 4 remain for the second try.
    EXPECT_EQ(platform.allocations, 6 - c.failAt + 1) << c.failAt;
    EXPECT_NE(s.pairLine, nullptr);
    EXPECT_NE(s.colourOutput, nullptr);
  }
}

TEST_F(ScanSetUp, HeldBuffersAreKeptWhenLargeEnoughAndReplacedWhenNot) {
  ASSERT_EQ(Set(300, 1, 0, 0, 5100, 14028, 0x10), 0);  // 1280 pixels of grey
  DevMonSession& s = session();
  const uint8_t* band = s.jpegBand[0];
  // A band buffer holds eight device lines: 8 * 1280 bytes for grey, and 8 * 7680 for the colour
  // page below with its 2560 pixels of three bytes.
  EXPECT_EQ(s.jpegBandBytes[0], 8u * 1280);
  EXPECT_EQ(s.ringSize, 1280u * 1200);
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x10), 0);  // 2560 pixels of colour
  EXPECT_EQ(s.jpegBandBytes[0], 8u * 7680) << "too small: replaced";
  // The memory held is sixteen lines more than the 1200 lines of the ring size itself.
  EXPECT_EQ(s.ringBytes[0], 16u * 7680 + 7680 * 1200);
  band = s.jpegBand[0];
  ASSERT_EQ(Set(300, 1, 0, 0, 5100, 14028, 0x10), 0);
  EXPECT_EQ(s.jpegBand[0], band) << "large enough: kept";
  // The larger ring memory stays, but ringSize is set from the plan of the current page on every
  // set-up, so it falls back to 1280 * 1200.
  EXPECT_EQ(s.ringSize, 1280u * 1200) << "the ring size follows the page";
}

TEST_F(ScanSetUp, ScanSourceChoosesTheWorkerAndTheFormatStays) {
  // The upper four bits of the source choose the data format, here 2, and the lower four the
  // source, here 1. One side needs no second ring.
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x21), 0);  // feeder, JPEG page
  EXPECT_EQ(g_scanWorker, ScanWorker::kBuffer2JpegPage1);
  EXPECT_EQ(session().dataFormat, 2);
  EXPECT_NE(session().jpegBand[0], nullptr);
  EXPECT_EQ(session().rings[1], nullptr);
  EXPECT_EQ(Field(LastBlock(), 0), 1u);
  EXPECT_EQ(Field(LastBlock(), 52), 1u);

  // With the upper bits zero DataFormatOf gives 0, which leaves the session's format alone, so
  // this page is still announced as JPEG.
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x01), 0);
  EXPECT_EQ(g_scanWorker, ScanWorker::kBuffer2JpegPage1) << "the data format stays 2";
  EXPECT_EQ(Field(LastBlock(), 136), 1u);

  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x03), 0);  // both sides in two streams
  EXPECT_EQ(g_scanWorker, ScanWorker::kBuffer2JpegPage2);
  EXPECT_NE(session().rings[1], nullptr);
  EXPECT_NE(session().jpegBand[1], nullptr);
  EXPECT_NE(session().pairLine, nullptr);
  EXPECT_EQ(session().deviceLineBytes, 7680u) << "two streams: one side per line";

  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028, 0x02), 0);  // both sides in one stream
  EXPECT_EQ(session().sourceIndex, 1);
  // Both sides share one stream, so source index 1 doubles the device line from 7680 to 15360
  // bytes, and the ring is sized from the doubled line.
  EXPECT_EQ(session().deviceLineBytes, 2u * 7680);
  EXPECT_EQ(session().ringSize, 2u * 7680 * 3000);
}

TEST_F(ScanSetUp, ModeElevenSendsSixteenBitsAndDeliversGrey) {
  ASSERT_EQ(Set(300, 11, 0, 0, 10200, 14028), 0);
  EXPECT_EQ(Field(LastBlock(), 76), 16u);
  EXPECT_EQ(Field(LastBlock(), 72), 2u);
  // The device sends two bytes a pixel, 5120 a line, while the output line holds one byte a pixel.
  // Mode 12 likewise goes from 48 bits a pixel down to three bytes.
  EXPECT_EQ(session().deviceLineBytes, 2u * 2560);
  EXPECT_EQ(session().outputLineBytes, 2560u);
  ASSERT_EQ(Set(300, 12, 0, 0, 10200, 14028), 0);
  EXPECT_EQ(Field(LastBlock(), 76), 48u);
  EXPECT_EQ(Field(LastBlock(), 72), 4u);
  EXPECT_EQ(session().outputLineBytes, 3u * 2560);
  ASSERT_EQ(Set(300, 0, 0, 0, 10200, 14028), 0);
  // Mode 0 packs eight pixels in a byte: 2560 / 8 = 320 bytes a line.
  EXPECT_EQ(Field(LastBlock(), 64), 320u);
}

// With the sensor switch the scanner's offsets are asked for first, and the
// colour job corrects the sensor gaps.
TEST_F(ScanSetUp, SensorSwitchAsksForTheOffsetsAndAddsTheGapJob) {
  // 0x30 shifted right by four is 3, the value that makes the set-up send the offset query, seen
  // as g, before the parameter block i.
  platform.setSwitch("TestFlag", 0x30);
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028), 0);
  EXPECT_EQ(usb.letters(), "gi");
  EXPECT_EQ(session().flatbedOffset, 16);
  EXPECT_TRUE(Called("StartCisInfoJob(job=1,source=1,0,offset=4,chip=216,3,5,")) << CallLog();
  // The offset of 16 becomes 4 at 300 dpi. The feeder page below uses 32, which becomes 8, and
  // adds its start pixel 252 to reach 260.
  EXPECT_TRUE(platform.logged("SetKoraxPageParameter FBoffset:16,ADFoffset:32,Chip Size=216,BufferOffset:4"));
  EXPECT_EQ(platform.count("pdata->GapInfo:("), 5u);

  VexorCl_Reset();
  ASSERT_EQ(Set(300, 2, 1000, 0, 10200, 14028, 1), 0);  // feeder: the offset counts from the start
  EXPECT_TRUE(Called("StartCisInfoJob(job=1,source=2,0,offset=260,chip=216,")) << CallLog();

  // Without the switch's high bits no query and no gap job.
  platform.setSwitch("TestFlag", 0x20);
  usb.writes.clear();
  VexorCl_Reset();
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028), 0);
  EXPECT_EQ(usb.letters(), "i");
  EXPECT_FALSE(Called("StartCisInfoJob"));
}

TEST_F(ScanSetUp, AFailedOffsetQueryStopsTheSetUp) {
  platform.setSwitch("TestFlag", 0x30);
  // Answers the offset query with a reply that makes it fail, and queues nothing for other blocks.
  // The set-up returns that error before it makes buffers or sends the parameter block.
  usb.answer = [](FakeUsb& u, const Bytes& block) {
    if (block.size() >= 2 && block[1] == 'g') u.queue({0x73, 0, 0, 0, 0xBB, 0, 0, 0});
  };
  EXPECT_EQ(Set(300, 2, 0, 0, 10200, 14028), DEVMON_ERROR);
  EXPECT_EQ(usb.letters(), "g");
}

TEST_F(ScanSetUp, AdjustmentsAndCurveServeOnePage) {
  ScanAdjustBlock adjust{};
  adjust.flag = 5;
  adjust.gamma = 100;
  for (auto& b : adjust.brightness) b = 12;
  for (auto& c : adjust.contrast) c = -7;
  EXPECT_EQ(DevMon_SetScanParameterAdj(1, 0, 0, &adjust), 0);
  EXPECT_TRUE(platform.logged("SetScanParameterAdj Media=1,Filter=0,Descrn=0,Adjust.Flag=5"));
  EXPECT_TRUE(platform.logged("SetScanParameterAdj BrightnessRGB: 12,12,12"));
  EXPECT_TRUE(platform.logged("SetScanParameterAdj ContrastRGB: -7,-7,-7"));
  EXPECT_TRUE(platform.logged("SetScanParameterAdj Temperature=0,GammaValue=100"));
  RgbCurveTable curve{};
  // A falling curve shows that the table was copied: entry 128 holds 255 - 128 = 127, the value
  // looked for in the curve job.
  for (int i = 0; i < 256; ++i) curve.red[i] = curve.green[i] = curve.blue[i] = static_cast<uint8_t>(255 - i);
  EXPECT_EQ(DevMon_SetScanAdjustment(2, 5, 0, &curve), 0);
  EXPECT_TRUE(platform.logged("DevMon_SetScanAdjustment RGBcurve copy OK"));
  EXPECT_TRUE(platform.logged("DevMon_SetScanAdjustment Media=2,Filter=5,Descrn=0,GBcurve=Enable"));
  // Both entries write the same word and the later call wins: media 2 in bits 16 and up, filter 5
  // in bits 8 to 15, descreen 0 below. The media 1 of the first call is gone.
  EXPECT_EQ(session().adjustmentWord, 0x020500u);

  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028), 0);
  EXPECT_TRUE(Called("mode=7,")) << "media 2";
  EXPECT_TRUE(Called("StartFilterJob(job=1,kind=16,0,strength=5,0,0,0) -> 0")) << CallLog();
  EXPECT_TRUE(Called("StartAdjustJob(job=1,flag=5,temperature=0,gamma=100,brightness=12/12/12/12,"
                     "contrast=-7/-7/-7/-7,further=0) -> 0"));
  EXPECT_TRUE(Called("StartAdjustCurveJob(job=1,curve=given,red[128]=127,green[128]=127,blue[128]=127,adjust=null)"));
  // A successful page set-up uses up the curve and the adjustment block, but not the adjustment
  // word, so the second page below still gets its filter job.
  EXPECT_EQ(session().toneCurve, nullptr) << "the copy is freed";
  EXPECT_EQ(session().scanAdjust.flag, 0);

  VexorCl_Reset();
  ASSERT_EQ(Set(300, 2, 0, 0, 10200, 14028), 0);
  EXPECT_FALSE(Called("StartAdjustJob"));
  EXPECT_FALSE(Called("StartAdjustCurveJob")) << "not used for the next page unless given again";
  EXPECT_TRUE(Called("StartFilterJob")) << "the adjustment word stays";

  // A null curve copies nothing, yet media, filter and descreen are still stored.
  EXPECT_EQ(DevMon_SetScanAdjustment(0, 0, 0, nullptr), 0);
  EXPECT_TRUE(platform.logged("DevMon_SetScanAdjustment Media=0,Filter=0,Descrn=0,GBcurve=Disable"));
}

TEST_F(ScanSetUp, ACurveCopyThatCannotBeMadeGivesMinus98) {
  RgbCurveTable curve{};
  platform.allocations = 0;
  platform.failAllocationAt = 1;
  EXPECT_EQ(DevMon_SetScanAdjustment(4, 0, 0, &curve), DEVMON_ERROR_BUFFER_ALLOC);
  EXPECT_TRUE(platform.logged("***DevMon_SetScanAdjustment RGBcurve calloc fail"));
  EXPECT_EQ(session().toneCurve, nullptr);
  // The entry returns before it stores the adjustment word, so media 4 leaves no trace when the
  // copy fails.
  EXPECT_EQ(session().adjustmentWord, 0u);
}

}  // namespace
}  // namespace dm
