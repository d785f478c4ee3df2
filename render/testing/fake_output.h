// A stand-in output library and printer for tests of the render module,
// installed through the platform seam: loading the output library yields
// fake entries that record every call and reassemble the pages, and the
// printer and host write paths collect the printer data.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/platform.h"

namespace rmtest {

// What a job came to, as tests judge it. The host-mode export answers only
// kJobCompleted (0) or kJobCancelled (1); a job that failed without being
// cancelled answers 0 and the module reports the failure through
// GetJobError. JobOutcome folds the two: the export's answer, or kJobFailed
// when it answered 0 and GetJobError reports a failure. kJobFailed is no
// value the export gives, so an export that answered anything but 0 or 1
// matches none of the three.
constexpr uint32_t kJobFailed = 0x100;
uint32_t JobOutcome(uint32_t hostResult);

struct FakePage {
  uint32_t width = 0;   // pixels
  uint32_t length = 0;  // lines
  std::vector<uint8_t> rows;  // width/8 bytes per line, 1 = black
  bool Black(uint32_t x, uint32_t y) const {
    return (rows[y * (width / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
  size_t BlackCount() const;
};

class FakeOutput {
 public:
  FakeOutput();   // installs itself (one at a time)
  ~FakeOutput();  // restores the real platform

  std::vector<std::string> calls;  // "ZStartJob", "ZStartPage 5120x6600 paper=4 copies=1", "ZOutputStrip 0 256"...
  std::vector<FakePage> pages;
  // Whether the pages keep their rows; without them (fuzz targets, which
  // never look at the pixels) a page records its size only.
  bool keepRows = true;
  // Whether `calls` and `printerData` are recorded (fuzz targets, which
  // read neither, keep them empty; the library entries still check what
  // they are handed).
  bool keepRecords = true;
  std::string printerData;     // every byte written to the printer or the host
  int failStartJob = 0;        // refuse the next n ZStartJob calls
  int failStartDoc = 0;        // refuse the next n ZStartDocEx calls
  int failStartPage = 0;       // refuse the next n ZStartPage calls
  int failEndDoc = 0;
  bool libraryMissing = false;
  std::vector<std::string> missingEntries;
  bool printerWriteFails = false;
  uint32_t writeLimit = 0;  // most bytes one printer or host write takes (0: all)
  int64_t hostCountSaid = -1;  // the count a host write reports on success (-1: the bytes it took)
  bool keepAliveWriteFails = false;  // only the keep-alive command's writes fail
  uint64_t freeDiskBytes = 1ull << 40;
  bool diskQueryFails = false;  // the free-space query fails (counts as enough space)
  bool userAnswersOk = false;  // the warning box (OK only) was shown and answered; false: it could not be shown
  int warningBoxes = 0;
  int deletedJobs = 0;
  // Host jobs: the stream is served so that the module asks for more input
  // exactly at each of these stream offsets (ascending, the job record not
  // counted); onPause then runs with the module's state as the bytes before
  // the offset left it.
  std::vector<size_t> pauses;
  std::function<void(size_t offset)> onPause;
  // What ZEndDoc hands over as the job tail.
  std::string tail = "[TAIL]";
  // Checks, from another thread, that the printer-write lock is held in
  // every library entry and every printer or host write; a call made
  // without it adds "!unlocked <what>" to `calls`. Warning boxes shown while
  // the write lock or the keep-alive lock is held add "!box under a lock".
  bool checkLocks = false;
  // Runs inside every ZOutputStrip of the fake library, between its writes.
  std::function<void()> insideStrip;
  // The library entries are those of the output library stand-in
  // (stand-ins/fm), writing PBM sheets; `pages` then comes from the printer
  // data (SheetsFromPrinterData) once the job has run.
  bool standInLibrary = false;

  size_t Count(const std::string& prefix) const;
  // The stand-in library's sheets in the printer data (keep-alive commands
  // dropped); false when the data does not read as sheets.
  bool SheetsFromPrinterData();

  // Runs a job the way the host does. Host mode: the job record (bytes 5..2703
  // of `jobInfo`) goes ahead of the stream, served in chunks of `chunk` bytes;
  // the result is the job's JobOutcome. File mode: the export's own answer
  // (the spool file's close result).
  uint32_t hostResult = 0;  // what the host-mode export answered the last RunHostJob
  uint32_t RunHostJob(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& jobInfo, uint32_t chunk);
  int32_t RunFileJob(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& jobInfo);
  // File mode with the spool file already at `spoolPath` (`jobInfo` holds
  // the whole 2704-byte record).
  int32_t PostFileJob(const std::string& spoolPath, const std::vector<uint8_t>& jobInfo);

  static FakeOutput* current;
};

// The keep-alive command as it reaches the printer.
std::string KeepAliveBytes();

// How often `needle` occurs in `hay`, overlapping occurrences included.
size_t Occurrences(const std::string& hay, const std::string& needle);

// A 2704-byte job record with the given copies and collation.
std::vector<uint8_t> JobRecord(int32_t copies = 1, int32_t collate = 0);

}  // namespace rmtest
