/*
 * Carries each output job through the states idle, job, document and page, writing a job header,
 * PBM sheets and a job tail through the caller's callback. An entry builds its log text, lets
 * Refused turn the call away, checks state and arguments, and leaves through Finish, which records
 * the error and the log line. While a page is open, nextLine_ marks how much of it is written;
 * gaps are filled with zero rows, so a page that ends normally has as many lines as its header
 * says. When the callback returns 0, OutputRefused falls back to the job state.
 */
#include "fm_engine.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "fm_format.h"
#include "fm_logfile_p.h"

namespace fmstandin {
namespace {

constexpr size_t kLogLimit = 16u << 20;         // the in-memory log stops growing here
constexpr uint32_t kWriteChunk = 4u << 20;      // strips go out in whole rows up to this size
constexpr uint32_t kWhiteChunk = 64u << 10;

// FailNext accepts only these names. The names passed to Refused must match them, or a requested
// failure would never be found.
constexpr std::string_view kEntries[] = {
    "ZStartDoc", "ZStartDocEx", "ZStartPage", "ZOutputStrip", "ZAbortJob", "ZEndPage",
    "ZEndDoc", "ZGetLastError", "ZQueryPrintStatus", "ZStartJob", "ZEndJob",
};

std::string Format(const char* format, auto... values) {
  // snprintf cuts longer text at 319 characters plus the terminator.
  char buffer[320];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

}  // namespace

void AppendToLogFile(const std::string& line) {
  std::string path = LogFilePath();
  if (path.empty()) return;
  // Opened for append and closed again for each line, so the text has left the process before the
  // entry returns. A file that cannot be opened is skipped without affecting the call's result.
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

bool Engine::TakeInjectedFailure(std::string_view entry) {
  auto it = failures_.find(entry);
  if (it == failures_.end() || it->second <= 0) return false;
  // Erasing at 0 keeps only live requests in the map: a count of 2 fails two calls, and the second
  // one removes the entry.
  if (--it->second == 0) failures_.erase(it);
  return true;
}

int16_t Engine::Finish(const std::string& call, int16_t result, Error error, std::string_view reason) {
  // A success passes kNoError and must not overwrite the code, so the caller can still ask for it
  // after later calls that worked.
  if (error != kNoError) lastError_ = error;
  std::string line = call + " -> " + std::to_string(result);
  if (!reason.empty()) {
    line += ' ';
    line += reason;
  }
  line += '\n';
  // The first line that does not fit adds the marker and closes the in-memory log for good, even
  // to shorter lines that would still fit. The marker may carry the log slightly past the limit.
  // The log file goes on receiving lines.
  if (!logFull_) {
    if (log_.size() + line.size() <= kLogLimit) {
      log_ += line;
    } else {
      log_ += "call log full\n";
      logFull_ = true;
    }
  }
  AppendToLogFile(line);
  return result;
}

// The module has given up on the job once its callback refuses data: the
// document is dropped, so that the job can still end and the next one start.
int16_t Engine::OutputRefused(const std::string& call) {
  // When StartDocEx fails on the job header the state is still kJob and stays so; from a document
  // or page it drops back to kJob, where EndJob and a new StartDocEx are accepted.
  if (state_ == State::kDocument || state_ == State::kPage) state_ = State::kJob;
  out_ = nullptr;
  return Finish(call, 0, kOutputRefused, "output refused; document dropped");
}

bool Engine::Write(const void* data, uint32_t length, uint8_t kind) {
  // Raised only while the callback runs, so that an entry called from inside it is caught by
  // Refused.
  inCallback_ = true;
  int32_t ok = out_(data, length, kind);
  inCallback_ = false;
  return ok != 0;
}

bool Engine::WriteWhiteLines(uint32_t count) {
  if (count == 0) return true;
  // StartPage demands a positive multiple of 8 pixels, so rowBytes_ is at least 1 here. A width of
  // 5104 gives 638-byte rows and 65536 / 638 = 102 lines per write; a row larger than the chunk
  // goes out singly.
  uint32_t linesPerWrite = std::max<uint32_t>(1, kWhiteChunk / rowBytes_);
  // The buffer only grows and holds nothing but zeros, which PBM shows as white, so it is reused
  // for later gaps and pages.
  if (white_.size() < size_t(linesPerWrite) * rowBytes_) white_.assign(size_t(linesPerWrite) * rowBytes_, 0);
  while (count > 0) {
    uint32_t lines = std::min(count, linesPerWrite);
    if (!Write(white_.data(), lines * rowBytes_, fm::kPageData)) return false;
    count -= lines;
    nextLine_ += lines;
  }
  return true;
}

// Every entry starts the same way: refused while the library is inside the
// output callback (a re-entrant call), and refused when a failure was asked
// for. Neither changes the state.
std::optional<int16_t> Engine::Refused(std::string_view entry, const std::string& call) {
  // Checked before the injected failures, so a re-entrant call does not use up a failure meant for
  // an ordinary one.
  if (inCallback_) return Finish(call, 0, kCallingOrder, "called from the output callback");
  if (TakeInjectedFailure(entry)) return Finish(call, 0, kInjected, "injected failure");
  return std::nullopt;
}

int16_t Engine::StartJob() {
  std::string call = "ZStartJob()";
  if (auto refused = Refused("ZStartJob", call)) return *refused;
  // The module starts the job again after a failed page start and once per
  // session; an open document is dropped, an open sheet is not.
  if (state_ == State::kPage) return Finish(call, 0, kCallingOrder, "a page is open");
  // Also reached from an open document, which then gets no tail block.
  state_ = State::kJob;
  out_ = nullptr;
  return Finish(call, 1);
}

int16_t Engine::StartDoc() {
  std::string call = "ZStartDoc()";
  if (auto refused = Refused("ZStartDoc", call)) return *refused;
  return Finish(call, 0, kUnsupported, "not supported: no output callback");
}

int16_t Engine::StartDocEx(fm::WriteCallback out, const void* docBlock, uint16_t docLength) {
  std::string call = Format("ZStartDocEx(out=%s, docLength=%u)", out ? "set" : "null", unsigned(docLength));
  if (auto refused = Refused("ZStartDocEx", call)) return *refused;
  if (state_ != State::kJob) return Finish(call, 0, kCallingOrder, "no job started or a document is open");
  if (!out) return Finish(call, 0, kBadArgument, "no output callback");
  // Only the presence of the block is checked; its bytes are not read.
  if (docLength > 0 && !docBlock) return Finish(call, 0, kBadArgument, "no document block");
  // Must be set before Write, which calls through it. The state moves on only once the header is
  // accepted.
  out_ = out;
  if (!Write(kJobHeader.data(), uint32_t(kJobHeader.size()), fm::kJobHeader)) return OutputRefused(call);
  state_ = State::kDocument;
  return Finish(call, 1);
}

int16_t Engine::StartPage(uint32_t widthPixels, uint16_t lengthLines, uint8_t paperCode, uint8_t mediaType,
                          uint8_t option24, uint8_t option25, const uint8_t* jobBytes1124, uint16_t copies,
                          uint16_t customWidth, uint16_t customLength) {
  std::string resolution = jobBytes1124 ? std::to_string(jobBytes1124[0]) : "null";
  std::string call = Format(
      "ZStartPage(width=%u, length=%u, paper=%u, media=%u, option24=%u, option25=%u, resolution=%s, "
      "copies=%u, customWidth=%u, customLength=%u)",
      unsigned(widthPixels), unsigned(lengthLines), unsigned(paperCode), unsigned(mediaType), unsigned(option24),
      unsigned(option25), resolution.c_str(), unsigned(copies), unsigned(customWidth), unsigned(customLength));
  if (auto refused = Refused("ZStartPage", call)) return *refused;
  if (state_ != State::kDocument) return Finish(call, 0, kCallingOrder, "no document open or a page is open");
  // PBM packs eight pixels into a byte, so whole bytes need no padding bits, and the later
  // divisions by rowBytes_ cannot meet 0.
  if (widthPixels == 0 || widthPixels % 8 != 0 || widthPixels > kMaxWidthPixels)
    return Finish(call, 0, kBadArgument, "width is not a positive multiple of 8 within the limit");
  if (lengthLines == 0) return Finish(call, 0, kBadArgument, "length is 0");
  if (!jobBytes1124) return Finish(call, 0, kBadArgument, "no job bytes");
  std::string header = Format("P4\n%u %u\n", unsigned(widthPixels), unsigned(lengthLines));
  if (!Write(header.data(), uint32_t(header.size()), fm::kPageData))
    return OutputRefused(call);
  rowBytes_ = widthPixels / 8;
  pageLines_ = lengthLines;
  nextLine_ = 0;
  state_ = State::kPage;
  return Finish(call, 1);
}

int16_t Engine::OutputStrip(const uint8_t* rows, uint16_t firstLine, uint32_t lineCount, uint32_t reserved) {
  std::string call = Format("ZOutputStrip(first=%u, lines=%u, reserved=%u)", unsigned(firstLine),
                            unsigned(lineCount), unsigned(reserved));
  if (auto refused = Refused("ZOutputStrip", call)) return *refused;
  if (state_ != State::kPage) return Finish(call, 0, kCallingOrder, "no page open");
  if (reserved != 0) return Finish(call, 0, kBadArgument, "reserved argument is not 0");
  if (lineCount > 0 && !rows) return Finish(call, 0, kBadArgument, "no rows");
  if (firstLine < nextLine_) return Finish(call, 0, kStripOrder, "strip overlaps lines already written");
  // Added in 64 bits because the sum could wrap: 10 + 0xFFFFFFFF would become 9 in 32 bits and
  // pass as inside the page.
  if (uint64_t(firstLine) + lineCount > pageLines_) return Finish(call, 0, kStripBounds, "strip reaches past the page");
  if (!WriteWhiteLines(firstLine - nextLine_)) return OutputRefused(call);
  uint32_t linesPerWrite = std::max<uint32_t>(1, kWriteChunk / rowBytes_);
  for (uint32_t done = 0; done < lineCount;) {
    uint32_t lines = std::min(lineCount - done, linesPerWrite);
    if (!Write(rows + size_t(done) * rowBytes_, lines * rowBytes_, fm::kPageData))
      return OutputRefused(call);
    done += lines;
    // Advanced after each accepted write, so it counts only lines the callback took.
    nextLine_ += lines;
  }
  return Finish(call, 1);
}

// Has no state check: it answers 1 even when idle, and writes no tail.
int16_t Engine::AbortJob() {
  std::string call = "ZAbortJob()";
  if (auto refused = Refused("ZAbortJob", call)) return *refused;
  // Whatever was written stays written; a sheet in progress stays incomplete.
  state_ = State::kIdle;
  out_ = nullptr;
  return Finish(call, 1);
}

int16_t Engine::EndPage() {
  std::string call = "ZEndPage()";
  if (auto refused = Refused("ZEndPage", call)) return *refused;
  if (state_ != State::kPage) return Finish(call, 0, kCallingOrder, "no page open");
  // Lines never sent go out as white to match the length in the page header. OutputStrip's bounds
  // check keeps nextLine_ from passing pageLines_.
  if (!WriteWhiteLines(pageLines_ - nextLine_)) return OutputRefused(call);
  state_ = State::kDocument;
  return Finish(call, 1);
}

int16_t Engine::EndDoc() {
  std::string call = "ZEndDoc()";
  if (auto refused = Refused("ZEndDoc", call)) return *refused;
  if (state_ != State::kDocument) return Finish(call, 0, kCallingOrder, "no document open or a page is open");
  if (!Write(kJobTail.data(), uint32_t(kJobTail.size()), fm::kJobTail)) return OutputRefused(call);
  // Back to the job rather than idle, so another document can follow before EndJob.
  state_ = State::kJob;
  out_ = nullptr;
  return Finish(call, 1);
}

int16_t Engine::GetLastError() {
  std::string call = "ZGetLastError()";
  if (auto refused = Refused("ZGetLastError", call)) return *refused;
  // Passes no error to Finish, so reading the code leaves it in place, though the query itself is
  // logged.
  return Finish(call, lastError_);
}

int16_t Engine::QueryPrintStatus() {
  std::string call = "ZQueryPrintStatus()";
  if (auto refused = Refused("ZQueryPrintStatus", call)) return *refused;
  return Finish(call, 1);
}

int16_t Engine::EndJob() {
  std::string call = "ZEndJob()";
  if (auto refused = Refused("ZEndJob", call)) return *refused;
  if (state_ != State::kJob) return Finish(call, 0, kCallingOrder, "no job started or a document is open");
  state_ = State::kIdle;
  return Finish(call, 1);
}

void Engine::Reset() {
  // Replacing the engine now would clear the callback flag and the page state underneath the entry
  // that is still running.
  if (inCallback_) return;
  *this = Engine();
}

bool Engine::FailNext(std::string_view entry, int32_t count) {
  if (std::find(std::begin(kEntries), std::end(kEntries), entry) == std::end(kEntries)) return false;
  if (count <= 0) {
    failures_.erase(std::string(entry));
  } else {
    // Replaces an earlier request instead of adding to it: asking for 2 and then 1 fails one call.
    failures_[std::string(entry)] = count;
  }
  return true;
}

}  // namespace fmstandin
