// VEXORdm64.dll through its entries against the scanner simulator: finding
// the scanner, the lock, unlock, feeder and abort commands, the reply rule
// and broken transfers, each checked on both sides: the status the library
// answers and the bytes the device received.
#include <windows.h>
// windows.h first: the tool help header needs its types.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "devmon/session.h"
#include "sim_fixture_win32.h"

namespace simtest {
namespace {

// What the process holds of the system's limited resources.
struct ProcessResources {
  int tlsSlotsFree = 0;
  DWORD handles = 0;
  int threads = 0;
  bool operator==(const ProcessResources& o) const {
    return tlsSlotsFree == o.tlsSlotsFree && handles == o.handles && threads == o.threads;
  }
};

std::ostream& operator<<(std::ostream& out, const ProcessResources& r) {
  return out << "free TLS slots " << r.tlsSlotsFree << ", handles " << r.handles << ", threads " << r.threads;
}

// The process's handles, counted in the system's handle table
// (GetProcessHandleCount answers 0 under Wine); 0 when the table cannot be read.
DWORD HandleCount() {
  struct Entry {
    ULONG ownerProcess;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
  };
  struct Table {
    ULONG count;
    Entry entries[1];
  };
  using QueryFn = LONG(WINAPI*)(int infoClass, void* buffer, ULONG length, ULONG* needed);
  constexpr int kSystemHandleInformation = 16;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  std::vector<uint8_t> buffer(1 << 16);
  LONG status = kLengthMismatch;
  for (int grow = 0; grow < 16 && status == kLengthMismatch; ++grow) {
    ULONG needed = 0;
    status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kLengthMismatch) buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
  }
  if (status != 0) return 0;
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  DWORD mine = 0;
  for (ULONG i = 0; i < table->count; ++i)
    if (table->entries[i].ownerProcess == GetCurrentProcessId()) ++mine;
  return mine;
}

ProcessResources Resources() {
  ProcessResources r;
  std::vector<DWORD> slots;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
  for (DWORD slot : slots) TlsFree(slot);
  r.tlsSlotsFree = static_cast<int>(slots.size());
  r.handles = HandleCount();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++r.threads;
  CloseHandle(snapshot);
  return r;
}

TEST_F(SimulatedScanner, OpenFindsTheSimulatedPort) {
  // An empty port text tries the ports in turn up to the scanner's.
  EXPECT_EQ(Open(""), 0);
  EXPECT_EQ(capability_, DEVMON_CAPABILITY);
  EXPECT_EQ(Get("timeouts"), "pipe0=0,0,50 pipe1=0,0,50") << "read, write and event time-outs on both bulk pipes";
  EXPECT_EQ(Get("command-count"), "0") << "opening sends no command";
  EXPECT_EQ(dm_.close(), 0);

  // UsbInitializeMFP answers the port it opened (and makes a session).
  EXPECT_EQ(dm_.usbInitialize(nullptr, "AllDevice"), kPort);
  EXPECT_EQ(dm_.usbInitialize(kPortText, "AllDevice"), kPort);
  EXPECT_EQ(dm_.usbInitialize("\\\\.\\Usbscan41", "AllDevice"), -1);
  EXPECT_EQ(dm_.close(), 0);

  ASSERT_NO_FATAL_FAILURE(Script({"set usb-port -1"}));
  EXPECT_EQ(Open(""), DEVMON_ERROR_OPEN_FAILED) << "no USB scanner at all";
  EXPECT_EQ(capability_, DEVMON_CAPABILITY) << "written by a failing open too";
  EXPECT_EQ(Lock(), DEVMON_ERROR_NO_SESSION) << "a failed open closes its session again";
}

// The device descriptor decides which scanners DevMon_Open accepts: the two
// model-table rows of this system's scanner, and with selection 255 any
// device (a known row's, or an unknown one kept as this library's model).
TEST_F(SimulatedScanner, OpenAcceptsTheModelRowsIds) {
  struct Case {
    const char* vid;
    const char* pid;
    int32_t selection;
    const char* portText;
    int32_t opened;
  };
  const Case cases[] = {
      {"0xfff0", "0x012f", 0, kPortText, 0},  // first row of this model
      {"0xfff0", "0x0130", 0, kPortText, 0},  // the next row
      {"0xfff0", "0x0101", 0, kPortText, DEVMON_ERROR_OPEN_FAILED},  // another model's row
      {"0xfff0", "0x0101", DEVMON_ANY_DEVICE, kPortText, 0},
      {"0x1209", "0x5e01", 0, kPortText, DEVMON_ERROR_OPEN_FAILED},  // no row knows it
      {"0x1209", "0x5e01", DEVMON_ANY_DEVICE, kPortText, 0},
      {"0xfff0", "0x012f", 0, "\\\\.\\Usbscan41", DEVMON_ERROR_OPEN_FAILED},  // only the named port is tried
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vid) + " " + c.pid + " selection " + std::to_string(c.selection) + " " + c.portText);
    ASSERT_NO_FATAL_FAILURE(ResetSimulator());
    ASSERT_NO_FATAL_FAILURE(Script({"set vid " + std::string(c.vid), "set pid " + std::string(c.pid)}));
    EXPECT_EQ(Open(c.portText, c.selection), c.opened);
    EXPECT_EQ(capability_, DEVMON_CAPABILITY);
    if (c.opened == 0) {
      EXPECT_EQ(Lock(), 0) << "the accepted scanner is the one that answers";
      EXPECT_EQ(Get("locked"), "1 usb");
      EXPECT_EQ(Unlock(), 0);
    } else {
      EXPECT_EQ(Lock(), DEVMON_ERROR_NO_SESSION);
      EXPECT_EQ(Get("command-count"), "0");
    }
    dm_.close();
  }
}

