// The main dialog's device steps against a scripted device: opening with
// the warm-up wait and its cancel, the release that happens once per job and
// always leaves the device unlocked, the preview's batches, the final-scan
// geometry and the edge erase.
#include "scan/device_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/capabilities.h"
#include "core/device_errors.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "core/lld_operator.h"
#include "scan/settings_record.h"

namespace {

// A device that answers from scripts and keeps its lock state as the
// scanner does: a lock answered 0 or with a positive feeder byte holds it,
// the release command and closing drop it.
struct ScriptedDevice : CScanDevice {
  // Log of the calls in the order they came; tests look at its front, its tail or a count of one
  // entry. Reading lines and setting the stretch scale leave no entry, so a preview's tail stays
  // short.
  std::vector<std::string> calls;
  // The start answer defaults to scanning because 0 counts as a failed start, unlike the other
  // answers here, where 0 is success.
  int32_t locateAnswer = 0, openAnswer = 0, setAnswer = 0, getAnswer = 0, startAnswer = DEVMON_STATUS_SCANNING;
  int32_t adjustAnswer = 0;
  // One answer is taken per reserve command, and an empty queue answers 0. N warm-up answers
  // therefore mean that try N + 1 gets the lock.
  std::deque<int32_t> lockAnswers;  // then 0
  int32_t pixels = 638, lines = 877;
  // Index of the line whose read fails. linesRead starts at 0 and only grows, so -1 matches no
  // line.
  int32_t readErrorAt = -1, readError = -6;
  int32_t linesRead = 0;
  bool locked = false, open = false;
  int closes = 0, releases = 0;
  // The nine arguments of the last SetScanParameter in call order, so the area is at indices 3 to
  // 6. Empty until the first call.
  std::vector<int32_t> lastSet;
  float scale = 0;
  ScanAdjustBlock lastBlock{};
  bool tableSent = false;

  int32_t LocateMFP(const char* address, const char*) override {
    calls.push_back(std::string("locate ") + address);
    return locateAnswer;
  }
  int32_t Open() override {
    calls.push_back("open");
    // Only an answer of 0 opens a session. After a failed open, a close is still logged and
    // counted but answers that there is no session.
    open = openAnswer == 0;
    return openAnswer;
  }
  int32_t Close() override {
    calls.push_back("close");
    ++closes;
    // The answer is worked out before the flags are cleared, as it depends on whether a session
    // was open.
    int32_t r = open ? 0 : DEVMON_ERROR_NO_SESSION;
    open = locked = false;
    return r;
  }
  int32_t WriteCommand(int32_t command) override {
    calls.push_back("command " + std::to_string(command));
    if (command == kCommandRelease) {
      // Counted even when no lock is held, so that a second release of the same job shows up in
      // the tests.
      ++releases;
      locked = false;
      return 0;
    }
    // Other commands, such as the one that ends a preview, succeed and leave the lock as it is.
    if (command != kCommandReserve) return 0;
    int32_t r = 0;
    if (!lockAnswers.empty()) {
      r = lockAnswers.front();
      lockAnswers.pop_front();
    }
    // Positive answers other than warm-up and stop take the lock although the caller may treat
    // them as failures. That is how a feeder byte of 1 leaves a lock which OpenDevice has to undo.
    // A negative answer leaves the state unchanged.
    if (r == 0 || (r > 0 && r != DEVMON_STILL_WARMUP && r != DEVMON_SCAN_STATUS_STOP)) locked = true;
    return r;
  }
  int32_t SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t threshold, int32_t source) override {
    calls.push_back("set");
    lastSet = {xDpi, yDpi, mode, x0, y0, x1, y1, threshold, source};
    return setAnswer;
  }
  int32_t GetScanParameter(int32_t* p, int32_t* l) override {
    calls.push_back("get");
    *p = pixels;
    *l = lines;
    return getAnswer;
  }
  int32_t StartScan() override {
    calls.push_back("start");
    return startAnswer;
  }
  int32_t AbortScanEx() override {
    calls.push_back("abort");
    return 0;
  }
  int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t*, int32_t*) override {
    // The failing read returns before linesRead moves on, so the count stays at the number of
    // lines delivered and the buffer is untouched.
    if (linesRead == readErrorAt) return readError;
    for (int32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(linesRead + i);
    ++linesRead;
    return 0;
  }
  int32_t SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen, const RgbCurveTable*) override {
    calls.push_back("adjust " + std::to_string(media) + " " + std::to_string(filter) + " " + std::to_string(descreen));
    tableSent = true;
    return adjustAnswer;
  }
  int32_t SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                              const ScanAdjustBlock* block) override {
    calls.push_back("adjust-block " + std::to_string(media) + " " + std::to_string(filter) + " " +
                    std::to_string(descreen));
    // Copied by value, so the test can look at the block after the set-up has returned.
    lastBlock = *block;
    return adjustAnswer;
  }
  void SetStretchScales(float s) override { scale = s; }
};

// One job the host was asked to run. firstLine counts from the top of the processed image; create
// and end are the job's own flags for its first and last batch.
struct Batch {
  int64_t firstLine;
  int32_t count;
  bool create, end;
  int32_t sharpness = 0, descreen = 0;
  // Set only by RunAdjustJob; colour jobs leave the default.
  bool adjust = false;
};

