// The reader thread and the scan data workers against a scripted scanner:
// pages of data blocks and an end block, read in pieces of any size, with
// the platform's clock faked (retries cost no time). Runs natively, under
// ThreadSanitizer and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colourlib_exports.h"
#include "devmon/devmon.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace {

using dmtest::Bytes;

Bytes DataBlock(int stream, const Bytes& data, size_t from, size_t n) {
  Bytes b = {0x64, static_cast<uint8_t>(stream), 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  b.insert(b.end(), data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(from + n));
  return b;
}
Bytes EndBlock(uint8_t state, uint8_t feeder, int32_t lines) {
  const uint32_t n = static_cast<uint32_t>(lines);
  return {0x73, state, feeder, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
          static_cast<uint8_t>(n >> 24)};
}
// A stream's data cut into blocks of the given size.
Bytes Blocks(int stream, const Bytes& data, size_t blockBytes) {
  Bytes out;
  for (size_t at = 0; at < data.size(); at += blockBytes) {
    const Bytes b = DataBlock(stream, data, at, std::min(blockBytes, data.size() - at));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

Bytes Lines(uint32_t count, uint32_t lineBytes, uint32_t seed = 0) {
  Bytes data(static_cast<size_t>(count) * lineBytes);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>((i % lineBytes) * 7 + (i / lineBytes) * 3 + seed);
  return data;
}

class ScanData : public dmtest::ScannerTest {
 protected:
  // A grey page of 320 pixels a line at 300 dpi, lines rows long: the
  // colour job hands the device lines out unchanged.
  static constexpr uint32_t kPixels = 320;
  static constexpr uint32_t kRows = 1300;  // more than the ring's 1200 lines
  void SetUpPage(int32_t mode, uint32_t rows, int32_t source = 0) {
    VexorCl_Reset();
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    const int32_t endY = static_cast<int32_t>(rows * 4);  // 1/1200 inch at 300 dpi
    ASSERT_EQ(DevMon_SetScanParameter(300, 300, mode, 0, 0, 1200, endY, 128, source), 0);
  }
  void Start(const Bytes& page) {
    usb.queue(page);
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  }
  // Reads lines until a result other than 0.
  int32_t ReadAll(std::vector<Bytes>* lines, uint32_t lineBytes) {
    for (int guard = 0; guard < 100000; ++guard) {
      Bytes line(lineBytes);
      int32_t delivered = 0;
      const int32_t r = DevMon_ReadScanData(line.data(), static_cast<int32_t>(lineBytes), &delivered, nullptr);
      if (r != 0) return r;
      EXPECT_EQ(delivered, static_cast<int32_t>(lineBytes));
      lines->push_back(line);
    }
    return 12345;
  }
  void ExpectLines(const std::vector<Bytes>& got, const Bytes& data, uint32_t lineBytes, size_t count) {
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; ++i)
      ASSERT_TRUE(std::equal(got[i].begin(), got[i].end(), data.begin() + static_cast<long>(i * lineBytes)))
          << "line " << i;
  }
};

TEST_F(ScanData, ReadBeforeAnySetUpAnswersFailure) {
  dm::g_scanWorker = dm::ScanWorker::kNone;
  ASSERT_EQ(Open(), 0);
  uint8_t line[16];
  int32_t delivered = 7;
  EXPECT_EQ(DevMon_ReadScanData(line, sizeof line, &delivered, nullptr), DEVMON_ERROR);
  EXPECT_EQ(delivered, 0);
  DevMon_Close();
  EXPECT_EQ(DevMon_ReadScanData(line, sizeof line, &delivered, nullptr), DEVMON_ERROR_NO_SESSION);
}

// Blocks of several sizes, read in pieces of random size: every line in
// order across the ring's end, then 2 and 2 again.
TEST_F(ScanData, EveryLineInOrderThenFinished) {
  struct Case {
    size_t blockBytes;
    int maxPiece;  // 0: whole reads
  } cases[] = {{32768, 0}, {1000, 0}, {32768, 700}, {4099, 13}};
  for (const Case& c : cases) {
    SetUpPage(1, kRows);
    const uint32_t k = session().deviceLineBytes;
    ASSERT_EQ(k, kPixels);
    ASSERT_LT(session().ringSize, kRows * k) << "the page wraps around the ring";
    const Bytes data = Lines(kRows, k, static_cast<uint32_t>(c.blockBytes));
    Bytes page = Blocks(0, data, c.blockBytes);
    const Bytes end = EndBlock(0, 0, kRows);
    page.insert(page.end(), end.begin(), end.end());
    if (c.maxPiece) {
      std::mt19937 random(static_cast<uint32_t>(c.blockBytes));
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      for (size_t n = 0; n < page.size() * 2; ++n) usb.readScript.push_back(2 + random() % c.maxPiece);
    }
    Start(page);
    std::vector<Bytes> lines;
    EXPECT_EQ(ReadAll(&lines, k), DEVMON_PAGE_FINISHED) << c.blockBytes;
    ExpectLines(lines, data, k, kRows);
    int32_t delivered = 0;
    Bytes line(k);
    EXPECT_EQ(DevMon_ReadScanData(line.data(), int32_t(k), &delivered, nullptr), DEVMON_PAGE_FINISHED);
    EXPECT_TRUE(platform.logged("Buffer2CmsLine1 FINISH Pos=(416000,416000),LineCount=(1300,1300), Status=(0,2)"));
    EXPECT_NE(std::string(VexorCl_CallLog()).find("EndKORAX"), std::string::npos);
    DevMon_Close();
    std::lock_guard<std::recursive_mutex> hold(usb.lock);
    usb.readScript.clear();
    usb.inbound.clear();
  }
}

// The reader stops while ring 0 has less than 32768 bytes free and goes on
// once the caller has read lines, however long that takes.
TEST_F(ScanData, GateHoldsTheReaderUntilLinesAreRead) {
  SetUpPage(1, kRows);
  const uint32_t k = session().deviceLineBytes, size = session().ringSize;
  const Bytes data = Lines(kRows, k);
  Bytes page = Blocks(0, data, 3200);
  const Bytes end = EndBlock(0, 0, kRows);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  // The reader logs "Full" when it stops at the gate and waits to be woken.
  ASSERT_TRUE(platform.waitThreadLine("Device2BufferLoop1(0) Full(")) << "the reader stopped at the gate";
  const uint32_t held = session().ringIn[0].load();
  EXPECT_LE(held, size) << "nothing unread was overwritten";
  EXPECT_GT(held + dm::kReaderGate, size) << "the reader filled the ring up to the gate";
  EXPECT_EQ(session().scanStatus.load(), DEVMON_STATUS_SCANNING);
  // While the reader may still write into the rings, nothing replaces or
  // frees them: a new set-up is refused, the feeder command keeps them.
  uint8_t* const ring = session().rings[0];
  EXPECT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14000, 128, 0), DEVMON_ERROR);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), DEVMON_ERROR);
  EXPECT_EQ(session().rings[0], ring);
  // A caller that takes its time is no silent device: a minute with the
  // reader held at the gate, then the page reads on.
  platform.advanceClock(60000);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadAll(&lines, k), DEVMON_PAGE_FINISHED);
  ExpectLines(lines, data, k, kRows);
  EXPECT_FALSE(platform.logged("the device has sent nothing for"));
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), 0) << "the fake scanner's feeder reply";
  EXPECT_EQ(session().rings[0], nullptr) << "freed once the page has ended";
}

