// MSG_ENDXFER and the document feeder loop, over a fake device binding and
// a fake main dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "testing/ds_fakes.h"
#include "core/string_ids.h"

namespace {

using Calls = std::vector<std::string>;
using Msgs = std::vector<TW_UINT16>;

// The order matters as much as the calls: the abort comes before the release command, and the
// close comes last. The lists are compared whole, so an extra or repeated call fails the case too.
const Calls kRelease = {"abort", "cmd 21", "close"};
const Calls kCheckThenRelease = {"cmd 70", "abort", "cmd 21", "close"};

// One row of the table: the upper fields script the fakes, the lower ones say what MSG_ENDXFER
// must leave behind. The defaults describe a feeder with paper and ample disk space, but expect
// the quiet end: success, no pending page, no device call and no notification.
struct EndXferCase {
  const char* name;
  int scanSource = kScanSourceFeeder;
  int paper = 1;                        // answer to the paper check
  uint64_t freeBytes = 1000000000000ull;
  // At six bytes a pixel this page needs 2550 x 3300 x 6 = 50,490,000 bytes, well below the
  // 300,000,000-byte floor, so with the default size the floor decides.
  uint32_t pixels = 2550, lines = 3300;
  int setupResult = 0;
  bool scanStopped = false, noUI = false, deviceClosed = false;
  // Expected.
  TW_UINT16 rc = TWRC_SUCCESS;
  TW_UINT16 count = 0;
  // 500 is the enabled source, 600 a ready transfer and 700 a transfer under way, the state each
  // case starts from.
  TW_UINT16 state = 500;
  Calls device;
  Msgs notifications;
  bool warning = false;       // message 1009 with the warning icon
  // Null demands that no device error is shown at all; otherwise this is the exact entry expected
  // in the dialog's log.
  const char* deviceError = nullptr;
};

EndXferCase Case(const char* name) {
  EndXferCase c;
  c.name = name;
  return c;
}

// Each block starts from the defaults and sets only what differs, so a changed default in
// EndXferCase changes the meaning of the rows that rely on it.
std::vector<EndXferCase> Cases() {
  std::vector<EndXferCase> v;
  {
    // Only the source differs: with the glass there is no next sheet, so neither a paper check nor
    // a release is expected here.
    auto c = Case("glass page");
    c.scanSource = kScanSourceGlass;
    v.push_back(c);
  }
  {
    auto c = Case("feeder with paper and room");
    // The loop goes on: one more page is pending, the source is back in 600 and the application is
    // told that a transfer is ready. The device is checked but not released.
    c.count = 1, c.state = 600, c.device = {"cmd 70"}, c.notifications = {MSG_XFERREADY};
    v.push_back(c);
  }
  {
    // 10000 x 10000 pixels need 600,000,000 bytes: exactly that much free is too little.
    auto c = Case("free space equal to the need");
    c.pixels = c.lines = 10000, c.freeBytes = 600000000;
    c.device = kCheckThenRelease, c.notifications = {MSG_CLOSEDSREQ}, c.warning = true;
    v.push_back(c);
  }
  {
    // Together with the case before, this fixes the comparison as strict: 600,000,000 free bytes
    // are refused and 600,000,001 are enough.
    auto c = Case("free space one byte above the need");
    c.pixels = c.lines = 10000, c.freeBytes = 600000001;
    c.count = 1, c.state = 600, c.device = {"cmd 70"}, c.notifications = {MSG_XFERREADY};
    v.push_back(c);
  }
  {
    auto c = Case("below the 300,000,000-byte floor");
    // The page needs only 10 x 10 x 6 = 600 bytes, so the refusal can come from the floor alone.
    c.pixels = c.lines = 10, c.freeBytes = 299999999;
    c.device = kCheckThenRelease, c.notifications = {MSG_CLOSEDSREQ}, c.warning = true;
    v.push_back(c);
  }
  {
    auto c = Case("paper and 200,000,000 free bytes");
    // More than the 50,490,000 bytes the default page needs, yet under the floor: both limits must
    // be met.
    c.freeBytes = 200000000;
    c.device = kCheckThenRelease, c.notifications = {MSG_CLOSEDSREQ}, c.warning = true;
    v.push_back(c);
  }
  {
    auto c = Case("at the floor");
    // Unlike the need, the floor itself is enough: exactly 300,000,000 free bytes pass.
    c.pixels = c.lines = 10, c.freeBytes = 300000000;
    c.count = 1, c.state = 600, c.device = {"cmd 70"}, c.notifications = {MSG_XFERREADY};
    v.push_back(c);
  }
  {
    auto c = Case("no space information");
    // A free space of zero counts as no room, so the scan ends with the warning instead of going
    // on unchecked.
    c.freeBytes = 0;
    c.device = kCheckThenRelease, c.notifications = {MSG_CLOSEDSREQ}, c.warning = true;
    v.push_back(c);
  }
  {
    auto c = Case("huge output does not wrap the need");
    // In 32-bit arithmetic this pixel count would wrap to 1 and the need to 6 bytes, which the
    // default terabyte would satisfy. The refusal shows that the size is computed wide enough.
    c.pixels = c.lines = 0xFFFFFFFFu;
    c.device = kCheckThenRelease, c.notifications = {MSG_CLOSEDSREQ}, c.warning = true;
    v.push_back(c);
  }
  {
    auto c = Case("feeder empty");
    // An empty tray is the normal end of a job: the device is released, but there is no error, no
    // warning and no close request.
    c.paper = 0, c.device = kCheckThenRelease;
    v.push_back(c);
  }
  {
    auto c = Case("paper jam on the check");
    // A negative answer ends the loop as an empty tray does, with the device error shown in
    // addition.
    c.paper = -7, c.device = kCheckThenRelease, c.deviceError = "device error 1 -7";
    v.push_back(c);
  }
  {
    auto c = Case("cover open, the lowest error shown");
    c.paper = -72, c.device = kCheckThenRelease, c.deviceError = "device error 1 -72";
    v.push_back(c);
  }
  {
    auto c = Case("status below the feeder errors: not shown");
    c.paper = -99, c.device = kCheckThenRelease;
    v.push_back(c);
  }
  {
    auto c = Case("scan stopped: no check");
    // After a stop the paper answer is not asked for, so the release starts directly with the
    // abort, although the fake would report paper.
    c.scanStopped = true, c.device = kRelease;
    v.push_back(c);
  }
  {
    auto c = Case("device already closed");
    // The check is still sent, but a device already marked closed gets no second abort, release
    // command or close.
    c.paper = 0, c.deviceClosed = true, c.device = {"cmd 70"};
    v.push_back(c);
  }
  {
    auto c = Case("next sheet cannot be set up");
    // Paper and space are fine but programming the device fails: the state stays 700 and the
    // device is not released by this call.
    c.setupResult = -1, c.rc = TWRC_FAILURE, c.state = 700, c.device = {"cmd 70"};
    v.push_back(c);
  }
  {
    auto c = Case("next sheet cannot be set up, no user interface");
    c.setupResult = -1, c.noUI = true, c.rc = TWRC_FAILURE, c.state = 700, c.device = {"cmd 70"};
    // Without a user interface the application is also asked to close the source; with one, the
    // case above expects no request.
    c.notifications = {MSG_CLOSEDSREQ};
    v.push_back(c);
  }
  return v;
}

TEST(EndXfer, FeederLoopCases) {
  for (const EndXferCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A fresh bench for each row, so that calls, notifications and messages recorded by one case
    // cannot reach the next.
    DsBench bench;
    bench.ui.script.scanSource = c.scanSource;
    bench.ui.script.outputPixels = c.pixels;
    bench.ui.script.outputLines = c.lines;
    bench.ui.script.setupResult = c.setupResult;
    bench.device.paperCheckAnswer = c.paper;
    bench.platform.space.totalFree = c.freeBytes;
    bench.PutInState(700);
    // Set after PutInState, so that the row's values stand whatever reaching state 700 left in
    // these flags.
    g_bScanStopped = c.scanStopped;
    g_bNoUI = c.noUI;
    g_bDeviceClosed = c.deviceClosed;
    bench.ui.log.clear();

    // The odd starting count proves that the handler writes Count: an expected 0 cannot come from
    // an untouched structure.
    TW_PENDINGXFERS pending = {0xEEEE, {0}};
    EXPECT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), c.rc);
    if (c.rc == TWRC_SUCCESS) {
      EXPECT_EQ(pending.Count, c.count);
    }
    if (c.rc != TWRC_SUCCESS) {
      EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_BUMMER);
    }
    EXPECT_EQ(bench.assistor().GetState(), c.state);
    EXPECT_EQ(bench.device.calls, c.device);
    EXPECT_EQ(bench.platform.notifications, c.notifications);
    if (c.warning) {
      ASSERT_EQ(bench.platform.messages.size(), 1u);
      EXPECT_EQ(bench.platform.messages[0].first, static_cast<UINT>(IDS_NO_MEMORY_OR_DISK));
      EXPECT_EQ(bench.platform.messages[0].second, kMbIconWarning);
    } else {
      EXPECT_TRUE(bench.platform.messages.empty());
    }
    // Looks for any device error first, so that an unexpected one fails the row as well as a
    // missing one; the exact text is compared after that.
    bool errorShown = false;
    for (const auto& entry : bench.ui.log) errorShown |= entry.rfind("device error", 0) == 0;
    EXPECT_EQ(errorShown, c.deviceError != nullptr);
    if (c.deviceError) {
      EXPECT_NE(std::find(bench.ui.log.begin(), bench.ui.log.end(), c.deviceError), bench.ui.log.end());
    }
    // The paper check waits 100 ms first, and only then.
    bool checked = !bench.device.calls.empty() && bench.device.calls[0] == "cmd 70";
    EXPECT_EQ(bench.platform.sleeps, checked ? std::vector<uint32_t>{100} : std::vector<uint32_t>{});
    // Every release ended with g_bDeviceClosed set.
    if (bench.device.Count("close")) {
      EXPECT_EQ(g_bDeviceClosed, 1);
    }
    // The current CAP_FEEDERENABLED carries the paper answer.
    if (c.scanSource == kScanSourceFeeder) {
      // Only a positive answer counts as paper: -7 and 0 both give 0. A sheet that was found but
      // could not be set up still leaves 1.
      EXPECT_EQ(CurrentFeederEnabled(), !c.scanStopped && c.paper >= 1 ? 1 : 0);
    }
  }
}