struct RecordingHost : CDeviceOpsHost {
  std::vector<std::pair<int32_t, int32_t>> errors;
  int closeRequests = 0, begins = 0, ends = 0, waits = 0;
  // The wait is counted before the comparison, so 2 lets two waits elapse and cancels the third; a
  // negative value never cancels.
  int cancelAfter = -1;  // waits before the user cancels
  std::vector<Batch> batches;
  std::vector<std::pair<int32_t, int32_t>> drawn;
  // Start of the processed image, taken in PreviewStarted. The line numbers in batches are offsets
  // from it, so they mean something only if PreviewStarted comes before the first job.
  uint8_t* firstBits = nullptr;
  bool enabled = true;
  // Zero-based number of the curve call that fails: 0 fails the first one, -1 none. curveCalls
  // counts failed calls too.
  int curveFailsAt = -1, curveCalls = 0;

  void ShowDeviceError(int32_t operation, int32_t status) override {
    // Keeps only what the shared predicate calls reportable, so a step may hand over a good status
    // without it showing up as an error.
    if (IsReportedDeviceStatus(operation, status)) errors.emplace_back(operation, status);
  }
  void SendCloseRequest() override { ++closeRequests; }
  void BeginWarmUp() override { ++begins; }
  WarmUpWait WaitWarmUp(uint32_t ms) override {
    EXPECT_EQ(ms, 200u);
    ++waits;
    return cancelAfter >= 0 && waits > cancelAfter ? WarmUpWait::kCancelled : WarmUpWait::kElapsed;
  }
  void EndWarmUp() override { ++ends; }
  void PreviewStarted(CImage& processed, int32_t) override { firstBits = processed.GetBits(); }
  // Records the batch and leaves the pixels alone, so the processed image stays equal to the raw
  // one. The pointer's distance from firstBits, divided by three bytes per pixel and the width,
  // gives the batch's first line.
  void RunColourJob(uint8_t* bits, int32_t pixels, int32_t count, const ColourJobSettings& job,
                    const ColourCurveRecord&, const ColourCurveRecord&, bool) override {
    batches.push_back({(bits - firstBits) / (int64_t{pixels} * 3), count, job.create, job.end, job.sharpness,
                       job.descreen});
  }
  void RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& job) override {
    batches.push_back({(bits - firstBits) / (int64_t{pixels} * 3), lines, job.create, job.end, job.sharpness,
                       job.descreen, true});
  }
  void PreviewReprocessed(int32_t lines) override { redrawnAll.push_back(lines); }
  std::vector<int32_t> redrawnAll;
  bool PreviewLinesReady(int32_t from, int32_t to, int32_t) override {
    drawn.emplace_back(from, to);
    return true;
  }
  void EnableDialog(bool enable) override { enabled = enable; }
  int32_t CreateRGBCurve(int32_t, const int32_t*, const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                         RgbCurveTable*) override {
    return curveCalls++ == curveFailsAt ? -1 : 0;
  }
};

class DeviceOperations : public ::testing::Test {
 protected:
  // The steps read and write process-wide globals, so each test starts them from known values. The
  // area array only receives what ResetSettings fills in; the tests pass their own areas.
  void SetUp() override {
    AreaInches area[2];
    ResetSettings(&settings_, area, false);
    g_bDeviceClosed = 0;
    g_bNoUI = 0;
    g_edgeCut = 0;
    g_bOfficeHost = g_bAlignWidthHost = 0;
  }
  // Also clears the pending scan job, which a set-up leaves at 1. The negotiated brightness and
  // contrast are not covered here: a test that changes them has to put them back itself.
  void TearDown() override {
    g_bDeviceClosed = 0;
    g_bNoUI = 0;
    g_edgeCut = 0;
    g_scanJobPending = 0;
    g_bOfficeHost = g_bAlignWidthHost = 0;
  }
  ScanSettings settings_{};
  ScriptedDevice device_;
  RecordingHost host_;
  CScanTransfer transfer_;
  // Declared last because members are built in this order and ops_ is given the four above. Tests
  // assign fresh objects to device_ and host_ in place, which renews the script while ops_ goes on
  // using the same objects.
  CDeviceOperations ops_{settings_, device_, host_, transfer_};
};