// A block larger than the ring's free space waits for room instead of
// writing over lines not yet read.
TEST_F(ScanData, BlockLargerThanTheRoomWaits) {
  SetUpPage(1, kRows);
  const uint32_t k = session().deviceLineBytes;
  const Bytes data = Lines(kRows, k, 5);
  Bytes page = Blocks(0, data, 1100 * k);  // blocks of 1100 lines, a ring of 1200
  const Bytes end = EndBlock(0, 0, 0);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadAll(&lines, k), DEVMON_PAGE_FINISHED);
  ExpectLines(lines, data, k, kRows);
}

TEST_F(ScanData, JamHandsOutTheLinesReceivedThenFails) {
  SetUpPage(1, 100);
  const uint32_t k = session().deviceLineBytes;
  const Bytes data = Lines(40, k);
  Bytes page = Blocks(0, data, 32 * k);
  const Bytes end = EndBlock(0, 15, 40);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadAll(&lines, k), DEVMON_ERROR_ADF_JAM);
  ExpectLines(lines, data, k, 40);
  int32_t delivered = 0;
  Bytes line(k);
  EXPECT_EQ(DevMon_ReadScanData(line.data(), int32_t(k), &delivered, nullptr), DEVMON_ERROR_ADF_JAM);
  EXPECT_TRUE(platform.logged("***Buffer2CmsLine1 Error Pos="));
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), DEVMON_ERROR_ADF_JAM);
}