// Takes the source down step by step after the feeder runs empty. Ending the transfer releases the
// device, and neither disabling nor closing the source may do it again.
TEST(EndXfer, DeviceReleasedAndClosedExactlyOnce) {
  DsBench bench;
  bench.ui.script.scanSource = kScanSourceFeeder;
  bench.device.paperCheckAnswer = 0;
  bench.PutInState(700);
  TW_PENDINGXFERS pending = {};
  ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  TW_USERINTERFACE ui = {};
  ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
  TW_IDENTITY id = bench.assigned;
  ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id), TWRC_SUCCESS);
  EXPECT_EQ(bench.device.Count("abort"), 1);
  EXPECT_EQ(bench.device.Count("cmd 21"), 1);
  EXPECT_EQ(bench.device.Count("close"), 1);
}

TEST(EndXfer, EndsACancelledTransfer) {
  // The user cancels the page: TWRC_CANCEL leaves the source in 500, and the
  // application's MSG_ENDXFER that must follow succeeds there.
  for (int source : {kScanSourceGlass, kScanSourceFeeder}) {
    SCOPED_TRACE(source);
    DsBench bench;
    bench.ui.script.scanSource = source;
    bench.ui.script.imageType = 1;
    bench.ui.script.outputPixels = 20;
    bench.ui.script.outputLines = 10;
    bench.ui.script.cancelAtPercent = 50;
    bench.PutInState(600);
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(bench.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_CANCEL);
    ASSERT_EQ(bench.assistor().GetState(), 500);
    // Taken after the cancel, so that the comparison below shows only what MSG_ENDXFER adds.
    const Calls before = bench.device.calls;
    TW_PENDINGXFERS pending = {0xEEEE, {0}};
    EXPECT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(bench.assistor().GetState(), 500);
    if (source == kScanSourceGlass) {
      EXPECT_EQ(bench.device.calls, before);  // the cancel has released the device
    }
    EXPECT_EQ(bench.device.Count("close"), 1);
  }
}

