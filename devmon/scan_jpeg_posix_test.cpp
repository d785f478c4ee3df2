// The JPEG band workers against a scripted scanner (native, also under
// ThreadSanitizer): JPEG data made by libjpeg run several times round the
// ring, and the lines handed out are exactly what the band decoder makes of
// the whole stream at once, also when the last band trickles in over USB or
// TCP while the worker waits; frames the decoder refuses and streams cut
// short end the page with a failure instead of polling for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "colourlib_exports.h"
#include "devmon/devmon.h"
#include "devmon/jpeg_band_decoder.h"
#include "devmon/net_library.h"
#include "devmon/net_transport.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "fake_net.h"
#include "jpeg_reference.h"
#include "jpeg_whole.h"
#include "scanner_fixture.h"

namespace {

using dmtest::Bytes;

void Block(int stream, const Bytes& data, size_t at, size_t n, Bytes* out) {
  const Bytes h = {0x64, static_cast<uint8_t>(stream), 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                   static_cast<uint8_t>(n >> 16), 0};
  out->insert(out->end(), h.begin(), h.end());
  out->insert(out->end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
}

void EndBlock(int32_t endLines, Bytes* out) {
  const uint32_t l = static_cast<uint32_t>(endLines);
  const Bytes end = {0x73, 0, 0, 0, static_cast<uint8_t>(l), static_cast<uint8_t>(l >> 8), 0, 0};
  out->insert(out->end(), end.begin(), end.end());
}

Bytes Page(const Bytes& jpeg, size_t blockBytes, int32_t endLines) {
  Bytes out;
  for (size_t at = 0; at < jpeg.size(); at += blockBytes) Block(0, jpeg, at, std::min(blockBytes, jpeg.size() - at), &out);
  EndBlock(endLines, &out);
  return out;
}

using dmtest::DecodeWholeStream;

class JpegWorkers : public dmtest::ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    dm::SetJpegTrace(nullptr);
    VexorCl_Reset();
  }
  // A JPEG band page of 320 pixels a line and rows lines at 300 dpi.
  void SetUpPage(int32_t mode, uint32_t rows, int32_t source = 0x10) {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    ASSERT_EQ(DevMon_SetScanParameter(300, 300, mode, 0, 0, 1200, static_cast<int32_t>(rows * 4), 128, source), 0);
    ASSERT_EQ(dm::g_scanWorker,
              source == 0x10 ? dm::ScanWorker::kBuffer2JpegCmsBand1 : dm::ScanWorker::kBuffer2JpegCmsBand2);
  }
  int32_t ReadAll(uint32_t lineBytes, Bytes* image) {
    Bytes line(lineBytes);
    for (int guard = 0; guard < 100000; ++guard) {
      int32_t delivered = 0;
      const int32_t r = DevMon_ReadScanData(line.data(), static_cast<int32_t>(lineBytes), &delivered, nullptr);
      if (r != 0) return r;
      image->insert(image->end(), line.begin(), line.end());
    }
    return 12345;
  }
};

TEST_F(JpegWorkers, BandsRoundTheRingGiveTheDecodersLines) {
  struct Case {
    int32_t mode;
    int components;
    uint32_t rows;
    int quality;
    size_t blockBytes;
  } cases[] = {{1, 1, 3000, 98, 32768}, {1, 1, 2996, 95, 1001}, {2, 3, 1500, 97, 20000}};
  for (const Case& c : cases) {
    SetUpPage(c.mode, c.rows);
    const uint32_t k = session().deviceLineBytes;
    ASSERT_EQ(k, 320u * c.components);
    dmtest::JpegMake make{320, static_cast<int>(c.rows), c.components, 1, 1, c.quality, 0, 0};
    Bytes noise(size_t{k} * c.rows);
    std::mt19937 random(c.rows);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    const Bytes jpeg = dmtest::CompressJpeg(make, noise);
    ASSERT_GT(jpeg.size(), size_t{session().ringSize} + 100000) << "the data go round the ring";
    usb.queue(Page(jpeg, c.blockBytes, static_cast<int32_t>(c.rows)));
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
    Bytes image;
    EXPECT_EQ(ReadAll(k, &image), DEVMON_PAGE_FINISHED) << c.rows;
    EXPECT_TRUE(image == DecodeWholeStream(jpeg, k)) << c.rows;
    EXPECT_EQ(image.size(), size_t{k} * c.rows);
    EXPECT_TRUE(platform.logged("Buffer2JpegCmsBand1 FINISH Pos="));
    DevMon_Close();
  }
}

