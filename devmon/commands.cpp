#include "devmon/commands.h"

#include <cstring>

#include "devmon/guard.h"
#include "devmon/lock.h"
#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/protocol.h"
#include "devmon/session.h"
#include "devmon/colour_binding.h"
#include "devmon/status.h"

namespace dm {
namespace {

void LogBlock(const char* what, const uint8_t* b, int32_t result) {
  Log("***%s Pstatus: %x,%x,%x,%x,%x,%x,%x,%x,Ret=%d(%s)", what, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], result,
      StatusText(result));
}

// Sends a command block and reads its one Pstatus: the transfer's failure,
// -1 for a reply that is none (byte 0 not 0x73), else the reply mapping with
// byte 2 passed through for a ready device.
int32_t CommandWithReply(DevMonSession& s, const ScannerCommand& command) {
  Pstatus reply{};
  int32_t r = ChannelOf(s).exchange(command.data(), command.size(), reply.data(), reply.size());
  if (r != 0) return r;
  r = CommandReplyStatus(reply.data(), ReplyKind::kPassFeederState);
  if (reply[0] != kReplyTag) LogBlock("DevMon_WriteCommand", reply.data(), r);
  return r;
}

void WakeReader(DevMonSession& s) {
  if (s.startEvent) g_platform.setEvent(s.startEvent);
}

// The rings are freed only while no scan runs: a reader thread that has not
// ended its page may still be writing into them (DevMon_Close frees them
// after the thread has stopped).
void FreeRingsUnlessScanning(DevMonSession& s, const char* step) {
  if (s.scanStatus.load() == DEVMON_STATUS_SCANNING) {
    Log("***DevMon_WriteCommand %s keeps the ring buffers: the scan is still running", step);
    return;
  }
  FreeRings(s);
}

int32_t Lock(DevMonSession& s) {
  if (GetMutex(&s) != 0) return DEVMON_ERROR_DRIVER_IN_USE;  // nothing sent, the held lock stays
  const ScannerCommand command = LockCommand(s.pushMode == 1);
  g_locatedFlag = 0;
  s.deviceSilent = 0;
  Transport& channel = ChannelOf(s);
  int32_t r = channel.attach();
  if (r == 0) r = CommandWithReply(s, command);
  if (r < 0 || r == DEVMON_STILL_WARMUP || r == DEVMON_SCAN_STATUS_STOP) {
    channel.release(Release::kRefusedLock);
    FreeMutex(&s);
  } else {
    s.unlocked = 0;
  }
  return r;
}

int32_t Unlock(DevMonSession& s) {
  int32_t r = 0;
  // Only the holder of the lock unlocks the scanner: a session that does not
  // hold it (another process may) sends nothing.
  if (!s.unlocked && s.lockEvent) {
    if (s.deviceSilent.load()) {
      // The device stopped sending in the middle of a page: a reply would
      // be waited for in vain. The command still goes out.
      const ScannerCommand command = UnlockCommand();
      const int32_t written = ChannelOf(s).exchange(command.data(), command.size(), nullptr, 0);
      Log("***DevMon_WriteCommand UnLockScanner sent without waiting for the reply of a silent device (Ret=%d)",
          written);
      r = DEVMON_ERROR_USB_INTRP;
    } else {
      r = CommandWithReply(s, UnlockCommand());
    }
  }
  s.unlocked = 1;
  ChannelOf(s).release(Release::kUnlocked);
  FreeMutex(&s);
  FreeRingsUnlessScanning(s, "UnLockScanner");
  return r;
}

int32_t Abort(DevMonSession& s) {
  const int32_t status = s.scanStatus.load();
  if (status != DEVMON_STATUS_SCANNING) {
    Log("DevMon_WriteCommand  SKIP ABORTSCAN at Status =%d(%s)", status, StatusText(status));
    return 0;
  }
  s.abortFlag = 1;
  WakeReader(s);
  const ScannerCommand command = AbortCommand();
  int32_t r = ChannelOf(s).exchange(command.data(), command.size(), nullptr, 0);
  if (r != 0) return r;
  const double waited = WaitWhileScanning(s);
  const int32_t now = s.scanStatus.load();
  Log("DevMon_WriteCommand SCANNING ABORTSCAN OutLineCount=%d, CleanDataTime=%4.1f,ScannerStatus=%d ", s.linesDelivered,
      waited, now);
  return now == DEVMON_STATUS_SCANNING ? DEVMON_ERROR : now;
}

int32_t Stop(DevMonSession& s) {
  EndColourJob(s);
  WakeReader(s);
  const double waited = WaitWhileScanning(s);
  const int32_t now = s.scanStatus.load();
  Log("DevMon_WriteCommand STOPSCAN OutLineCount=%d, CleanDataTime=%4.1f,ScannerStatus=%d ", s.linesDelivered, waited,
      now);
  return now == DEVMON_STATUS_SCANNING ? DEVMON_ERROR : now;
}

int32_t FeederState(DevMonSession& s) {
  const double waited = WaitWhileScanning(s);
  const int32_t now = s.scanStatus.load();
  const int32_t feeder = s.feederState.load();
  Log("DevMon_WriteCommand ADFSTATUS =%d, OutLineCount=%d, CleanDataTime=%4.1f,ScannerStatus=%d", feeder,
      s.linesDelivered, waited, now);
  int32_t r;
  if (now == DEVMON_STATUS_SCANNING) {
    r = DEVMON_ERROR;
  } else if (now < 0) {
    r = now;
  } else if (feeder != 0) {
    r = feeder;
  } else {
    r = CommandWithReply(s, FeederStateCommand());
  }
  FreeRingsUnlessScanning(s, "AdfStatus");
  return r;
}

void LogCommand(int32_t command) {
  switch (command) {
    case DEVMON_CMD_LOCK:
      Log("DevMon_WriteCommand CmdID=%d(LockScanner:0x53,0x6c,0,0)", command);
      break;
    case DEVMON_CMD_UNLOCK:
      Log("DevMon_WriteCommand CmdID=%d(UnLockScanner:0x53,0x75,0,0)", command);
      break;
    case DEVMON_CMD_ABORT:
      Log("DevMon_WriteCommand CmdID=%d(Abort:0x53,0x61,0,0)", command);
      break;
    case DEVMON_CMD_STOP:
      Log("DevMon_WriteCommand CmdID=%d(StopScan)", command);
      break;
    case DEVMON_CMD_FEEDER_STATE:
      Log("DevMon_WriteCommand CmdID=%d(AdfStatus:0x53,0x66,0,0)", command);
      break;
    default:
      Log("DevMon_WriteCommand CmdID=%d", command);
  }
}

}  // namespace

