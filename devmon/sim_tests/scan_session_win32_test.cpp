// Scan set-up and pages against the simulator: the parameter block the
// device receives, the colour library's calls, refused and impossible
// set-ups, pages read to their end, a jam, the JPEG page bytes, JPEG bands
// that trickle in, a close in the middle of a page, and a device that falls
// silent mid-page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "sim_fixture_win32.h"
#include "sim_jpeg_win32.h"
#include "sim_pattern.h"

namespace simtest {
namespace {

using Bytes = std::vector<uint8_t>;

// A little-endian signed 32-bit field of the parameter block in hex.
int32_t Field(const std::string& hex, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint32_t>(std::stoul(hex.substr(2 * (offset + i), 2), nullptr, 16));
  return static_cast<int32_t>(v);
}

class ScanSession : public SimulatedScanner {
 protected:
  void SetUp() override {
    SimulatedScanner::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Lock(), 0);
    colour_ = GetModuleHandleA("VEXORcl64.dll");
    ASSERT_NE(colour_, nullptr) << "the session loaded the colour library";
    callLog_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(colour_, "VexorCl_CallLog")));
    ASSERT_NE(callLog_, nullptr);
  }
  std::string CallLog() { return callLog_(); }
  int32_t SetUpScan(int32_t dpi, int32_t mode, int32_t l, int32_t t, int32_t r, int32_t b, int32_t source = 0) {
    return dm_.setScanParameter(dpi, dpi, mode, l, t, r, b, 128, source);
  }
  // Reads lines of lineBytes until a result other than 0.
  int32_t ReadLines(uint32_t lineBytes, std::vector<Bytes>* lines) {
    for (int guard = 0; guard < 100000; ++guard) {
      Bytes line(lineBytes);
      int32_t delivered = 0, side = 0;
      const int32_t r = dm_.readScanData(line.data(), static_cast<int32_t>(lineBytes), &delivered, &side);
      if (r != 0) return r;
      lines->push_back(line);
    }
    return 12345;
  }

  HMODULE colour_ = nullptr;
  const char* (*callLog_)() = nullptr;
};

TEST_F(ScanSession, GoldenSetUpReachesTheDeviceAndTheColourJob) {
  ASSERT_EQ(SetUpScan(300, 2, 1000, 2000, 9500, 12000, 0x10), 0);
  int32_t pixels = 0, lines = 0;
  ASSERT_EQ(dm_.getScanParameter(&pixels, &lines), 0);
  EXPECT_EQ(pixels, 2144);
  EXPECT_EQ(lines, 2500);
  EXPECT_EQ(Get("params-result"), "accepted");
  const std::string block = Get("params");
  ASSERT_EQ(block.size(), 320u);
  struct {
    size_t offset;
    int32_t value;
  } fields[] = {{0, 0},      {52, 1},      {60, 2144},  {64, 6432}, {68, 2500}, {72, 4},   {76, 24},
                {88, 300},   {92, 300},    {96, 252},   {100, 500}, {104, 2144}, {108, 2500}, {136, 1}};
  for (const auto& f : fields) EXPECT_EQ(Field(block, f.offset), f.value) << "offset " << f.offset;
  const std::string log = CallLog();
  EXPECT_NE(log.find("InitKORAX(flags=0x4,width=2144,xscale=10000,yscale=10000,mode=5"), std::string::npos) << log;
  EXPECT_NE(log.find("CreateKORAX(job="), std::string::npos) << log;
}