TEST_F(ScanData, IncompleteLastLineEndsThePageWithAFailure) {
  SetUpPage(1, 100);
  const uint32_t k = session().deviceLineBytes;
  const Bytes data = Lines(10, k);
  Bytes page = DataBlock(0, data, 0, 10 * k - 5);
  const Bytes end = EndBlock(0, 0, 10);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadAll(&lines, k), DEVMON_ERROR);
  ExpectLines(lines, data, k, 9);
}

// Block2Buffer on its own: the end block's line counts and the failures.
class Blocks2Buffer : public ScanData {
 protected:
  void SetUp() override {
    ScanData::SetUp();
    SetUpPage(1, 200);
    session().koraxJob.yScale = 20000;
  }
  int32_t Read(const Bytes& bytes) {
    usb.queue(bytes);
    return dm::Block2Buffer(session());
  }
};

TEST_F(Blocks2Buffer, EndBlockLineCounts) {
  const uint32_t k = session().deviceLineBytes;
  ASSERT_EQ(session().deviceLines.load(), 200u);
  // 100 full lines received first.
  ASSERT_EQ(Read(DataBlock(0, Lines(100, k), 0, 100 * k)), DEVMON_STATUS_SCANNING);
  struct Case {
    int32_t given;
    uint32_t deviceLines, outputLines;
  } cases[] = {
      {0, 100, 100},      // not given: what ring 0 holds
      {50, 50, 100},      // the y scale doubles the output lines
      {-5, 100, 100},     // a negative count counts as not given
      {70000, 200, 400},  // never more than asked for
      {200, 200, 400},
  };
  for (const Case& c : cases) {
    session().deviceLines = 200;
    EXPECT_EQ(Read(EndBlock(0, 1, c.given)), 0) << c.given;
    EXPECT_EQ(session().deviceLines.load(), c.deviceLines) << c.given;
    EXPECT_EQ(session().outputLines.load(), c.outputLines) << c.given;
    EXPECT_EQ(session().feederState.load(), 1);
  }
  // A page of open length enlarged twelve times: 65535 x 120000 passes
  // 2^32 before the division.
  session().deviceLines = 0xFFFF;
  session().koraxJob.yScale = 120000;
  EXPECT_EQ(Read(EndBlock(0, 0, 65535)), 0);
  EXPECT_EQ(session().outputLines.load(), 786420u);
  EXPECT_EQ(Read(EndBlock(9, 0, 0)), DEVMON_SCAN_STATUS_STOP);
  EXPECT_EQ(Read(EndBlock(0, 14, 0)), DEVMON_ERROR_ADF_OPEN);
}

TEST_F(Blocks2Buffer, WrapsAtTheRingsEnd) {
  const uint32_t size = session().ringSize;
  session().ringIn[0] = size - 4;
  session().ringOut[0] = size - 4;
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(Read(DataBlock(0, data, 0, 10)), DEVMON_STATUS_SCANNING);
  EXPECT_EQ(session().ringIn[0].load(), size + 6);
  const uint8_t* ring = session().rings[0];
  EXPECT_EQ(Bytes(ring + size - 4, ring + size), Bytes({1, 2, 3, 4}));
  EXPECT_EQ(Bytes(ring, ring + 6), Bytes({5, 6, 7, 8, 9, 10}));
}