TEST_F(DeviceOperations, OpenReportsEveryFailureAndLeavesTheDeviceUnlocked) {
  // Each row scripts one way through locate, open and lock. A failed locate expects no close, as
  // nothing was opened yet; from the open onwards a failure expects exactly one, even when the
  // open itself failed.
  struct Case {
    const char* name;
    int32_t portKind, locate, open;
    std::vector<int32_t> locks;
    bool noUI;
    bool ok;
    std::vector<std::pair<int32_t, int32_t>> errors;
    int closes;
  } cases[] = {
      {"locked", kPortUsb, 0, 0, {}, false, true, {}, 0},
      {"network locked", kPortNetwork, 0, 0, {}, false, true, {}, 0},
      {"locate fails", kPortNetwork, -1, 0, {}, false, false, {{kOpLocate, -1}}, 0},
      {"locate fails without UI", kPortNetworkShownByName2, -100, 0, {}, true, false, {{kOpLocate, -100}}, 0},
      {"open fails", kPortUsb, 0, -3, {}, false, false, {{kOpOpen, -3}}, 1},
      {"busy", kPortUsb, 0, 0, {-2}, false, false, {{kOpStatus, -2}}, 1},
      {"in use by another process", kPortUsb, 0, 0, {-21}, true, false, {{kOpStatus, -21}}, 1},
      // A positive failing answer is reported too, and the lock it may
      // have left is undone.
      {"feeder byte", kPortUsb, 0, 0, {1}, false, false, {{kOpStatus, 1}}, 1},
      {"stopped", kPortUsb, 0, 0, {9}, false, false, {{kOpStatus, 9}}, 1},
      {"jam", kPortUsb, 0, 0, {-7}, false, false, {{kOpStatus, -7}}, 1},
      {"cover open", kPortUsb, 0, 0, {-72}, false, false, {{kOpStatus, -72}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = ScriptedDevice{};
    host_ = RecordingHost{};
    // A failing row leaves this at 1, so it is cleared before the next one.
    g_bDeviceClosed = 0;
    g_bNoUI = c.noUI;
    settings_.port.portKind = c.portKind;
    std::snprintf(settings_.port.portAddress, kPortTextSize, "10.0.0.7");
    device_.locateAnswer = c.locate;
    device_.openAnswer = c.open;
    device_.lockAnswers.assign(c.locks.begin(), c.locks.end());
    EXPECT_EQ(ops_.OpenDevice(), c.ok);
    EXPECT_EQ(ops_.Busy(), c.ok);
    EXPECT_EQ(host_.errors, c.errors);
    EXPECT_EQ(device_.closes, c.closes);
    // Only a failure without user interface asks the host to close; with a dialog the user stays
    // in it after the error.
    EXPECT_EQ(host_.closeRequests, !c.ok && c.noUI ? 1 : 0);
    EXPECT_EQ(device_.locked, c.ok);
    // The closed flag goes with the close call: a locate failure closes nothing and leaves it 0.
    EXPECT_EQ(g_bDeviceClosed, c.ok || c.closes == 0 ? 0 : 1);
    if (c.portKind != kPortUsb) {
      EXPECT_EQ(device_.calls.front(), "locate 10.0.0.7");
    }
  }
}

// The 150 busy answers cost 150 waits of 200 ms, and try 151 finds the queue empty and gets the
// lock. Begin and end are expected once around the whole wait, not once per try.
TEST_F(DeviceOperations, WarmUpIsWaitedOutWhileTheHostStaysResponsive) {
  settings_.port.portKind = kPortNetwork;
  device_.lockAnswers.assign(150, DEVMON_STILL_WARMUP);  // 30 s of warm-up
  EXPECT_TRUE(ops_.OpenDevice());
  EXPECT_EQ(host_.waits, 150);
  EXPECT_EQ(host_.begins, 1);
  EXPECT_EQ(host_.ends, 1);
  EXPECT_TRUE(host_.errors.empty());
  EXPECT_TRUE(device_.locked);
  // Every try locates the network device again before locking.
  int locates = 0;
  // rfind with position 0 is a starts-with test; its result adds 0 or 1.
  for (const std::string& call : device_.calls) locates += call.rfind("locate", 0) == 0;
  EXPECT_EQ(locates, 151);
}

TEST_F(DeviceOperations, WarmUpCanBeCancelledAndGivesUpAfter500Tries) {
  // More answers than the limit of 500 tries, so it is the limit or the cancel that ends the wait
  // and not an emptied queue.
  device_.lockAnswers.assign(1000, DEVMON_STILL_WARMUP);
  host_.cancelAfter = 2;
  EXPECT_FALSE(ops_.OpenDevice());
  EXPECT_TRUE(ops_.WarmUpCancelled());
  EXPECT_EQ(host_.waits, 3);
  EXPECT_EQ(host_.ends, 1);
  EXPECT_TRUE(host_.errors.empty()) << "a cancel is no device failure";
  EXPECT_FALSE(device_.locked);
  EXPECT_FALSE(device_.open);
  EXPECT_FALSE(ops_.Busy());

  device_ = ScriptedDevice{};
  host_ = RecordingHost{};
  g_bDeviceClosed = 0;
  device_.lockAnswers.assign(1000, DEVMON_STILL_WARMUP);
  EXPECT_FALSE(ops_.OpenDevice());
  // Giving up, unlike a cancel, is a failure: the last warm-up status is reported as a status
  // error and the session is closed.
  EXPECT_EQ(host_.waits, 500);
  EXPECT_EQ(host_.errors, (std::vector<std::pair<int32_t, int32_t>>{{kOpStatus, DEVMON_STILL_WARMUP}}));
  EXPECT_FALSE(device_.open);
}

TEST_F(DeviceOperations, ReleaseHappensOncePerJob) {
  ASSERT_TRUE(ops_.OpenDevice());
  ops_.ReleaseDevice();
  ops_.ReleaseDevice();
  EXPECT_EQ(device_.releases, 1);
  EXPECT_EQ(device_.closes, 1);
  // A failure after the release is reported without touching the device.
  device_.calls.clear();
  // The cleared log must stay empty: with false as first argument the set-up works out sizes only
  // and succeeds even though the device is already released.
  EXPECT_EQ(ops_.SetupDeviceForScan(false, ScanRect{0, 0, 8.5f, 11.0f}, 300), 0);
  EXPECT_TRUE(device_.calls.empty());
}

TEST_F(DeviceOperations, PreviewRunsTheColourJobIn20LineBatches) {
  settings_.imageType = 2;
  device_.pixels = 700;  // clamped to 638
  device_.lines = 900;   // clamped to 877
  // No OpenDevice comes first: RunPreview opens and locks the device itself and releases it before
  // it returns.
  ASSERT_TRUE(ops_.RunPreview());
  EXPECT_EQ(ops_.PreviewPixels(), 638);
  EXPECT_EQ(ops_.PreviewLines(), 877);
  // 75 dpi with the corners in 1200ths of an inch: 8.5 x 1200 = 10200 and 11.69 x 1200 = 14028.
  // The preview sends 14028 as it is, while the final scan raises the same edge to 14032, a
  // multiple of 16.
  EXPECT_EQ(device_.lastSet, (std::vector<int32_t>{75, 75, 3, 0, 0, 10200, 14028, 128, 0}));
  // 877 lines make 43 batches of 20 and a last one of 17. Only the first creates the job and only
  // the last ends it.
  ASSERT_EQ(host_.batches.size(), 44u);
  for (size_t b = 0; b < 43; ++b) {
    EXPECT_EQ(host_.batches[b].firstLine, static_cast<int64_t>(b * 20));
    EXPECT_EQ(host_.batches[b].count, 20);
    EXPECT_EQ(host_.batches[b].create, b == 0);
    EXPECT_FALSE(host_.batches[b].end);
  }
  EXPECT_EQ(host_.batches[43].firstLine, 860);
  EXPECT_EQ(host_.batches[43].count, 17);
  EXPECT_TRUE(host_.batches[43].end);
  EXPECT_EQ(host_.drawn.front(), std::make_pair(0, 19));
  EXPECT_EQ(host_.drawn.back(), std::make_pair(859, 877));
  // Raw and processed hold the lines as read (the fake job changes none).
  const uint64_t lineBytes = ops_.RawPreview().LineBytes();
  EXPECT_EQ(ops_.RawPreview().GetBits()[lineBytes * 5 + 2], 7);
  EXPECT_EQ(ops_.ProcessedPreview().GetBits()[lineBytes * 876], 876 % 256);
  // The end of preview, then the release, once.
  std::vector<std::string> tail(device_.calls.end() - 3, device_.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"command 63", "command 21", "close"}));
  EXPECT_FALSE(device_.locked);
  EXPECT_EQ(g_bDeviceClosed, 1);
  EXPECT_FALSE(ops_.Busy());
  EXPECT_TRUE(host_.enabled);
}

