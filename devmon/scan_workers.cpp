// The seven workers behind DevMon_ReadScanData (scan_entries.cpp): they
// drain the rings that the reader thread fills, feed the colour job (raw
// lines one at a time, JPEG bands eight lines at a time) and hand out one
// output line per call, or hand out the device's JPEG bytes unchanged.
//
// The workers run on the caller's thread. They load an in counter
// (acquire) before reading the bytes it counts and store an out counter
// (release) once they are done with the bytes; they load the scan status
// (acquire) and then the in counters, so that a finished page is judged on
// its final counters (see reader_loop.cpp).
//
// A page also ends with a failure (-1) that the device did not report: a
// JPEG stream the band decoder refuses or cannot go on with, data that stop
// short of a whole line or band after the device ended the page, and a page
// that stands still for ten seconds with the rings too full for the reader
// (WatchPage). Lines already in the colour output buffer are handed out
// first.
#include <cstring>
#include <ctime>
#include <thread>

#include "devmon/colour_binding.h"
#include "devmon/devmon.h"
#include "devmon/jpeg_band_decoder.h"
#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/reader_thread.h"
#include "devmon/scan_workers.h"
#include "devmon/session.h"
#include "devmon/status.h"

namespace dm {
namespace {

// Milliseconds of the C library's clock spent in the band decoder since the
// last set-up.
int64_t g_decodeTimeMs = 0;

constexpr int32_t kStreamLimit = 99999;  // the decoder's unused limit argument
// How long a USB device may send nothing while the page runs and the rings
// have room for the reader, and how often a read still blocked after the
// wait was given up is cancelled again (a cancel reaches only a read that
// is already waiting). The driver's read time-out is 0, which waits for
// ever; the network reader bounds its own waits.
constexpr uint64_t kDeviceSilenceLimitMs = 10000;
constexpr uint64_t kCancelAgainMs = 100;
// How long a page may stand still with the rings too full for the reader
// before it is given up (the same ten seconds as a device's silence).
constexpr uint64_t kStallLimitMs = kDeviceSilenceLimitMs;

struct Ring {
  uint8_t* base;
  uint32_t size;
  std::atomic<uint32_t>& in;
  std::atomic<uint32_t>& out;
  uint32_t Held() const { return RingHeld(in.load(std::memory_order_acquire), out.load(std::memory_order_relaxed)); }
  uint32_t Free() const {
    return RingFree(size, in.load(std::memory_order_acquire), out.load(std::memory_order_relaxed));
  }
  void Consume(uint32_t n) { out.store(out.load(std::memory_order_relaxed) + n, std::memory_order_release); }
  uint8_t* At() const { return base + out.load(std::memory_order_relaxed) % size; }
};

Ring RingOf(DevMonSession& s, int i) { return Ring{s.rings[i], s.ringSize, s.ringIn[i], s.ringOut[i]}; }
int RingCount(const DevMonSession& s) { return TwoStreams(s) ? 2 : 1; }

void WakeReader(DevMonSession& s) {
  if (s.startEvent) g_platform.setEvent(s.startEvent);
}

void LogPage(const DevMonSession& s, const char* prefix, const char* name, const char* what) {
  const int32_t status = s.scanStatus.load(std::memory_order_relaxed);
  Log("%s%s%s Pos=(%d,%d),LineCount=(%d,%d), Status=(%d,%d)(%s)", prefix, name, what,
      s.ringIn[0].load(std::memory_order_relaxed), s.ringOut[0].load(std::memory_order_relaxed),
      s.colourInputLines.load(std::memory_order_relaxed), s.linesDelivered, status,
      s.endState.load(std::memory_order_relaxed), StatusText(status));
}

bool AllFed(DevMonSession& s) {
  for (int i = 0; i < RingCount(s); ++i)
    if (RingOf(s, i).Held() != 0) return false;
  return true;
}

void RunJob(DevMonSession& s, const uint8_t* lines, int32_t count) {
  if (g_colour.korax) g_colour.korax(s.colourJob, lines, 0, count, s.colourInputLines.load(std::memory_order_relaxed));
  s.colourInputLines.fetch_add(count, std::memory_order_relaxed);
  s.colourOutputReadPos = 0;
}

// What one feed step did.
enum class Fed { kNothing, kProgress, kFailed };

Fed FeedRawLine(DevMonSession& s) {
  Ring r = RingOf(s, 0);
  const uint32_t k = s.deviceLineBytes;
  if (k == 0 || r.Held() < k) return Fed::kNothing;
  RunJob(s, r.At(), 1);
  r.Consume(k);
  return Fed::kProgress;
}

Fed FeedRawPair(DevMonSession& s) {
  const uint32_t k = s.deviceLineBytes;
  if (!TwoStreams(s) || !s.pairLine || s.pairLineBytes < 2ull * k) return FeedRawLine(s);
  Ring a = RingOf(s, 0), b = RingOf(s, 1);
  if (k == 0 || a.Held() < k || b.Held() < k) return Fed::kNothing;
  std::memcpy(s.pairLine, a.At(), k);
  std::memcpy(s.pairLine + k, b.At(), k);
  a.Consume(k);
  b.Consume(k);
  RunJob(s, s.pairLine, 1);
  return Fed::kProgress;
}

// Whether the reader thread can read on: ring 0 has the free space of its
// gate, and no ring of the page is full (a block for it waits for room).
bool ReaderCanRead(DevMonSession& s) {
  if (RingOf(s, 0).Free() < kReaderGate) return false;
  return !TwoStreams(s) || RingOf(s, 1).Free() > 0;
}

// One decoding step of a stream: its ring into its band buffer.
Fed DecodeStream(DevMonSession& s, int stream, const char* name) {
  Ring r = RingOf(s, stream);
  if (s.jpegDone[stream]) {
    // The image is complete: whatever follows it is not image data.
    const uint32_t held = r.Held();
    if (held == 0) return Fed::kNothing;
    r.Consume(held);
    return Fed::kProgress;
  }
  // A page the device ended normally has all its data in the ring: the
  // status is loaded before the in counter it was stored after.
  const bool pageEnded = s.scanStatus.load(std::memory_order_acquire) == DEVMON_SCAN_STATUS_OK;
  const uint32_t in = r.in.load(std::memory_order_acquire);
  const uint32_t held = RingHeld(in, r.out.load(std::memory_order_relaxed));
  if (held == 0) return Fed::kNothing;
  // The decoder asked for more than these very bytes: until more arrive (or
  // the page has ended) it would answer the same again (a step that does
  // not commit changes nothing).
  if (s.needDataAt[stream] == in && !pageEnded) return Fed::kNothing;
  const uint32_t size = r.size;
  const uint32_t p = r.out.load(std::memory_order_relaxed) % size;
  const uint32_t toEnd = size - p;
  const uint64_t slack = kRingSlackLines * s.deviceLineBytes;
  uint32_t handed = held;
  if (held > toEnd) {
    if (toEnd > slack) {
      handed = static_cast<uint32_t>(slack);
    } else {
      // The bytes at the ring's start follow on behind its end.
      const uint32_t wrapped = held - toEnd;
      const uint32_t copy = static_cast<uint32_t>(wrapped < slack ? wrapped : slack);
      std::memcpy(r.base + size, r.base, copy);
      handed = toEnd + copy;
    }
  }
  // The last band is decoded only from its whole data: its end marker, or
  // every byte of a page that has ended. (Decoded from the bytes there
  // happen to be, a band split by a block or a short read would come out
  // as noise below the bytes that had arrived.)
  SetJpegDataEnd(stream + 1, pageEnded && handed == held);
  // No more bytes at once: bytes held past what is handed, or rings too
  // full for the reader to add any. A header then goes on segment by
  // segment.
  SetJpegWindowEnd(stream + 1, handed < held || !ReaderCanRead(s));
  int32_t consumed = 0, produced = 0;
  const std::clock_t start = std::clock();
  const int32_t result = JpegCurrentStep(stream + 1)(r.base + p, static_cast<int32_t>(handed), &consumed,
                                                     s.jpegBand[stream], kStreamLimit, &produced);
  g_decodeTimeMs += static_cast<int64_t>(std::clock() - start) * 1000 / CLOCKS_PER_SEC;
  if (consumed > 0) r.Consume(static_cast<uint32_t>(consumed));
  if (produced > 0) {
    s.bandReady[stream] = true;
    s.bandProduced[stream] = produced;
  }
  if (result == kJpegLastBand) s.jpegDone[stream] = true;
  if (result == kJpegNeedData)
    s.needDataAt[stream] = in;
  else
    s.needDataAt[stream].reset();
  const bool committed = consumed > 0 || produced > 0;
  // A band with a bad block still arrives (the decoder goes on with the
  // next one); a syntax error that commits nothing cannot be passed.
  const bool stuck = result == kJpegNoImage || result == kJpegUnsupported || result == kJpegNoMemory ||
                     (result == kJpegSyntax && !committed) || (result == kJpegNeedData && handed < held);
  if (stuck) {
    Log("***%s stream %d: the band decoder answered %d with %d of %d bytes (%s)", name, stream, result, handed, held,
        result == kJpegNeedData ? "a band larger than the room behind the ring" : "cannot go on");
    return Fed::kFailed;
  }
  return committed ? Fed::kProgress : Fed::kNothing;
}

// The lines of a decoded band (the last band may have fewer than 8).
int32_t BandLines(const DevMonSession& s, int stream) {
  return s.deviceLineBytes ? static_cast<int32_t>(static_cast<uint32_t>(s.bandProduced[stream]) / s.deviceLineBytes)
                           : 0;
}

Fed FeedJpegBand1(DevMonSession& s, const char* name) {
  const Fed fed = DecodeStream(s, 0, name);
  if (s.bandReady[0]) {
    s.bandReady[0] = false;
    RunJob(s, s.jpegBand[0], BandLines(s, 0));
  }
  return fed;
}

Fed FeedJpegBand2(DevMonSession& s, const char* name) {
  // One stream (both sides in it): the stream's bands hold both.
  if (!TwoStreams(s) || !s.jpegBand[1] || !s.pairLine) return FeedJpegBand1(s, name);
  Fed fed = Fed::kNothing;
  for (int stream = 0; stream < 2; ++stream) {
    if (s.bandReady[stream]) continue;
    const Fed one = DecodeStream(s, stream, name);
    if (one == Fed::kFailed) return one;
    if (one == Fed::kProgress) fed = one;
  }
  if (s.bandReady[0] && s.bandReady[1]) {
    const uint32_t k = s.deviceLineBytes;
    const int32_t a = BandLines(s, 0), b = BandLines(s, 1);
    const int32_t lines = a < b ? a : b;
    for (int32_t i = 0; i < lines; ++i) {
      std::memcpy(s.pairLine, s.jpegBand[0] + static_cast<size_t>(i) * k, k);
      std::memcpy(s.pairLine + k, s.jpegBand[1] + static_cast<size_t>(i) * k, k);
      RunJob(s, s.pairLine, 1);
    }
    s.bandReady[0] = s.bandReady[1] = false;
    fed = Fed::kProgress;
  }
  return fed;
}

Fed Feed(DevMonSession& s, ScanWorker worker, const char* name) {
  switch (worker) {
    case ScanWorker::kBuffer2CmsLine1:
    case ScanWorker::kBuffer2CmsLine2:
      return FeedRawLine(s);
    case ScanWorker::kBuffer2CmsBand2:
      return FeedRawPair(s);
    case ScanWorker::kBuffer2JpegCmsBand1:
      return FeedJpegBand1(s, name);
    case ScanWorker::kBuffer2JpegCmsBand2:
      return FeedJpegBand2(s, name);
    default:
      return Fed::kNothing;
  }
}

bool IsJpegWorker(ScanWorker w) {
  return w == ScanWorker::kBuffer2JpegCmsBand1 || w == ScanWorker::kBuffer2JpegCmsBand2;
}

// Whether a ring the reader reads into has room for it.
bool ReaderHasRoom(DevMonSession& s, ScanWorker worker) {
  const bool first = RingOf(s, 0).Free() > kReaderGate - 1;
  bool room = first;
  if (TwoStreams(s)) {
    const bool second = RingOf(s, 1).Free() > kReaderGate - 1;
    if (worker == ScanWorker::kBuffer2CmsBand2) room = first || second;
    if (worker == ScanWorker::kBuffer2JpegCmsBand2) room = first && second;
  }
  return room;
}

// Watches a page that runs while the worker finds nothing to do; any move
// (bytes received, a step that fed or consumed anything, the reader getting
// or losing room) starts the watch again. Two ways the page cannot go on:
// - The rings are too full for the reader (and it is in no read) and what
//   they hold never makes a line or band (a marker segment or a band larger
//   than the room a ring gives, a stream whose ring fills while the other
//   stream's band is still missing): after kStallLimitMs the page ends with
//   a failure (-1), on either transport; its bytes are not waited for in
//   vain.
// - A USB device sends nothing although the reader has room: after
//   kDeviceSilenceLimitMs the reader is told to give up and its blocked
//   read is cancelled (again every kCancelAgainMs until the reader has ended
//   the page with the USB failure). The network reader bounds its own waits.
void WatchPage(DevMonSession& s, bool progressed, const char* name) {
  const uint64_t now = g_platform.monotonicMs();
  if (!s.deviceSilent.load(std::memory_order_relaxed)) {
    // A reader inside a read, however full the rings, waits for the device:
    // that is the device's silence, bounded by the reader's own waits.
    const bool canRead = ReaderCanRead(s) || s.readerInRead.load(std::memory_order_relaxed);
    const uint32_t in = s.ringIn[0].load(std::memory_order_acquire) + s.ringIn[1].load(std::memory_order_acquire);
    if (progressed || in != s.silenceIn || canRead != s.silenceHadRoom) {
      s.silenceIn = in;
      s.silenceSinceMs = now;
      s.silenceHadRoom = canRead;
      return;
    }
    const uint64_t quiet = now - s.silenceSinceMs;
    if (!canRead) {
      if (quiet < kStallLimitMs) return;
      Log("***%s nothing has moved for %d ms and the rings are too full for the reader: what they hold makes no "
          "line or band",
          name, static_cast<int32_t>(quiet));
      s.pageFailure = DEVMON_ERROR;
      return;
    }
    if (s.networkFlag || quiet < kDeviceSilenceLimitMs) return;
    Log("***%s the device has sent nothing for %d ms with room in the rings: its read is cancelled", name,
        static_cast<int32_t>(quiet));
    s.deviceSilent.store(1, std::memory_order_release);
  } else if (now - s.silenceCancelAtMs < kCancelAgainMs) {
    return;
  }
  s.silenceCancelAtMs = now;
  ChannelOf(s).cancel();
  WakeReader(s);
}

// Wakes the reader while the page runs and a ring it reads into has room.
void WakeWhileRunning(DevMonSession& s, ScanWorker worker) {
  if (ReaderHasRoom(s, worker)) WakeReader(s);
}

int32_t ColourWorker(DevMonSession& s, ScanWorker worker, uint8_t* buffer, int32_t length, int32_t* delivered) {
  const char* name = WorkerName(worker);
  while (s.colourOutputHeld == 0) {
    if (s.pageFailure != 0) {
      LogPage(s, "***", name, " Error");
      return s.pageFailure;
    }
    // What the feed step could know: whether the page had ended, and the
    // bytes there were.
    const bool endedBefore = s.scanStatus.load(std::memory_order_acquire) != DEVMON_STATUS_SCANNING;
    uint32_t seen[2] = {s.ringIn[0].load(std::memory_order_acquire), s.ringIn[1].load(std::memory_order_acquire)};
    const Fed fed = Feed(s, worker, name);
    if (fed == Fed::kFailed) {
      s.pageFailure = DEVMON_ERROR;
      continue;
    }
    const int32_t status = s.scanStatus.load(std::memory_order_acquire);
    if (status == DEVMON_STATUS_SCANNING) {
      WakeWhileRunning(s, worker);
      WatchPage(s, fed != Fed::kNothing, name);
      if (fed == Fed::kNothing) std::this_thread::yield();
      continue;
    }
    switch (s.endState.load(std::memory_order_relaxed)) {
      case DEVMON_SCAN_STATUS_OK:
        if (AllFed(s)) {
          if (IsJpegWorker(worker))
            Log("%s Time=%d Pos=(%d,%d),LineCount=(%d,%d), Status=(%d,%d)(%s)", name,
                static_cast<int32_t>(g_decodeTimeMs), s.ringIn[0].load(), s.ringOut[0].load(),
                s.colourInputLines.load(), s.linesDelivered, status, s.endState.load(), StatusText(status));
          else
            LogPage(s, "", name, "");
          s.endState.store(-13, std::memory_order_relaxed);
        } else if (fed == Fed::kNothing && endedBefore && seen[0] == s.ringIn[0].load(std::memory_order_acquire) &&
                   seen[1] == s.ringIn[1].load(std::memory_order_acquire)) {
          // The device has ended the page and what is left never makes a
          // whole line or band.
          Log("***%s the page ended with %d bytes that make no whole line or band", name, RingOf(s, 0).Held());
          s.pageFailure = DEVMON_ERROR;
        }
        break;
      case -13:
        LogPage(s, "", name, " CMS");
        EndColourJob(s);
        s.colourOutputReadPos = 0;
        s.endState.store(DEVMON_PAGE_FINISHED, std::memory_order_relaxed);
        break;
      case DEVMON_PAGE_FINISHED:
        LogPage(s, "", name, " FINISH");
        return DEVMON_PAGE_FINISHED;
      default:
        // Every line received before the failure is handed out first.
        if (fed != Fed::kNothing) break;
        LogPage(s, "***", name, " Error");
        return status;
    }
  }
  // One line at most, and never more than the line held.
  uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
  if (n > s.outputLineBytes) n = s.outputLineBytes;
  if (n > s.colourOutputHeld) n = s.colourOutputHeld;
  if (buffer && n > 0) std::memcpy(buffer, s.colourOutput + s.colourOutputReadPos, n);
  s.linesDelivered += 1;
  s.colourOutputReadPos += s.outputLineBytes;
  s.colourOutputHeld -= s.outputLineBytes < s.colourOutputHeld ? s.outputLineBytes : s.colourOutputHeld;
  *delivered = static_cast<int32_t>(buffer ? n : 0);
  return DEVMON_SCAN_STATUS_OK;
}

int32_t PageWorker(DevMonSession& s, ScanWorker worker, uint8_t* buffer, int32_t length, int32_t* delivered,
                   int32_t side) {
  const char* name = WorkerName(worker);
  int stream = 0;
  if (worker == ScanWorker::kBuffer2JpegPage2 && side == 1) {
    if (!TwoStreams(s)) {
      Log("***%s side 1: the page has one stream only", name);
      return DEVMON_ERROR;
    }
    stream = 1;
  }
  Ring r = RingOf(s, stream);
  const uint32_t want = length > 0 && buffer ? static_cast<uint32_t>(length) : 0;
  uint32_t done = 0;
  while (done < want) {
    if (s.pageFailure != 0) {
      LogPage(s, "***", name, " Error");
      return s.pageFailure;
    }
    const uint32_t held = r.Held();
    if (held > 0) {
      uint32_t n = want - done;
      if (n > held) n = held;
      const uint32_t toEnd = r.size - r.out.load(std::memory_order_relaxed) % r.size;
      if (n > toEnd) n = toEnd;
      std::memcpy(buffer + done, r.At(), n);
      r.Consume(n);
      done += n;
      *delivered = static_cast<int32_t>(done);
    }
    const int32_t status = s.scanStatus.load(std::memory_order_acquire);
    if (status == DEVMON_STATUS_SCANNING) {
      if (r.Free() > kReaderGate - 1) WakeReader(s);
      WatchPage(s, held > 0, name);
      if (held == 0) std::this_thread::yield();
      continue;
    }
    const int32_t end = s.endState.load(std::memory_order_relaxed);
    if (end == DEVMON_SCAN_STATUS_OK) {
      if (r.Held() == 0) {
        LogPage(s, "", name, "");
        return DEVMON_PAGE_FINISHED;
      }
      continue;
    }
    LogPage(s, "***", name, " Error");
    return status;
  }
  return DEVMON_SCAN_STATUS_OK;
}

}  // namespace

int32_t ReadScanData(uint8_t* buffer, int32_t length, int32_t* delivered, int32_t* side) {
  DevMonSession* s = CurrentSession();
  if (!s) return DEVMON_ERROR_NO_SESSION;
  int32_t ignored = 0;
  if (!delivered) delivered = &ignored;
  *delivered = 0;
  if (g_scanWorker == ScanWorker::kNone || !s->rings[0] || s->ringSize == 0) {
    Log("***DevMon_ReadScanData Return=%d(%s): no scan has been set up", DEVMON_ERROR, StatusText(DEVMON_ERROR));
    return DEVMON_ERROR;
  }
  switch (g_scanWorker) {
    case ScanWorker::kBuffer2JpegPage1:
    case ScanWorker::kBuffer2JpegPage2:
      return PageWorker(*s, g_scanWorker, buffer, length, delivered, side ? *side : 0);
    case ScanWorker::kBuffer2JpegCmsBand1:
    case ScanWorker::kBuffer2JpegCmsBand2:
      if (!s->jpegBand[0]) return DEVMON_ERROR;
      [[fallthrough]];
    default:
      if (!s->colourOutput) return DEVMON_ERROR;
      return ColourWorker(*s, g_scanWorker, buffer, length, delivered);
  }
}

bool ResetJpegDecoding(bool twoStreams, uint32_t lineBytes) {
  g_decodeTimeMs = 0;
  const JpegFrameLimits limits{lineBytes, static_cast<uint32_t>(kJpegBandLines)};
  ResetJpegStream(1, limits);
  if (twoStreams) ResetJpegStream(2, limits);
  return true;
}

}  // namespace dm
