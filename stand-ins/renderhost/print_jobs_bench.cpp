// Whole multi-page Ghostscript jobs printed through the render module in this
// process, as the rendering host prints them (host mode), with the output
// library stand-in checking every strip and the printer data discarded.
//
// The page kinds and their PostScript files are listed in scripts/page-kinds;
// Ghostscript (pxlmono, Letter, 600 dpi) writes each kind's jobs of 1 and 20
// pages once per run. Per job the counters give milliseconds per page, split
// into interpretation (reading the stream, attributes, graphics state, path
// building), band recording (the painting operators: scan conversion into
// band commands) and print-time rendering (EndPage: rendering and packing
// the bands, playing them into strips, handing the strips over).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/host_interface.h"
#include "base/platform.h"
#include "fm_engine.h"
#include "host_files.h"
#include "host_options.h"
#include "job/fm_interface.h"
#include "job/job_driver.h"
#include "job/render_exports.h"
#include "job_preamble.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPageCounts[] = {1, 20};

// ---- Where the time goes: the main loop's operator probe.

enum Phase : uint8_t { kInterpretation, kRecording, kPrinting };

struct PhaseClock {
  std::array<uint8_t, 256> phaseOf{};
  Clock::time_point started;
  Clock::duration spent[3]{};

  PhaseClock() {
    // The operators that paint; EndPage prints the page.
    for (uint8_t tag : {0x86, 0x96, 0x98, 0x9E, 0xA0, 0xA2, 0xA8, 0xB1, 0xB9}) phaseOf[tag] = kRecording;
    phaseOf[0x44] = kPrinting;
  }
};
PhaseClock g_clock;

void Probe(uint8_t tag, bool begin) {
  Phase phase = Phase(g_clock.phaseOf[tag]);
  if (phase == kInterpretation) return;
  if (begin) {
    g_clock.started = Clock::now();
  } else {
    g_clock.spent[phase] += Clock::now() - g_clock.started;
  }
}

// ---- The output library stand-in, bound through the platform seam.

fmstandin::Engine g_engine;
int g_pages = 0;
int g_refused = 0;  // entry calls the library refused

int16_t Counted(int16_t result) {
  if (result == 0) ++g_refused;
  return result;
}
int16_t FM_CALL ZStartJob() { return Counted(g_engine.StartJob()); }
int16_t FM_CALL ZStartDoc() { return Counted(g_engine.StartDoc()); }
int16_t FM_CALL ZStartDocEx(fm::WriteCallback out, const void* block, uint16_t length) {
  return Counted(g_engine.StartDocEx(out, block, length));
}
int16_t FM_CALL ZStartPage(uint32_t width, uint16_t length, uint8_t paper, uint8_t media, uint8_t o24, uint8_t o25,
                           const uint8_t* job, uint16_t copies, uint16_t cw, uint16_t cl) {
  return Counted(g_engine.StartPage(width, length, paper, media, o24, o25, job, copies, cw, cl));
}
int16_t FM_CALL ZOutputStrip(const uint8_t* rows, uint16_t first, uint32_t lines, uint32_t reserved) {
  return Counted(g_engine.OutputStrip(rows, first, lines, reserved));
}
int16_t FM_CALL ZAbortJob() { return Counted(g_engine.AbortJob()); }
int16_t FM_CALL ZEndPage() {
  ++g_pages;
  return Counted(g_engine.EndPage());
}
int16_t FM_CALL ZEndDoc() { return Counted(g_engine.EndDoc()); }
int16_t FM_CALL ZGetLastError() { return g_engine.GetLastError(); }
int16_t FM_CALL ZQueryPrintStatus() { return g_engine.QueryPrintStatus(); }
int16_t FM_CALL ZEndJob() { return Counted(g_engine.EndJob()); }

int g_library;
void* LoadLibrary(const char*) { return &g_library; }
void* FindSymbol(void*, const char* name) {
  static const std::map<std::string, void*> entries = {
      {"ZStartJob", reinterpret_cast<void*>(ZStartJob)},
      {"ZStartDoc", reinterpret_cast<void*>(ZStartDoc)},
      {"ZStartDocEx", reinterpret_cast<void*>(ZStartDocEx)},
      {"ZStartPage", reinterpret_cast<void*>(ZStartPage)},
      {"ZOutputStrip", reinterpret_cast<void*>(ZOutputStrip)},
      {"ZAbortJob", reinterpret_cast<void*>(ZAbortJob)},
      {"ZEndPage", reinterpret_cast<void*>(ZEndPage)},
      {"ZEndDoc", reinterpret_cast<void*>(ZEndDoc)},
      {"ZGetLastError", reinterpret_cast<void*>(ZGetLastError)},
      {"ZQueryPrintStatus", reinterpret_cast<void*>(ZQueryPrintStatus)},
      {"ZEndJob", reinterpret_cast<void*>(ZEndJob)},
  };
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : it->second;
}
void FreeLibrary(void*) {}
bool ModuleFileName(void*, std::string* path) {
  *path = "/bench/VelmoraRP.so";
  return true;
}
bool NoDriverFolder(std::string*) { return false; }

// ---- The host: serves the job, discards the printer data.

struct Job {
  std::vector<uint8_t> stream;  // the job record's host part, then the bare stream
  size_t position = 0;
};
Job* g_job = nullptr;
uint64_t g_printerBytes = 0;

