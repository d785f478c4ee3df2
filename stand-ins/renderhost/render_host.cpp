#include "render_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "base/host_interface.h"
#include "host_files.h"
#include "host_options.h"
#include "host_platform.h"
#include "job/render_exports.h"
#include "job_preamble.h"
#include "printer_pages.h"

namespace renderhost {
namespace {

namespace fs = std::filesystem;

// The module's report of what ended the last job (by-name export
// PCLXL_GetJobError): 1 when the last job ended with an error, `out` filled.
using GetJobErrorFn = int32_t(RM_CALL*)(rm::XlJobError* out);

enum ExitStatus { kCompleted = 0, kJobFailed = 1, kHostFailed = 2, kBadPrinterData = 3 };

// The printer data as the job writes it: appended to printer.out (unless
// `sheetsOnly`), and each sheet written to page-NNN.pbm row by row as the
// rows come (a sheet cut short leaves no file). Holds no sheet: only the
// bytes in flight.
class PrinterOutput final : public RowSink {
 public:
  PrinterOutput(const fs::path& outDir, bool sheetsOnly, std::ostream& out)
      : dir_(outDir), out_(out), keepRaw_(!sheetsOnly), reader_(static_cast<RowSink&>(*this)) {}
  ~PrinterOutput() {
    if (raw_) std::fclose(raw_);
    Abandon();
  }
  PrinterOutput(const PrinterOutput&) = delete;
  PrinterOutput& operator=(const PrinterOutput&) = delete;

  // False when the data could not be kept (out of memory).
  bool Write(std::string_view data) {
    OpenRaw();
    if (raw_ && std::fwrite(data.data(), 1, data.size(), raw_) != data.size()) rawFailed_ = true;
    if (reader_.Write(data)) return true;
    lost_ = true;
    return false;
  }
  bool Lost() const { return lost_; }

  // The end of the printer data: kCompleted, or kBadPrinterData when it did
  // not read as sheets.
  int Finish(std::ostream& err) {
    OpenRaw();
    bool rawOk = !keepRaw_ || (raw_ && !rawFailed_);
    if (raw_) rawOk = std::fclose(raw_) == 0 && rawOk;
    raw_ = nullptr;
    if (!rawOk) err << "renderhost: cannot write " << (dir_ / "printer.out").string() << "\n";
    SplitResult split = reader_.Finish();
    if (!split.error.empty()) {
      err << "renderhost: printer data: " << split.error << "\n";
      return kBadPrinterData;
    }
    return kCompleted;
  }

 private:
  void OpenRaw() {
    if (!keepRaw_ || rawOpened_) return;
    rawOpened_ = true;
    raw_ = std::fopen((dir_ / "printer.out").string().c_str(), "wb");
  }

  // The sheet's file, from its header on.
  bool Begin(uint32_t width, uint32_t height) override {
    char name[32];
    std::snprintf(name, sizeof name, "page-%03zu.pbm", number_ + 1);
    sheetPath_ = (dir_ / name).string();
    sheet_ = std::fopen(sheetPath_.c_str(), "wb");
    if (!sheet_) return false;
    PageImage shape;
    shape.width = width;
    shape.height = height;
    const std::string header = PbmHeader(shape);
    width_ = width;
    height_ = height;
    return std::fwrite(header.data(), 1, header.size(), sheet_) == header.size();
  }
  bool Rows(const uint8_t* bytes, size_t count) override {
    return std::fwrite(bytes, 1, count, sheet_) == count;
  }
  bool End() override {
    const bool ok = std::fclose(sheet_) == 0;
    sheet_ = nullptr;
    if (!ok) {
      std::error_code ec;
      fs::remove(sheetPath_, ec);
      return false;
    }
    out_ << "page " << ++number_ << ": " << width_ << " x " << height_ << "\n";
    return true;
  }
  void Abandon() override {
    if (!sheet_) return;
    std::fclose(sheet_);
    sheet_ = nullptr;
    std::error_code ec;
    fs::remove(sheetPath_, ec);
  }

