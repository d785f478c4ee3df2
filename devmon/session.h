// The module-wide state of the device monitor and its one scan-session record.
//
// There is exactly one session per process, reached through g_session; every
// entry works on it. The record is shared between the caller's thread and the
// reader thread: the fields the reader thread writes, or that the caller's
// thread changes while the reader runs, are atomics.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "devmon/devmon.h"
#include "devmon/model_table.h"
#include "devmon/net_transport.h"
#include "devmon/scan_parameters.h"
#include "devmon/transport.h"
#include "devmon/usb_transport.h"

namespace dm {

// Reader states.
enum : int32_t { kReaderRunning = 0, kReaderStopRequested = 1, kReaderEnded = 2 };

struct DevMonSession {
  uint8_t unlocked = 0;               // 1 after the unlock command released the scanner
  std::atomic<uint8_t> abortFlag{0};  // 1 while an abort or close is in progress
  // 1 when the session talks to a network scanner; an unlock clears it,
  // also while the reader thread reads a page.
  std::atomic<uint8_t> networkFlag{0};
  int32_t pushMode = 0;               // 0 none, 1 to 4
  std::atomic<int32_t> readerState{kReaderRunning};
  std::atomic<int32_t> feederState{0};  // byte 2 of the device's last end block
  int32_t sourceIndex = 0;              // 0 one side, 1 two sides in one stream, 2 in two streams
  int32_t dataFormat = 0;               // 0 raw lines, 1 JPEG bands, 2 JPEG page
  std::atomic<int32_t> scanStatus{0};   // DevMonStatus; 100 while a scan runs
  std::atomic<int32_t> endState{0};     // the page's end state
  int32_t usbPort = 0;                  // port named by the port text, 0 when none; names the lock
  int32_t modelIndex = 0;               // row of the model table in use
  uint32_t devicePixelsPerLine = 0;
  std::atomic<uint32_t> deviceLines{0};  // 0xFFFF until the end of the document
  uint32_t outputPixelsPerLine = 0;
  std::atomic<uint32_t> outputLines{0};
  std::atomic<int32_t> colourInputLines{0};  // only logged by the reader thread
  uint32_t deviceLineBytes = 0;
  uint32_t outputLineBytes = 0;
  int32_t linesDelivered = 0;
  std::atomic<uint32_t> ringIn[2]{};   // bytes written into ring 0 and 1 since the scan started
  std::atomic<uint32_t> ringOut[2]{};  // bytes consumed
  std::atomic<uint32_t> ringSize{0};  // also read by the reader thread's logs between pages
  int32_t flatbedOffset = 0;  // -1 unknown
  int32_t feederOffset = 0;
  int32_t modelAndVersion = 0;             // model byte << 8 | version byte
  uint8_t* rings[2] = {nullptr, nullptr};  // zero-allocated; FreeRings releases them
  uint64_t ringBytes[2] = {0, 0};          // what each ring holds room for (16 lines beyond the ring size)
  UsbTransport usb{*this};                 // the bulk-out and bulk-in pipes
  NetTransport net{*this};                 // the scan connection of a network session
  void* startEvent = nullptr;              // manual-reset event that wakes the reader thread
  void* readerThread = nullptr;            // the reader thread, until DevMon_Close has joined it
  void* lockEvent = nullptr;               // the cross-process lock; null when not held
  uint32_t adjustmentWord = 0;             // media << 16 | filter << 8 | descreen
  uint32_t colourJob = 0;
  char colourProfileFolder[256] = {};
  GapInfo gapInfo = {};
  uint8_t* jpegBand[2] = {nullptr, nullptr};
  uint64_t jpegBandBytes[2] = {0, 0};
  uint8_t* pairLine = nullptr;
  uint64_t pairLineBytes = 0;
  // The colour job's output lines: colourOutputSize bytes, and one spare line
  // of colourOutputSpare bytes behind them where a line that finds the buffer
  // full is written and dropped.
  uint8_t* colourOutput = nullptr;
  RgbCurveTable* toneCurve = nullptr;
  uint32_t colourOutputSize = 0;
  uint32_t colourOutputSpare = 0;
  uint32_t colourOutputHeld = 0;
  uint32_t colourOutputReadPos = 0;
  void* colourLibrary = nullptr;
  // The scan data workers' own page state (the caller's thread only):
  // a failure that ends the page although the device did not (0: none), and
  // per stream a decoded band waiting for its pair, its bytes, whether the
  // stream's image is complete, and the ring's in counter at which the last
  // decoding step asked for more data (none: it did not, or it is to be
  // tried again).
  int32_t pageFailure = 0;
  bool bandReady[2] = {false, false};
  int32_t bandProduced[2] = {0, 0};
  bool jpegDone[2] = {false, false};
  std::optional<uint32_t> needDataAt[2];
  // A USB device's silence while the page runs, watched by the workers:
  // the rings' in counters (summed) when they last moved, or when the
  // reader last had no room or got it again, and the clock then; whether
  // the reader had room at that look; when the blocked read was last
  // cancelled. deviceSilent is set once the wait is given up: the reader
  // then ends the page with the USB failure, and the unlock sends its
  // command without waiting for a reply (cleared by the lock and the start).
  uint32_t silenceIn = 0;
  uint64_t silenceSinceMs = 0;
  bool silenceHadRoom = true;
  uint64_t silenceCancelAtMs = 0;
  std::atomic<uint8_t> deviceSilent{0};
  // 1 while the reader thread is inside a read of the data channel.
  std::atomic<uint8_t> readerInRead{0};
  ScanAdjustBlock scanAdjust = {};
  KoraxJobBlock koraxJob = {};
  // The guard on TWAIN.LOG: the file's attributes when the session opened,
  // restored when it closes (kNoFile: there was no file to guard).
  uint32_t twainLogAttributes = kNoFile;
};

// A text that one thread writes while another reads it: written whole and
// read as a copy, each under the text's lock.
class LockedText {
 public:
  std::string str() const {
    std::lock_guard<std::mutex> hold(lock_);
    return text_;
  }
  void assign(const char* text, size_t length) {
    std::lock_guard<std::mutex> hold(lock_);
    text_.assign(text, length);
  }
  void clear() {
    std::lock_guard<std::mutex> hold(lock_);
    text_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::string text_;
};

// Whether the page comes in two streams: its source sends both sides apart
// (source index 2 and above) and ring 1 is there. A ring 1 that an earlier
// page left behind (the rings stay until an unlock, the feeder command or
// DevMon_Close) is no stream of a one-stream page.
inline bool TwoStreams(const DevMonSession& s) { return s.sourceIndex >= 2 && s.rings[1] != nullptr; }

// Module-wide state.
extern DevMonSession* g_session;
extern uint8_t g_locatedFlag;  // set by a successful LocateMFP
// Kept until unlock or DevMon_Close; the reader thread's reachability probe
// reads it while the caller's thread may locate or unlock.
extern LockedText g_locatedAddress;
extern ModelPath g_modelPath;         // derived by the last DevMon_Open
extern ScanWorker g_scanWorker;       // chosen by the last DevMon_SetScanParameter

// The current session; logs "***TlsGetValueTmp=NULL" and answers null when
// there is none.
DevMonSession* CurrentSession();

// A new zero-filled record (not made current); null after logging
// "***TlsSetValueTmp=NULL" when it cannot be made.
DevMonSession* NewSession();

// Frees a record as memory (its handles are not closed) and logs
// "***TlsSetValueTmp=NULL". Clears g_session when it was the current one.
void FreeSession(DevMonSession* session);

// Frees both ring buffers (the next scan set-up makes them again).
void FreeRings(DevMonSession& session);

// Makes *buffer hold at least bytes zero-filled bytes (*held: what it holds
// room for). A buffer large enough is kept as it is; a smaller one is
// replaced. False when the memory is refused: the buffer and its size stay
// as they were.
bool EnsureBuffer(uint8_t** buffer, uint64_t* held, uint64_t bytes);

// The session's transport: the TCP scan connection for a network session,
// else its USB pipes. The one place that asks which.
Transport& ChannelOf(DevMonSession& session);

// The adjustment word from media, filter and descreen (each a byte).
void SetAdjustmentWord(DevMonSession& session, uint32_t media, uint32_t filter, uint32_t descreen);

// Waits while the session's scan status is 100, in steps of 100 ms, at most
// 1000 steps; answers the seconds waited (by the platform's clock).
double WaitWhileScanning(DevMonSession& session);

}  // namespace dm
