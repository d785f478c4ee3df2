// The channel to the scanner.
//
// Command blocks, their replies and the scan-data stream travel unchanged over
// either USB (the still-image driver's two bulk pipes, UsbTransport) or TCP
// (the scan connection, NetTransport). Code above this interface never asks
// which one it has: ChannelOf(session) picks the session's transport once.
//
// Results are DevMonStatus values: 0 on success; a USB failure is -12
// (ERROR_USB_INTRP), a TCP failure -8 (ERROR_NET_INTRP) or -1 (a partial
// transfer). Neither transport imposes time-outs of its own: the USB driver
// gets read and write time-outs of 0 and an event time-out of 50 (its own
// meaning), the TCP transport connects within 10000 ms per try.
#pragma once
#include <cstdint>
#include <type_traits>

namespace dm {

struct OpenRequest {
  const char* portText = nullptr;  // USB: "\\.\Usbscan" and a port number, or null/empty for every port
  bool anyModel = false;           // USB: accept a scanner of any model-table row
};

// Why a session lets go of its scanner (TCP closes its connection then).
enum class Release { kRefusedLock, kUnlocked, kSessionEnd };

class Transport {
 public:
  virtual ~Transport() = default;

  // Opens the channel. USB: finds a scanner on the driver's ports and opens
  // its bulk pipes; returns the port number (0 to 126) or -1 when none opened.
  // TCP: connects the scan connection to the located scanner; 0 or -8.
  virtual int32_t open(const OpenRequest& request) = 0;

  // A request to the device on the open channel (USB: made on each bulk pipe,
  // as the driver keeps settings such as time-outs per pipe). 0, or the
  // transport's failure status; TCP has no device requests and answers -1.
  virtual int32_t control(uint32_t code, const void* in, uint32_t inLength) = 0;

  // One read or write call on the channel. 0 with *done the bytes moved (a
  // short transfer is not a failure), or the transport's failure status with
  // *done 0.
  virtual int32_t read(void* buffer, uint32_t length, uint32_t* done) = 0;
  virtual int32_t write(const void* data, uint32_t length, uint32_t* done) = 0;

  // Closes the channel; closing a closed channel does nothing.
  virtual void close() = 0;

  // Makes a read or write that another thread is blocked in on this channel
  // return (with a failure); nothing when none is pending.
  virtual void cancel() = 0;

  // Writes a block (writeLength may be 0: a write of 0 bytes is still made)
  // and reads a reply of replyLength bytes (0: nothing is read), each with at
  // most three calls that continue where the last one stopped. 0, or the
  // transport's failure status when bytes are missing.
  virtual int32_t exchange(const void* data, uint32_t writeLength, void* reply, uint32_t replyLength) = 0;

  // The lock command attaches before its block goes out (USB: nothing, the
  // pipes stay open for the session; TCP: opens the scan connection) and
  // releases when the scanner is let go.
  virtual int32_t attach() = 0;
  virtual void release(Release why) = 0;

  // The reachability probe of a transport that has one (TCP: the locate
  // port answers a connection): false when the scanner cannot be reached.
  virtual bool reachable() { return true; }
};

// Moving length bytes with as many calls as it takes, each continuing where
// the last one stopped: the USB and TCP command exchanges and the reader's
// block header. call(p, n) returns the bytes it moved (0 for a failed call;
// more than n counts as n). A length of 0 still makes one call.
//
// The limit ends the transfer once its count of calls reaches the limit.
// What it counts:
//   kCalls         every call (a limit of 3: three calls in all);
//   kEmptyCalls    calls that moved nothing, the first call too (a call that
//                  moves bytes is followed by the next at once);
//   kEmptyRetries  further calls that moved nothing (the first call is not
//                  counted).
struct RetryLimit {
  enum Counted { kCalls, kEmptyCalls, kEmptyRetries };
  Counted counted;
  int limit;
  // Whether a call that moved n bytes counts (retry: not the first call).
  bool counts(uint32_t n, bool retry) const {
    if (counted == kCalls) return true;
    return n == 0 && (counted == kEmptyCalls || retry);
  }
};

struct TransferResult {
  uint32_t moved = 0;
  int retries = 0;
  bool lastCallMoved = false;
};

// One further call: its number (from 1), the bytes the call before it moved
// (before the call) or it moved (after it), and the bytes still missing.
struct RetryStep {
  int retry;
  uint32_t moved;
  uint32_t remaining;
  uint32_t total;
};

// before(step) runs ahead of every further call; when it returns false the
// transfer ends there (a before that returns nothing never ends it).
// after(step) runs once each further call has moved its bytes.
template <class Byte, class Call, class Before, class After>
TransferResult TransferAll(Byte* data, uint32_t length, RetryLimit limit, Call call, Before before, After after) {
  TransferResult r;
  int counted = 0;
  for (;;) {
    uint32_t n = call(data + r.moved, length - r.moved);
    if (n > length - r.moved) n = length - r.moved;  // a driver never reports more than asked
    r.moved += n;
    r.lastCallMoved = n > 0;
    if (r.retries > 0) after(RetryStep{r.retries, n, length - r.moved, length});
    if (r.moved >= length) break;
    if (limit.counts(n, r.retries > 0) && ++counted >= limit.limit) break;
    const RetryStep next{r.retries + 1, n, length - r.moved, length};
    if constexpr (std::is_void_v<decltype(before(next))>) {
      before(next);
    } else if (!before(next)) {
      break;
    }
    ++r.retries;
  }
  return r;
}

template <class Byte, class Call, class Before>
TransferResult TransferAll(Byte* data, uint32_t length, RetryLimit limit, Call call, Before before) {
  return TransferAll(data, length, limit, call, before, [](const RetryStep&) {});
}

}  // namespace dm
