// A test-only render module for renderhost's tests. It interprets nothing:
// it takes the job record and the stream as a render module does (host
// callbacks or spool file) and prints two sheets through the stand-in output
// library's engine: sheet 1 is the 2704-byte job record as rows of 8 bytes
// (64 x 338), sheet 2 the stream it received, 64 bytes per row (512 pixels
// wide), the last row padded with 0.
//
// It answers as the render module does: 0, or 1 for a cancelled host-mode
// job; a failure is read through PCLXL_GetJobError. A stream beginning with
// one of these words makes the job fail:
//   FAKE-ERROR  result 0, PCLXL_GetJobError reports IllegalTag in KERNEL at operator 7
//   FAKE-CANCEL result 1 (host mode: cancelled), no error report
//   FAKE-QUIET  result 2 (a result the module never gives), no error report
//   FAKE-REASON result 0, PCLXL_GetJobError reports a reason without an error code
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/host_interface.h"
#include "fake_printer_p.h"
#include "fm_engine.h"
#include "job/render_exports.h"

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr uint32_t kRecordWidth = 64;
constexpr uint32_t kStreamWidth = 512;
constexpr uint32_t kStripLines = 256;

rm::HostWriteFn g_hostWrite = nullptr;
void* g_printer = nullptr;
bool g_hasError = false;
rm::XlJobError g_error{};

int32_t FM_CALL WriteToPrinter(const void* data, uint32_t length, uint8_t) {
  if (length == 0) return 1;
  if (g_hostWrite) {
    uint32_t written = 0;
    return g_hostWrite(data, length, &written) != 0 ? 1 : 0;
  }
  return fakemodule::WritePrinterData(g_printer, data, length) ? 1 : 0;
}

bool PrintSheet(fmstandin::Engine& fm, const std::string& bytes, uint32_t width, const uint8_t* record) {
  uint32_t rowBytes = width / 8;
  uint32_t lines = uint32_t((bytes.size() + rowBytes - 1) / rowBytes);
  if (lines == 0 || lines > 65535) return false;
  std::string rows = bytes;
  rows.resize(size_t(lines) * rowBytes, '\0');
  if (fm.StartPage(width, uint16_t(lines), 0, 0, 0, 0, record + rm::job::kResolutionMode, 1, 0, 0) != 1) return false;
  for (uint32_t first = 0; first < lines; first += kStripLines) {
    uint32_t n = std::min(kStripLines, lines - first);
    fm.OutputStrip(reinterpret_cast<const uint8_t*>(rows.data()) + size_t(first) * rowBytes, uint16_t(first), n, 0);
  }
  return fm.EndPage() == 1;
}

void SetError(const char* name, const char* subsystem, uint32_t position) {
  g_hasError = true;
  g_error = {};
  g_error.code = 29;
  g_error.subsystem = 1;
  g_error.operatorPosition = position;
  std::snprintf(g_error.name, sizeof g_error.name, "%s", name);
  std::snprintf(g_error.subsystemName, sizeof g_error.subsystemName, "%s", subsystem);
}

// Prints the two sheets and answers with the result the stream asks for.
uint32_t RunJob(const uint8_t* record, const std::string& stream) {
  fmstandin::Engine fm;
  bool printed = fm.StartJob() == 1 && fm.StartDocEx(WriteToPrinter, record + 68, 0) == 1 &&
                 PrintSheet(fm, std::string(reinterpret_cast<const char*>(record), rm::job::kSize), kRecordWidth,
                            record) &&
                 (stream.empty() || PrintSheet(fm, stream, kStreamWidth, record)) && fm.EndDoc() == 1 &&
                 fm.EndJob() == 1;
  std::string_view s(stream);
  if (s.starts_with("FAKE-ERROR")) {
    SetError("IllegalTag", "KERNEL", 7);
    return 0;
  }
  if (s.starts_with("FAKE-CANCEL")) return 1;
  if (s.starts_with("FAKE-QUIET")) return 2;
  if (s.starts_with("FAKE-REASON")) {
    SetError("output library refused the job", "", 0);
    g_error.code = 0;
    g_error.subsystem = 0;
    return 0;
  }
  if (!printed) SetError("FakeOutputFailed", "FAKE", 0);
  return 0;
}

}  // namespace

FAKE_EXPORT uint32_t RM_CALL xl_PCL6C_PostToRenderModule(rm::HostReadFn read, rm::HostWriteFn write, void*, void*,
                                                         const uint8_t* firstBlock, uint32_t firstBlockLength) {
  g_hasError = false;
  if (!read || !write || (!firstBlock && firstBlockLength > 0) || firstBlockLength > rm::kInputBufferSize) {
    SetError("BadHostCall", "FAKE", 0);
    return 0;
  }
  std::string stream(reinterpret_cast<const char*>(firstBlock), firstBlockLength);
  std::string buffer(rm::kInputBufferSize, '\0');
  for (;;) {
    uint32_t length = 0xFFFFFFFFu;
    read(reinterpret_cast<uint8_t*>(buffer.data()), rm::kInputBufferSize, &length);
    if (length == 0) break;
    if (length > rm::kInputBufferSize) {
      SetError("ReadOverrun", "FAKE", 0);
      return 0;
    }
    stream.append(buffer.data(), length);
  }
  uint8_t record[rm::job::kSize] = {};
  size_t recordBytes = std::min(stream.size(), rm::job::kHostRecordBytes);
  std::memcpy(record + rm::job::kHostRecordStart, stream.data(), recordBytes);
  if (recordBytes < rm::job::kHostRecordBytes) {
    SetError("ShortJobRecord", "FAKE", 0);
    return 0;
  }
  g_hostWrite = write;
  uint32_t result = RunJob(record, stream.substr(rm::job::kHostRecordBytes));
  g_hostWrite = nullptr;
  return result;
}

FAKE_EXPORT int32_t RM_CALL PCLXL_PostToRenderModule(void* printer, const char* spoolPath, void* jobInfo) {
  g_hasError = false;
  if (!printer || !spoolPath || !jobInfo) return 1;
  const uint8_t* record = static_cast<const uint8_t*>(jobInfo);
  if (!std::memchr(record + rm::job::kPrinterName, 0, rm::job::kSize - rm::job::kPrinterName) ||
      record[rm::job::kPrinterName] == 0) {
    SetError("NoPrinterName", "FAKE", 0);
    return 0;
  }
  FILE* spool = std::fopen(spoolPath, "rb");
  if (!spool) return 1;
  std::string stream;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, spool)) > 0) stream.append(chunk, n);
  std::fclose(spool);
  g_printer = printer;
  int32_t result = int32_t(RunJob(record, stream));
  g_printer = nullptr;
  return result;
}

FAKE_EXPORT int32_t RM_CALL PCLXL_GetJobError(rm::XlJobError* out) {
  if (!g_hasError || !out) return 0;
  *out = g_error;
  return 1;
}