  fs::path dir_;
  std::ostream& out_;
  const bool keepRaw_;
  FILE* raw_ = nullptr;  // printer.out, opened at the first write
  bool rawOpened_ = false;
  bool rawFailed_ = false;
  bool lost_ = false;
  size_t number_ = 0;  // sheets written
  FILE* sheet_ = nullptr;  // the sheet being written
  std::string sheetPath_;
  uint32_t width_ = 0, height_ = 0;
  SheetReader reader_;
};

// The bare stream of the job file, read in order from its first byte.
class JobBody {
 public:
  JobBody(std::FILE* file, uint64_t offset, uint64_t length) : file_(file), offset_(offset), left_(length) {}
  uint64_t Left() const { return left_; }
  // Up to `n` next bytes into `buffer`; the count read (0 at the end or
  // when the file cannot be read).
  size_t Read(uint8_t* buffer, size_t n) {
    if (!started_) {
      started_ = true;
      if (std::fseek(file_, long(offset_), SEEK_SET) != 0) left_ = 0;
    }
    n = size_t(std::min<uint64_t>(n, left_));
    size_t got = n ? std::fread(buffer, 1, n, file_) : 0;
    left_ = got < n ? 0 : left_ - got;
    return got;
  }
  // The whole stream into a new file at `path`.
  bool CopyTo(const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::vector<uint8_t> block(1u << 20);
    bool ok = true;
    while (ok && left_ > 0) {
      size_t n = Read(block.data(), block.size());
      ok = n > 0 && std::fwrite(block.data(), 1, n, out) == n;
    }
    return std::fclose(out) == 0 && ok;
  }

 private:
  std::FILE* file_;
  uint64_t offset_;
  uint64_t left_;
  bool started_ = false;
};

// Host mode: the stream the module reads through the callbacks (the job
// record's host part, then the job's stream), and where the printer data it
// writes back goes. One render call at a time.
struct HostStream {
  std::string_view record;
  size_t recordTaken = 0;
  JobBody* body = nullptr;
  uint32_t chunk = rm::kInputBufferSize;
  PrinterOutput* output = nullptr;

  // Copies up to `n` next bytes; the count copied.
  size_t Take(uint8_t* buffer, size_t n) {
    size_t fromRecord = std::min(n, record.size() - recordTaken);
    std::memcpy(buffer, record.data() + recordTaken, fromRecord);
    recordTaken += fromRecord;
    return fromRecord + body->Read(buffer + fromRecord, n - fromRecord);
  }
};
HostStream* g_stream = nullptr;

int32_t RM_CALL HostRead(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  if (!length) return 0;
  *length = 0;
  if (!g_stream || !buffer) return 0;
  *length = uint32_t(g_stream->Take(buffer, std::min<size_t>(g_stream->chunk, capacity)));
  return 1;
}

int32_t RM_CALL HostWrite(const void* data, uint32_t length, uint32_t* written) {
  if (written) *written = 0;
  if (!g_stream || (!data && length > 0)) return 0;
  if (!g_stream->output->Write(std::string_view(static_cast<const char*>(data), length))) return 0;
  if (written) *written = length;
  return 1;
}

// The job and queue records a host registers before its first render call.
// They live as long as the process, as the host's do.
alignas(16) uint8_t g_jobRecord[128];
alignas(16) uint8_t g_queueRecord[128];

void RegisterJobLists(LoadedModule& module) {
  auto setJob = reinterpret_cast<rm::SetManageHandleFn>(module.Find("SetJobManageHandle"));
  auto initJob = reinterpret_cast<rm::InitManageFn>(module.Find("InitJobManage"));
  auto setQueue = reinterpret_cast<rm::SetManageHandleFn>(module.Find("SetQueueManageHandle"));
  auto initQueue = reinterpret_cast<rm::InitManageFn>(module.Find("InitQueueManage"));
  if (!setJob || !initJob || !setQueue || !initQueue) return;
  std::memset(g_jobRecord, 0, sizeof g_jobRecord);
  std::memset(g_queueRecord, 0, sizeof g_queueRecord);
  if (setJob(g_jobRecord)) initJob();
  if (setQueue(g_queueRecord)) initQueue();
}

// A name field of the error report, without the blanks some names end in.
std::string FixedText(const char* text, size_t size) {
  std::string s(text, strnlen(text, size));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Whether the stream's last operator is EndSession (tag 0x42), whitespace
// bytes after it aside. A stream cut short ends elsewhere.
bool EndsWithEndSession(std::FILE* file, const StreamBody& body) {
  uint8_t tail[64];
  const size_t n = std::min<size_t>(body.length, sizeof tail);
  if (n == 0 || std::fseek(file, long(body.offset + body.length - n), SEEK_SET) != 0 ||
      std::fread(tail, 1, n, file) != n)
    return false;
  size_t end = n;
  while (end > 0 && (tail[end - 1] == 0x00 || tail[end - 1] == 0x0A || tail[end - 1] == 0x0D || tail[end - 1] == 0x20))
    --end;
  return end > 0 && tail[end - 1] == 0x42;
}

// Whether the module reports the job it ran last as failed, `error` filled
// then. The render exports' results do not say so: file mode answers the
// spool file's close result, host mode whether printing was cancelled.
bool JobErrorReported(LoadedModule& module, rm::XlJobError& error) {
  error = {};
  auto getError = reinterpret_cast<GetJobErrorFn>(module.Find("PCLXL_GetJobError"));
  return getError && getError(&error) == 1;
}

// `reported`: the module's report of the job (JobErrorReported); `job`:
// "job N: " when the file holds several; `endedEarly`: the stream stops
// before its EndSession, which the module's error alone does not say.
void ReportFailure(bool reported, const rm::XlJobError& error, bool hostMode, long result, const std::string& job,
                   bool endedEarly, std::ostream& err) {
  const char* early = endedEarly ? "; the job data ended before EndSession" : "";
  if (reported && error.code == 0) {
    // A failure that is no PCL XL error: the module names its reason.
    err << "renderhost: " << job << "the job failed: " << FixedText(error.name, sizeof error.name) << early << "\n";
  } else if (reported) {
    err << job << "PCL XL error: " << FixedText(error.name, sizeof error.name) << " subsystem "
        << FixedText(error.subsystemName, sizeof error.subsystemName) << " at operator " << error.operatorPosition
        << early << "\n";
  } else if (hostMode && result == 1) {
    err << "renderhost: " << job << "the job was cancelled" << early << "\n";
  } else {
    err << "renderhost: " << job << "the render module reported a failure (result " << result << ")" << early
        << "\n";
  }
}

// Removes the sheets of an earlier run so that none is taken for this job's.
void ClearOutputFolder(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("page-") && name.ends_with(".pbm")) fs::remove(entry.path(), ec);
  }
  fs::remove(folder / "printer.out", ec);
}

std::string TemporarySpoolPath() {
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "renderhost-%08x%08x.spl", unsigned(random()), unsigned(random()));
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = ".";
  return (folder / name).string();
}