TEST_F(Blocks2Buffer, RefusedBlocksAndBrokenReads) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<int64_t> reads;
    int32_t result;
    std::vector<uint32_t> sleeps;
  } cases[] = {
      {"unknown block type", {0x41, 0, 0, 0, 0, 0, 0, 0}, {}, DEVMON_ERROR_USB_INTRP, {}},
      {"stream 1 without a ring", DataBlock(1, Bytes(16, 9), 0, 16), {}, DEVMON_ERROR_USB_INTRP, {}},
      {"stream 7", DataBlock(7, Bytes(16, 9), 0, 16), {}, DEVMON_ERROR_USB_INTRP, {}},
      // The header: six further reads at once, no pause.
      {"header never complete", {0x64, 0}, {}, DEVMON_ERROR_USB_INTRP, {}},
      {"header in pieces", EndBlock(0, 0, 3), {1, 0, 2, 0, 0, 1, 4}, 0, {}},
      // Data: seven pauses of 500 ms, 3.5 seconds.
      {"data never comes", {0x64, 0, 0, 0, 10, 0, 0, 0}, {}, DEVMON_ERROR_USB_INTRP, {500, 500, 500, 500, 500, 500, 500}},
      {"data after six empty reads", DataBlock(0, Bytes(10, 3), 0, 10), {8, 0, 0, 0, 0, 0, 0, 10}, 100,
       {500, 500, 500, 500, 500, 500}},
      {"failed reads count as empty", DataBlock(0, Bytes(10, 3), 0, 10), {8, -1, -1, 10}, 100, {500, 500}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      usb.inbound.clear();
      usb.readScript.assign(c.reads.begin(), c.reads.end());
    }
    platform.sleeps.clear();
    EXPECT_EQ(Read(c.bytes), c.result) << c.name;
    EXPECT_EQ(platform.sleeps, c.sleeps) << c.name;
  }
  EXPECT_TRUE(platform.logged("***Block2Buffer stream 1 has no ring (16 bytes refused)"));
  EXPECT_TRUE(platform.logged("Block2Buffer PScanData: 41,0,0,0,0,0,0,0"));
}

// The colour worker copies one line at most, whatever length it is asked
// for.
TEST_F(ScanData, LongerAskCopiesOneLine) {
  SetUpPage(1, 20);
  const uint32_t k = session().deviceLineBytes;
  const Bytes data = Lines(20, k);
  Bytes page = Blocks(0, data, 32768);
  const Bytes end = EndBlock(0, 0, 20);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  Bytes buffer(3 * k, 0xEE);
  int32_t delivered = 0;
  ASSERT_EQ(DevMon_ReadScanData(buffer.data(), int32_t(3 * k), &delivered, nullptr), 0);
  EXPECT_EQ(delivered, int32_t(k));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + k, data.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + k, buffer.end(), [](uint8_t b) { return b == 0xEE; }));
  ASSERT_EQ(DevMon_ReadScanData(buffer.data(), 10, &delivered, nullptr), 0);
  EXPECT_EQ(delivered, 10);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, data.begin() + k));
}

// Two sides in two streams: one line of each ring side by side.
TEST_F(ScanData, TwoStreamsArePairedLineByLine) {
  SetUpPage(1, 40, 3);
  const uint32_t k = session().deviceLineBytes;
  ASSERT_EQ(dm::g_scanWorker, dm::ScanWorker::kBuffer2CmsBand2);
  const Bytes front = Lines(40, k, 1), back = Lines(40, k, 101);
  Bytes page;
  for (size_t at = 0; at < front.size(); at += 7 * k) {  // the streams' blocks alternate
    const size_t n = std::min<size_t>(7 * k, front.size() - at);
    for (const Bytes& b : {DataBlock(0, front, at, n), DataBlock(1, back, at, n)}) page.insert(page.end(), b.begin(), b.end());
  }
  const Bytes end = EndBlock(0, 0, 40);
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadAll(&lines, 2 * k), DEVMON_PAGE_FINISHED);
  ASSERT_EQ(lines.size(), 40u);
  for (size_t i = 0; i < 40; ++i) {
    EXPECT_TRUE(std::equal(lines[i].begin(), lines[i].begin() + k, front.begin() + long(i * k))) << i;
    EXPECT_TRUE(std::equal(lines[i].begin() + k, lines[i].end(), back.begin() + long(i * k))) << i;
  }
}

