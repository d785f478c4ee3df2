/*
 * Drives the scanner commands and the status query against a fake USB device, checking the result,
 * the blocks written and the session state left behind. The fixture opens a session and stops its
 * reader thread, so a test sets the scan status by hand and can let a sleep hook end the page in
 * the middle of a wait. Waits are counted from the sleeps the fake platform records. The lock is a
 * named event, and tests look its name up separately from the session's handle, to see that both
 * agree.
 */
#include "devmon/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "devmon/lock.h"
#include "devmon/platform.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::Bytes;
using dmtest::FakeUsb;
using dmtest::ScannerTest;

class Commands : public ScannerTest {
 protected:
  void SetUp() override {
    ScannerTest::SetUp();
    ASSERT_EQ(Open(), 0);
    // These tests play the reader's part themselves (the scan status): the
    // session's own reader thread would read the fake scanner's pipe.
    ASSERT_TRUE(StopReader(session()));
    // The thread has ended, yet the field says it runs, so the commands meet the session as if a
    // reader were at work.
    session().readerState = kReaderRunning;
    // Drops whatever opening the session wrote or logged, so that tests count their own traffic
    // from zero.
    usb.writes.clear();
    platform.lines.clear();
  }
  // Replies to the next command with {0x73, state, feeder} (or the given block).
  void NextReply(const Bytes& reply) {
    // The reply is captured by copy because the answer runs later, when the caller's temporary is
    // gone. An abort gets no answer: nothing reads one, and the queued bytes would be taken for
    // the start of the next reply. The size check keeps block[1] valid for writes of 0 bytes.
    usb.answer = [reply](FakeUsb& u, const Bytes& block) {
      if (block.size() >= 2 && block[1] != 'a') u.queue(reply);
    };
  }
  void Scanning() { session().scanStatus = DEVMON_STATUS_SCANNING; }
  // The reader thread ends the page with this status after n sleeps.
  void EndsAfter(int sleeps, int32_t status) {
    // The count is of all sleeps recorded so far, not those of the current wait, so a test that
    // has already slept must clear the record first. The comparison is for equality: a count
    // already past the number would leave the page scanning until the wait gives up.
    platform.onSleep = [this, sleeps, status] {
      if (static_cast<int>(platform.sleeps.size()) == sleeps) session().scanStatus = status;
    };
  }
};

TEST_F(Commands, LockUnlockSequence) {
  // Starts from 1 so that the 0 expected below can come only from the lock command.
  session().unlocked = 1;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_NE(session().lockEvent, nullptr);
  EXPECT_EQ(session().unlocked, 0);
  EXPECT_EQ(platform.eventNames.back(), "Global\\101VEXOR");
  EXPECT_TRUE(dmtest::LockNameTaken("Global\\101VEXOR"));
  EXPECT_TRUE(platform.logged("GetMutex Global\\101VEXOR("));
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand CmdID=20(LockScanner:0x53,0x6c,0,0)"));
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand Return=0(  0:SCAN_STATUS_OK)"));

  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(session().lockEvent, nullptr);
  EXPECT_EQ(session().unlocked, 1);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR"));
  // With the unlocked mark set, the exchange is skipped, but the release steps run again.
  // FreeMutex then meets a null handle and must accept it.
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0) << "an unlock after an unlock";
  EXPECT_EQ(usb.letters(), "lu") << "the second unlock sends nothing";
  EXPECT_TRUE(platform.logged("FreeMutex(Null) return 0"));

  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(usb.letters(), "lul");
}

TEST_F(Commands, ASecondLockIsRefusedAndKeepsTheFirst) {
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  void* held = session().lockEvent;
  // GetMutex fails before the channel is touched, and Lock returns without FreeMutex. Freeing
  // there would drop the first lock while its holder still relies on it.
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(usb.letters(), "l") << "a refused lock sends nothing";
  EXPECT_EQ(session().lockEvent, held);
  EXPECT_TRUE(dmtest::LockNameTaken("Global\\101VEXOR")) << "the scanner stays locked";
  EXPECT_TRUE(platform.logged("***GetMutex CreateEvent Global\\101VEXOR("));
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand Return=-21(-21:ERROR_DRIVER_IN_USE)"));
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR"));
}