// Two sides in two streams: band i of each side decoded, their lines paired.
TEST_F(JpegWorkers, TwoStreamsArePairedBandByBand) {
  SetUpPage(1, 61, 0x13);
  const uint32_t k = session().deviceLineBytes;
  ASSERT_EQ(k, 320u);
  dmtest::JpegMake make{320, 60, 1, 1, 1, 90, 0, 0};
  const Bytes front = dmtest::CompressJpeg(make, dmtest::TestImage(make, 1));
  const Bytes back = dmtest::CompressJpeg(make, dmtest::TestImage(make, 2));
  Bytes page;
  for (size_t at = 0; at < std::max(front.size(), back.size()); at += 700) {  // the streams' blocks alternate
    if (at < front.size()) Block(0, front, at, std::min<size_t>(700, front.size() - at), &page);
    if (at < back.size()) Block(1, back, at, std::min<size_t>(700, back.size() - at), &page);
  }
  EndBlock(60, &page);
  usb.queue(page);
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  Bytes image;
  EXPECT_EQ(ReadAll(2 * k, &image), DEVMON_PAGE_FINISHED);
  const Bytes a = DecodeWholeStream(front, k), b = DecodeWholeStream(back, k);
  ASSERT_EQ(image.size(), size_t{2} * k * 60);
  for (size_t line = 0; line < 60; ++line) {
    EXPECT_TRUE(std::equal(a.begin() + long(line * k), a.begin() + long((line + 1) * k), image.begin() + long(2 * line * k)))
        << line;
    EXPECT_TRUE(std::equal(b.begin() + long(line * k), b.begin() + long((line + 1) * k),
                           image.begin() + long((2 * line + 1) * k)))
        << line;
  }
}

// Both sides in one stream (source 2) right after a page of two streams,
// with no unlock or feeder command between that would free ring 1: the
// page's own source says one stream, and it is read from ring 0 alone.
TEST_F(JpegWorkers, AOneStreamPageAfterATwoStreamPageReadsOneStream) {
  SetUpPage(1, 16, 0x13);
  const uint32_t k = session().deviceLineBytes;
  dmtest::JpegMake side{static_cast<int>(k), 16, 1, 1, 1, 90, 0, 0};
  const Bytes front = dmtest::CompressJpeg(side, dmtest::TestImage(side, 3));
  const Bytes back = dmtest::CompressJpeg(side, dmtest::TestImage(side, 4));
  Bytes page;
  Block(0, front, 0, front.size(), &page);
  Block(1, back, 0, back.size(), &page);
  EndBlock(16, &page);
  usb.queue(page);
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  Bytes image;
  ASSERT_EQ(ReadAll(2 * k, &image), DEVMON_PAGE_FINISHED);
  ASSERT_NE(session().rings[1], nullptr) << "ring 1 stays for the next page";

  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 1200, 16 * 4, 128, 0x12), 0);
  ASSERT_EQ(dm::g_scanWorker, dm::ScanWorker::kBuffer2JpegCmsBand2);
  const uint32_t both = session().deviceLineBytes;
  ASSERT_EQ(both, 2 * k) << "both sides side by side in one line";
  dmtest::JpegMake one{static_cast<int>(both), 16, 1, 1, 1, 90, 0, 0};
  const Bytes jpeg = dmtest::CompressJpeg(one, dmtest::TestImage(one, 5));
  usb.queue(Page(jpeg, 1000, 16));
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  image.clear();
  EXPECT_EQ(ReadAll(both, &image), DEVMON_PAGE_FINISHED);
  EXPECT_TRUE(image == DecodeWholeStream(jpeg, both));
  // A block for stream 1 is no part of a one-stream page.
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 1200, 16 * 4, 128, 0x12), 0);
  page.clear();
  Block(1, jpeg, 0, 100, &page);
  usb.queue(page);
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  image.clear();
  EXPECT_EQ(ReadAll(both, &image), DEVMON_ERROR_USB_INTRP);
  EXPECT_TRUE(platform.waitThreadLine("***Block2Buffer stream 1 has no ring"));
}