TEST_F(DeviceOperations, PreviewReadErrorKeepsWhatWasRead) {
  device_.lines = 100;
  device_.readErrorAt = 45;
  ASSERT_TRUE(ops_.RunPreview());
  EXPECT_EQ(host_.errors.size(), 1u);
  EXPECT_EQ(host_.errors[0], std::make_pair(int32_t{kOpReadData}, int32_t{-6}));
  ASSERT_EQ(host_.batches.size(), 3u);
  EXPECT_EQ(host_.batches[2].firstLine, 40);
  EXPECT_EQ(host_.batches[2].count, 5);
  EXPECT_TRUE(host_.batches[2].end);
  // The lines never read stay white in the processed image.
  const uint64_t lineBytes = ops_.ProcessedPreview().LineBytes();
  EXPECT_EQ(ops_.ProcessedPreview().GetBits()[lineBytes * 50 + 3], 255);
  EXPECT_FALSE(device_.locked);
}

TEST_F(DeviceOperations, PreviewFailuresBeforeReadingReleaseTheDevice) {
  // Each row lets the steps before it succeed and breaks one: set, get or start. The lock is held
  // by then, so each has to end in one release and one close.
  struct Case {
    int32_t set, get, start;
    std::pair<int32_t, int32_t> error;
  } cases[] = {
      {-1, 0, 100, {kOpSetParameters, -1}},
      {0, -8, 100, {kOpGetParameters, -8}},
      {0, 0, -7, {kOpStatus, -7}},
      {0, 0, 0, {kOpStatus, 0}},  // not scanning: reported as a start failure
  };
  for (const Case& c : cases) {
    device_ = ScriptedDevice{};
    host_ = RecordingHost{};
    g_bDeviceClosed = 0;
    device_.setAnswer = c.set;
    device_.getAnswer = c.get;
    device_.startAnswer = c.start;
    EXPECT_FALSE(ops_.RunPreview());
    std::vector<std::pair<int32_t, int32_t>> expected;
    // The same predicate filters what the recording host keeps, so the expectation follows it if
    // the reporting rule changes.
    if (IsReportedDeviceStatus(c.error.first, c.error.second)) expected.push_back(c.error);
    EXPECT_EQ(host_.errors, expected);
    EXPECT_EQ(device_.releases, 1);
    EXPECT_EQ(device_.closes, 1);
    EXPECT_FALSE(device_.locked);
    EXPECT_FALSE(ops_.Busy());
  }
}

