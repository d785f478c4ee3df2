// DevMon_GetScannerConfig, DevMon_SetData2Device and DevMon_SetZipGapInfo:
// tools outside a scan session read the scanner's configuration and write
// data items into it. Each entry works in a session record of its own, made
// at its start and released on every path out: the lock, the channel and the
// record never stay behind. While a scan session is open the entries are
// refused (they would take its place and orphan its reader thread).
//
// The record is always a USB session (its network flag clear): the entries
// reach the scanner on USB even after a LocateMFP, whose located flag the
// lock command then clears as any lock does.
#include "devmon/service_entries.h"

#include <cstring>

#include "devmon/commands.h"
#include "devmon/devmon.h"
#include "devmon/guard.h"
#include "devmon/log.h"
#include "devmon/lock.h"
#include "devmon/platform.h"
#include "devmon/protocol.h"
#include "devmon/session.h"
#include "devmon/status.h"

namespace dm {
namespace {

// An attempt that is the last allowed is not followed by a wait, so ten warm-up attempts sleep
// nine times (27 seconds) and five busy attempts four times (12 seconds), besides the time the
// commands take.
constexpr uint32_t kLockRetryMs = 3000;
constexpr int kWarmUpAttempts = 10;
constexpr int kBusyAttempts = 5;

// The value goes through uint16_t before the shift, so no sign bits are dragged in: -2 is stored
// as FE FF.
void Put16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(static_cast<uint16_t>(v));
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Keeps the low 16 bits and reads them as signed: 40000 becomes -25536. The unsigned steps keep
// the sums of the gap table in 16-bit arithmetic.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

void LogBlock(const char* prefix, const uint8_t* b, int32_t result) {
  Log("%swriteDataCommand Pstatus: %x,%x,%x,%x,%x,%x,%x,%x,Ret=%d(%s)", prefix, b[0], b[1], b[2], b[3], b[4], b[5],
      b[6], b[7], result, StatusText(result));
}

// The entry's own session: made current, its scanner opened and locked.
// Ends the way it began, whatever happened in between.
class ServiceSession {
 public:
  // Only the pointer is kept, so the name must outlive the object; the callers pass literals.
  explicit ServiceSession(const char* entry) : entry_(entry) {}
  ServiceSession(const ServiceSession&) = delete;
  ServiceSession& operator=(const ServiceSession&) = delete;
  ~ServiceSession() { End(); }

  // 0 with the scanner locked; else the status to return.
  int32_t Begin(const char* portText) {
    Log("%s Called!! Port:%s", entry_, portText ? portText : "");
    // Tested while s_ is still null, so the End that the destructor runs returns at once and
    // leaves the open session untouched.
    if (g_session) {
      Log("***%s Return=%d(%s): a scan session is open", entry_, DEVMON_ERROR, StatusText(DEVMON_ERROR));
      return DEVMON_ERROR;
    }
    s_ = NewSession();
    if (!s_) return DEVMON_ERROR_NO_SESSION;
    // UsbInitializeMFP and WriteCommand take no record argument, so the new one has to be current
    // before either is called.
    g_session = s_;
    s_->networkFlag = 0;
    // Marks the offset as not yet read; DevMon_GetScannerConfig tests for this value after its
    // status command.
    s_->flatbedOffset = -1;
    s_->modelIndex = 0;
    if (UsbInitializeMFP(portText, "AllDevice") < 0) {
      Log("***%s UsbInitializeMFP Failed", entry_);
      return DEVMON_ERROR_OPEN_FAILED;
    }
    // With a limit of 1 the first answer is final unless it is one of the two that raise the
    // limit.
    int attempts = 0, limit = 1;
    int32_t r = 0;
    do {
      r = WriteCommand(DEVMON_CMD_LOCK);
      ++attempts;
      // The limit follows the latest answer while attempts keeps counting: a busy answer after six
      // warm-up answers makes it 7 against 5 and ends the loop.
      if (r == DEVMON_STILL_WARMUP) limit = kWarmUpAttempts;
      else if (r == DEVMON_ERROR_IN_USE) limit = kBusyAttempts;
      else break;
      if (attempts < limit) g_platform.sleepMs(kLockRetryMs);
    } while (attempts < limit);
    if (r != 0) {
      Log("%s Error=%d(%s) ,Retry=%d(%d)", entry_, r, StatusText(r), attempts, limit);
      // Any answer but a refusal leaves the scanner locked (a positive byte 2).
      if (s_->lockEvent) locked_ = true;
      return r;
    }
    locked_ = true;
    return 0;
  }

  DevMonSession* session() const { return s_; }

  // Unlocks (when locked), closes the channel and frees the record.
  void End() {
    // Makes a second call harmless: the entries call End themselves on success and the destructor
    // calls it again.
    if (!s_) return;
    // The unlock comes first because it still needs the open channel and the current record.
    // FreeMutex takes the record, so it must run before FreeSession deletes it.
    if (locked_) WriteCommand(DEVMON_CMD_UNLOCK);
    locked_ = false;
    ChannelOf(*s_).release(Release::kSessionEnd);
    s_->usb.close();
    FreeMutex(s_);
    FreeSession(s_);  // logs "***TlsSetValueTmp=NULL" and clears g_session
    s_ = nullptr;
  }