TEST_F(ScanSession, ParameterVariants) {
  struct Case {
    int32_t dpi, mode, l, t, r, b, source;
    int32_t pixels, lines;      // delivered
    int32_t devX, devY;         // device resolution
    int32_t lineBytes;          // block offset 64
    int32_t deviceBits;         // block offset 76
    const char* colourJob;      // part of the InitKORAX line
  } cases[] = {
      {1200, 1, 0, 0, 1200, 1200, 0, 1216, 1200, 1200, 600, 1216, 8, "xscale=10000,yscale=20000"},
      {150, 2, 0, 0, 10200, 1200, 0, 1280, 150, 300, 300, 3840, 24, "xscale=5000,yscale=5000"},
      {300, 0, 0, 0, 2400, 1200, 0, 608, 300, 300, 300, 76, 8, "width=608"},
      {600, 11, 0, 0, 2400, 2400, 0, 1216, 1200, 600, 600, 1216, 16, "width=1216"},
      {300, 12, 0, 0, 2400, 1200, 1, 608, 300, 300, 300, 1824, 48, "width=608"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetUpScan(c.dpi, c.mode, c.l, c.t, c.r, c.b, c.source), 0) << c.dpi << " " << c.mode;
    int32_t pixels = 0, lines = 0;
    ASSERT_EQ(dm_.getScanParameter(&pixels, &lines), 0);
    EXPECT_EQ(pixels, c.pixels) << c.dpi << " " << c.mode;
    EXPECT_EQ(lines, c.lines) << c.dpi << " " << c.mode;
    const std::string block = Get("params");
    EXPECT_EQ(Get("params-result"), "accepted") << c.dpi << " " << c.mode;
    EXPECT_EQ(Field(block, 0), c.source);
    EXPECT_EQ(Field(block, 64), c.lineBytes) << c.dpi << " " << c.mode;
    EXPECT_EQ(Field(block, 76), c.deviceBits) << c.dpi << " " << c.mode;
    EXPECT_EQ(Field(block, 88), c.devX);
    EXPECT_EQ(Field(block, 92), c.devY);
    EXPECT_NE(CallLog().rfind(c.colourJob), std::string::npos) << c.dpi << " " << c.mode << "\n" << CallLog();
    // The device sends the page at once: it is read to its end before the next set-up.
    ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
    std::vector<Bytes> read;
    EXPECT_EQ(ReadLines(static_cast<uint32_t>(c.lineBytes), &read), DEVMON_PAGE_FINISHED) << c.dpi << " " << c.mode;
    EXPECT_EQ(read.size(), static_cast<size_t>(c.lines)) << c.dpi << " " << c.mode;
  }
}

TEST_F(ScanSession, RefusedSetUpUnlocksTheScanner) {
  ASSERT_NO_FATAL_FAILURE(Script({"fault reply i 6 0", "clear-history"}));
  EXPECT_EQ(SetUpScan(300, 2, 0, 0, 2400, 1200), DEVMON_ERROR_MFP_STOP);
  EXPECT_EQ(Get("last-command"), kUnlockBlock);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_EQ(Lock(), 0) << "the caller locks again before the next try";
  EXPECT_EQ(SetUpScan(300, 2, 0, 0, 2400, 1200), 0);
}

TEST_F(ScanSession, ImpossibleAreaSendsNothing) {
  struct Case {
    int32_t dpi, l, t, r, b;
  } cases[] = {{300, 0, 0, 10300, 1200}, {300, 1200, 0, 1200, 1200}, {300, -4, 0, 1200, 1200},
               {300, 0, 0, 1200, 0x10000}, {0, 0, 0, 1200, 1200},   {300, 0, 500, 1200, 400}};
  for (const Case& c : cases) {
    const auto before = Traffic();
    const int commands = Commands();
    EXPECT_EQ(SetUpScan(c.dpi, 2, c.l, c.t, c.r, c.b), DEVMON_ERROR) << c.l << "," << c.t << "," << c.r << "," << c.b;
    EXPECT_EQ(Commands(), commands);
    EXPECT_EQ(Traffic(), before);
  }
}

// Every line in order, then 2 on this and every later call.
TEST_F(ScanSession, RawPageInShortBlocksThenFinished) {
  ASSERT_NO_FATAL_FAILURE(Script({"data pattern noise 5", "data block-sizes 777,8,32768,1217", "set max-transfer 5000"}));
  ASSERT_EQ(SetUpScan(300, 1, 0, 0, 2400, 1200), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadLines(608, &lines), DEVMON_PAGE_FINISHED);
  ASSERT_EQ(lines.size(), 300u);
  simlink::Pattern pattern{simlink::PatternKind::Noise, 5};
  for (uint32_t y = 0; y < 300; ++y) {
    Bytes want(608);
    pattern.FillLine(0, y, 608, 8, want.data());
    ASSERT_EQ(lines[y], want) << "line " << y;
  }
  Bytes line(608);
  int32_t delivered = 0, side = 0;
  EXPECT_EQ(dm_.readScanData(line.data(), 608, &delivered, &side), DEVMON_PAGE_FINISHED);
  EXPECT_NE(CallLog().find("EndKORAX("), std::string::npos);
}

TEST_F(ScanSession, JamHandsOutTheLinesThenFails) {
  ASSERT_NO_FATAL_FAILURE(Script({"data jam-after 120"}));
  ASSERT_EQ(SetUpScan(300, 2, 0, 0, 2400, 1200, 1), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadLines(3 * 608, &lines), DEVMON_ERROR_ADF_JAM);
  EXPECT_EQ(lines.size(), 120u);
  EXPECT_EQ(Feeder(), DEVMON_ERROR_ADF_JAM);
}