TEST_F(SimulatedScanner, LockFeederUnlockAndAbortSendExactlyTheirBlocks) {
  ASSERT_EQ(Open(), 0);
  EXPECT_EQ(Lock(), 0);
  EXPECT_EQ(Get("locked"), "1 usb");
  EXPECT_EQ(Get("lock-flag"), "0");
  EXPECT_EQ(Lock(), DEVMON_ERROR_DRIVER_IN_USE) << "a second lock without an unlock";
  EXPECT_EQ(Commands(), 1) << "the refused lock sent nothing";
  EXPECT_EQ(Feeder(), DEVMON_STATUS_ADF_OK) << "one sheet in the feeder";
  EXPECT_EQ(dm_.abortScan(), 0) << "no scan runs: nothing to abort";
  EXPECT_EQ(dm_.abortScanEx(), 0);
  EXPECT_EQ(Unlock(), 0);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_EQ(Unlock(), 0) << "an unlock after an unlock";
  EXPECT_EQ(Get("commands"), std::string(kLockBlock) + " " + kFeederBlock + " " + kUnlockBlock);
  EXPECT_EQ(Get("errors"), "0");
  EXPECT_EQ(Lock(), 0) << "the unlock released the lock";
  EXPECT_EQ(dm_.close(), 0);

  // Push mode 1 sets byte 2 of the lock command.
  ASSERT_EQ(Open(kPortText, 0, 1), 0);
  EXPECT_EQ(Lock(), 0);
  EXPECT_EQ(Get("last-command"), "536c010000000000");
  EXPECT_EQ(Get("lock-flag"), "1");
}

