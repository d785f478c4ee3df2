// The life of a session around its reader thread and the TWAIN.LOG guard.
#include <gtest/gtest.h>


#include "colourlib_exports.h"
#include "devmon/devmon.h"
#include "devmon/platform.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::ScannerTest;

constexpr char kTwainLog[] = "C:\\Temp\\TWAIN.LOG";

class Lifecycle : public ScannerTest {
 protected:
  void OpenAndSetUp() {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
    ASSERT_EQ(DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14028, 128, 0), 0);
  }
};

TEST_F(Lifecycle, CloseWithAnIdleReaderEndsItAtOnceAndReleasesEverything) {
  OpenAndSetUp();
  ASSERT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  EXPECT_TRUE(platform.waitThreadLine("Device2BufferLoop1(0) WaitOK")) << "the start event woke the reader";
  EXPECT_GT(platform.openEventsAndThreads(), 0u);
  EXPECT_EQ(platform.colourLibrariesOpen, 1);
  const int cancelsBefore = usb.cancels;

  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(platform.threadWaits, 1) << "the reader ended within the first 100-ms step";
  // The fake scanner sends no block: the reader has ended the page (-12) by then or still waits.
  EXPECT_TRUE(platform.logged("DevMon_Close(2) CleanDataTime= 0.0,ScannerStatus="));
  EXPECT_GT(usb.cancels, cancelsBefore) << "a read the reader might be blocked in is cancelled";
  EXPECT_TRUE(platform.waitThreadLine("Device2BufferLoop1(1) EndLoop"));
  EXPECT_EQ(g_session, nullptr);
  EXPECT_EQ(platform.openEventsAndThreads(), 0u) << "thread and start event closed";
  EXPECT_EQ(platform.colourLibrariesOpen, 0);
  EXPECT_EQ(usb.openHandles(), 0);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR")) << "the lock went with the session";
  EXPECT_NE(std::string(VexorCl_CallLog()).find("EndKORAX(job=1) -> 0\n"), std::string::npos)
      << "no line was fed: the job is ended at the close";
}

// A reader that cannot be stopped (a read that never returns): the record,
// its pipes and rings stay where the thread can still reach them.
TEST_F(Lifecycle, CloseLeavesTheSessionToAReaderThatDoesNotEnd) {
  OpenAndSetUp();
  DevMonSession* s = g_session;
  platform.readerNeverEnds = true;
  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(platform.threadWaits, 1000);
  // (The reader state printed is 1 or 2: the real thread may have ended.)
  EXPECT_TRUE(platform.logged(") CleanDataTime=100.0,ScannerStatus=0 "));
  EXPECT_EQ(platform.count("***DevMon_Close("), 1u);
  EXPECT_TRUE(platform.logged("***DevMon_Close the reader thread has not ended: the session is left to it"));
  EXPECT_EQ(g_session, nullptr);
  EXPECT_EQ(usb.openHandles(), 2);
  EXPECT_NE(s->rings[0], nullptr);
  EXPECT_NE(s->startEvent, nullptr);

  // Once the thread can be joined, the record closes as usual.
  platform.readerNeverEnds = false;
  g_session = s;
  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(platform.openEventsAndThreads(), 0u);
}

TEST_F(Lifecycle, OpenFailsWhenTheReaderCannotStart) {
  for (bool eventFails : {true, false}) {
    platform.failEvent = eventFails;
    platform.failThread = !eventFails;
    platform.lines.clear();
    EXPECT_EQ(Open(), DEVMON_ERROR_OPEN_FAILED);
    EXPECT_EQ(capability, DEVMON_CAPABILITY);
    EXPECT_TRUE(platform.logged("***DevMon_Open reader thread not started"));
    EXPECT_EQ(g_session, nullptr);
    EXPECT_EQ(platform.openEventsAndThreads(), 0u);
    EXPECT_EQ(platform.colourLibrariesOpen, 0);
    EXPECT_EQ(usb.openHandles(), 0);
  }
}

