// The Scan button's steps and the scan without user interface, over a fake
// dialog, the fake device and the core's bench.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "testing/ds_fakes.h"
#include "scan/device_ops.h"
#include "core/string_ids.h"
#include "scan/scan_area.h"
#include "scan/scan_flow.h"

namespace {

// A dialog whose answers are plain fields a test can set. The log records the opening of the
// device and the boxes in the order the flow asks for them, so comparing the whole log also shows
// that nothing else of these was called.
class CFakeFlowHost : public CScanFlowHost {
 public:
  bool FocusScanButton() override { return focusArrives; }
  bool Busy() override { return busy; }
  void SetBusy(bool b) override { busy = b; }
  ScanSettings& Settings() override { return settings; }
  ScanRect ScanArea() override { return area; }
  int32_t ResolutionDpi() override { return dpi; }
  // Opens nothing on the fake device, so the calls recorded there come from the flow's own paper
  // check and release.
  bool OpenDevice() override {
    log.push_back("open");
    return opens;
  }
  void ShowDeviceError(int operation, int status) override {
    log.push_back("device error " + std::to_string(operation) + " " + std::to_string(status));
  }
  void ShowWarning(UINT id) override { log.push_back("warning " + std::to_string(id)); }
  void ShowMessage(UINT id) override { log.push_back("message " + std::to_string(id)); }