// The device's answer to the lock command, scripted as a fault or as the
// exact bytes 1 and 2 of the reply. A lock that does not answer 0 or a
// feeder state gives the scanner up again: the next lock is sent afresh
// instead of being refused with -21.
TEST_F(SimulatedScanner, LockAnswersFollowTheReplyRule) {
  struct Case {
    const char* fault;
    int32_t status;
    bool held;  // the library keeps the scanner locked
  };
  const Case cases[] = {
      {"fault warmup", DEVMON_STILL_WARMUP, false},
      {"fault busy", DEVMON_ERROR_IN_USE, false},
      {"fault busy 1 5", DEVMON_ERROR_IN_USE, false},
      {"fault refuse-lock", DEVMON_ERROR_IN_USE, false},
      {"fault power-off on", DEVMON_ERROR_POWER_OFF, false},
      {"fault state 9", DEVMON_SCAN_STATUS_STOP, false},
      {"fault state 16", DEVMON_ERROR_INCOMPL_CASH, false},
      {"fault state 7", DEVMON_ERROR_MFP_STOP, false},
      {"fault jam on", DEVMON_ERROR_ADF_JAM, false},
      {"fault cover-open on", DEVMON_ERROR_ADF_OPEN, false},
      {"fault reply l 0 1", DEVMON_STATUS_ADF_OK, true},  // byte 2 passed through
      {"fault reply l 3 15", DEVMON_ERROR_ADF_JAM, false},  // the feeder byte decides first
      {"fault reply l 2 14", DEVMON_ERROR_ADF_OPEN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(ResetSimulator());
    ASSERT_EQ(Open(), 0);
    ASSERT_NO_FATAL_FAILURE(Script({c.fault}));
    EXPECT_EQ(Lock(), c.status);
    EXPECT_EQ(Get("last-command"), kLockBlock);
    ASSERT_NO_FATAL_FAILURE(Script({"fault clear"}));
    if (c.held) {
      EXPECT_EQ(Get("locked"), "1 usb");
      EXPECT_EQ(Lock(), DEVMON_ERROR_DRIVER_IN_USE);
      EXPECT_EQ(Commands(), 1);
    } else {
      EXPECT_EQ(Get("locked"), "0") << "the device did not take the lock either";
      EXPECT_EQ(Lock(), 0);
      EXPECT_EQ(Commands(), 2);
    }
    EXPECT_EQ(dm_.close(), 0);
  }
}

TEST_F(SimulatedScanner, FeederCommandAnswersThePaperState) {
  struct Case {
    const char* setup;
    int32_t status;
  };
  const Case cases[] = {
      {"set adf-sheets 3", DEVMON_STATUS_ADF_OK},
      {"fault adf-empty", 0},
      {"fault jam on", DEVMON_ERROR_ADF_JAM},
      {"fault cover-open on", DEVMON_ERROR_ADF_OPEN},
      {"fault busy", DEVMON_ERROR_IN_USE},
      {"fault reply f 0 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    ASSERT_NO_FATAL_FAILURE(ResetSimulator());
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Lock(), 0);
    ASSERT_NO_FATAL_FAILURE(Script({c.setup}));
    EXPECT_EQ(Feeder(), c.status);
    EXPECT_EQ(Get("last-command"), kFeederBlock);
    EXPECT_EQ(Unlock(), 0) << "the device answers the unlock whatever its feeder says";
    EXPECT_EQ(Get("locked"), "0");
    EXPECT_EQ(dm_.close(), 0);
  }
}

// Transfers the driver completes only in part: the library makes at most
// three calls per block and answers -12 when bytes are still missing.
TEST_F(SimulatedScanner, BrokenTransfersGiveUsbInterrupted) {
  struct Case {
    std::vector<std::string> setup;
    int32_t status;
    const char* received;  // the device's record of commands
    bool cut;              // the link went down
  };
  const Case cases[] = {
      {{"fault short-write 3"}, 0, kLockBlock, false},                // the rest in a second write
      {{"fault short-write 2 3"}, DEVMON_ERROR_USB_INTRP, "", false},  // six bytes in three calls
      {{"set max-transfer 3"}, 0, kLockBlock, false},                 // the reply in three reads
      {{"set read-timeout 100", "fault short-reply 5"}, DEVMON_ERROR_USB_INTRP, kLockBlock, false},
      {{"fault cut 4"}, DEVMON_ERROR_USB_INTRP, kLockBlock, true},  // four reply bytes, then unplugged
      {{"fault cut-in 4"}, DEVMON_ERROR_USB_INTRP, "", true},       // unplugged while the block goes out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.back());
    ASSERT_NO_FATAL_FAILURE(ResetSimulator());
    ASSERT_EQ(Open(), 0);
    ASSERT_NO_FATAL_FAILURE(Script(c.setup));
    EXPECT_EQ(Lock(), c.status);
    EXPECT_EQ(Get("commands"), c.received);
    if (c.cut) {
      EXPECT_EQ(Get("link"), "down");
      EXPECT_EQ(Unlock(), 0) << "the failed lock was given up: no unlock goes out";
      EXPECT_EQ(dm_.close(), 0);
      ASSERT_NO_FATAL_FAILURE(Script({"link up"}));
      ASSERT_EQ(Open(), 0) << "the scanner is found again once it is back";
    } else if (c.status != 0) {
      // A fresh device: the library gave its lock up, so the next one goes out.
      ASSERT_NO_FATAL_FAILURE(ResetSimulator());
    }
    if (c.status != 0) {
      EXPECT_EQ(Lock(), 0);
      EXPECT_EQ(Get("last-command"), kLockBlock);
    }
    EXPECT_EQ(Unlock(), 0);
    EXPECT_EQ(dm_.close(), 0);
  }
}

// A reply read in too many pieces leaves its last bytes in the pipe; the next
// command then reads a block that begins with them. That block is no reply
// (byte 0 is not 0x73): -1, not the "paper loaded" its byte 2 would read as.
TEST_F(SimulatedScanner, BlockThatIsNoReplyIsAFailure) {
  ASSERT_EQ(Open(), 0);
  ASSERT_NO_FATAL_FAILURE(Script({"set max-transfer 2"}));
  EXPECT_EQ(Lock(), DEVMON_ERROR_USB_INTRP) << "six of the reply's eight bytes in three reads";
  ASSERT_NO_FATAL_FAILURE(Script({"set max-transfer 0"}));
  EXPECT_EQ(Feeder(), DEVMON_ERROR) << "read 0000 7300 0100 0000";
  EXPECT_EQ(Get("commands"), std::string(kLockBlock) + " " + kFeederBlock);
}

// The abort command goes out only while a scan runs, and reads no reply:
// the reader thread reads whatever the device still sends, up to the end
// block that follows the abort, and the next command gets its own reply.
TEST_F(SimulatedScanner, AbortSendsItsBlockAndReadsNoReply) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Lock(), 0);
  EXPECT_EQ(dm_.abortScan(), 0) << "no scan runs: nothing is sent";
  ASSERT_EQ(dm_.setScanParameter(300, 300, 2, 0, 0, 10200, 14000, 128, 0), 0);
  ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
  std::vector<uint8_t> line(3 * 2560);
  int32_t delivered = 0, side = 0;
  ASSERT_EQ(dm_.readScanData(line.data(), static_cast<int32_t>(line.size()), &delivered, &side), 0);
  EXPECT_EQ(dm_.abortScan(), DEVMON_SCAN_STATUS_STOP) << "the device's end block after the abort";
  int32_t r = 0;
  for (int i = 0; i < 5000 && r == 0; ++i)  // the lines the rings still hold come first
    r = dm_.readScanData(line.data(), static_cast<int32_t>(line.size()), &delivered, &side);
  EXPECT_EQ(r, DEVMON_SCAN_STATUS_STOP);
  EXPECT_EQ(Feeder(), DEVMON_STATUS_ADF_OK);
  const std::string commands = Get("commands");
  const std::string tail = std::string(kAbortBlock) + " " + kFeederBlock;
  ASSERT_GE(commands.size(), tail.size());
  EXPECT_EQ(commands.substr(commands.size() - tail.size()), tail);
  EXPECT_EQ(Get("page-running"), "0");
}