TEST_F(DeviceOperations, FinalScanSetUp) {
  struct Case {
    const char* name;
    int32_t imageType, dpi;
    ScanRect area;
    int32_t edgeErase, autoFit, sides, width0, width1;
    // Area corners in 1200ths of an inch, whatever the dpi. The bottom is raised to a multiple of
    // 16: 2.5 inches are 3000 and go out as 3008, while the output keeps its 225 lines.
    std::vector<int32_t> set;  // x0, y0, x1, y1
    // With auto fit at the glass edge, a width of 4 is 2 mm or 94 units off the top, and 94 x 8.5
    // / 11.69 = 68 off the left. The scale makes up for 4 mm lost in height, so the output keeps
    // its 3507 lines.
    float scale;
    // areaWidth stays 0 up to 1200 dpi. Above that it is the area's width at 1200 dpi: one inch at
    // 2400 dpi gives 2400 output pixels and an area width of 1200.
    uint32_t pixels, lines, areaWidth;
    int32_t edgeCut;
  } cases[] = {
      {"letter at 300", 1, 300, {0, 0, 8.5f, 11.0f}, 0, 0, 0, 0, 0, {0, 0, 10200, 13200}, 1.0f, 2550, 3300, 0, 0},
      {"y1 up to 16", 2, 150, {1, 1, 3, 2.5f}, 0, 0, 0, 0, 0, {1200, 1200, 3600, 3008}, 1.0f, 300, 225, 0, 0},
      // 2 mm margin, auto fit, full glass: cut off at set-up, no erase.
      {"auto fit", 2, 300, {0, 0, 8.5f, 11.69f}, 1, 1, 1, 4, 0, {68, 94, 10200, 14032}, 11.69f / (11.69f - 0.15748f),
       2550, 3507, 0, 1},
      {"auto fit away from the edge", 2, 300, {1, 1, 3, 3}, 1, 1, 1, 4, 0, {1200, 1200, 3600, 3600}, 1.0f, 600, 600,
       0, 0},
      {"above 1200", 0, 2400, {0, 0, 1, 1}, 0, 0, 0, 0, 0, {0, 0, 1200, 1200}, 1.0f, 2400, 2400, 1200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_ = ScriptedDevice{};
    settings_.imageType = c.imageType;
    settings_.edgeErase = c.edgeErase;
    settings_.autoFit = c.autoFit;
    settings_.edgeEraseSides = c.sides;
    settings_.edgeWidth[0] = c.width0;
    settings_.edgeWidth[1] = c.width1;
    ASSERT_EQ(ops_.SetupDeviceForScan(true, c.area, c.dpi), 0);
    ASSERT_EQ(device_.lastSet.size(), 9u);
    EXPECT_EQ(std::vector<int32_t>(device_.lastSet.begin() + 3, device_.lastSet.begin() + 7), c.set);
    EXPECT_EQ(device_.lastSet[0], c.dpi);
    // The fresh device starts with a scale of 0, so the set-up has to send 1.0 even when nothing
    // is stretched; otherwise an earlier job's scale could stay in force.
    EXPECT_FLOAT_EQ(device_.scale, c.scale);
    EXPECT_EQ(transfer_.OutputPixels(), c.pixels);
    EXPECT_EQ(transfer_.OutputLines(), c.lines);
    EXPECT_EQ(ops_.AreaWidth(), c.areaWidth);
    // The device's own answer, 638 here, whatever area was asked for. The transfer keeps it apart
    // from the output width.
    EXPECT_EQ(transfer_.DevicePixels(), static_cast<uint32_t>(device_.pixels));
    // Not reset between rows: the row after the cut expects 0, so the set-up must write the flag
    // each time and not only set it.
    EXPECT_EQ(g_edgeCut, c.edgeCut);
    EXPECT_EQ(g_scanJobPending, 1);
    // The transfer starts the scan, once: the set-up leaves it alone.
    EXPECT_EQ(std::count(device_.calls.begin(), device_.calls.end(), "start"), 0);
  }
  // Geometry only: nothing reaches the device.
  device_ = ScriptedDevice{};
  ASSERT_EQ(ops_.SetupDeviceForScan(false, ScanRect{0, 0, 2, 3}, 100), 0);
  EXPECT_TRUE(device_.calls.empty());
  EXPECT_EQ(transfer_.OutputPixels(), 200u);
  // The rows above left 638 here, so a geometry-only set-up has to clear the device width too.
  EXPECT_EQ(transfer_.DevicePixels(), 0u);
}

// The host rules of the output size, over every kind of host: the Scan
// button's size and the final-scan set-up's (what the transfer record and
// the device's page get) are one and the same. A host that is both an
// office and an align-width host keeps its multiple of 4 (the office rule
// first): 3.337 x 5.01 inches at 300 dpi, 1001 x 1503 without rules.
TEST_F(DeviceOperations, HostRulesOfTheOutputSizeAreOne) {
  // Without rules the size is 1001 x 1503. The align-width rule rounds one side down to a multiple
  // of 4: the pixels for rotation 0 and 3, the lines for 1 and 2. The office rule always trims the
  // pixels, and takes the lines to 1502 with a user interface but to 1500 without.
  struct Case {
    int office, align, noUI, rotation;
    uint32_t pixels, lines;
  } cases[] = {
      {0, 0, 0, 0, 1001, 1503}, {0, 0, 1, 1, 1001, 1503},                            // no rules
      {1, 0, 0, 0, 1000, 1502}, {1, 0, 1, 0, 1000, 1500}, {1, 0, 1, 1, 1000, 1500},  // office
      {0, 1, 0, 0, 1000, 1503}, {0, 1, 0, 1, 1001, 1500}, {0, 1, 0, 2, 1001, 1500},  // align width
      {0, 1, 0, 3, 1000, 1503}, {0, 1, 1, 1, 1001, 1500},
      {1, 1, 0, 0, 1000, 1502}, {1, 1, 1, 0, 1000, 1500},  // both
      {1, 1, 0, 1, 1000, 1500}, {1, 1, 1, 1, 1000, 1500}, {1, 1, 1, 2, 1000, 1500},
  };
  // The initialiser runs top, left, right, bottom: 6.01 - 1 gives the height of 5.01 inches and
  // 3.837 - 0.5 the width of 3.337. Areas whose first two values are equal do not show this order.
  const ScanRect area{1, 0.5f, 0.5f + 3.337f, 6.01f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "office " << c.office << " align " << c.align << " no UI " << c.noUI
                                    << " rotation " << c.rotation);
    g_bOfficeHost = c.office;
    g_bAlignWidthHost = c.align;
    g_bNoUI = c.noUI;
    // ScanOutputSize takes the rotation as an argument but the set-up reads it from the settings,
    // so both must get the same value.
    settings_.rotation = c.rotation;
    uint32_t p = 0, l = 0;
    ScanOutputSize(area, 300, c.rotation, &p, &l);
    EXPECT_EQ(p, c.pixels);
    EXPECT_EQ(l, c.lines);
    ASSERT_EQ(ops_.SetupDeviceForScan(false, area, 300), 0);
    EXPECT_EQ(transfer_.OutputPixels(), c.pixels);
    EXPECT_EQ(transfer_.OutputLines(), c.lines);
  }
  // The case of 100 lines, a quarter turn, no user interface: 96, not 98.
  g_bOfficeHost = g_bAlignWidthHost = g_bNoUI = 1;
  settings_.rotation = 1;
  ASSERT_EQ(ops_.SetupDeviceForScan(false, ScanRect{0, 0, 1, 1}, 100), 0);
  // 100 is already a multiple of 4, so plain rounding would keep it. The rows of 1503 lines cannot
  // show the difference, as they come to 1500 either way.
  EXPECT_EQ(transfer_.OutputLines(), 96u);
}