// What the page gets from streams that end early or cannot be decoded.
TEST_F(JpegWorkers, StreamsThatEndEarlyOrCannotGoOn) {
  struct Case {
    const char* name;
    int components;  // of the JPEG; the page is grey
    size_t cut;      // bytes taken off the end
    int32_t result;
    size_t lines;    // lines handed out
  } cases[] = {
      {"colour frame in a grey page", 3, 0, DEVMON_ERROR, 0},
      // Once the device has ended the page, the last band is decoded from
      // the bytes there are.
      {"stream cut inside its last band", 1, 40, DEVMON_PAGE_FINISHED, 40},
      {"stream without its end marker", 1, 2, DEVMON_PAGE_FINISHED, 40},
  };
  for (const Case& c : cases) {
    SetUpPage(1, 40);
    dmtest::JpegMake make{320, 40, c.components, 1, 1, 90, 0, 0};
    Bytes jpeg = dmtest::CompressJpeg(make, dmtest::TestImage(make));
    jpeg.resize(jpeg.size() - c.cut);
    usb.queue(Page(jpeg, 32768, 40));
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
    Bytes image;
    EXPECT_EQ(ReadAll(320, &image), c.result) << c.name;
    EXPECT_EQ(image.size(), 320 * c.lines) << c.name;
    Bytes line(320);
    int32_t delivered = 0;
    EXPECT_EQ(DevMon_ReadScanData(line.data(), 320, &delivered, nullptr), c.result) << "and on every later call";
    DevMon_Close();
  }
}

// The device's bytes handed over one piece at a time: each piece only once
// the reader has stored all the data of the pieces before it and the
// worker has since gone round (setting the start event) twice, so that it
// has had those bytes and has waited with them.
struct Trickle {
  std::vector<Bytes> pieces;
  std::vector<uint32_t> data;  // the ring bytes each piece brings
  std::function<void(const Bytes&)> send;
  size_t next = 0;
  uint32_t stored = 0;
  int rounds = 0;

  void Add(const Bytes& piece, uint32_t ringBytes) {
    pieces.push_back(piece);
    data.push_back(ringBytes);
  }
  void OnWake(const dm::DevMonSession& s) {
    if (next == pieces.size()) return;
    if (s.ringIn[0].load(std::memory_order_acquire) != stored) {
      rounds = 0;
      return;
    }
    if (++rounds < 2) return;
    rounds = 0;
    stored += data[next];
    send(pieces[next++]);
  }
};