  bool focusArrives = true, busy = false, opens = true;
  ScanSettings settings{};
  ScanRect area{0, 0, 8.5f, 11};  // top, left, right, bottom
  // With the default area this gives 8.5 x 300 = 2550 pixels and 11 x 300 = 3300 lines.
  int32_t dpi = 300;
  std::vector<std::string> log;
};

// Puts the source in the state a scan starts from. Notifications are cleared after PutInState, so
// what a test finds there was sent by the flow. g_bDeviceClosed starts at 1 because the flow sets
// it to 0 just before it opens the device, which lets a test see how far a refused job got.
struct FlowBench : DsBench {
  FlowBench() {
    PutInState(500);
    platform.notifications.clear();
    g_bDeviceClosed = 1;  // as the previous job left it
  }
  bool Run() { return RunScanFlow(host); }
  bool Notified(TW_UINT16 msg) const {
    for (TW_UINT16 m : platform.notifications)
      if (m == msg) return true;
    return false;
  }
  CFakeFlowHost host;
};

TEST(ScanFlow, ReadyJobTellsTheApplicationAndKeepsTheDeviceLocked) {
  for (int noUI : {0, 1}) {
    FlowBench bench;
    g_bNoUI = noUI;
    // The pending flag and the line are set to the opposite of what a new page needs, so the
    // checks below pass only if the flow sets them itself.
    CurrentTransfer().SetDeviceSetupPending(false);
    CurrentTransfer().SetCurrentLine(7);  // left by an earlier page
    bench.host.settings.edgeErase = 1;
    bench.host.settings.autoFit = 1;
    ASSERT_TRUE(bench.Run());
    // The whole list is compared: one ready message, and no request to close, even without user
    // interface.
    EXPECT_EQ(bench.platform.notifications, std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(bench.assistor().GetState(), 600);
    EXPECT_TRUE(bench.host.busy);
    EXPECT_TRUE(CurrentTransfer().DeviceSetupPending());
    EXPECT_EQ(CurrentTransfer().CurrentLine(), 0u);
    EXPECT_EQ(g_scanJobPending, 1);
    EXPECT_EQ(g_bDeviceClosed, 0);
    EXPECT_EQ(CurrentTransfer().OutputPixels(), 2550u);
    EXPECT_EQ(CurrentTransfer().OutputLines(), 3300u);
    EXPECT_TRUE(bench.device.calls.empty());  // the glass needs no paper check
    // Without user interface the flow clears edgeErase and autoFit in the record itself; with it
    // the user's choices stay.
    EXPECT_EQ(bench.host.settings.edgeErase, noUI ? 0 : 1);
    EXPECT_EQ(bench.host.settings.autoFit, noUI ? 0 : 1);
  }
}

TEST(ScanFlow, ChecksBeforeTheDevice) {
  // Grey takes one byte a pixel, so 65536 x 32768 is exactly 2^31 bytes and passes, and one column
  // more is refused. Black and white takes an eighth: 8192 x 262144 is again 2^31. The disk check
  // differs at its two limits: a need equal to the free space is refused, but free space equal to
  // the 300,000,000 floor passes.
  struct Case {
    const char* name;
    int type;
    float width, height;  // inches at 1 dpi: pixels and lines
    uint64_t freeBytes;
    const char* warning;  // null: the job starts
  } cases[] = {
      {"grey of exactly 2^31 bytes", 1, 65536, 32768, ~0ull, nullptr},
      {"grey one column more", 1, 65537, 32768, ~0ull, "warning 1002"},
      {"bw of exactly 2^31 bytes", 0, 65536, 262144, ~0ull, nullptr},
      {"3 x 2^30 - 1 bytes", 1, 3 * 16384 - 1, 65536, ~0ull, "warning 1002"},
      {"free space below the floor refuses a tiny scan", 1, 10, 10, 299999999, "warning 1009"},
      {"free space at the floor", 1, 10, 10, 300000000, nullptr},
      // Grey needs three bytes a pixel: 10000 x 10000 x 3 = 300,000,000.
      {"grey need equal to the free space", 1, 10000, 10000, 300000000, "warning 1009"},
      {"grey need one byte below", 1, 10000, 10000, 300000001, nullptr},
  };
  for (const Case& c : cases) {
    for (int noUI : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (noUI ? " without user interface" : ""));
      FlowBench bench;
      g_bNoUI = noUI;
      bench.host.settings.imageType = c.type;
      // At 1 dpi the inches of the area are also its pixels and lines.
      bench.host.dpi = 1;
      bench.host.area = {0, 0, c.width, c.height};
      bench.platform.space.availableToCaller = c.freeBytes;
      const bool started = bench.Run();
      EXPECT_EQ(started, c.warning == nullptr);
      if (c.warning) {
        // The warning is the only entry, so the device was not opened after it.
        EXPECT_EQ(bench.host.log, std::vector<std::string>{c.warning});
        EXPECT_FALSE(bench.host.busy);
        // The close request goes out only without user interface; with it the dialog stays open
        // for the user.
        EXPECT_EQ(bench.Notified(MSG_CLOSEDSREQ), noUI == 1);
        EXPECT_EQ(g_bDeviceClosed, 1);  // the device was not touched
      }
    }
  }
}

// The paper answer decides the path: positive goes on, 0 shows the no-paper message, and a
// negative one is passed on as the device's error status. In the recorded calls "cmd 70" is the
// paper check and "cmd 21" the release, which has to come before the close.
TEST(ScanFlow, DeviceAndFeederFailures) {
  struct Case {
    const char* name;
    bool opens;
    int source;
    int paper;
    std::vector<std::string> log;
    std::vector<std::string> device;
  } cases[] = {
      {"device does not open", false, kSourceGlass, 1, {"open"}, {}},
      {"no paper in the feeder", true, kSourceFeeder, 0, {"open", "message 1001"}, {"cmd 70", "cmd 21", "close"}},
      {"feeder check fails", true, kSourceFeeder, -7, {"open", "device error 1 -7"}, {"cmd 70", "cmd 21", "close"}},
  };
  for (const Case& c : cases) {
    for (int noUI : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (noUI ? " without user interface" : ""));
      FlowBench bench;
      g_bNoUI = noUI;
      bench.host.opens = c.opens;
      bench.host.settings.scanSource = c.source;
      bench.device.paperCheckAnswer = c.paper;
      EXPECT_FALSE(bench.Run());
      EXPECT_EQ(bench.host.log, c.log);
      EXPECT_EQ(bench.device.calls, c.device);
      EXPECT_FALSE(bench.host.busy);
      EXPECT_FALSE(bench.Notified(MSG_XFERREADY));
      EXPECT_EQ(bench.Notified(MSG_CLOSEDSREQ), noUI == 1);
      // When the opening fails the flow has already set the flag to 0 and does not release the
      // device, so the flag is checked only for the paper failures.
      if (c.opens) {
        EXPECT_EQ(g_bDeviceClosed, 1);
      }
    }
  }
  FlowBench paper;
  paper.host.settings.scanSource = kSourceFeeder;
  EXPECT_TRUE(paper.Run());
  // With paper there is no release or close after the check: the device stays open for the
  // transfer.
  EXPECT_EQ(paper.device.calls, std::vector<std::string>{"cmd 70"});
}

// The application disables the source from inside one of the flow's boxes:
// the dialog is gone when the box returns. The flow then touches nothing of
// it (a call after the box is a fault) and, the source being back with the
// application, does not ask it to close the source.
class CGoneInItsBoxHost : public CFakeFlowHost {
 public:
  bool HostAlive() override { return !gone; }
  // The comma operator counts the call first and then returns the base class's answer.
  bool Busy() override { return Touch(), CFakeFlowHost::Busy(); }
  void SetBusy(bool b) override {
    Touch();
    CFakeFlowHost::SetBusy(b);
  }
  ScanSettings& Settings() override { return Touch(), CFakeFlowHost::Settings(); }
  void ShowDeviceError(int operation, int status) override {
    // Touch comes before gone is set, so the box that destroys the dialog is not counted, but a
    // second box after it would be.
    Touch();
    CFakeFlowHost::ShowDeviceError(operation, status);
    gone = true;
  }
  void ShowWarning(UINT id) override {
    Touch();
    CFakeFlowHost::ShowWarning(id);
    gone = true;
  }
  void ShowMessage(UINT id) override {
    Touch();
    CFakeFlowHost::ShowMessage(id);
    gone = true;
  }
  // Adds one for a call that arrives after the dialog has gone. HostAlive does not count, because
  // the flow has to ask it to find out.
  void Touch() { touchedAfterBox += gone ? 1 : 0; }
  bool gone = false;
  int touchedAfterBox = 0;
};