// A lock is kept unless the mapped result is negative, 3 (warming up) or 9 (stopped). Paper in the
// feeder maps to 1, which is positive and not a refusal, so that case stays locked. In the refused
// cases both the event and its name must be gone, or the next case could not lock.
TEST_F(Commands, TheLockFollowsTheReply) {
  const struct {
    const char* what;
    Bytes reply;
    int32_t result;
    bool locked;
  } cases[] = {
      {"ready", {0x73, 0, 0, 0, 0, 0, 0, 0}, 0, true},
      {"ready, paper in the feeder", {0x73, 0, 1, 0, 0, 0, 0, 0}, 1, true},
      {"warming up", {0x73, 3, 0, 0, 0, 0, 0, 0}, 3, false},
      {"stopped", {0x73, 9, 0, 0, 0, 0, 0, 0}, 9, false},
      {"busy", {0x73, 2, 0, 0, 0, 0, 0, 0}, -2, false},
      {"power off", {0x73, 4, 0, 0, 0, 0, 0, 0}, -5, false},
      {"jam", {0x73, 0, 15, 0, 0, 0, 0, 0}, -7, false},
      {"banknote", {0x73, 16, 0, 0, 0, 0, 0, 0}, -11, false},
      {"not a reply", {0x53, 0, 0, 0, 0, 0, 0, 0}, -1, false},
      {"not a reply, feeder byte set", {0x00, 0, 1, 0, 0, 0, 0, 0}, -1, false},
      {"short reply", {0x73, 0, 0}, -12, false},
  };
  for (const auto& c : cases) {
    NextReply(c.reply);
    // Removes bytes an earlier case may have left unread, which would otherwise be read as the
    // beginning of this case's reply.
    usb.inbound.clear();
    session().unlocked = 1;
    EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), c.result) << c.what;
    EXPECT_EQ(session().lockEvent != nullptr, c.locked) << c.what;
    EXPECT_EQ(dmtest::LockNameTaken("Global\\101VEXOR"), c.locked) << c.what;
    EXPECT_EQ(session().unlocked, c.locked ? 0 : 1) << c.what;
    if (c.locked) {
      // Without a fresh ready reply the unlock would be answered with the case's own block, and
      // the paper case would return 1 instead of 0.
      NextReply({0x73, 0, 0, 0, 0, 0, 0, 0});
      EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0) << c.what;
    }
  }
}

// The first byte 0x41 is not the reply tag, so the command answers -1. Unlock releases whatever
// the reply says; if it stopped at the error, the event would go on blocking every later lock of
// this scanner.
TEST_F(Commands, UnlockWithABadReplyStillReleases) {
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  NextReply({0x41, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), DEVMON_ERROR);
  EXPECT_EQ(session().unlocked, 1);
  EXPECT_FALSE(dmtest::LockNameTaken("Global\\101VEXOR"));
}