// The scanner unplugged in the middle of the page: the lines that arrived,
// then the USB failure.
TEST_F(ScanSession, CutLinkHandsOutTheLinesThenFails) {
  ASSERT_NO_FATAL_FAILURE(Script({"data block-bytes 6080", "fault cut 100000"}));
  ASSERT_EQ(SetUpScan(300, 1, 0, 0, 2400, 1200), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  std::vector<Bytes> lines;
  EXPECT_EQ(ReadLines(608, &lines), DEVMON_ERROR_USB_INTRP);
  EXPECT_GT(lines.size(), 100u);
  EXPECT_LT(lines.size(), 300u);
  EXPECT_EQ(Get("link"), "down");
}

// The scanner falls silent in the middle of the page (the driver's reads
// wait for ever): about ten seconds later the page ends with the USB
// failure after the lines that arrived, the unlock does not wait for the
// silent device, and once the scanner is switched off and on the next
// session scans a page.
TEST_F(ScanSession, SilentDeviceEndsThePageWithTheUsbFailure) {
  ASSERT_NO_FATAL_FAILURE(Script({"data block-bytes 6080", "fault stall 100000"}));
  ASSERT_EQ(SetUpScan(300, 1, 0, 0, 2400, 1200), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  std::vector<Bytes> lines;
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(ReadLines(608, &lines), DEVMON_ERROR_USB_INTRP);
  EXPECT_LT(GetTickCount64() - start, 60000u);
  EXPECT_GT(lines.size(), 100u);
  EXPECT_LT(lines.size(), 300u);
  EXPECT_EQ(Unlock(), DEVMON_ERROR_USB_INTRP);
  EXPECT_EQ(dm_.close(), 0);
  ResetSimulator();  // the scanner switched off and on again
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Lock(), 0);
  ASSERT_EQ(SetUpScan(300, 1, 0, 0, 2400, 1200), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  lines.clear();
  EXPECT_EQ(ReadLines(608, &lines), DEVMON_PAGE_FINISHED);
  EXPECT_EQ(lines.size(), 300u);
  EXPECT_EQ(Unlock(), 0);
}

// The page workers hand out the device's JPEG bytes unchanged: one whole
// image that the band decoder reads to its end.
TEST_F(ScanSession, JpegPageBytesArriveWhole) {
  ASSERT_EQ(SetUpScan(300, 2, 0, 0, 2400, 1200, 0x20), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  Bytes jpeg;
  int32_t r = 0;
  for (int i = 0; i < 10000 && r == 0; ++i) {
    Bytes buffer(4096);
    int32_t delivered = 0, side = 0;
    r = dm_.readScanData(buffer.data(), 4096, &delivered, &side);
    jpeg.insert(jpeg.end(), buffer.begin(), buffer.begin() + delivered);
  }
  EXPECT_EQ(r, DEVMON_PAGE_FINISHED);
  ASSERT_GT(jpeg.size(), 4u);
  dm::SetJpegTrace(nullptr);
  dm::ResetJpegStream(1, {608 * 3, 8});
  Bytes band(608 * 3 * 8);
  size_t at = 0;
  int32_t result = 0, bands = 0;
  for (int i = 0; i < 1000 && (result == 0 || result == 5); ++i) {
    int32_t consumed = 0, produced = 0;
    result = dm::JpegCurrentStep(1)(jpeg.data() + at, static_cast<int32_t>(jpeg.size() - at), &consumed, band.data(),
                                    99999, &produced);
    at += static_cast<size_t>(consumed);
    if (produced > 0) ++bands;
  }
  EXPECT_EQ(result, dm::kJpegLastBand);
  EXPECT_EQ(bands, 300 / 8 + 1);
  EXPECT_EQ(at, jpeg.size());
}

// JPEG bands over USB from a throttled device (sim_jpeg_win32.h).
TEST_F(ScanSession, ThrottledJpegBandsGiveTheLinesOfTheWholeStream) {
  ExpectThrottledBandsAsTheWholeStream(dm_, [this](const std::vector<std::string>& lines) { Script(lines); });
}

// JPEG bands over USB behind a comment header larger than the ring
// (sim_jpeg_win32.h).
TEST_F(ScanSession, ACommentHeaderLargerThanTheRingIsSkipped) {
  ExpectACommentHeaderLargerThanTheRingSkipped(dm_, [this](const std::vector<std::string>& lines) { Script(lines); });
}

// A close while the page is still coming in stops the reader and releases
// everything.
TEST_F(ScanSession, StartScanThenClose) {
  ASSERT_EQ(SetUpScan(300, 2, 0, 0, 10200, 14000), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  Bytes line(3 * 2560);
  int32_t delivered = 0, side = 0;
  ASSERT_EQ(dm_.readScanData(line.data(), 3 * 2560, &delivered, &side), 0);
  EXPECT_EQ(dm_.close(), 0);
  EXPECT_EQ(dm_.close(), DEVMON_ERROR_NO_SESSION);
}

}  // namespace
}  // namespace simtest