 private:
  const char* entry_;
  DevMonSession* s_ = nullptr;
  bool locked_ = false;
};

}  // namespace

// Writes two halves of 90 bytes, each with room for 15 triples of low, position and high, 6 bytes
// a triple. Mode 2 fills 12 of them and leaves the last three of each half zero. The step bytes
// start at z[2] and end just before the low offset: z[15] in mode 1, z[12] in mode 2.
int32_t ExpandZipGapInfo(int32_t mode, const ZipGapInfo& z, uint8_t* out) {
  int filled = 0, lowAt = 0, highAt = 0;
  if (mode == 1) {
    filled = 15, lowAt = 16, highAt = 17;
  } else if (mode == 2) {
    filled = 12, lowAt = 13, highAt = 14;
  } else {
    return DEVMON_ERROR_GAP_MODE;
  }
  if (z[0] == 0 && z[1] == 0) return DEVMON_ERROR_GAP_DATA;
  // z0 = 4 and z1 = 10 give 512 + 10 - 512 = 10.
  const int32_t base = z[0] * 128 + z[1] - 512;
  const int32_t low = z[lowAt], high = z[highAt];
  std::memset(out, 0, kGapInfoBytes);
  // The second half runs at twice the scale. The largest base, 32383, still fits 16 bits, but its
  // double, 64766, wraps to -770.
  int16_t positionA = Wrap(base), positionB = Wrap(2 * base);
  for (int k = 0; k < filled; ++k) {
    // The first triple sits at the base itself; later ones add a step stored with 64 as its zero.
    // From base 10, a z[2] of 66 moves position A to 12 and position B from 20 to 24.
    if (k > 0) {
      positionA = Wrap(positionA + z[k + 1] - 64);
      positionB = Wrap(positionB + 2 * (z[k + 1] - 64));
    }
    uint8_t* a = out + 6 * k;
    uint8_t* b = out + 90 + 6 * k;
    // The low and high offsets also count from 64 and are not doubled in the second half: with low
    // 60, position A 10 gives 6 and position B 20 gives 16.
    Put16(a, Wrap(low + positionA - 64));
    Put16(a + 2, positionA);
    Put16(a + 4, Wrap(high + positionA - 64));
    Put16(b, Wrap(low + positionB - 64));
    Put16(b + 2, positionB);
    Put16(b + 4, Wrap(high + positionB - 64));
  }
  return 1;
}

// Each chunk takes two exchanges: a command announcing its length and whether more follows, then
// the bytes themselves, answered by 8 bytes. The first nonzero status ends the download.
int32_t writeDataCommand(DevMonSession* s, const uint8_t* data, int32_t size, uint8_t item, bool memoryCheck) {
  if (!data || size <= 0) {
    Log("writeDataCommand Size Error");
    return DEVMON_ERROR;
  }
  if (memoryCheck)
    Log("writeDataCommand Memory Checked!:0x53,0x6d,0,0 ,Size=%d,Item=%d(%d)", size, item, memoryCheck ? 1 : 0);
  else
    Log("writeDataCommand Called!:0x53,0x67,0,0 ,Size=%d,Item=%d(%d)", size, item, memoryCheck ? 1 : 0);
  if (!s) return DEVMON_ERROR_NO_SESSION;
  Transport& channel = ChannelOf(*s);
  uint32_t chunk = kDefaultChunkBytes;
  if (memoryCheck) {
    const ScannerCommand check = MemoryCheckCommand();
    uint8_t reply[8] = {};
    int32_t r = channel.exchange(check.data(), check.size(), reply, sizeof reply);
    chunk = LoadU32(reply + 4);
    // A chunk size of 0 has to be refused, since the loop below would then send empty chunks
    // without ever advancing. The caller gets DEVMON_ERROR for either failure; the transport's own
    // status appears only in the log.
    if (r != 0 || chunk == 0) {
      LogBlock("***", reply, r != 0 ? r : DEVMON_ERROR);
      return DEVMON_ERROR;
    }
    Log("writeDataCommand Pstatus: %x,%x,%x,%x,%x,%x,%x,%x,Ret=%d(%d)", reply[0], reply[1], reply[2], reply[3],
        reply[4], reply[5], reply[6], reply[7], r, chunk);
  }
  int32_t r = 0;
  uint32_t sent = 0;
  const uint32_t total = static_cast<uint32_t>(size);
  while (sent < total) {
    // The comparison is strict, so a chunk that exactly finishes the data is announced as the
    // last. 40000 bytes in chunks of 16384 go out as 16384, 16384 and 7232, the last with more
    // false.
    const bool more = total - sent > chunk;
    const uint32_t length = more ? chunk : total - sent;
    const ScannerCommand command = DataItemCommand(item, more, length);
    r = channel.exchange(command.data(), command.size(), nullptr, 0);
    Log("writeDataCommand : %x,%x,%x,%x,%x,%x,%x,%x,size=%d", command[0], command[1], command[2], command[3],
        command[4], command[5], command[6], command[7], length);
    if (r != 0) break;
    uint8_t answer[8] = {};
    r = channel.exchange(data + sent, length, answer, sizeof answer);
    Log("writeDataCommand Datastatus: %x,%x,%x,%x,%x,%x,%x,%x,Ret=%d", answer[0], answer[1], answer[2], answer[3],
        answer[4], answer[5], answer[6], answer[7], r);
    if (r != 0) break;
    sent += length;
  }
  Log("writeDataCommand Retrun=%d(%s)", r, StatusText(r));
  return r;
}

}  // namespace dm

