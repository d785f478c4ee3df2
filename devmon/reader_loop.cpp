// The reader thread's work: the data channel's blocks into the rings.
//
// The rings are shared with the caller's thread without a lock. Each ring
// counter has one writer: the reader stores an in counter (release) only
// after the bytes it counts are in the ring, and loads the out counters
// (acquire) before it writes over consumed bytes; the workers do the
// opposite. The scan status is stored (release) after everything a block
// changed (the in counters, the end block's line counts and feeder state),
// so a worker that loads a finished status (acquire) sees the page's final
// counters. The reader writes only into free space of a ring: a block
// larger than the room waits for the workers, and while an abort drains the
// device the bytes that find no room are read and dropped.
#include <cstdint>
#include <cstring>

#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/protocol.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "devmon/status.h"
#include "devmon/transport.h"

namespace dm {
namespace {

// A data block's header begins with 'd'; the end block is a reply block
// (kReplyTag).
constexpr uint8_t kDataBlock = 0x64;  // 'd'
constexpr int kUsbHeaderRetries = 6;
constexpr int kNetHeaderRetries = 20;
constexpr int kUsbDataRetries = 6;
constexpr int kNetDataRetries = 20;
constexpr uint32_t kUsbRetryMs = 500;
constexpr uint32_t kNetRetryMs = 1000;
constexpr uint32_t kRoomWaitMs = 100;

bool Stopping(const DevMonSession& s) { return s.readerState.load(std::memory_order_acquire) != kReaderRunning; }
// The workers gave up waiting for a silent USB device (scan_workers.cpp):
// the block is not read on.
bool GivenUp(const DevMonSession& s) { return s.deviceSilent.load(std::memory_order_acquire) != 0; }

// One read of the channel; the workers see that the reader is in it (a
// page whose device takes its time is not standing still).
uint32_t ReadSome(DevMonSession& s, Transport& channel, uint8_t* into, uint32_t length, uint32_t* error) {
  uint32_t done = 0;
  s.readerInRead.store(1, std::memory_order_relaxed);
  const int32_t r = channel.read(into, length, &done);
  s.readerInRead.store(0, std::memory_order_relaxed);
  if (r != 0) {
    *error = g_platform.lastError();
    return 0;
  }
  return done;
}

// A block is read through the one channel it began on, and its failure is
// that channel's (an unlock may end the network session meanwhile).
bool IsNetwork(const DevMonSession& s, const Transport& channel) { return &channel == &s.net; }
int32_t ChannelFailure(const DevMonSession& s, const Transport& channel) {
  return IsNetwork(s, channel) ? DEVMON_ERROR_NET_INTRP : DEVMON_ERROR_USB_INTRP;
}

void LogHeader(const char* prefix, const uint8_t* h) {
  ReaderLog("%sBlock2Buffer PScanData: %x,%x,%x,%x,%x,%x,%x,%x", prefix, h[0], h[1], h[2], h[3], h[4], h[5], h[6],
            h[7]);
}

// The 8-byte header: false when it stays incomplete. USB reads the missing
// bytes again at once, at most kUsbHeaderRetries times. TCP: a short read is
// normal and the rest is read at once; only a read that brought nothing is
// followed by the probe and a pause, and the kNetHeaderRetries-th further
// read that brings nothing ends the header.
bool ReadHeader(DevMonSession& s, Transport& channel, uint8_t* h, uint32_t* error) {
  const bool net = IsNetwork(s, channel);
  const int limit = net ? kNetHeaderRetries : kUsbHeaderRetries;
  const RetryLimit retries =
      net ? RetryLimit{RetryLimit::kEmptyRetries, limit} : RetryLimit{RetryLimit::kCalls, limit + 1};
  const TransferResult got = TransferAll(
      h, 8, retries, [&](uint8_t* p, uint32_t n) { return ReadSome(s, channel, p, n, error); },
      [&](const RetryStep& step) {
        if (Stopping(s) || GivenUp(s)) return false;
        if (net && step.moved == 0) {
          if (!channel.reachable()) return false;
          g_platform.sleepMs(kNetRetryMs);
        }
        return true;
      },
      [&](const RetryStep& step) {
        if (!net) {
          ReaderLog("***Block2Buffer Read8Byte BytesRead=%d,RetryCount=%d(%d),Byte2Get=%d(%d),dwError=%d", step.moved,
                    step.retry, limit, step.remaining, step.total, *error);
        } else if (step.moved == 0) {
          ReaderLog("***Block2Buffer Read8Byte BytesRead=%d,RetryCount=%d(%d),Byte2Get=%d(%d)", step.moved, step.retry,
                    limit, step.remaining, step.total);
        }
      });
  if (got.moved == 8) return true;
  ReaderLog("***Block2Buffer PScanData: %x,%x,%x,%x,%x,%x,%x,%x (UsefulByte=%d),dwError=%d", h[0], h[1], h[2], h[3],
            h[4], h[5], h[6], h[7], got.moved, *error);
  return false;
}

// Room in ring s for the next chunk: waits while the ring is full (unless an
// abort drains the device); 0 when the reader is asked to stop.
uint32_t WaitForRoom(DevMonSession& s, int ring) {
  for (;;) {
    const uint32_t room = RingFree(s.ringSize, s.ringIn[ring].load(std::memory_order_relaxed),
                                   s.ringOut[ring].load(std::memory_order_acquire));
    if (room > 0 || s.abortFlag.load(std::memory_order_acquire) || Stopping(s)) return room;
    g_platform.resetEvent(s.startEvent);
    if (RingFree(s.ringSize, s.ringIn[ring].load(std::memory_order_relaxed),
                 s.ringOut[ring].load(std::memory_order_acquire)) > 0)
      continue;
    g_platform.waitEvent(s.startEvent, kRoomWaitMs);
  }
}

int32_t ReadDataBlock(DevMonSession& s, Transport& channel, const uint8_t* h, uint32_t* error) {
  const int ring = h[1];
  const uint32_t length = LoadU32(h + 4);
  const bool net = IsNetwork(s, channel);
  if (ring > (TwoStreams(s) ? 1 : 0) || !s.rings[ring] || s.ringSize == 0) {
    ReaderLog("***Block2Buffer stream %d has no ring (%d bytes refused)", ring, length);
    LogHeader("***", h);
    return DEVMON_ERROR_USB_INTRP;
  }
  uint8_t* base = s.rings[ring];
  const uint32_t size = s.ringSize;
  const uint32_t firstPos = s.ringIn[ring].load(std::memory_order_relaxed) % size;
  const int limit = net ? kNetDataRetries : kUsbDataRetries;
  uint8_t first8[8] = {};
  uint32_t firstGot = 0;
  uint8_t discard[4096];
  uint32_t stored = 0;
  int retries = 0;
  bool failed = false;
  while (stored < length) {
    if (Stopping(s) || GivenUp(s)) {
      failed = true;
      break;
    }
    const uint32_t in = s.ringIn[ring].load(std::memory_order_relaxed);
    const uint32_t pos = in % size;
    uint32_t chunk = length - stored;
    if (chunk > size - pos) chunk = size - pos;
    const uint32_t room = WaitForRoom(s, ring);
    uint8_t* into = base + pos;
    bool dropping = false;
    if (room == 0) {
      if (Stopping(s)) continue;
      into = discard;  // an abort drains the device: no unread byte is overwritten
      dropping = true;
      if (chunk > sizeof discard) chunk = sizeof discard;
    } else if (chunk > room) {
      chunk = room;
    }
    const uint32_t n = ReadSome(s, channel, into, chunk, error);
    if (firstGot < 8 && n > 0) {
      const uint32_t copy = n < 8 - firstGot ? n : 8 - firstGot;
      std::memcpy(first8 + firstGot, into, copy);
      firstGot += copy;
    }
    stored += n;
    if (!dropping && n > 0) s.ringIn[ring].store(in + n, std::memory_order_release);
    if (net) {
      // A short TCP read is normal: the rest follows at link speed. Only a
      // read that brought nothing counts, probes and pauses.
      if (n > 0) {
        retries = 0;
        continue;
      }
      ++retries;
      ReaderLog("***Block2Buffer ReadFile(%d) BytesRead=%d, RetryCount=%d(%d),Byte2Get=%d(%d)", chunk, n, retries,
                limit, length - stored, length);
      if (retries > limit || !channel.reachable()) {
        failed = true;
        break;
      }
      g_platform.sleepMs(kNetRetryMs);
    } else {
      if (n > 0) {
        retries = 0;
        continue;
      }
      ++retries;
      ReaderLog("***Block2Buffer ReadFile(%d) BytesRead0, RetryCount=%d(%d),Byte2Get=%d(%d)", chunk, retries, limit,
                length - stored, length);
      g_platform.sleepMs(kUsbRetryMs);
      if (retries > limit) {
        failed = true;
        break;
      }
    }
  }
  if (!failed) return DEVMON_STATUS_SCANNING;
  ReaderLog("***Block2Buffer NetworkScan=%d, Offset BufPos_FW=%d, ReadByte=%d,RetryCount=%d(%d),dwError=%d",
            net ? 1 : 0, firstPos, stored, retries, limit, *error);
  LogHeader("***", h);
  ReaderLog("***Block2Buffer Data8Byte: %x,%x,%x,%x,%x,%x,%x,%x", first8[0], first8[1], first8[2], first8[3],
            first8[4], first8[5], first8[6], first8[7]);
  return ChannelFailure(s, channel);
}

int32_t ReadEndBlock(DevMonSession& s, const uint8_t* h) {
  const int32_t given = static_cast<int32_t>(LoadU32(h + 4));
  const uint32_t requested = s.deviceLines.load(std::memory_order_relaxed);
  const uint32_t received = s.ringIn[0].load(std::memory_order_relaxed);
  // The line count is taken only within (0, the lines asked for]; without
  // one, the lines are what ring 0 received.
  uint32_t lines = given > 0 ? static_cast<uint32_t>(given)
                             : (s.deviceLineBytes ? received / s.deviceLineBytes : 0);
  if (requested > 0 && lines > requested) lines = requested;
  // In 64 bits: a large enlargement of a long page passes 2^32 before the
  // division (the result is kept to what the field holds).
  uint64_t outputLines = lines;
  if (given > 0) outputLines = uint64_t{lines} * static_cast<uint32_t>(s.koraxJob.yScale) / 10000u;
  if (outputLines > UINT32_MAX) outputLines = UINT32_MAX;
  s.deviceLines.store(lines, std::memory_order_relaxed);
  s.outputLines.store(static_cast<uint32_t>(outputLines), std::memory_order_relaxed);
  s.feederState.store(h[2], std::memory_order_relaxed);
  ReaderLog("Block2Buffer PScanData: %x,%x,%x,%x,%x,%x,%x,%x(%d,%d,%d)", h[0], h[1], h[2], h[3], h[4], h[5], h[6],
            h[7], lines, s.deviceLineBytes ? received / s.deviceLineBytes : 0, received);
  return MapReply(h[1], h[2], ReplyKind::kReadyIsZero);
}

}  // namespace

int32_t EndStateAfter(int32_t endState, int32_t result) {
  switch (result) {
    case DEVMON_ERROR_ADF_JAM:
    case DEVMON_ERROR_ADF_OPEN:
    case DEVMON_ERROR_USB_INTRP:
    case DEVMON_ERROR_NET_INTRP:
    case DEVMON_ERROR_INVALID_CASH:
    case DEVMON_ERROR_INCOMPL_CASH:
    case DEVMON_ERROR_MFP_STOP:
      return DEVMON_ERROR_MFP_STOP;
    case DEVMON_SCAN_STATUS_STOP:
    case DEVMON_SCAN_STATUS_OK:
      return result;
    default:
      return endState;
  }
}

int32_t Block2Buffer(DevMonSession& s) {
  Transport& channel = ChannelOf(s);
  PScanData header{};
  const uint8_t* h = header.data();
  uint32_t error = 0;
  if (!ReadHeader(s, channel, header.data(), &error)) return ChannelFailure(s, channel);
  if (h[0] == kDataBlock) return ReadDataBlock(s, channel, h, &error);
  if (h[0] == kReplyTag) return ReadEndBlock(s, h);
  ReaderLog("Block2Buffer BytesRead=%d,RetryCount=%d(%d),dwError=%d", 8, 0, IsNetwork(s, channel) ? kNetHeaderRetries
                                                                                          : kUsbHeaderRetries, error);
  LogHeader("", h);
  return DEVMON_ERROR_USB_INTRP;
}

void Device2BufferLoop1(DevMonSession& s) {
  ReaderLog("Device2BufferLoop1 Called!");
  auto freeSpace = [&s] {
    return RingFree(s.ringSize, s.ringIn[0].load(std::memory_order_relaxed),
                    s.ringOut[0].load(std::memory_order_acquire));
  };
  while (!Stopping(s)) {
    g_platform.waitEvent(s.startEvent, 100000);  // a time-out counts as the event
    if (Stopping(s)) break;
    const uint32_t held = RingHeld(s.ringIn[0].load(std::memory_order_relaxed), s.ringOut[0].load(std::memory_order_acquire));
    ReaderLog("Device2BufferLoop1(%d) WaitOK at line:%d(Use=%d,Size=%d)", s.abortFlag.load(), s.colourInputLines.load(std::memory_order_relaxed), held,
              freeSpace());
    if (s.scanStatus.load(std::memory_order_acquire) == DEVMON_STATUS_SCANNING) {
      while (!Stopping(s) && (s.abortFlag.load(std::memory_order_acquire) || freeSpace() >= kReaderGate)) {
        const int32_t r = Block2Buffer(s);
        s.endState.store(EndStateAfter(s.endState.load(std::memory_order_relaxed), r), std::memory_order_relaxed);
        s.scanStatus.store(r, std::memory_order_release);
        if (r != DEVMON_STATUS_SCANNING) break;
      }
    }
    const int32_t status = s.scanStatus.load(std::memory_order_relaxed);
    if (status == DEVMON_STATUS_SCANNING) {
      const uint32_t in = s.ringIn[0].load(std::memory_order_relaxed), out = s.ringOut[0].load(std::memory_order_acquire);
      ReaderLog("Device2BufferLoop1(%d) Full(In=%d,Out=%d,Use=%d,Size=%d)", s.abortFlag.load(), in, out,
                RingHeld(in, out), freeSpace());
    } else {
      ReaderLog("Device2BufferLoop1(%d) SW_RemainBufferSize=%d ScannerStatus=%d(%s)", s.abortFlag.load(), freeSpace(),
                status, StatusText(status));
    }
    g_platform.resetEvent(s.startEvent);
  }
  const int32_t status = s.scanStatus.load(std::memory_order_relaxed);
  ReaderLog("Device2BufferLoop1(%d) EndLoop,SW_RemainBufferSize=%d ScannerStatus=%d(%s)", s.abortFlag.load(),
            freeSpace(), status, StatusText(status));
  // The last touch of the session: the closing thread may free it from here on.
  s.readerState.store(kReaderEnded, std::memory_order_release);
}

}  // namespace dm