// Port 5 with the VEXOR model gives Global\5VEXOR. Each part needs a fresh session, so the test
// closes and opens again between the two names.
TEST_F(Commands, TheLockNameIsPortAndModel) {
  ASSERT_EQ(DevMon_Close(), 0);
  usb.devices.clear();
  usb.addDevice(5, FakeUsb::RowDevice(48));
  ASSERT_EQ(Open(0, "\\\\.\\Usbscan5"), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(platform.eventNames.back(), "Global\\5VEXOR");
  ASSERT_EQ(DevMon_Close(), 0);
  usb.devices.clear();
  usb.addDevice(0, FakeUsb::RowDevice(0));
  platform.moduleName = "C:\\x\\other.dll";
  ASSERT_EQ(Open(0, ""), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(platform.eventNames.back(), "Global\\0kuvra");
}

// Any non-zero result of GetMutex is reported as driver in use, a failed creation included. The
// second lock succeeds, which shows that the failure left nothing behind.
TEST_F(Commands, ALockThatCannotBeMadeIsRefused) {
  platform.failCreate = true;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_TRUE(platform.logged("***GetMutex CreateEvent Global\\101VEXOR(NULL)"));
  platform.failCreate = false;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
}

TEST_F(Commands, ADuplicateThatCannotBeClosedLeavesTheHeldHandle) {
  // Port 99, so that the duplicate that could not be closed stays with this test.
  ASSERT_EQ(DevMon_Close(), 0);
  usb.addDevice(99, FakeUsb::VexorDevice());
  ASSERT_EQ(Open(0, "\\\\.\\Usbscan99"), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  void* held = session().lockEvent;
  platform.failClose = true;
  // Called directly to see the -3 itself; through the lock command it becomes -21 like the other
  // failures. In both cases the session must keep its first handle, since that is the one the
  // unlock closes.
  EXPECT_EQ(GetMutex(g_session), -3);
  EXPECT_EQ(session().lockEvent, held);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(session().lockEvent, held);
  platform.failClose = false;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(session().lockEvent, nullptr);
}

TEST_F(Commands, AbortOnlyWhileScanning) {
  EXPECT_EQ(DevMon_AbortScan(), 0);
  EXPECT_EQ(DevMon_AbortScanEx(), 0);
  EXPECT_TRUE(usb.writes.empty());
  // Two of each line, because the second entry name runs through the first and so logs the same
  // text.
  EXPECT_EQ(platform.count("DevMon_WriteCommand  SKIP ABORTSCAN at Status =0(  0:SCAN_STATUS_OK)"), 2u);
  EXPECT_EQ(platform.count("DevMon_AbortScan Called!"), 2u);
  EXPECT_EQ(platform.count("DevMon_AbortScan return Ret=0"), 2u);

  Scanning();
  EndsAfter(3, DEVMON_SCAN_STATUS_STOP);
  // Taken before the abort to show that it reads nothing: while a page is being sent, a read here
  // would take scan data meant for the reader.
  const size_t reads = usb.readCalls;
  EXPECT_EQ(DevMon_AbortScanEx(), DEVMON_SCAN_STATUS_STOP);
  EXPECT_EQ(usb.letters(), "a");
  EXPECT_EQ(usb.readCalls, reads) << "the abort reads no reply";
  EXPECT_EQ(session().abortFlag.load(), 1);
  // Three sleeps of 100 ms, logged as 0.3 seconds; the hook then sets the status to 9, which
  // becomes the command's result.
  EXPECT_EQ(platform.sleeps, (std::vector<uint32_t>{100, 100, 100}));
  EXPECT_TRUE(platform.logged("SCANNING ABORTSCAN OutLineCount=0, CleanDataTime= 0.3,ScannerStatus=9 "));
}

// No hook ends the page here, so each wait runs its full 1000 sleeps of 100 ms. The status still
// says scanning afterwards, which all three commands turn into -1. The abort goes out before its
// wait, while the feeder query would follow the wait and is not sent.
TEST_F(Commands, WaitsGiveUpAfterAHundredSeconds) {
  for (int32_t command : {DEVMON_CMD_ABORT, DEVMON_CMD_STOP, DEVMON_CMD_FEEDER_STATE}) {
    Scanning();
    platform.sleeps.clear();
    usb.writes.clear();
    EXPECT_EQ(DevMon_WriteCommand(command), DEVMON_ERROR) << command;
    EXPECT_EQ(platform.sleeps.size(), 1000u) << command;
    EXPECT_EQ(usb.letters(), command == DEVMON_CMD_ABORT ? "a" : "") << command;
  }
  EXPECT_TRUE(platform.logged("CleanDataTime=100.0"));
  session().scanStatus = 0;
}

TEST_F(Commands, AnAbortThatCannotBeSentFailsAtOnce) {
  Scanning();
  // Three scripted failures, so that a repeated write fails as well. Abort returns before its
  // wait: a scanner that never got the command has no reason to end the page, and the caller would
  // sit through the hundred seconds.
  usb.writeScript = {-1, -1, -1};
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_ABORT), DEVMON_ERROR_USB_INTRP);
  EXPECT_TRUE(platform.sleeps.empty());
  session().scanStatus = 0;
}

TEST_F(Commands, StopWaitsForTheReaderAndSendsNothing) {
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_STOP), 0);
  Scanning();
  EndsAfter(2, 0);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_STOP), 0);
  EXPECT_EQ(platform.sleeps.size(), 2u);
  // A page that has already failed is not waited for; its status is handed on as the result of the
  // stop.
  session().scanStatus = -6;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_STOP), -6);
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand STOPSCAN OutLineCount=0, CleanDataTime= 0.2,ScannerStatus=0 "));
}

// The order of the sources matters: a failed page wins, then a feeder state left by the last end
// block, and the scanner is asked when neither says anything. A stored state is returned as it is,
// so 15 stays 15, while a byte in a reply is mapped, so 14 becomes -72. Scan status 9 is positive,
// does not count as a failure, and lets the query go out.
TEST_F(Commands, FeederState) {
  const struct {
    const char* what;
    int32_t scanStatus;
    int32_t feederState;  // from the last end block
    Bytes reply;
    int32_t result;
    bool asks;
  } cases[] = {
      {"end block said paper", 0, 1, {}, 1, false},
      {"end block said jam", 0, 15, {}, 15, false},
      {"failed page", -7, 0, {}, -7, false},
      {"ask: paper loaded", 0, 0, {0x73, 0, 1, 0, 0, 0, 0, 0}, 1, true},
      {"ask: no paper", 9, 0, {0x73, 0, 0, 0, 0, 0, 0, 0}, 0, true},
      {"ask: cover open", 0, 0, {0x73, 0, 14, 0, 0, 0, 0, 0}, -72, true},
      {"ask: no reply", 0, 0, {0x72, 0, 1, 0, 0, 0, 0, 0}, -1, true},
  };
  for (const auto& c : cases) {
    usb.writes.clear();
    NextReply(c.reply);
    session().scanStatus = c.scanStatus;
    session().feederState = c.feederState;
    // Every case needs new blocks, since the command frees both rings whether or not it asks the
    // scanner.
    session().rings[0] = static_cast<uint8_t*>(std::malloc(16));
    session().rings[1] = static_cast<uint8_t*>(std::malloc(16));
    EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), c.result) << c.what;
    EXPECT_EQ(usb.letters(), c.asks ? "f" : "") << c.what;
    EXPECT_EQ(session().rings[0], nullptr) << c.what;
    EXPECT_EQ(session().rings[1], nullptr) << c.what;
  }
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand ADFSTATUS =1, OutLineCount=0, CleanDataTime= 0.0,ScannerStatus=0"));
  session().scanStatus = 0;
}