class JpegTrickle : public JpegWorkers {
 protected:
  void TearDown() override {
    platform.onSetEvent = nullptr;
    JpegWorkers::TearDown();
    dm::ResetNetworkLibrary();
    dm::g_locatedFlag = 0;
    dm::g_locatedAddress.clear();
    dm::g_scanConnection = -1;
  }
  // The next session talks to a network scanner whose scan connection
  // answers the lock and the parameters and then waits for what the test
  // queues.
  void UseNetwork() {
    dm::ResetNetworkLibrary();
    net.Install(platform);
    net.readsWait = true;
    net.answers[dm::kLocatePort] = Bytes(dm::kLocateAnswer, dm::kLocateAnswer + 8);
    net.answers[dm::kScanPort] = {0x73, 0, 0, 0, 0, 0, 0, 0, 0x73, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(DetectNetMFPComm("127.0.0.1", ""), 0);
    ASSERT_EQ(LocateMFP("127.0.0.1"), 0);
  }
  dmtest::FakeNet net;
};

TEST_F(JpegTrickle, LastBandInSmallPiecesIsDecodedFromAllItsBytes) {
  // The band before the last and the last band (of a one-band page: all of
  // it, right after the header) arrive a few bytes at a time, over USB as
  // short reads of one block and over TCP as short reads, with the worker
  // waiting in between: the page is the one the whole stream gives.
  struct Case {
    bool network;
    int32_t mode;
    int components;
    uint32_t rows;
  } cases[] = {{false, 1, 1, 44}, {false, 2, 3, 21}, {false, 1, 1, 8},  {false, 2, 3, 6},
               {true, 1, 1, 44},  {true, 2, 3, 21},  {true, 1, 1, 8},   {true, 2, 3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.network ? "TCP" : "USB") + (c.components == 1 ? " grey " : " colour ") +
                 std::to_string(c.rows) + " lines");
    const uint32_t k = 320u * c.components;
    dmtest::JpegMake make{320, static_cast<int>(c.rows), c.components, 1, 1, 90, 0, 0};
    const Bytes jpeg = dmtest::CompressJpeg(make, dmtest::TestImage(make, c.rows));
    std::vector<size_t> starts;
    const Bytes want = DecodeWholeStream(jpeg, k, &starts);  // before the set-up resets the decoder for the page
    ASSERT_EQ(want.size(), size_t{k} * c.rows);
    if (c.network) {
      ASSERT_NO_FATAL_FAILURE(UseNetwork());
    }
    SetUpPage(c.mode, c.rows);
    ASSERT_EQ(session().networkFlag, c.network ? 1 : 0);
    ASSERT_EQ(session().deviceLineBytes, k);
    // From a little before the last band's start (one-band pages: its
    // start, the scan header's end) in pieces of 5 bytes, the end block last.
    const size_t lastStart = starts.back();
    const size_t cut = starts.size() > 2 ? lastStart - 3 : lastStart;
    Trickle trickle;
    Bytes head;
    Block(0, jpeg, 0, cut, &head);
    trickle.Add(head, static_cast<uint32_t>(cut));
    Bytes tailHeader;
    Block(0, jpeg, cut, 0, &tailHeader);
    const uint32_t tail = static_cast<uint32_t>(jpeg.size() - cut);
    tailHeader[4] = static_cast<uint8_t>(tail);
    tailHeader[5] = static_cast<uint8_t>(tail >> 8);
    trickle.Add(tailHeader, 0);
    for (size_t at = cut; at < jpeg.size(); at += 5) {
      const size_t n = std::min<size_t>(5, jpeg.size() - at);
      trickle.Add(Bytes(jpeg.begin() + long(at), jpeg.begin() + long(at + n)), static_cast<uint32_t>(n));
    }
    Bytes end;
    EndBlock(static_cast<int32_t>(c.rows), &end);
    trickle.Add(end, 0);
    if (c.network) {
      trickle.send = [this](const Bytes& b) { ASSERT_TRUE(net.queue(dm::kScanPort, b)); };
    } else {
      usb.silent = true;  // a read finding nothing waits, as the driver's does
      trickle.send = [this](const Bytes& b) { usb.queue(b); };
    }
    platform.onSetEvent = [this, &trickle] { trickle.OnWake(session()); };
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
    Bytes image;
    EXPECT_EQ(ReadAll(k, &image), DEVMON_PAGE_FINISHED);
    platform.onSetEvent = nullptr;
    EXPECT_EQ(trickle.next, trickle.pieces.size());
    EXPECT_EQ(image.size(), want.size());
    EXPECT_TRUE(image == want);
    DevMon_Close();
    usb.silent = false;
  }
}

}  // namespace