// Three sheets find paper and a fourth check finds none, which gives four checks, three ready
// notifications and a single close. The MSG_GET in between must report the pending page without
// using it up.
TEST(EndXfer, FeederSheetsUntilTheTrayIsEmpty) {
  DsBench bench;
  bench.ui.script.scanSource = kScanSourceFeeder;
  bench.PutInState(700);
  TW_PENDINGXFERS pending = {};
  for (int sheet = 0; sheet < 3; ++sheet) {
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    EXPECT_EQ(bench.assistor().GetState(), 600);
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 1);
    bench.assistor().SetState(700);  // the next sheet's transfer
  }
  bench.device.paperCheckAnswer = 0;
  ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
  EXPECT_EQ(pending.Count, 0);
  EXPECT_EQ(bench.assistor().GetState(), 500);
  EXPECT_EQ(bench.platform.notifications, (Msgs{MSG_XFERREADY, MSG_XFERREADY, MSG_XFERREADY}));
  EXPECT_EQ(bench.device.Count("cmd 70"), 4);
  EXPECT_EQ(bench.device.Count("close"), 1);
}

TEST(EndXfer, HostSpecialCases) {
  {
    SCOPED_TRACE("TWAINCLIENTU rests in state 500");
    DsBench bench;
    // In each block the host path is set before PutInState, so that it is in place while the
    // source is brought up.
    bench.platform.hostPath = "C:\\x\\TwainClientU.exe";
    bench.ui.script.scanSource = kScanSourceFeeder;
    bench.device.paperCheckAnswer = 0;
    bench.PutInState(700);
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(bench.assistor().GetState(), 500);
  }
  {
    SCOPED_TRACE("IEDIT_ on the glass: released and asked to close");
    DsBench bench;
    bench.platform.hostPath = "C:\\x\\iedit_.exe";
    bench.PutInState(700);
    bench.ui.log.clear();
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    // No abort here, unlike the feeder's release: just the release command and the close.
    EXPECT_EQ(bench.device.calls, (Calls{"cmd 21", "close"}));
    EXPECT_EQ(bench.platform.notifications, (Msgs{MSG_CLOSEDSREQ}));
    EXPECT_EQ(g_bDeviceClosed, 1);
    // The log was cleared before the call, so front and back are the first and last things this
    // MSG_ENDXFER did to the dialog.
    EXPECT_EQ(bench.ui.log.front(), "clear busy");
    EXPECT_EQ(bench.ui.log.back(), "clear busy");
  }
  {
    SCOPED_TRACE("IEDIT treats every page as a glass page");
    DsBench bench;
    bench.platform.hostPath = "C:\\x\\IEDIT.EXE";
    bench.ui.script.scanSource = kScanSourceFeeder;
    bench.PutInState(700);
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    // The feeder has paper by default, as the sheet loop above shows, yet not even the paper check
    // is sent.
    EXPECT_TRUE(bench.device.calls.empty());
  }
  {
    SCOPED_TRACE("Photoshop CS2 keeps the dialog on top");
    DsBench bench;
    // The version stands in the folder, not in the file name, so the whole path is given.
    bench.platform.hostPath = "C:\\Adobe\\Photoshop CS2\\Photoshop.exe";
    bench.PutInState(700);
    TW_PENDINGXFERS pending = {};
    ASSERT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(bench.ui.log.back(), "topmost on");
  }
}

}  // namespace
