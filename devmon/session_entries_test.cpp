/*
 * Drives the session entries and process detach against a fake USB scanner and a fake platform,
 * checking status codes, the bytes sent, the log lines and what is left open. DevMon_Open puts one
 * record in g_session, the other entries work on that record, and DevMon_Close or a detach takes
 * it away, so a test that opens again after a success must close first. The fakes collect writes
 * and log lines until they are cleared, so a check on a single call needs a clear just before it.
 * The last tests cover entries that need no session, and a read before any scan was started.
 */
#include "devmon/session_entries.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "devmon/devmon.h"
#include "devmon/net_library.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::FakeUsb;
using dmtest::ScannerTest;

// Every entry that works on the session, called without one.
struct SessionEntry {
  const char* name;
  // Takes no arguments, so that one parameterized test can call entries of different signatures;
  // the arguments are fixed in the lambdas below.
  std::function<int32_t()> call;
};

// The lambdas run long after this function has returned, so the buffers they hand to the entries
// are static. They are shared by the entries, which does no harm here because only the returned
// status is checked.
std::vector<SessionEntry> SessionEntries() {
  static uint8_t buffer[64];
  static int32_t a, b;
  static void* record;
  return {
      {"DevMon_Close", [] { return DevMon_Close(); }},
      {"DevMon_WriteCommand lock", [] { return DevMon_WriteCommand(DEVMON_CMD_LOCK); }},
      {"DevMon_WriteCommand unlock", [] { return DevMon_WriteCommand(DEVMON_CMD_UNLOCK); }},
      {"DevMon_WriteCommand abort", [] { return DevMon_WriteCommand(DEVMON_CMD_ABORT); }},
      {"DevMon_WriteCommand stop", [] { return DevMon_WriteCommand(DEVMON_CMD_STOP); }},
      {"DevMon_WriteCommand feeder", [] { return DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE); }},
      {"DevMon_WriteCommand other", [] { return DevMon_WriteCommand(5); }},
      {"DevMon_ReadScanData", [] { return DevMon_ReadScanData(buffer, sizeof buffer, &a, &b); }},
      {"DevMon_SetScanParameter", [] { return DevMon_SetScanParameter(300, 300, 2, 0, 0, 10200, 14040, 128, 0); }},
      {"DevMon_GetScanParameter", [] { return DevMon_GetScanParameter(&a, &b); }},
      {"DevMon_StartScan", [] { return DevMon_StartScan(); }},
      {"DevMon_AbortScan", [] { return DevMon_AbortScan(); }},
      {"DevMon_AbortScanEx", [] { return DevMon_AbortScanEx(); }},
      {"DevMon_SetScanParameterAdj", [] { return DevMon_SetScanParameterAdj(0, 0, 0, nullptr); }},
      {"DevMon_SetScanAdjustment", [] { return DevMon_SetScanAdjustment(0, 0, 0, nullptr); }},
      {"DevMon_GetThreadData", [] { return DevMon_GetThreadData(&record); }},
  };
}

class WithoutSession : public ScannerTest, public ::testing::WithParamInterface<SessionEntry> {};

// Calls the same entry in both states that have no session: never opened, and opened then closed.
// The second call would catch a close that leaves a stale record behind.
TEST_P(WithoutSession, AnswersNoSessionBeforeOpenAndAfterClose) {
  const SessionEntry& entry = GetParam();
  EXPECT_EQ(entry.call(), DEVMON_ERROR_NO_SESSION) << "before DevMon_Open";
  EXPECT_TRUE(platform.logged("***TlsGetValueTmp=NULL"));

  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_Close(), 0);
  // Opening and closing may have written to the scanner and the first call has already logged the
  // expected line. Without these two clears the checks below could fail or pass for the wrong
  // reason.
  usb.writes.clear();
  platform.lines.clear();
  EXPECT_EQ(entry.call(), DEVMON_ERROR_NO_SESSION) << "after DevMon_Close";
  EXPECT_TRUE(platform.logged("***TlsGetValueTmp=NULL"));
  EXPECT_TRUE(usb.writes.empty()) << "nothing goes to the scanner";
}

