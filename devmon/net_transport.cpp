/*
 * Finds a scanner over TCP, holds one scan connection to it and moves command blocks and data
 * across that connection. LocateMFP proves the address with a fixed 8-byte question and answer,
 * and only then stores it in g_locatedAddress. LockNetWorkScan, reached through open and attach,
 * connects to that stored address, so a locate has to come first. The resulting id lives in
 * g_scanConnection, which the NetTransport methods share. Blocks with a known reply size go
 * through netwriteread, which repeats short calls, while read and write make a single socket call
 * and leave repetition to their caller.
 */
#include "devmon/net_transport.h"

#include <cstring>
#include <string>

#include "devmon/devmon.h"
#include "devmon/guard.h"
#include "devmon/log.h"
#include "devmon/net_library.h"
#include "devmon/platform.h"
#include "devmon/session.h"
#include "devmon/status.h"

namespace dm {

// Request and answer differ only in the fourth byte, '?' against '!', so a peer that merely echoes
// the request does not pass the comparison in LocateMFP.
const uint8_t kLocateRequest[8] = {'V', 'X', 'L', '?', 0, 0, 0, 0x53};
const uint8_t kLocateAnswer[8] = {'V', 'X', 'L', '!', 0, 0, 0, 0x53};

// Atomic because the block reader's thread and the caller's thread both use it.
std::atomic<int32_t> g_scanConnection{-1};

namespace {

// A call that moves bytes is followed by the next at once; at most three
// calls that move nothing are made.
constexpr RetryLimit kEmptyCalls{RetryLimit::kEmptyCalls, 3};
constexpr uint32_t kRefusedLockPauseMs = 1000;

// A socket call's bytes: a failed call (-1) moved none.
uint32_t Moved(int32_t n) { return n > 0 ? static_cast<uint32_t>(n) : 0; }

// All four entries must be present: a library bound with, say, only its write entry missing counts
// as unusable for connecting and closing too.
bool SocketsUsable() { return g_netBound && g_net.connect && g_net.read && g_net.write && g_net.close; }

// The exchange hands the id to one caller only. If close and cancel run at the same time, the
// second gets -1 and does not close the same id twice.
void CloseScanConnection() {
  const int32_t id = g_scanConnection.exchange(-1);
  if (id != -1 && SocketsUsable()) g_net.close(id);
}

}  // namespace

int32_t netwriteread(int32_t* id, const void* data, int32_t writeSize, void* reply, int32_t replySize) {
  Log("netwriteread Called, ID=%d,WriteSize=%d,ReadSize=%d", *id, writeSize, replySize);
  if (*id == -1 || !SocketsUsable()) {
    Log("***netwriteread RetryWrite=%d,RetryRead=%d,Byte2Get=%d,BytesRead=%d,Ret=%d(%s)", 0, 0, replySize, 0,
        DEVMON_ERROR_NET_INTRP, StatusText(DEVMON_ERROR_NET_INTRP));
    return DEVMON_ERROR_NET_INTRP;
  }
  const int32_t connection = *id;
  static const uint8_t kNothing = 0;
  const uint8_t* out = data ? static_cast<const uint8_t*>(data) : &kNothing;
  const int32_t toWrite = writeSize > 0 ? writeSize : 0;
  TransferResult written;
  if (toWrite == 0) {
    g_net.write(connection, out, 0);  // a write of 0 bytes is still made
  } else {
    // Moved turns a failed call into 0 bytes, so an error uses up one of the three empty calls
    // just as silence does.
    written = TransferAll(
        out, static_cast<uint32_t>(toWrite), kEmptyCalls,
        [&](const uint8_t* p, uint32_t n) { return Moved(g_net.write(connection, p, static_cast<int32_t>(n))); },
        [](const RetryStep& step) {
          Log("***netwriteread RetryWrite=%d,Byte2Get=%d(%d)", step.retry, step.remaining, step.total);
        });
  }
  TransferResult got;
  // After a short write no read is attempted, since the scanner has not received the whole block
  // it would answer.
  bool complete = written.moved >= static_cast<uint32_t>(toWrite);
  bool lastMoved = toWrite == 0 || written.lastCallMoved;
  if (complete && replySize > 0) {
    got = TransferAll(
        static_cast<uint8_t*>(reply), static_cast<uint32_t>(replySize), kEmptyCalls,
        [&](uint8_t* p, uint32_t n) { return Moved(g_net.read(connection, p, static_cast<int32_t>(n))); },
        [](const RetryStep& step) {
          Log("***netwriteread RetryRead=%d,Byte2Get=%d(%d)", step.retry, step.remaining, step.total);
        });
    complete = got.moved >= static_cast<uint32_t>(replySize);
    lastMoved = got.lastCallMoved;
  }
  int32_t result = DEVMON_SCAN_STATUS_OK;
  if (!complete) {
    // A partial transfer is -1, one that moved nothing -8.
    *id = -1;
    // Judges the phase that stopped: the write if it fell short, otherwise the reply. With 8 bytes
    // written and 8 expected back, 5 received give -1 and 0 received give -8, although the write
    // itself moved bytes.
    const bool someMoved = (toWrite > 0 && written.moved < static_cast<uint32_t>(toWrite)) ? written.moved > 0
                                                                                          : got.moved > 0;
    result = someMoved || lastMoved ? DEVMON_ERROR : DEVMON_ERROR_NET_INTRP;
  }
  Log("%snetwriteread RetryWrite=%d,RetryRead=%d,Byte2Get=%d,BytesRead=%d,Ret=%d(%s)", result ? "***" : "",
      written.retries, got.retries, replySize, got.moved, result, StatusText(result));
  return result;
}

int32_t LockNetWorkScan() {
  Log("LockNetWorkScan Called!");
  if (!SocketsUsable()) {
    Log("***LockNetWorkScan the network library is not bound Ret = %d(%s)", DEVMON_ERROR_NET_INTRP,
        StatusText(DEVMON_ERROR_NET_INTRP));
    return DEVMON_ERROR_NET_INTRP;
  }
  // A connection left from an earlier lock is closed first; overwriting its id below would leave
  // that socket open with nothing referring to it.
  if (g_scanConnection.load() != -1) {
    Log("***LockNetWorkScan_CloseSocketID = %d", g_scanConnection.load());
    CloseScanConnection();
    g_platform.sleepMs(kReconnectPauseMs);
  }
  int attempts = 0;
  int32_t id = -1;
  const std::string address = g_locatedAddress.str();
  while (attempts < kScanConnectAttempts) {
    ++attempts;
    id = g_net.connect(address.c_str(), kScanPort, kScanConnectTimeoutMs);
    if (id != -1) break;
    // The pause follows the last failed attempt too, so three refusals cost three pauses of 1000
    // ms before the error is returned.
    g_platform.sleepMs(kReconnectPauseMs);
  }
  // Stored on failure as well: -1 makes later transfers fail without a socket call.
  g_scanConnection = id;
  const int32_t result = id == -1 ? DEVMON_ERROR_NET_INTRP : 0;
  Log("%sLockNetWorkScan(SocketID(%s)=%d) retry =%d return Ret = %d(%s)", result ? "***" : "",
      address.c_str(), id, attempts - 1, result, StatusText(result));
  return result;
}

bool CheckNetworkStatus() {
  ReaderLog("***CheckNetworkStatus1 Called!");
  bool reachable = false;
  // A copy: the caller's thread may locate another scanner or unlock while
  // the probe waits for its connection.
  const std::string address = g_locatedAddress.str();
  if (SocketsUsable()) {
    // The probe uses a connection of its own on the locate port, so the scan connection's byte
    // stream is not disturbed.
    const int32_t id = g_net.connect(address.c_str(), kLocatePort, kProbeTimeoutMs);
    if (id != -1) {
      g_net.close(id);
      reachable = true;
    }
  }
  ReaderLog("***CheckNetworkStatus1 SocketIP=%s, Status=%d(1 for Connect)", address.c_str(), reachable ? 1 : 0);
  return reachable;
}

int32_t NetTransport::open(const OpenRequest&) {
  const int32_t r = LockNetWorkScan();
  // A successful open clears the mark left by an earlier failure; otherwise reachable would keep
  // answering false on the new connection.
  failed_ = r != 0;
  return r;
}

int32_t NetTransport::control(uint32_t, const void*, uint32_t) { return DEVMON_ERROR; }

// One socket call on the scan connection: 0 with *done the bytes moved, -8
// (and the connection marked failed) when the call failed.
template <class Buffer, class Call>
int32_t NetTransport::transfer(Buffer buffer, uint32_t length, uint32_t* done, Call call) {
  *done = 0;
  const int32_t id = g_scanConnection.load();
  if (id == -1 || !SocketsUsable()) return DEVMON_ERROR_NET_INTRP;
  // The socket entries take a signed 32-bit size. A larger request is cut to 0x7FFFFFFF, and *done
  // tells the caller how much really moved.
  const int32_t asked = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(length);
  const int32_t n = call(id, buffer, asked);
  // Only a negative result is a failure. 0 bytes returns OK with *done at 0, which lets the reader
  // probe and wait instead of ending the page.
  if (n < 0) {
    failed_ = true;
    return DEVMON_ERROR_NET_INTRP;
  }
  *done = static_cast<uint32_t>(n) > length ? length : static_cast<uint32_t>(n);
  return DEVMON_SCAN_STATUS_OK;
}

int32_t NetTransport::read(void* buffer, uint32_t length, uint32_t* done) {
  // The entry may still be unbound here; transfer checks SocketsUsable before calling it.
  return transfer(buffer, length, done, g_net.read);
}

int32_t NetTransport::write(const void* data, uint32_t length, uint32_t* done) {
  return transfer(data, length, done, g_net.write);
}

void NetTransport::close() { CloseScanConnection(); }

// Leaves failed_ alone; later transfers fail because the id is now -1.
void NetTransport::cancel() { CloseScanConnection(); }

int32_t NetTransport::exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) {
  // netwriteread marks this local copy, not the shared id. g_scanConnection therefore still holds
  // the real id when CloseScanConnection needs it.
  int32_t id = g_scanConnection.load();
  const int32_t r = netwriteread(&id, data, static_cast<int32_t>(writeLength), reply, static_cast<int32_t>(replyLength));
  if (id == -1) {
    // The connection failed: it is closed (a socket is never left behind)
    // and the next exchange fails at once.
    failed_ = true;
    CloseScanConnection();
  }
  return r;
}