namespace {

using dmtest::AfterSoi;
using dmtest::MarkerSegments;

// A JPEG band page over USB or TCP, with the geometry given: x resolution,
// width in 1/1200 inch, lines.
class JpegPages : public JpegTrickle {
 protected:
  void SetUpGeometry(bool network, int32_t xResolution, int32_t mode, int32_t width, uint32_t rows) {
    if (network) {
      ASSERT_NO_FATAL_FAILURE(UseNetwork());
    }
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    const int32_t length = static_cast<int32_t>(rows) * (xResolution > 600 ? 2 : 1200 / xResolution);
    ASSERT_EQ(DevMon_SetScanParameter(xResolution, xResolution, mode, 0, 0, width, length, 128, 0x10), 0);
    ASSERT_EQ(session().networkFlag, network ? 1 : 0);
    ASSERT_EQ(session().deviceLines.load(), rows);
  }
  void Send(bool network, const Bytes& page) {
    if (network) {
      ASSERT_TRUE(net.queue(dm::kScanPort, page));
    } else {
      usb.queue(page);
    }
  }
};

// Comment segments after the SOI larger than the ring (6 MB, and in the
// largest ring more than the ring), then two quantisation segments: over
// USB and TCP, grey and colour, in the smallest and the largest rings, the
// comments are skipped as they arrive and the page is what the stream
// without them gives.
TEST_F(JpegPages, AHeaderLargerThanTheRingIsSkippedAsItArrives) {
  struct Case {
    bool network;
    int32_t mode;
    int components;
    int32_t xResolution, width;  // the smallest line (32 pixels) or the widest at 1200 dpi
  } cases[] = {
      {false, 1, 1, 300, 100},   {true, 1, 1, 300, 100},   {false, 2, 3, 300, 100},
      {true, 2, 3, 300, 100},    {false, 2, 3, 1200, 10200}, {true, 1, 1, 1200, 10200},
  };
  for (const Case& c : cases) {
    const uint32_t rows = 16;
    const uint32_t k = (c.width == 100 ? 32u : 10208u) * c.components;
    SCOPED_TRACE(std::string(c.network ? "TCP " : "USB ") + (c.components == 1 ? "grey" : "colour") + ", lines of " +
                 std::to_string(k) + " bytes");
    dmtest::JpegMake make{static_cast<int>(k) / c.components, static_cast<int>(rows), c.components, 1, 1, 85, 0, 0};
    const Bytes plain = dmtest::CompressJpeg(make, dmtest::TestImage(make, 11));
    const Bytes want = DecodeWholeStream(plain, k);  // before the set-up resets the decoder for the page
    ASSERT_NO_FATAL_FAILURE(SetUpGeometry(c.network, c.xResolution, c.mode, c.width, rows));
    ASSERT_EQ(session().deviceLineBytes, k);
    const uint32_t ring = session().ringSize;
    const size_t comments = std::max<size_t>(6u << 20, size_t{ring} + (1u << 20)) / 65535 + 1;
    Bytes header = MarkerSegments(0xFE, std::vector<size_t>(comments, 65535));
    const Bytes tables = MarkerSegments(0xDB, {2 + 7 * 65, 2 + 7 * 65});  // within the 16 lines behind the smallest ring
    header.insert(header.end(), tables.begin(), tables.end());
    const Bytes jpeg = AfterSoi(plain, header);
    ASSERT_GT(jpeg.size(), size_t{ring});
    Send(c.network, Page(jpeg, 32768, static_cast<int32_t>(rows)));
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
    Bytes image;
    EXPECT_EQ(ReadAll(k, &image), DEVMON_PAGE_FINISHED);
    // At 1200 dpi the device scans 600 lines an inch: the colour job hands
    // out each line twice.
    const size_t repeat = c.xResolution == 1200 ? 2 : 1;
    ASSERT_EQ(image.size(), want.size() * repeat);
    for (size_t line = 0; line < rows * repeat; ++line)
      ASSERT_TRUE(std::equal(image.begin() + long(line * k), image.begin() + long((line + 1) * k),
                             want.begin() + long(line / repeat * k)))
          << line;
    EXPECT_FALSE(platform.logged("nothing has moved for"));
    DevMon_Close();
  }
}

// A quantisation segment of 65522 bytes (1008 tables: a valid header) in a
// grey page of the smallest ring (38400 bytes), sent in blocks of 1000
// bytes: the reader stops at its gate (32768 bytes free) long before the
// segment is all there, and the decoder cannot take it in part. Once the
// page's clock has run ten seconds with nothing moving, the page ends with
// the failure (-1), over USB and over TCP; the caller does not spin.
TEST_F(JpegPages, APageTheRingsCannotCarryOnEndsAfterTheStallLimit) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "TCP" : "USB");
    const uint32_t rows = 16;
    dmtest::JpegMake make{32, static_cast<int>(rows), 1, 1, 1, 85, 0, 0};
    const Bytes jpeg = AfterSoi(dmtest::CompressJpeg(make, dmtest::TestImage(make, 12)), MarkerSegments(0xDB, {65522}));
    ASSERT_NO_FATAL_FAILURE(SetUpGeometry(network, 300, 1, 100, rows));
    ASSERT_EQ(session().ringSize, 38400u);
    Send(network, Page(jpeg, 1000, static_cast<int32_t>(rows)));
    // Each look of the worker at the clock finds it 10 ms on, once the
    // reader has stopped at its gate (before that, a reader thread slow to
    // be scheduled would look like a silent device).
    platform.onClockRead = [this] {
      const dm::DevMonSession& p = session();
      if (dm::RingFree(p.ringSize, p.ringIn[0].load(), p.ringOut[0].load()) < dm::kReaderGate) platform.clockMs += 10;
    };
    const uint64_t started = platform.clockMs;
    ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
    Bytes line(32);
    int32_t delivered = 0;
    EXPECT_EQ(DevMon_ReadScanData(line.data(), 32, &delivered, nullptr), DEVMON_ERROR);
    platform.onClockRead = nullptr;
    EXPECT_GE(platform.clockMs - started, 10000u);
    EXPECT_LT(platform.clockMs - started, 11000u);
    EXPECT_TRUE(platform.logged("***Buffer2JpegCmsBand1 nothing has moved for 10000 ms and the rings are too full"));
    EXPECT_LT(session().ringIn[0].load(), 38400u - dm::kReaderGate + 1000u) << "the reader stopped at its gate";
    EXPECT_EQ(DevMon_ReadScanData(line.data(), 32, &delivered, nullptr), DEVMON_ERROR) << "and on every later call";
    DevMon_Close();
  }
}