TEST_F(DeviceOperations, AdjustmentDownload) {
  const ScanRect area{0, 0, 1, 1};
  settings_.imageType = 2;
  // Defaults with sRGB on: no tone table.
  settings_.useSRGB = 1;
  ASSERT_EQ(ops_.SetupDeviceForScan(true, area, 300), 0);
  EXPECT_FALSE(device_.tableSent);
  // sRGB off: the table goes with media 10; sharpness 2 is filter 50.
  settings_.useSRGB = 0;
  settings_.sharpness = 2;
  settings_.descreen = 3;
  device_.calls.clear();
  ASSERT_EQ(ops_.SetupDeviceForScan(true, area, 300), 0);
  // The adjustment goes out before the scan parameters. The descreen setting is passed through
  // unchanged, while sharpness is translated.
  EXPECT_EQ(device_.calls.front(), "adjust 10 50 3");
  // The count covers both set-ups so far, which also shows that the one with sRGB on built no
  // curve.
  EXPECT_EQ(host_.curveCalls, 2);  // kind 4, then kind 5 for colour
  // Without user interface: the adjustment block of the negotiated values.
  device_ = ScriptedDevice{};
  g_bNoUI = 1;
  g_capBrightness = 30;
  g_capContrast = -20;
  ASSERT_EQ(ops_.SetupDeviceForScan(true, area, 300), 0);
  // The media value is 0 here, not 10 as with the tone table; filter and descreen still come from
  // the settings.
  EXPECT_EQ(device_.calls.front(), "adjust-block 0 50 3");
  EXPECT_EQ(device_.lastBlock.flag, 5);
  EXPECT_EQ(device_.lastBlock.gamma, 100);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(device_.lastBlock.brightness[i], 30);
    EXPECT_EQ(device_.lastBlock.contrast[i], -20);
  }
  // TearDown does not restore these two, so values left here would reach later tests.
  g_capBrightness = g_capContrast = 0;
  g_bNoUI = 0;
  // Black and white: nothing to download.
  device_ = ScriptedDevice{};
  settings_.imageType = 0;
  ASSERT_EQ(ops_.SetupDeviceForScan(true, area, 300), 0);
  EXPECT_EQ(device_.calls.front(), "set");
}

TEST_F(DeviceOperations, SetUpFailuresReleaseOnceAndReport) {
  const ScanRect area{0, 0, 1, 1};
  settings_.imageType = 1;
  // With sRGB on and default settings no tone table is made, and the two download rows would have
  // nothing to fail on.
  settings_.useSRGB = 0;
  struct Case {
    int curveFailsAt;
    int32_t adjust, set, get;
    std::pair<int32_t, int32_t> error;
  } cases[] = {
      {0, 0, 0, 0, {kOpDownloadAdjustment, -1}},
      {-1, -12, 0, 0, {kOpDownloadAdjustment, -12}},
      {-1, 0, -3, 0, {kOpSetParameters, -3}},
      {-1, 0, 0, -1, {kOpGetParameters, -1}},
  };
  for (const Case& c : cases) {
    device_ = ScriptedDevice{};
    host_ = RecordingHost{};
    g_bDeviceClosed = 0;
    ASSERT_TRUE(ops_.OpenDevice());
    // Set after OpenDevice, so that the open succeeds and there is a lock for the failing set-up
    // to release.
    host_.curveFailsAt = c.curveFailsAt;
    device_.adjustAnswer = c.adjust;
    device_.setAnswer = c.set;
    device_.getAnswer = c.get;
    // The result is -1 for each failure; the device's own status, such as -12, reaches only the
    // error report.
    EXPECT_EQ(ops_.SetupDeviceForScan(true, area, 300), -1);
    EXPECT_EQ(host_.errors, (std::vector<std::pair<int32_t, int32_t>>{c.error}));
    EXPECT_EQ(device_.releases, 1);
    EXPECT_EQ(device_.closes, 1);
    EXPECT_FALSE(device_.locked);
    EXPECT_FALSE(ops_.Busy());
  }
}