// The page workers hand out the device's bytes unchanged: 0 with the buffer
// full, 2 with the rest; Buffer2JpegPage2 reads stream 1 for side 1 only.
TEST_F(ScanData, PageWorkersHandOutTheBytes) {
  SetUpPage(1, 40, 0x23);  // two streams, JPEG page
  ASSERT_EQ(dm::g_scanWorker, dm::ScanWorker::kBuffer2JpegPage2);
  const Bytes front = Lines(1, 9096, 3), back = Lines(1, 5000, 77);
  Bytes page = Blocks(0, front, 3000);
  const Bytes b = Blocks(1, back, 4000), end = EndBlock(0, 0, 0);
  page.insert(page.end(), b.begin(), b.end());
  page.insert(page.end(), end.begin(), end.end());
  Start(page);
  for (int32_t side : {1, 0, 5}) {
    const Bytes& want = side == 1 ? back : front;
    Bytes got;
    int32_t r = 0;
    for (int i = 0; i < 100 && r == 0; ++i) {
      Bytes buffer(4096);
      int32_t delivered = 0;
      r = DevMon_ReadScanData(buffer.data(), 4096, &delivered, &side);
      if (r == 0) {
        EXPECT_EQ(delivered, 4096);
      }
      got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
    }
    EXPECT_EQ(r, DEVMON_PAGE_FINISHED) << side;
    if (side == 5) {
      EXPECT_TRUE(got.empty()) << "stream 0 was read to its end already";
    } else {
      EXPECT_EQ(got, want) << side;
    }
  }
}

// A USB device that stops sending in the middle of the page (the driver's
// read waits for ever): once the rings have had room and no new byte for
// ten seconds, the blocked read is cancelled and the page ends with the USB
// failure after what was received; the unlock sends its command without
// waiting for a reply that will not come; the device scans again once it
// speaks.
TEST_F(ScanData, ASilentDeviceEndsThePageWithTheUsbFailure) {
  struct Case {
    const char* name;
    int32_t source;  // 0: raw lines, 0x23: the JPEG page worker
  } cases[] = {{"colour worker", 0}, {"page worker", 0x23}};
  for (const Case& c : cases) {
    SetUpPage(1, 100, c.source);
    const uint32_t k = session().deviceLineBytes;
    const Bytes data = Lines(40, k);
    {
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      usb.silent = true;
      usb.cancelledReads = 0;
    }
    // Time passes while the reader waits in the silence: 50 ms a look.
    platform.onClockRead = [this] {
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      if (usb.waitingReads > 0) platform.clockMs += 50;
    };
    Start(Blocks(0, data, 8 * k));  // no end block: the device falls silent after 40 lines
    Bytes got;
    int32_t r = 0, side = 0;
    for (int i = 0; i < 1000 && r == 0; ++i) {
      Bytes buffer(k);
      int32_t delivered = 0;
      r = DevMon_ReadScanData(buffer.data(), int32_t(k), &delivered, &side);
      got.insert(got.end(), buffer.begin(), buffer.begin() + delivered);
    }
    EXPECT_EQ(r, DEVMON_ERROR_USB_INTRP) << c.name;
    EXPECT_EQ(got, data) << c.name << ": every byte received is handed out first";
    EXPECT_TRUE(platform.logged("the device has sent nothing for")) << c.name;
    EXPECT_GE(usb.cancelledReads, 1) << c.name;
    platform.onClockRead = nullptr;
    {
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      usb.answer = nullptr;  // the device answers nothing any more
    }
    EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), DEVMON_ERROR_USB_INTRP) << c.name;
    EXPECT_EQ(usb.letters().back(), 'u') << c.name << ": the unlock still goes out";
    {
      std::lock_guard<std::recursive_mutex> hold(usb.lock);
      usb.answer = dmtest::FakeUsb::Answers();
    }
    usb.endSilence();
    EXPECT_EQ(DevMon_Close(), 0) << c.name;
    SetUpPage(1, 20);
    const uint32_t lineBytes = session().deviceLineBytes;
    Bytes page = Blocks(0, Lines(20, lineBytes), 8 * lineBytes);
    const Bytes end = EndBlock(0, 0, 20);
    page.insert(page.end(), end.begin(), end.end());
    Start(page);
    std::vector<Bytes> lines;
    EXPECT_EQ(ReadAll(&lines, lineBytes), DEVMON_PAGE_FINISHED) << c.name << ": the next page scans";
    EXPECT_EQ(lines.size(), 20u) << c.name;
    DevMon_Close();
  }
}

}  // namespace