using namespace dm;

extern "C" DevMonStatus DEVMON_CALL DevMon_SetData2Device(const char* portText, const void* data, int32_t size,
                                                          int32_t itemFlags) {
  return Guarded("DevMon_SetData2Device", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    ServiceSession service("DevMon_SetData2Device");
    int32_t r = service.Begin(portText);
    if (r != 0) return r;
    // The low five bits name the item and bit 0x80 asks for the memory check: 0x94 is item 20 with
    // the check.
    const uint8_t item = static_cast<uint8_t>(itemFlags & 0x1F);
    const bool memoryCheck = (itemFlags & 0x80) != 0;
    r = writeDataCommand(service.session(), static_cast<const uint8_t*>(data), size, item, memoryCheck);
    if (r < 0) return r;
    // Ended here rather than by the destructor, so that the unlock and release are logged before
    // the success line.
    service.End();
    Log("DevMon_SetData2Device Return DEVMON_STATUS_OK");
    return 0;
  });
}

// portTextAndGapInfo serves both ways: it brings the port text in and must have room for a whole
// GapInfo on return. Any of the four pointers may be null. The results are copied out before End,
// which frees the record they come from.
extern "C" DevMonStatus DEVMON_CALL DevMon_GetScannerConfig(uint8_t* version, char* portTextAndGapInfo,
                                                            int32_t* flatbedOffset, int32_t* feederOffset) {
  return Guarded("DevMon_GetScannerConfig", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    ServiceSession service("DevMon_GetScannerConfig");
    // The port text is read before the buffer is overwritten with the table.
    int32_t r = service.Begin(portTextAndGapInfo);
    if (r != 0) return r;
    DevMonSession* s = service.session();
    r = writeStatusCommand(s);
    if (r < 0) return r;
    // Still -1 means the status command brought no flatbed offset, so none of the outputs is
    // written.
    if (s->flatbedOffset == -1) return DEVMON_ERROR;
    if (flatbedOffset) *flatbedOffset = s->flatbedOffset;
    if (feederOffset) *feederOffset = s->feederOffset;
    if (version) *version = static_cast<uint8_t>(s->modelAndVersion & 0xFF);
    if (portTextAndGapInfo) std::memcpy(portTextAndGapInfo, &s->gapInfo, sizeof s->gapInfo);
    service.End();
    Log("DevMon_GetScannerConfig Return DEVMON_STATUS_OK");
    return 0;
  });
}

extern "C" DevMonStatus DEVMON_CALL DevMon_SetZipGapInfo(int32_t mode, const uint8_t* zip, int32_t size,
                                                         uint8_t* gapInfoOut) {
  return Guarded("DevMon_SetZipGapInfo", DevMonStatus{DEVMON_ERROR}, [&]() -> DevMonStatus {
    Log("DevMon_SetZipGapInfo Called!! Mode:%d(%d)", mode, size);
    // Checked before anything reads the table: the copy and the log line below both use all 18
    // bytes.
    if (size != kZipGapInfoBytes || !zip) return DEVMON_ERROR_GAP_SIZE;
    ZipGapInfo packed;
    std::memcpy(packed.data(), zip, packed.size());
    uint8_t gap[kGapInfoBytes];
    const int32_t r = ExpandZipGapInfo(mode, packed, gap);
    if (r < 0) return r;
    Log("DevMon_SetZipGapInfo:%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x", zip[0],
        zip[1], zip[2], zip[3], zip[4], zip[5], zip[6], zip[7], zip[8], zip[9], zip[10], zip[11], zip[12], zip[13],
        zip[14], zip[15], zip[16], zip[17]);
    // Decoded only for the log, which shows the 15 triples of the first half, three to a line.
    const GapInfo table = DecodeGapInfo(gap);
    for (int line = 0; line < 5; ++line) {
      const GapTriple* t = table.a + 3 * line;
      Log("DevMon_SetZipGapInfo:(%d,%d,%d),(%d,%d,%d),(%d,%d,%d)", t[0].low, t[0].position, t[0].high, t[1].low,
          t[1].position, t[1].high, t[2].low, t[2].position, t[2].high);
    }
    // Filled before the download, so the caller has the expanded table even when the scanner
    // cannot be reached.
    if (gapInfoOut) std::memcpy(gapInfoOut, gap, sizeof gap);
    // The nested entry opens and ends the service session. kGapItem has bit 0x80 clear, so no
    // memory check is made and the 180 bytes fit one default chunk.
    return DevMon_SetData2Device(nullptr, gap, static_cast<int32_t>(sizeof gap), kGapItem);
  });
}