int32_t WriteCommand(int32_t command) {
  LogCommand(command);
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  Log("DevMon_WriteCommand ScannerStatus=%d", s->scanStatus.load());
  int32_t r = 0;
  switch (command) {
    case DEVMON_CMD_LOCK:
      r = Lock(*s);
      break;
    case DEVMON_CMD_UNLOCK:
      r = Unlock(*s);
      break;
    case DEVMON_CMD_ABORT:
      r = Abort(*s);
      break;
    case DEVMON_CMD_STOP:
      r = Stop(*s);
      break;
    case DEVMON_CMD_FEEDER_STATE:
      r = FeederState(*s);
      break;
    default:
      break;
  }
  Log("DevMon_WriteCommand Return=%d(%s)", r, StatusText(r));
  return r;
}

int32_t writeStatusCommand(DevMonSession* s) {
  Log("writeStatusCommand Called!:53,67,04,0");
  if (!s) return DEVMON_ERROR_NO_SESSION;
  Transport& channel = ChannelOf(*s);
  uint8_t reply[8];
  const ScannerCommand query = StatusQueryCommand();
  std::memcpy(reply, query.data(), sizeof reply);
  int32_t r = channel.exchange(reply, sizeof reply, reply, sizeof reply);
  if (r != 0) {
    LogBlock("writeStatusCommand", reply, r);
    return r;
  }
  if (!StatusQueryAccepted(reply)) {
    r = DEVMON_ERROR;
    LogBlock("writeStatusCommand", reply, r);
  } else {
    uint8_t information[kInformationBlockBytes] = {};
    r = channel.exchange(nullptr, 0, information, sizeof information);
    if (r != 0) {
      // Without the information block there is nothing to store: the model
      // and the offsets stay as they were.
      Log("***writeStatusCommand information block not read, Ret=%d(%s)", r, StatusText(r));
    } else {
      uint8_t gap[kGapInfoBytes];
      r = channel.exchange(nullptr, 0, gap, sizeof gap);
      if (r == 0) s->gapInfo = DecodeGapInfo(gap);  // a table read only in part is not stored
      const InformationBlock info = DecodeInformationBlock(information);
      s->modelAndVersion = info.model << 8 | info.version;
      s->flatbedOffset = info.flatbedOffset;
      s->feederOffset = info.feederOffset;
      Log("writeStatusCommand Model=%x,Version=%x,FBOffset=%d,ADFOffset=%d", info.model, info.version, s->flatbedOffset,
          s->feederOffset);
    }
  }
  Log("writeStatusCommand Retrun=%d(%s)", r, StatusText(r));
  return r;
}

}  // namespace dm

extern "C" DevMonStatus DEVMON_CALL DevMon_WriteCommand(int32_t command) {
  return dm::Guarded("DevMon_WriteCommand", DevMonStatus{DEVMON_ERROR}, [&] { return dm::WriteCommand(command); });
}

// The library exports DevMon_AbortScanEx as a second name of this entry.
extern "C" DevMonStatus DEVMON_CALL DevMon_AbortScan(void) {
  return dm::Guarded("DevMon_AbortScan", DevMonStatus{DEVMON_ERROR}, [] {
    dm::Log("DevMon_AbortScan Called!");
    const int32_t r = DevMon_WriteCommand(DEVMON_CMD_ABORT);
    dm::Log("DevMon_AbortScan return Ret=%d", r);
    return r;
  });
}

// For callers linked with the library's code (its tests); the export table
// points DevMon_AbortScanEx at DevMon_AbortScan itself.
extern "C" DevMonStatus DEVMON_CALL DevMon_AbortScanEx(void) { return DevMon_AbortScan(); }