int RunHostMode(LoadedModule& module, const HostOptions& o, JobBody& body, PrinterOutput& output,
                long& result, std::ostream& err) {
  auto post = reinterpret_cast<rm::PostToRenderModuleHostFn>(module.Find("xl_PCL6C_PostToRenderModule"));
  if (!post) {
    err << "renderhost: the render module has no export xl_PCL6C_PostToRenderModule\n";
    return kHostFailed;
  }
  std::string message;
  if (!PlaceOutputLibrary(ProgramFolder(), message)) err << "renderhost: warning: " << message << "\n";

  std::vector<uint8_t> record = BuildJobRecord(o, "", 0);
  HostStream host;
  host.record = std::string_view(reinterpret_cast<const char*>(record.data()), record.size())
                    .substr(rm::job::kHostRecordStart);
  host.body = &body;
  host.chunk = o.chunk;
  host.output = &output;
  std::vector<uint8_t> first(
      size_t(std::min<uint64_t>({host.record.size() + body.Left(), o.chunk, rm::kInputBufferSize})));
  first.resize(host.Take(first.data(), first.size()));
  g_stream = &host;
  result = long(post(HostRead, HostWrite, nullptr, nullptr, first.data(), uint32_t(first.size())));
  g_stream = nullptr;
  if (output.Lost()) err << "renderhost: printer data lost: out of memory\n";
  return kCompleted;
}