TEST_F(DeviceOperations, PreviewReprocessing) {
  EXPECT_EQ(ops_.ReprocessPreview(), -1) << "no preview yet";
  settings_.imageType = 2;
  settings_.sharpness = 2;
  // Two full batches of 20 and no short one, so the whole-image job is the third entry.
  device_.lines = 40;
  ASSERT_TRUE(ops_.RunPreview());
  // Two batches without sharpening, then the whole image with it.
  ASSERT_EQ(host_.batches.size(), 3u);
  EXPECT_EQ(host_.batches[0].sharpness, 0);
  EXPECT_EQ(host_.batches[2].firstLine, 0);
  EXPECT_EQ(host_.batches[2].count, 40);
  EXPECT_EQ(host_.batches[2].sharpness, 2);
  // The whole image is a single batch, so the same job has to both create and end.
  EXPECT_TRUE(host_.batches[2].create && host_.batches[2].end);

  // The same settings again: nothing to do, nothing redrawn.
  host_.batches.clear();
  // RefreshPreview runs a job only if the settings differ from those last used, whereas
  // ReprocessPreview always runs one.
  ops_.RefreshPreview();
  EXPECT_TRUE(host_.batches.empty());
  EXPECT_TRUE(host_.redrawnAll.empty());
  // A gamma change processes the raw image anew, once.
  uint8_t* processed = ops_.ProcessedPreview().GetBits();
  // A mark in the processed image only. The raw byte there is 0 + 7 = 7, so the 1 survives unless
  // the image is copied from the raw one again.
  processed[7] = 1;
  settings_.levels[2][kLevelGamma] = 1.5f;
  ops_.RefreshPreview();
  ops_.RefreshPreview();
  EXPECT_EQ(host_.batches.size(), 1u);
  EXPECT_EQ(host_.redrawnAll, std::vector<int32_t>{40});
  EXPECT_EQ(processed[7], ops_.RawPreview().GetBits()[7]) << "made from the raw image";
  // Black and white: the adjust job.
  settings_.imageType = 0;
  EXPECT_EQ(ops_.ReprocessPreview(), 0);
  EXPECT_TRUE(host_.batches.back().adjust);
  // Sharpness is still 2 in the settings, but the adjust job is given 0.
  EXPECT_EQ(host_.batches.back().sharpness, 0);
}