// Test names may hold only letters, digits and underscores, so the spaces are replaced:
// "DevMon_WriteCommand lock" becomes "DevMon_WriteCommand_lock". The entry names must stay
// distinct after that, as duplicate test names are refused.
INSTANTIATE_TEST_SUITE_P(Entries, WithoutSession, ::testing::ValuesIn(SessionEntries()), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == ' ') c = '_';
  return n;
});

TEST_F(ScannerTest, OpenFindsTheScannerAndCloseReleasesEverything) {
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(capability, DEVMON_CAPABILITY);
  EXPECT_EQ(session().modelIndex, 47);
  EXPECT_EQ(session().flatbedOffset, -1);
  EXPECT_EQ(session().networkFlag, 0);
  EXPECT_TRUE(session().usb.isOpen());
  EXPECT_TRUE(platform.logged("DevMon_Open V3119 Called(7,0,0,0) at "));
  EXPECT_TRUE(platform.logged("DevMon_Open Capability =51 Return DEVMON_STATUS_OK"));
  // Closing with the lock still held shows that the close itself gives it up; the second session
  // at the end could not lock otherwise.
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(g_session, nullptr);
  EXPECT_EQ(usb.openHandles(), 0);
  EXPECT_TRUE(platform.logged("FreeMutex CloseHandle="));
  EXPECT_TRUE(platform.logged("DevMon_Close return DEVMON_STATUS_OK"));
  // The lock went with the session: a new one locks again.
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
}

TEST_F(ScannerTest, OpenWithoutScannerFailsAndLeavesNoSession) {
  usb.devices.clear();
  EXPECT_EQ(Open(0, ""), DEVMON_ERROR_OPEN_FAILED);
  EXPECT_EQ(capability, DEVMON_CAPABILITY) << "written even when the open fails";
  EXPECT_EQ(g_session, nullptr);
  EXPECT_TRUE(platform.logged("***DevMon_Open UsbInitializeMFP Failed"));
  EXPECT_EQ(usb.opened.size(), 127u);
}

TEST_F(ScannerTest, DeviceSelection255AcceptsAnyModelOfTheTable) {
  usb.devices.clear();
  usb.addDevice(3, FakeUsb::RowDevice(5));
  EXPECT_EQ(Open(0, ""), DEVMON_ERROR_OPEN_FAILED) << "this model's rows only";
  // The failed open left no session, so this one is not refused and needs no close first. The
  // model index then follows the row of the device found, here 5.
  ASSERT_EQ(Open(DEVMON_ANY_DEVICE, ""), 0);
  EXPECT_EQ(session().modelIndex, 5);
}

// One session per process: a second open leaves the first one as it is.
TEST_F(ScannerTest, OpenIsRefusedWhileASessionIsOpen) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  DevMonSession* first = g_session;
  // Taken before the refused open, so the comparison below shows that it started no thread and
  // created no event that stayed open.
  const size_t eventsAndThreads = platform.openEventsAndThreads();
  EXPECT_EQ(Open(), DEVMON_ERROR);
  EXPECT_TRUE(platform.logged("***DevMon_Open Return=-1( -1:ERROR): a session is still open"));
  EXPECT_EQ(capability, 0u) << "no record was made";
  EXPECT_EQ(g_session, first);
  EXPECT_EQ(usb.openHandles(), 2) << "only the first session's pipes";
  EXPECT_EQ(platform.openEventsAndThreads(), eventsAndThreads) << "no second reader";
  // A repeated lock answers "in use" even to the session that holds it, which makes it a probe: 0
  // here would mean that the refused open had dropped the lock.
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE) << "the first session keeps its lock";
  ASSERT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(Open(), 0);
}