TEST_F(Lifecycle, StartScanResetsThePageAndNeedsParameters) {
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(DevMon_StartScan(), DEVMON_ERROR) << "no rings yet";
  EXPECT_TRUE(platform.logged("***DevMon_StartScan Return=-1( -1:ERROR): no scan parameters set"));
  EXPECT_EQ(session().scanStatus.load(), 0);

  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_SetScanParameter(300, 300, 1, 0, 0, 10200, 14028, 128, 0), 0);
  DevMonSession& s = session();
  // No reader thread: it would end the page at once (the fake scanner sends nothing).
  ASSERT_TRUE(StopReader(s));
  s.readerState = kReaderRunning;
  s.ringIn[0] = 500;
  s.ringOut[0] = 400;
  s.colourInputLines = 7;
  s.linesDelivered = 6;
  s.colourOutputHeld = 99;
  s.colourOutputReadPos = 33;
  s.abortFlag = 1;
  s.endState = 2;
  EXPECT_EQ(DevMon_StartScan(), DEVMON_STATUS_SCANNING);
  EXPECT_EQ(s.scanStatus.load(), DEVMON_STATUS_SCANNING);
  EXPECT_EQ(s.endState.load(), DEVMON_STATUS_SCANNING);
  EXPECT_EQ(s.ringIn[0].load() + s.ringOut[0].load(), 0u);
  EXPECT_EQ(s.colourInputLines + s.linesDelivered, 0);
  EXPECT_EQ(s.colourOutputHeld + s.colourOutputReadPos, 0u);
  EXPECT_EQ(s.abortFlag.load(), 0);
  EXPECT_TRUE(platform.logged("DevMon_StartScan Called!"));
}

TEST_F(ScannerTest, TwainLogGetsBackItsOwnAttributes) {
  const struct {
    const char* what;
    bool exists;
    uint32_t before;      // when the session opens
    uint32_t during;      // while it is open
    uint32_t after;       // once it has closed
  } cases[] = {
      {"normal file", true, 0x80, 0x01, 0x80},
      {"archive", true, 0x20, 0x21, 0x20},
      {"read-only already stays read-only", true, 0x21, 0x21, 0x21},
      {"hidden read-only", true, 0x03, 0x03, 0x03},
  };
  for (const auto& c : cases) {
    platform.files[kTwainLog] = c.before;
    platform.lines.clear();
    ASSERT_EQ(Open(), 0);
    EXPECT_TRUE(platform.logged("DevMon_Open Disable LogPath= C:\\Temp\\TWAIN.LOG(" + std::to_string(c.before) + ")"))
        << c.what;
    EXPECT_EQ(platform.files[kTwainLog], c.during) << c.what;
    ASSERT_EQ(DevMon_Close(), 0);
    EXPECT_TRUE(platform.logged("DevMon_Close EnableTwainLog= C:\\Temp\\TWAIN.LOG(" + std::to_string(c.during) + ")"))
        << c.what;
    EXPECT_EQ(platform.files[kTwainLog], c.after) << c.what;
  }

  // No file when the session opens: nothing is touched, also when one
  // appears meanwhile.
  platform.files.clear();
  platform.attributeChanges.clear();
  ASSERT_EQ(Open(), 0);
  EXPECT_TRUE(platform.logged("DevMon_Open Disable LogPath= C:\\Temp\\TWAIN.LOG(-1)"));
  platform.files[kTwainLog] = 0x80;
  ASSERT_EQ(DevMon_Close(), 0);
  EXPECT_TRUE(platform.attributeChanges.empty());

  // An open that fails before the guard leaves a read-only file read-only.
  platform.files[kTwainLog] = 0x01;
  usb.devices.clear();
  EXPECT_EQ(Open(), DEVMON_ERROR_OPEN_FAILED);
  EXPECT_EQ(platform.files[kTwainLog], 0x01u);
}

}  // namespace
}  // namespace dm
