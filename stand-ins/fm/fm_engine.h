// The stand-in output library's state machine: checks the calling order and
// the strips, writes the sheets as PBM images through the output callback
// (fm_format.h), keeps a call log and can be told to fail chosen entries.
//
// The exported entries (fm_exports.cpp) forward to one engine; the test-only
// render module links an engine of its own.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/fm_interface.h"

namespace fmstandin {

// Codes answered by ZGetLastError; the code stays until the next failure or
// Reset.
enum Error : int16_t {
  kNoError = 0,
  kCallingOrder = 1,  // entry called in the wrong state
  kBadArgument = 2,
  kStripBounds = 3,   // strip reaches past the page
  kStripOrder = 4,    // strip overlaps lines already written or comes back up the page
  kOutputRefused = 5, // the output callback returned 0; the document is dropped
  kInjected = 6,      // failure asked for with FailNext
  kUnsupported = 7,
};

class Engine {
 public:
  int16_t StartJob();
  int16_t StartDoc();
  int16_t StartDocEx(fm::WriteCallback out, const void* docBlock, uint16_t docLength);
  int16_t StartPage(uint32_t widthPixels, uint16_t lengthLines, uint8_t paperCode, uint8_t mediaType,
                    uint8_t option24, uint8_t option25, const uint8_t* jobBytes1124, uint16_t copies,
                    uint16_t customWidth, uint16_t customLength);
  int16_t OutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lineCount, uint32_t reserved);
  int16_t AbortJob();
  int16_t EndPage();
  int16_t EndDoc();
  int16_t GetLastError();
  int16_t QueryPrintStatus();
  int16_t EndJob();

  // One line per entry call: "Name(arguments) -> result[ reason]".
  const std::string& CallLog() const { return log_; }
  // Back to the state of a new library: no job, empty log, no failures asked.
  void Reset();
  // The next `count` calls of `entry` fail (return 0, change nothing).
  // False for a name that is not one of the eleven entries.
  bool FailNext(std::string_view entry, int32_t count);

 private:
  enum class State { kIdle, kJob, kDocument, kPage };

  bool TakeInjectedFailure(std::string_view entry);
  std::optional<int16_t> Refused(std::string_view entry, const std::string& call);
  int16_t Finish(const std::string& call, int16_t result, Error error = kNoError, std::string_view reason = {});
  int16_t OutputRefused(const std::string& call);
  bool Write(const void* data, uint32_t length, uint8_t kind);
  bool WriteWhiteLines(uint32_t count);

  State state_ = State::kIdle;
  fm::WriteCallback out_ = nullptr;
  uint32_t rowBytes_ = 0;
  uint32_t pageLines_ = 0;
  uint32_t nextLine_ = 0;  // first line not yet written
  Error lastError_ = kNoError;
  bool inCallback_ = false;
  std::map<std::string, int32_t, std::less<>> failures_;
  std::string log_;
  bool logFull_ = false;
  std::vector<uint8_t> white_;
};

// Appends one call-log line to the file named by MOLBYFM_LOG, when set.
void AppendToLogFile(const std::string& line);

}  // namespace fmstandin