// The same segment in one block of which the USB device sends all but the
// last 1000 bytes and then falls silent: the reader is inside its read, so
// the page does not count as standing still however full the ring is; the
// silence watch cancels the read and the page ends with the USB failure.
TEST_F(JpegPages, ADeviceSilentInsideABlockIsLeftToTheSilenceWatch) {
  const uint32_t rows = 16;
  dmtest::JpegMake make{32, static_cast<int>(rows), 1, 1, 1, 85, 0, 0};
  const Bytes jpeg = AfterSoi(dmtest::CompressJpeg(make, dmtest::TestImage(make, 13)), MarkerSegments(0xDB, {65522}));
  ASSERT_NO_FATAL_FAILURE(SetUpGeometry(false, 300, 1, 100, rows));
  const size_t sent = 36000;  // more than the gate lets in: the ring stays too full for the next block
  Bytes page;
  Block(0, jpeg, 0, sent + 1000, &page);
  page.resize(8 + sent);
  {
    std::lock_guard<std::recursive_mutex> hold(usb.lock);
    usb.silent = true;
  }
  usb.queue(page);
  platform.onClockRead = [this] {
    std::lock_guard<std::recursive_mutex> hold(usb.lock);
    if (usb.waitingReads > 0) platform.clockMs += 50;
  };
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  Bytes line(32);
  int32_t delivered = 0;
  EXPECT_EQ(DevMon_ReadScanData(line.data(), 32, &delivered, nullptr), DEVMON_ERROR_USB_INTRP);
  platform.onClockRead = nullptr;
  EXPECT_EQ(session().ringIn[0].load(), sent);
  EXPECT_TRUE(platform.logged("the device has sent nothing for"));
  EXPECT_FALSE(platform.logged("nothing has moved for"));
  usb.endSilence();
  DevMon_Close();
}

}  // namespace