// Push mode 1 is chosen by the low four bits, the other values by the whole byte. So 0x31 and 0x13
// (low bits 1 and 3) give mode 1, the latter over a requested 2, while 0x16 and 0x3A end in 6 and
// 10 but match neither. Where no push mode is chosen, the caller's pushScan stands, as with flag 2
// and request 4. Value 10 changes only the adjustment word: media 10 in bits 16 to 23 gives
// 0x0A0000.
TEST_F(ScannerTest, TestFlagSetsPushModeAndAdjustment) {
  const struct {
    std::optional<uint8_t> testFlag;  // none: the value is missing
    bool keyPresent;
    int32_t pushScan;
    int32_t pushMode;
    uint32_t adjustment;
  } cases[] = {
      {std::nullopt, false, 0, 0, 0},
      {std::nullopt, false, 2, 2, 0},
      {std::nullopt, true, 4, 4, 0},
      {0, true, 3, 3, 0},
      {1, true, 0, 1, 0},
      {3, true, 0, 1, 0},
      {0x31, true, 0, 1, 0},
      {0x13, true, 2, 1, 0},
      {2, true, 4, 4, 0},
      {6, true, 0, 2, 0},
      {7, true, 0, 3, 0},
      {8, true, 0, 4, 0},
      {0x16, true, 0, 0, 0},
      {10, true, 0, 0, 0x0A0000},
      {10, true, 3, 3, 0x0A0000},
      {0x3A, true, 1, 1, 0},
  };
  for (const auto& c : cases) {
    platform.keyPresent = c.keyPresent;
    // Removes the previous row's TestFlag, so a row without a value really finds none.
    platform.settings.clear();
    if (c.testFlag) platform.setSwitch("TestFlag", *c.testFlag);
    platform.lines.clear();
    ASSERT_EQ(Open(0, dmtest::kTestPortText, c.pushScan), 0);
    // The byte is promoted to int, so 0x31 is printed as 49 and not as a character; the log line
    // checked below uses the same decimal form.
    const std::string what = c.testFlag ? std::to_string(*c.testFlag) : std::string("missing");
    EXPECT_EQ(session().pushMode, c.pushMode) << what;
    EXPECT_EQ(session().adjustmentWord, c.adjustment) << what;
    EXPECT_EQ(platform.logged("***DevMon_Open TestFlag="), c.testFlag.has_value()) << what;
    // A missing key and a missing value under an existing key are logged with different texts,
    // hence the two separate checks.
    if (!c.keyPresent) {
      EXPECT_TRUE(platform.logged("ReadRegistry RegOpenKeyEx:TestFlag not setting for test mode"));
    }
    if (c.keyPresent && !c.testFlag) {
      EXPECT_TRUE(platform.logged("ReadRegistry LOCAL_MACHINE RegQueryValueEx:TestFlag not setting for test mode"));
    }
    if (c.testFlag) {
      EXPECT_TRUE(
          platform.logged("***ReadRegistry:LOCAL_MACHINE TestFlag = " + std::to_string(*c.testFlag) + " Return OK"));
    }
    ASSERT_EQ(DevMon_Close(), 0);
  }
}

TEST_F(ScannerTest, PushModeOneSetsByteTwoOfTheLock) {
  // Must come before Open, which is when the switch is read and turned into the push mode; the
  // lock block then carries that mode in its third byte.
  platform.setSwitch("TestFlag", 1);
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_FALSE(usb.writes.empty());
  EXPECT_EQ(usb.writes.back(), (dmtest::Bytes{0x53, 0x6C, 1, 0, 0, 0, 0, 0}));
}

TEST_F(ScannerTest, ThreadDataHandsTheRecordOutAndBack) {
  void* record = nullptr;
  EXPECT_EQ(DevMon_SetThreadData(nullptr), DEVMON_ERROR);
  ASSERT_EQ(Open(), 0);
  // A null out pointer gets the no-session status even though a session is open.
  EXPECT_EQ(DevMon_GetThreadData(nullptr), DEVMON_ERROR_NO_SESSION);
  ASSERT_EQ(DevMon_GetThreadData(&record), 0);
  EXPECT_EQ(record, g_session);
  EXPECT_TRUE(platform.logged("DevMon_GetThreadData Called!"));

  // A foreign record: every later entry works on it.
  DevMonSession* other = NewSession();
  // Marks the record as holding no lock, so an unlock that works on it has nothing to send. Had
  // the entry still used the first record, this would not tell them apart by status, only by the
  // pointer read back below.
  other->unlocked = 1;
  ASSERT_EQ(DevMon_SetThreadData(other), 0);
  EXPECT_TRUE(platform.logged("DevMon_SetThreadData Called!"));
  usb.writes.clear();
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_TRUE(usb.writes.empty()) << "the foreign record was already unlocked";
  void* now = nullptr;
  ASSERT_EQ(DevMon_GetThreadData(&now), 0);
  EXPECT_EQ(now, other);

  ASSERT_EQ(DevMon_SetThreadData(record), 0);  // the first record was neither closed nor freed
  EXPECT_TRUE(session().usb.isOpen());
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  // Counts from the clear above: one lock and one unlock block, both sent through the first record
  // after its return.
  EXPECT_EQ(usb.letters(), "lu");
  // Freed only after the first record is current again; earlier, g_session would point to freed
  // memory.
  FreeSession(other);
}