// A host keeps the library loaded for many sessions: each one gives back
// every handle, thread and TLS slot it took, the colour library's included
// (it is loaded and freed with each session).
TEST_F(SimulatedScanner, SessionsLeaveNoResourcesBehind) {
  std::vector<uint8_t> line(3 * 2560);
  int32_t delivered = 0, side = 0;
  auto session = [&] {
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(Lock(), 0);
    ASSERT_EQ(dm_.setScanParameter(300, 300, 2, 0, 0, 10200, 14000, 128, 0), 0);
    ASSERT_EQ(dm_.startScan(), DEVMON_STATUS_SCANNING);
    ASSERT_EQ(dm_.readScanData(line.data(), static_cast<int32_t>(line.size()), &delivered, &side), 0);
    ASSERT_EQ(dm_.close(), 0);
    ASSERT_NO_FATAL_FAILURE(ResetSimulator());
  };
  ASSERT_NO_FATAL_FAILURE(session());  // what the first session sets up for good
  const ProcessResources before = Resources();
  ASSERT_GT(before.handles, 0u) << "the system's handle table could not be read";
  for (int i = 0; i < 20; ++i) ASSERT_NO_FATAL_FAILURE(session()) << "session " << i;
  EXPECT_EQ(Resources(), before);
}

}  // namespace
}  // namespace simtest