int RunFileMode(LoadedModule& module, const HostOptions& o, JobBody& body, const fs::path& outDir,
                PrinterOutput& output, long& result, std::ostream& err) {
  auto post = reinterpret_cast<rm::PostToRenderModuleFn>(module.Find("PCLXL_PostToRenderModule"));
  if (!post) {
    err << "renderhost: the render module has no export PCLXL_PostToRenderModule\n";
    return kHostFailed;
  }
  std::string spoolPath = TemporarySpoolPath();
  if (!body.CopyTo(spoolPath)) {
    err << "renderhost: cannot write the spool file " << spoolPath << "\n";
    return kHostFailed;
  }
  std::string error;
  std::unique_ptr<PrinterJob> printer = StartPrinterJob(o.printer, outDir.string(), error);
  if (!printer) {
    std::remove(spoolPath.c_str());
    err << "renderhost: " << error << "\n";
    return kHostFailed;
  }
  std::vector<uint8_t> record = BuildJobRecord(o, printer->PrinterName(), printer->SpoolerJobId());
  result = long(post(printer->Handle(), spoolPath.c_str(), record.data()));
  std::remove(spoolPath.c_str());
  bool read = printer->Finish(
      [&](std::string_view block) {
        output.Write(block);
        return true;
      },
      error);
  if (!read) {
    err << "renderhost: " << error << "\n";
    return kHostFailed;
  }
  if (output.Lost()) err << "renderhost: printer data lost: out of memory\n";
  return kCompleted;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ParsedOptions parsed = ParseOptions(args);
  if (parsed.help) {
    out << kUsage;
    return kCompleted;
  }
  if (!parsed.error.empty()) {
    err << "renderhost: " << parsed.error << "\n" << kUsage;
    return kHostFailed;
  }
  const HostOptions& o = parsed.options;
  if (!o.installPrinter.empty()) {
    std::string message;
    bool ok = InstallPrinter(o.installPrinter, message);
    (ok ? out : err) << "renderhost: " << message << "\n";
    return ok ? kCompleted : kHostFailed;
  }

  // The job is read as the module asks for it, never held whole.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> job(std::fopen(o.jobPath.c_str(), "rb"), std::fclose);
  long jobSize = job && std::fseek(job.get(), 0, SEEK_END) == 0 ? std::ftell(job.get()) : -1;
  if (jobSize < 0) {
    err << "renderhost: cannot read the job " << o.jobPath << "\n";
    return kHostFailed;
  }
  std::vector<StreamBody> jobs = FindJobsOfFile(job.get(), uint64_t(jobSize));
  if (!jobs.front().error.empty()) {
    err << "renderhost: " << o.jobPath << ": " << jobs.front().error << "\n";
    return kHostFailed;
  }

  fs::path outDir(o.outDir);
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (!fs::is_directory(outDir, ec)) {
    err << "renderhost: cannot make the output folder " << o.outDir << "\n";
    return kHostFailed;
  }
  ClearOutputFolder(outDir);

  std::string modulePath = o.modulePath.empty() ? ProgramFolder() + RenderModuleFileName()
                                                : fs::absolute(o.modulePath, ec).string();
  std::string error;
  std::unique_ptr<LoadedModule> module = LoadModule(modulePath, error);
  if (!module) {
    err << "renderhost: " << error << "\n";
    return kHostFailed;
  }
  RegisterJobLists(*module);

  // Every job of the file in turn, its sheets after the previous job's.
  PrinterOutput output(outDir, o.sheetsOnly, out);
  bool failed = false;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string name = jobs.size() > 1 ? "job " + std::to_string(i + 1) + ": " : "";
    if (!jobs[i].error.empty()) {
      err << "renderhost: " << o.jobPath << ": " << name << jobs[i].error << "\n";
      failed = true;
      break;
    }
    JobBody stream(job.get(), jobs[i].offset, jobs[i].length);
    long result = 0;
    int status = o.fileMode ? RunFileMode(*module, o, stream, outDir, output, result, err)
                            : RunHostMode(*module, o, stream, output, result, err);
    if (status != kCompleted) return status;
    rm::XlJobError error;
    const bool reported = JobErrorReported(*module, error);
    if (reported || result != 0) {
      ReportFailure(reported, error, !o.fileMode, result, name, !EndsWithEndSession(job.get(), jobs[i]), err);
      failed = true;
    } else if (!EndsWithEndSession(job.get(), jobs[i])) {
      // Data that runs out between operators ends the module's job without
      // an error; the host is the one that knows the job was cut short.
      err << "renderhost: " << name << "the job data ended before EndSession; the module ended the job without an error\n";
      failed = true;
    }
  }
  int pages = output.Finish(err);
  return failed ? kJobFailed : pages;
}

}  // namespace

int RunRenderHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Run(args, out, err);
  } catch (const std::exception& e) {
    err << "renderhost: " << e.what() << "\n";
  } catch (...) {
    err << "renderhost: unexpected failure\n";
  }
  return kHostFailed;
}

}  // namespace renderhost