// Each row ends in a different box. The order of the flow's steps matters here: after the no-paper
// message it asks HostAlive before it clears the busy flag, and for a device error it clears the
// flag before the box is shown.
TEST(ScanFlow, NothingOfTheDialogIsTouchedAfterABoxInWhichItWasDestroyed) {
  struct Case {
    const char* name;
    int source, paper;
    uint64_t freeBytes;
    // 1000 inches are 300,000 pixels; by 3300 lines and three bytes a pixel that is 2,970,000,000
    // bytes, above 2^31.
    float width;  // inches, at 300 dpi
    const char* box;
  } cases[] = {
      {"image over 2 GB", kSourceGlass, 1, 1000000000000ull, 1000.0f, "warning 1002"},
      {"no room on the disk", kSourceGlass, 1, 1000, 8.5f, "warning 1009"},
      {"no paper in the feeder", kSourceFeeder, 0, 1000000000000ull, 8.5f, "message 1001"},
      {"feeder check fails", kSourceFeeder, -7, 1000000000000ull, 8.5f, "device error 1 -7"},
  };
  for (const Case& c : cases) {
    for (int noUI : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (noUI ? " without user interface" : ""));
      FlowBench bench;
      g_bNoUI = noUI;
      CGoneInItsBoxHost host;
      host.settings.scanSource = c.source;
      host.settings.imageType = 2;
      // The left edge is 0, so the right edge is the width.
      host.area.right = c.width;
      bench.platform.space = {c.freeBytes, c.freeBytes};
      bench.device.paperCheckAnswer = c.paper;
      EXPECT_FALSE(RunScanFlow(host));
      ASSERT_FALSE(host.log.empty());
      // Only the last entry is compared, since the feeder rows log "open" before their box.
      EXPECT_EQ(host.log.back(), c.box);
      EXPECT_TRUE(host.gone);
      EXPECT_EQ(host.touchedAfterBox, 0);
      EXPECT_FALSE(bench.Notified(MSG_CLOSEDSREQ));
      EXPECT_FALSE(bench.Notified(MSG_XFERREADY));
    }
  }
}

// These two refusals come before anything is checked or shown, so they leave no box, no opening of
// the device and no message to the application, not even a request to close.
TEST(ScanFlow, FocusAndBusyStopTheButton) {
  FlowBench kept;
  kept.host.focusArrives = false;
  EXPECT_FALSE(kept.Run());
  FlowBench busy;
  busy.host.busy = true;
  EXPECT_FALSE(busy.Run());
  for (FlowBench* b : {&kept, &busy}) {
    EXPECT_TRUE(b->host.log.empty());
    EXPECT_TRUE(b->platform.notifications.empty());
  }
  // Without user interface the focus is not asked for.
  FlowBench noUI;
  g_bNoUI = 1;
  noUI.host.focusArrives = false;
  EXPECT_TRUE(noUI.Run());
}

TEST(ScanFlow, NegotiatedSettingsIntoTheRecord) {
  // A depth of 16 and a feeder value of 2 match none of the tested values and fall back to image
  // type 0 and the glass.
  struct Case {
    int32_t bitDepth, feeder;
    int32_t imageType, source;
  } cases[] = {{1, 0, 0, kSourceGlass}, {8, 1, 1, kSourceFeeder}, {24, 0, 2, kSourceGlass}, {16, 2, 0, kSourceGlass}};
  for (const Case& c : cases) {
    ScanSettings s{};
    s.resolutionIndex = 4;
    ResetDsGlobals();
    ApplyNegotiatedSettings(&s, c.bitDepth, c.feeder);
    EXPECT_EQ(s.imageType, c.imageType) << c.bitDepth;
    EXPECT_EQ(s.scanSource, c.source) << c.feeder;
    EXPECT_EQ(s.resolutionIndex, 4);  // with user interface the record's own resolution
  }
  // Without user interface: grey at 150 dpi from the feeder.
  ResetDsGlobals();
  g_bNoUI = 1;
  g_capResolution = 150;
  ScanSettings s{};
  // The 150 dpi goes into list entry 10 and the index becomes the feeder's 6 + 1 = 7.
  // ResolutionDpi turns 7 into 7 + 9 - 6 = 10 and so finds it again. The source has to be set
  // before the index, because the glass would need 9 + 1 = 10.
  ApplyNegotiatedSettings(&s, 8, 1);
  EXPECT_EQ(ResolutionDpiOfSettings(s), 150);
  EXPECT_EQ(s.imageType, 1);
  EXPECT_EQ(s.scanSource, kSourceFeeder);
  // Takes the 150 out of the shared list again, where later tests would otherwise find it.
  ResetResolutionList(g_scanResolutionList);
  ResetDsGlobals();
}

}  // namespace