TEST_F(ScannerTest, ProcessDetachStopsTheReaderAndFreesTheRecord) {
  ASSERT_EQ(Open(), 0);
  DetachProcess(nullptr, 42);
  EXPECT_EQ(g_session, nullptr);
  EXPECT_EQ(platform.openEventsAndThreads(), 0u) << "the reader was joined before the record went";
  EXPECT_TRUE(platform.logged("Devmon DllMain DLL_PROCESS_DETACH==42"));
  EXPECT_TRUE(platform.logged("***TlsSetValueTmp=NULL"));
  EXPECT_EQ(usb.openHandles(), 2) << "handles are left to the ending process";
  // Detach leaves both pipes open, so the test marks the fake handles closed itself.
  for (auto& h : usb.handles) h->open = false;
}

TEST(IdleEntries, AnswerZeroAndDoNothing) {
  dmtest::FakePlatform platform;
  EXPECT_EQ(ReadPushButton(1), 0);
  // Compared with the whole list: exactly one sleep, of 100 ms, has happened by this point.
  EXPECT_EQ(platform.sleeps, std::vector<uint32_t>{100});
  EXPECT_EQ(DevMon_SetScanParameterEx(1, 2, 3, 4, 5, 6, 7), 0);
  EXPECT_EQ(FlashBinFileName(1, 2, 3, 4), 0);
  EXPECT_EQ(writeESCCommand(1, 2, 3, 4), 0);
  EXPECT_EQ(FileIOCompletion(1), 0);
  EXPECT_EQ(BillDetector(1), 0);
  EXPECT_EQ(GammaDownload(1), 0);
  EXPECT_EQ(CheckUsbSerialNumber(1), 0);
  EXPECT_TRUE(platform.lines.empty());
}

// Without the network library nothing is searched or connected: every
// network entry answers a failure status and logs why.
TEST(NetworkEntries, FailClearlyWithoutTheNetworkLibrary) {
  dmtest::FakePlatform platform;
  // Resetting before and after keeps a library state from an earlier test out of this one, and
  // this failed load out of later ones.
  ResetNetworkLibrary();
  platform.netLoadFails = true;
  // A value no search here would produce, so a write to it would show.
  uint32_t count = 99;
  char* texts[1] = {nullptr};
  EXPECT_EQ(LocateMFP("127.0.0.1"), DEVMON_ERROR_NET_INTRP);
  EXPECT_EQ(DetectNetMFPComm("127.0.0.1", "c"), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(DetectNetMFP("127.0.0.1"), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(BroadcastMFPCommOID(&count, texts, "", ""), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(BroadcastMFPComm(&count, texts, ""), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(BroadcastMFP(&count, texts), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(count, 99u) << "a failed search writes no count";
  EXPECT_EQ(BroadcastUnicastOID("127.0.0.1", "", ""), DEVMON_ERROR_SNMP_LIBRARY);
  EXPECT_EQ(BroadcastIP("127.0.0.1", ""), DEVMON_ERROR_SNMP_LIBRARY);
  // One line for each call that answers DEVMON_ERROR_SNMP_LIBRARY, whichever entry was used;
  // LocateMFP, with its own status, adds none.
  EXPECT_EQ(platform.count("***DetectNetMFPComm: Fail to load SNMP library"), 7u);
  EXPECT_EQ(g_session, nullptr);
  ResetNetworkLibrary();
}

TEST_F(ScannerTest, PendingSessionEntriesFailWithASession) {
  ASSERT_EQ(Open(), 0);
  uint8_t buffer[8];
  // Starts at 5 so that the 0 expected below proves the failing read wrote the count. No scan was
  // started, and the answer is the general error, not the no-session one.
  int32_t delivered = 5, side = 0;
  EXPECT_EQ(DevMon_ReadScanData(buffer, sizeof buffer, &delivered, &side), DEVMON_ERROR);
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace dm