TEST(DeviceErrorReport, EveryFailingStatusIsReported) {
  // Any nonzero status in the table is reported, positive or negative. A status of 0 is reported
  // for operation 5 alone.
  struct Case {
    int32_t operation, status;
    bool reported;
  } cases[] = {
      {0, 0, false}, {1, 0, false}, {6, 0, false}, {5, 0, true},  {1, 1, true},   {1, 3, true},
      {1, 9, true},  {5, 100, true}, {2, 1, true},  {1, -2, true}, {6, -12, true}, {13, -100, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsReportedDeviceStatus(c.operation, c.status), c.reported) << c.operation << " " << c.status;
}

// Edge erase against a pixel model: which pixels of line `index` are white.
TEST(EdgeErase, WhitensTheErasedMarginsOnly) {
  struct Case {
    const char* name;
    // Widths count half millimetres: 3 is 1.5 mm, or 17.7 lines at 300 dpi, rounded to 18. With
    // sides 0, width1 applies to all four edges; with sides 1, width0 applies to the top and left
    // only.
    int32_t imageType, dpi, sides, width0, width1;
    ScanRect area;
    uint32_t pixels, lines;
    int32_t edgeCut;
    // The side margin is the top margin scaled by width over height, e.g. 18 x 600 / 900 = 12
    // pixels.
    uint32_t top, bottom, side;  // white lines at the top and bottom, white pixels at each side
    bool rightSide;
  } cases[] = {
      // 1.5 mm top and bottom at 300 dpi: 18 lines, sides 18 x P / L.
      {"top and bottom grey", 1, 300, 0, 0, 3, {0, 0, 2, 3}, 600, 900, 0, 18, 18, 12, true},
      {"top and bottom colour", 2, 300, 0, 0, 3, {0, 0, 2, 3}, 600, 900, 0, 18, 18, 12, true},
      {"top and bottom bits", 0, 300, 0, 0, 3, {0, 0, 1, 1}, 301, 300, 0, 18, 18, 18, true},
      {"top only bits", 0, 300, 1, 3, 0, {0, 0, 1, 1}, 300, 300, 0, 18, 0, 18, false},
      {"top only colour", 2, 300, 1, 4, 0, {0, 0, 1, 1}, 300, 300, 0, 24, 0, 24, false},
      {"away from the glass edge", 1, 300, 0, 0, 3, {1, 1, 2, 2}, 300, 300, 0, 0, 0, 0, false},
      {"cut at set-up", 1, 300, 0, 0, 3, {0, 0, 1, 1}, 300, 300, 1, 0, 0, 0, false},
      {"above 1200 in 1200-dpi units", 1, 2400, 0, 0, 3, {0, 0, 0.5f, 0.5f}, 1200, 1200, 0, 71, 71, 71, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanSettings s{};
    s.imageType = c.imageType;
    s.edgeErase = 1;
    s.edgeEraseSides = c.sides;
    s.edgeWidth[0] = c.width0;
    s.edgeWidth[1] = c.width1;
    g_edgeCut = c.edgeCut;
    // Above 1200 dpi lines are erased before they are enlarged, so the model shrinks the output
    // size: 1200 lines at 2400 dpi are 600 device lines, and 1.5 mm is 71 of them.
    const uint32_t L = c.dpi > 1200 ? c.lines * 1200 / c.dpi : c.lines;
    const uint32_t P = c.dpi > 1200 ? c.pixels * 1200 / c.dpi : c.pixels;
    // Above 1200 dpi the lines are the device's 1200-dpi lines.
    const uint32_t bytes = c.imageType == 0 ? (P + 7) / 8 : P * (c.imageType == 1 ? 1 : 3);
    // Samples the lines where the result changes: for 300 lines with margins of 18 these are 0,
    // 17, 18, 150, 281 and 299.
    for (uint32_t index : {0u, c.top ? c.top - 1 : 0u, c.top, L / 2, L - c.bottom - 1, L - 1}) {
      // Starts all black, so each white pixel found afterwards was written by the erase.
      std::vector<uint8_t> line(bytes, 0);
      EraseLineEdgesOf(s, c.area, c.pixels, c.lines, c.dpi, line.data(), bytes, index);
      const bool whole = index < c.top || index >= L - c.bottom;
      for (uint32_t x = 0; x < P; ++x) {
        bool white;
        if (c.imageType == 0) {
          // Bits are packed with the leftmost pixel in the high bit, and a set bit is white.
          white = (line[x / 8] >> (7 - x % 8)) & 1;
        } else {
          white = line[x * (c.imageType == 1 ? 1 : 3)] == 255;
        }
        bool expected = whole || x < c.side || (c.rightSide && x >= P - c.side);
        ASSERT_EQ(white, expected) << "line " << index << " pixel " << x;
      }
    }
  }
  // This test has no fixture to reset the global for the tests that follow.
  g_edgeCut = 0;
}

// The dialog that owns the steps is destroyed from inside its error box
// (the application disabled the source from a message the box handed out):
// the steps end there, touching nothing of themselves or of the dialog (the
// sanitizer sees any touch of the freed objects), and the box is the last
// thing the dialog showed.
struct DestroyedInItsBox : RecordingHost {
  ScanSettings settings{};
  // Owned by the host, so deleting the host also frees the object whose method is still running
  // further up the stack.
  std::unique_ptr<CDeviceOperations> ops;
  // Static because the host is gone by the time the test asks.
  static int destroyed;
  ~DestroyedInItsBox() override { ++destroyed; }
  void ShowDeviceError(int32_t operation, int32_t status) override {
    RecordingHost::ShowDeviceError(operation, status);
    // Needs a host made with new, and nothing after it may use a member; the base class call
    // therefore comes first.
    delete this;
  }
};
int DestroyedInItsBox::destroyed = 0;

TEST_F(DeviceOperations, StepsEndWhenTheirBoxDestroysTheDialog) {
  struct Case {
    const char* name;
    int32_t portKind, locate, open;
    std::vector<int32_t> locks;
    int32_t readErrorAt;
    bool preview;
  } cases[] = {
      {"the network address is not found", kPortNetwork, -8, 0, {}, -1, false},
      {"the scanner does not open", kPortUsb, 0, -3, {}, -1, false},
      {"the lock is refused", kPortUsb, 0, 0, {-2}, -1, false},
      {"the preview's scanner does not open", kPortUsb, 0, -3, {}, -1, true},
      {"the preview's lock is refused", kPortUsb, 0, 0, {-2}, -1, true},
      {"a preview line fails (the colour job would follow)", kPortUsb, 0, 0, {}, 30, true},
  };
  // Without user interface a failed open would normally go on to send the host a close request,
  // which here would be a call on a freed object.
  for (bool noUI : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (noUI ? ", without user interface" : ""));
      // The device and the transfer are locals outside the host, so they outlive it and the device
      // can still be examined after the steps end.
      ScriptedDevice device;
      device.locateAnswer = c.locate;
      device.openAnswer = c.open;
      device.lockAnswers.assign(c.locks.begin(), c.locks.end());
      device.readErrorAt = c.readErrorAt;
      device.pixels = 40;
      device.lines = 60;
      CScanTransfer transfer;
      g_bNoUI = noUI ? 1 : 0;
      g_bDeviceClosed = 0;
      DestroyedInItsBox::destroyed = 0;
      auto* host = new DestroyedInItsBox;
      AreaInches area[2];
      ResetSettings(&host->settings, area, false);
      host->settings.port.portKind = c.portKind;
      host->ops = std::make_unique<CDeviceOperations>(host->settings, device, *host, transfer);
      // The result is kept in a local; from here on neither host nor its ops may be touched if the
      // box was shown.
      const bool done = c.preview ? host->ops->RunPreview() : host->ops->OpenDevice();
      EXPECT_FALSE(done);
      EXPECT_EQ(DestroyedInItsBox::destroyed, 1) << "no box destroyed the dialog";
      // Frees the host only when no box did, so a failed expectation does not leak it and a
      // passing one does not free it twice.
      if (DestroyedInItsBox::destroyed == 0) delete host;
      // A preview whose line failed read no further and ran no colour job.
      if (c.readErrorAt >= 0) EXPECT_EQ(device.linesRead, c.readErrorAt);
    }
  }
}

}  // namespace