// Both commands would normally free the rings. The feeder query waits in vain and the unlock does
// not wait at all, so both find the page still scanning and must leave the memory to the thread
// that may be writing into it.
TEST_F(Commands, RingsStayWhileTheReaderMayWriteThem) {
  session().rings[0] = static_cast<uint8_t*>(std::malloc(16));
  Scanning();
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), DEVMON_ERROR);
  EXPECT_NE(session().rings[0], nullptr);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_NE(session().rings[0], nullptr);
  EXPECT_TRUE(platform.logged("keeps the ring buffers: the scan is still running"));
  session().scanStatus = 0;
  // DevMon_Close frees them.
}

// The unlock command goes to the scanner only from the session that holds
// the lock: another process's lock is not this session's to release.
TEST_F(Commands, UnlockIsSentOnlyByTheLocksHolder) {
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(usb.letters(), "") << "never locked";
  void* other = nullptr;
  bool existed = false;
  uint32_t error = 0;
  // Made past the session, on the default platform, so it plays another process: the name is taken
  // while the session has no handle of its own.
  other = DefaultPlatform().createNamedEvent("Global\\101VEXOR", &existed, &error);  // another holder
  ASSERT_NE(other, nullptr);
  // Clears the unlocked mark so that the missing lock handle is the one thing left to hold the
  // unlock command back.
  session().unlocked = 0;
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(usb.letters(), "") << "the lock is another's";
  // Once the other holder's handle is closed the name is free again, and the same session can lock
  // and unlock normally.
  DefaultPlatform().closeHandle(other);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(usb.letters(), "lu");
}

// The values lie right beside the real commands 20, 21, 61, 63 and 70, so a range test in place of
// exact cases would show up here.
TEST_F(Commands, OtherCommandsDoNothing) {
  for (int32_t command : {0, 19, 22, 60, 62, 71, -1}) EXPECT_EQ(DevMon_WriteCommand(command), 0) << command;
  EXPECT_TRUE(usb.writes.empty());
  EXPECT_TRUE(platform.logged("DevMon_WriteCommand CmdID=62"));
}

TEST_F(Commands, ANetworkSessionTalksThroughItsOwnTransport) {
  session().networkFlag = 1;  // the TCP transport is not built: its calls fail with -8
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_NET_INTRP);
  EXPECT_EQ(session().lockEvent, nullptr) << "the refused lock was released";
  EXPECT_TRUE(usb.writes.empty()) << "nothing on the USB pipes";
  EXPECT_EQ(writeStatusCommand(g_session), DEVMON_ERROR_NET_INTRP);
  // Unlock sends its command only with a lock handle present, and the lock command cannot leave
  // one on a transport that fails. The event is therefore taken directly.
  ASSERT_EQ(GetMutex(&session()), 0);  // held, so the unlock is sent
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), DEVMON_ERROR_NET_INTRP);
  EXPECT_EQ(session().networkFlag, 0) << "the unlock ends the network session";
}

// Shares the fixture's set-up, the stopped reader included, and gives the query tests a group name
// of their own.
class StatusQuery : public Commands {};