int32_t NetTransport::attach() { return open(OpenRequest{}); }

void NetTransport::release(Release why) {
  if (why == Release::kUnlocked) Log("DevMon_WriteCommand SocketID(%d)", g_scanConnection.load());
  if (why == Release::kSessionEnd) Log("DevMon_Close SocketID(%d)", g_scanConnection.load());
  // Read before close, which resets the id to -1.
  const bool wasOpen = g_scanConnection.load() != -1;
  close();
  // A refused lock (busy, warming up, stopped): the scanner gets a second
  // before the caller's next try opens a new connection.
  if (why == Release::kRefusedLock && wasOpen) g_platform.sleepMs(kRefusedLockPauseMs);
  // After a refused lock the address and the network flag stay, because the next attach connects
  // to the same address again.
  if (why != Release::kRefusedLock) {
    session_.networkFlag = 0;
    g_locatedAddress.clear();
  }
}

bool NetTransport::reachable() {
  // Checked first so that a dead connection is reported without waiting up to 1000 ms for a probe.
  if (failed_.load() || g_scanConnection.load() == -1) return false;
  return CheckNetworkStatus();
}

}  // namespace dm

// The entry: checks that a scanner answers the locate exchange at the address.
extern "C" DevMonStatus DEVMON_CALL LocateMFP(const char* address) {
  return dm::Guarded("LocateMFP", DevMonStatus{DEVMON_ERROR_NET_INTRP}, [&]() -> DevMonStatus {
    using namespace dm;
    // Looks at no more than 256 characters, so 256 stands for "too long" whatever the real length,
    // and such a text is not logged.
    const size_t length = address ? strnlen(address, kLocatedAddressChars + 1) : 0;
    Log("LocateMFP Called, DevName: %s, strlen=%d", address && length <= kLocatedAddressChars ? address : "",
        static_cast<int>(length));
    if (length == 0) {
      Log("***LocateMFP DevName Enpty! Ret=%d(%s)", DEVMON_ERROR_NET_INTRP, StatusText(DEVMON_ERROR_NET_INTRP));
      return DEVMON_ERROR_NET_INTRP;
    }
    int32_t result = DEVMON_ERROR_NET_INTRP;
    int32_t checkId = -1;
    if (length > kLocatedAddressChars) {
      Log("***LocateMFP DevName longer than %d characters", static_cast<int>(kLocatedAddressChars));
    } else if (!SocketsUsable()) {
      Log("***LocateMFP the network library is not bound (DetectNetMFPComm)");
    } else {
      const int32_t id = g_net.connect(address, kLocatePort, kLocateTimeoutMs);
      if (id != -1) {
        uint8_t block[8];
        std::memcpy(block, kLocateRequest, sizeof block);
        checkId = id;
        // One buffer serves both directions: the request is completely written before the reply
        // overwrites it.
        const int32_t r = netwriteread(&checkId, block, sizeof block, block, sizeof block);
        g_net.close(id);  // the connection that was opened, whatever the exchange left in checkId
        checkId = -1;
        // A partial answer, such as 3 of 8 bytes, or 8 wrong bytes means something is listening
        // there, hence "in use"; silence is a network error.
        if (r == DEVMON_ERROR) result = DEVMON_ERROR_IN_USE;
        else if (r != 0) result = DEVMON_ERROR_NET_INTRP;
        else if (std::memcmp(block, kLocateAnswer, sizeof block) != 0) result = DEVMON_ERROR_IN_USE;
        else result = 0;
      }
    }
    // A failed locate changes neither the flag nor the address, so an earlier successful one stays
    // in force.
    if (result == 0) {
      g_locatedFlag = 1;
      g_locatedAddress.assign(address, length);
    }
    Log("%sLocateMFP(CheckID=%d) Ret = %d(%s)", result ? "***" : "", checkId, result, StatusText(result));
    return result;
  });
}
