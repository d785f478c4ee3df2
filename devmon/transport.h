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

// Moves length bytes with at most maxCalls calls, each continuing where the
// last one stopped; call(p, n) returns the bytes it moved (0 for a failed
// call). onRetry(retry, remaining, length) runs before every further call.
// A length of 0 still makes one call.
struct TransferResult {
  uint32_t moved = 0;
  int retries = 0;
  bool lastCallMoved = false;
};

template <class Byte, class Call, class OnRetry>
TransferResult TransferAll(Byte* data, uint32_t length, int maxCalls, Call call, OnRetry onRetry) {
  TransferResult r;
  for (int calls = 0; calls < maxCalls; ++calls) {
    if (calls > 0) {
      if (r.moved >= length) break;
      ++r.retries;
      onRetry(r.retries, length - r.moved, length);
    }
    uint32_t n = call(data + r.moved, length - r.moved);
    if (n > length - r.moved) n = length - r.moved;  // a driver never reports more than asked
    r.moved += n;
    r.lastCallMoved = n > 0;
    if (r.moved >= length) break;
  }
  return r;
}

}  // namespace dm