TEST_F(StatusQuery, StoresModelVersionOffsetsAndGapTable) {
  // Two tables of 90 bytes, each of 15 triples with three 16-bit values, low byte first. Table B
  // starts at byte 90, and its bytes 2 and 3, 0x00 and 0x01, make position 256.
  Bytes gap(180, 0);
  gap[0] = 124;  // table A triple 0: low 124, position 128
  gap[2] = 128;
  gap[90 + 2] = 0x00;
  gap[90 + 3] = 0x01;  // table B triple 0: position 256
  // The information block carries model 0x47 and version 0x03, stored together as 0x4703, then two
  // offsets with the low byte first: 0x10, 0x01 is 0x110 or 272, and 0x20, 0x00 is 32.
  usb.answer = FakeUsb::Answers(0, 0, {0, 0, 0x47, 0x03, 0x10, 0x01, 0x20, 0x00}, gap);
  EXPECT_EQ(writeStatusCommand(g_session), 0);
  EXPECT_EQ(usb.writes.size(), 3u) << "the query, then two writes of 0 bytes";
  EXPECT_EQ(usb.writes[0], (Bytes{0x53, 0x67, 4, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(usb.writes[1].empty());
  EXPECT_TRUE(usb.writes[2].empty());
  EXPECT_EQ(session().modelAndVersion, 0x4703);
  EXPECT_EQ(session().flatbedOffset, 0x110);
  EXPECT_EQ(session().feederOffset, 0x20);
  EXPECT_EQ(session().gapInfo.a[0].low, 124);
  EXPECT_EQ(session().gapInfo.a[0].position, 128);
  EXPECT_EQ(session().gapInfo.b[0].position, 256);
  EXPECT_TRUE(platform.logged("writeStatusCommand Model=47,Version=3,FBOffset=272,ADFOffset=32"));
  EXPECT_TRUE(platform.logged("writeStatusCommand Retrun=0(  0:SCAN_STATUS_OK)"));
}

TEST_F(StatusQuery, ARefusedQueryReadsNothingMore) {
  // Each reply is wrong in a different place: byte 4, the state in byte 1, the feeder byte, and
  // the tag in byte 0. One wrong byte is enough to refuse, and the two further blocks are then not
  // asked for.
  for (const Bytes& reply : {Bytes{0x73, 0, 0, 0, 0xBB, 0, 0, 0}, Bytes{0x73, 3, 0, 0, 0xBC, 0, 0, 0},
                             Bytes{0x73, 0, 1, 0, 0xBC, 0, 0, 0}, Bytes{0x53, 0, 0, 0, 0xBC, 0, 0, 0}}) {
    usb.writes.clear();
    usb.answer = [reply](FakeUsb& u, const Bytes&) { u.queue(reply); };
    EXPECT_EQ(writeStatusCommand(g_session), DEVMON_ERROR);
    EXPECT_EQ(usb.writes.size(), 1u);
    EXPECT_EQ(session().flatbedOffset, -1);
  }
  EXPECT_TRUE(platform.logged("***writeStatusCommand Pstatus: 73,0,0,0,bb,0,0,0,Ret=-1( -1:ERROR)"));
}

TEST_F(StatusQuery, AMissingInformationBlockStoresNothing) {
  usb.readScript = {8, -1, -1, -1};  // the reply arrives, the information block does not
  EXPECT_EQ(writeStatusCommand(g_session), DEVMON_ERROR_USB_INTRP);
  EXPECT_EQ(session().flatbedOffset, -1);
  EXPECT_EQ(session().modelAndVersion, 0);
  EXPECT_TRUE(platform.logged("***writeStatusCommand information block not read"));

  usb.inbound.clear();
  // Reads of 8 and 8 bytes complete the reply and the information block; the gap table then ends
  // at 100 of 180 bytes. The offsets are stored all the same, but the call returns the table's
  // failure.
  usb.readScript = {8, 8, 100, 0, 0};  // the gap table stops after 100 bytes
  Bytes gap(180, 7);
  usb.answer = FakeUsb::Answers(0, 0, {0, 0, 0x47, 0x03, 0x10, 0, 0x20, 0}, gap);
  EXPECT_EQ(writeStatusCommand(g_session), DEVMON_ERROR_USB_INTRP);
  EXPECT_EQ(session().flatbedOffset, 16) << "the information block was whole";
  // The last value of table B lies in bytes 178 and 179, beyond the 100 that arrived. The source
  // is filled with 7, so a table stored whole would not read 0 here.
  EXPECT_EQ(session().gapInfo.b[14].high, 0) << "a table read in part is not stored";
  usb.inbound.clear();
}

TEST_F(StatusQuery, ATransferFailureIsReturned) {
  usb.writeScript = {-1, -1, -1};
  EXPECT_EQ(writeStatusCommand(g_session), DEVMON_ERROR_USB_INTRP);
  EXPECT_TRUE(platform.logged("***writeStatusCommand Pstatus:"));
  // A null session is answered before a channel is looked up, so it needs no device.
  EXPECT_EQ(writeStatusCommand(nullptr), DEVMON_ERROR_NO_SESSION);
}

}  // namespace
}  // namespace dm