int32_t RM_CALL HostRead(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  size_t n = std::min<size_t>({capacity, rm::kInputBufferSize, g_job->stream.size() - g_job->position});
  std::memcpy(buffer, g_job->stream.data() + g_job->position, n);
  g_job->position += n;
  *length = uint32_t(n);
  return 1;
}

int32_t RM_CALL HostWrite(const void*, uint32_t length, uint32_t* written) {
  g_printerBytes += length;
  if (written) *written = length;
  return 1;
}

// ---- The jobs.

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Where the jobs are written; removed when the program ends.
struct WorkFolder {
  fs::path path = fs::temp_directory_path() / ("print-jobs-bench-" + std::to_string(getpid()));
  WorkFolder() { fs::create_directories(path); }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& WorkPath() {
  static const WorkFolder folder;
  return folder.path;
}

// `pages` pages of the kind's files, taken in turn, as Ghostscript's job;
// empty (with `error`) when Ghostscript fails.
std::vector<uint8_t> MakeJob(const std::string& kind, const std::vector<std::string>& files, int pages,
                             std::string& error) {
  fs::path out = WorkPath() / (kind + "-" + std::to_string(pages) + ".pxl");
  std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=letter -r600 -sDEVICE=pxlmono -dLastPage=" +
                        std::to_string(pages) + " -sOutputFile=" + Quoted(out.string());
  for (int i = 0; i < pages; ++i) {
    for (const std::string& f : files) {
      command += ' ';
      command += Quoted(std::string(VX_SOURCE_DIR) + "/" + f);
    }
  }
  command += " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    error = "Ghostscript could not write the job (" + command + ")";
    return {};
  }
  std::string file;
  if (!renderhost::ReadWholeFile(out.string(), file)) {
    error = "cannot read " + out.string();
    return {};
  }
  renderhost::StreamBody body = renderhost::FindStreamBody(file);
  std::vector<uint8_t> record = renderhost::BuildJobRecord(renderhost::HostOptions{}, "", 0);
  std::vector<uint8_t> stream(record.begin() + rm::job::kHostRecordStart, record.end());
  const auto* bare = reinterpret_cast<const uint8_t*>(file.data()) + body.offset;
  stream.insert(stream.end(), bare, bare + body.length);
  return stream;
}

void PrintJob(benchmark::State& state, const std::string& kind, const std::vector<std::string>& files,
              int pages) {
  std::string error;
  Job job;
  job.stream = MakeJob(kind, files, pages, error);
  if (job.stream.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  rm::ResetPlatform();
  rm::g_platform.loadLibrary = LoadLibrary;
  rm::g_platform.findSymbol = FindSymbol;
  rm::g_platform.freeLibrary = FreeLibrary;
  rm::g_platform.moduleFileName = ModuleFileName;
  rm::g_platform.printerDriverDirectory = NoDriverFolder;
  rm::OperatorProbe = Probe;
  g_job = &job;
  g_clock = PhaseClock();
  Clock::duration total{};
  int64_t printed = 0;
  for (auto _ : state) {
    g_engine.Reset();
    g_pages = 0;
    g_refused = 0;
    job.position = std::min<size_t>(job.stream.size(), rm::kInputBufferSize);
    Clock::time_point start = Clock::now();
    uint32_t result = rm::PostHostJob(HostRead, HostWrite, job.stream.data(), uint32_t(job.position));
    total += Clock::now() - start;
    // The result says only whether printing was cancelled; a failure is
    // the error report's.
    rm::XlJobError why{};
    const bool failed = rm::GetJobError(&why) != 0;
    if (result != rm::kJobCompleted || failed || g_refused != 0 || g_pages != pages) {
      std::string text = "job result " + std::to_string(result) + ", " + std::to_string(g_pages) + " pages, " +
                         std::to_string(g_refused) + " refused library calls (" + why.name + ")";
      state.SkipWithError(text.c_str());
      break;
    }
    printed += g_pages;
  }
  rm::OperatorProbe = nullptr;
  g_job = nullptr;
  rm::ResetPlatform();
  if (printed == 0) return;
  auto perPage = [&](Clock::duration d) {
    return benchmark::Counter(std::chrono::duration<double, std::milli>(d).count() / double(printed));
  };
  Clock::duration interpretation = total - g_clock.spent[kRecording] - g_clock.spent[kPrinting];
  state.counters["page_ms"] = perPage(total);
  state.counters["interpret_ms"] = perPage(interpretation);
  state.counters["record_ms"] = perPage(g_clock.spent[kRecording]);
  state.counters["print_ms"] = perPage(g_clock.spent[kPrinting]);
  state.counters["pages"] = benchmark::Counter(double(pages));
}

// One benchmark per kind and page count, from scripts/page-kinds.
int RegisterPrintJobs() {
  std::ifstream kinds(std::string(VX_SOURCE_DIR) + "/scripts/page-kinds");
  std::string line;
  while (std::getline(kinds, line)) {
    std::istringstream fields(line);
    std::string kind, file;
    if (!(fields >> kind) || kind[0] == '#') continue;
    std::vector<std::string> files;
    while (fields >> file) files.push_back(file);
    for (int pages : kPageCounts) {
      std::string name = "PrintJob/" + kind + "/" + std::to_string(pages) + "pages";
      benchmark::RegisterBenchmark(name.c_str(), [kind, files, pages](benchmark::State& state) {
        PrintJob(state, kind, files, pages);
      })->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  return 0;
}
const int g_registered = RegisterPrintJobs();

}  // namespace
