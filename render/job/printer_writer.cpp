// The output library binding, the printer writer and the keep-alive thread.
// What they keep for a job is its PrinterWriterRecord (CurrentJob().writer).
//
// Module-wide here, set before a job and never by one: the keep-alive
// thread's clock (KeepAliveWaitTick, tests install theirs) and whether a job
// starts the thread at all (KeepAliveThreadWanted, off in the fuzz targets).
#include "job/printer_writer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/allocator.h"
#include "base/job_info.h"
#include "base/platform.h"
#include "stream/input_stream.h"

namespace rm {

bool (*KeepAliveWaitTick)(PrinterWriterRecord& writer) = nullptr;
bool KeepAliveThreadWanted = true;

const uint8_t KeepAliveCommand[64] = {0x1B, 0x4C, 0x48, 0x40, 0x6E, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5D};

namespace {

bool FolderOfModule(std::string* folder) {
  std::string path;
  if (!g_platform.moduleFileName(ModuleHandle, &path)) return false;
  size_t cut = path.find_last_of("\\/");
  *folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return true;
}

template <typename Fn>
void Bind(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(g_platform.findSymbol(CurrentJob().writer.fm.library, name));
}

bool CreateCopySpoolFile(PrinterWriterRecord& w) {
  std::string folder, name;
  if (!g_platform.tempPath(&folder) || !g_platform.tempFileName(folder, "Tolm", &name) ||
      name.size() >= sizeof w.CopySpoolFileName)
    return false;
  std::memcpy(w.CopySpoolFileName, name.c_str(), name.size() + 1);
  w.CopySpoolFile = std::fopen(w.CopySpoolFileName, "w+b");
  return w.CopySpoolFile != nullptr;
}

void KeepJobTail(PrinterWriterRecord& w, const void* data, uint32_t length) {
  if (!data || length == 0) return;
  const uint32_t take = std::min(length, kJobTailLimit - w.JobTailLength);
  if (take < length) LogMessage("job tail beyond %u bytes dropped", kJobTailLimit);
  if (take == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (w.longTail.empty() && w.JobTailLength + take <= kJobTailCapacity) {
    std::memcpy(w.JobTailBuffer + w.JobTailLength, bytes, take);
    w.JobTailLength += take;
    return;
  }
  try {
    if (w.longTail.empty()) w.longTail.assign(w.JobTailBuffer, w.JobTailBuffer + w.JobTailLength);
    w.longTail.insert(w.longTail.end(), bytes, bytes + take);
    w.JobTailLength += take;
  } catch (...) {
    LogMessage("job tail of %u bytes dropped: out of memory", take);
  }
}

bool DefaultWaitTick(PrinterWriterRecord& w) {
  std::unique_lock<std::mutex> lock(w.stopMutex);
  return !w.stopSignal.wait_for(lock, std::chrono::milliseconds(1000), [&w] { return w.KeepAliveStop != 0; });
}

void StopThread(PrinterWriterRecord& w) {
  {
    std::lock_guard<std::mutex> guard(w.stopMutex);
    w.KeepAliveStop = 1;
  }
  w.stopSignal.notify_all();
  if (w.keepAliveThread.joinable()) w.keepAliveThread.join();
}

void CloseSpool(PrinterWriterRecord& w) {
  if (w.CopySpoolFile) {
    std::fclose(w.CopySpoolFile);
    w.CopySpoolFile = nullptr;
    std::remove(w.CopySpoolFileName);
  }
  w.CopySpoolFileName[0] = 0;
}

}  // namespace

// The spooler may take fewer bytes than offered: the rest goes in further
// calls, and a call that takes nothing fails the write. The host's write is
// judged by its result alone, as its interface promises no count: a
// non-zero result is success, and a success that names no count (0) or one
// past the block took the whole block. A count inside the block is still
// taken as a short write, and the rest offered again.
bool WriteWholeBlock(JobContext& job, const void* data, uint32_t length) {
  if (!data || length == 0) return true;
  const bool host = job.input.hostMode != 0;
  PrinterWriterRecord& w = job.writer;
  if (host ? !w.HostWriteCallback : !w.PrinterHandle) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    uint32_t written = 0;
    const int ok = host ? w.HostWriteCallback(p, length, &written)
                        : g_platform.writePrinter(w.PrinterHandle, p, length, &written);
    if (!ok) return false;
    if (host && (written == 0 || written > length)) written = length;
    if (written == 0 || written > length) return false;
    p += written;
    length -= written;
  }
  return true;
}

int LoadFmLibrary() {
  FmBinding& fm = CurrentJob().writer.fm;
  if (fm.library) return 1;
  std::string path;
  std::string driver;
  if (CurrentJob().input.hostMode && g_platform.printerDriverDirectory(&driver)) {
    path = driver + "\\3\\" + g_platform.outputLibraryName;
  } else {
    std::string folder;
    if (!FolderOfModule(&folder)) return 0;  // a cut-short module path names some other file
    path = folder + g_platform.outputLibraryName;
  }
  LogMessage("%s", path.c_str());
  fm.library = g_platform.loadLibrary(path.c_str());
  if (!fm.library) {
    LogMessage("Load FM DLL Faild!");
    return 0;
  }
  Bind(fm.ZStartDoc, "ZStartDoc");
  Bind(fm.ZStartDocEx, "ZStartDocEx");
  Bind(fm.ZStartPage, "ZStartPage");
  Bind(fm.ZOutputStrip, "ZOutputStrip");
  Bind(fm.ZAbortJob, "ZAbortJob");
  Bind(fm.ZEndPage, "ZEndPage");
  Bind(fm.ZEndDoc, "ZEndDoc");
  Bind(fm.ZGetLastError, "ZGetLastError");
  Bind(fm.ZQueryPrintStatus, "ZQueryPrintStatus");
  Bind(fm.ZStartJob, "ZStartJob");
  Bind(fm.ZEndJob, "ZEndJob");
  // The module calls these; without one of them no job can run.
  if (!fm.ZStartDocEx || !fm.ZStartPage || !fm.ZOutputStrip || !fm.ZEndPage || !fm.ZEndDoc || !fm.ZStartJob) {
    UnloadFmLibrary();
    return 0;
  }
  LogMessage("Load FM DLL OK!");
  return 1;
}

void UnloadFmLibrary() {
  FmBinding& fm = CurrentJob().writer.fm;
  if (fm.library) g_platform.freeLibrary(fm.library);
  fm = {};
}

std::string WindowsDriveRoot() {
  std::string root;
  if (!g_platform.windowsDirectory(&root)) root.clear();
  const size_t cut = root.find_first_of("\\/");  // the native form's folders use slashes
  if (cut == std::string::npos) return "c:\\";
  root.resize(cut + 1);
  return root;
}

int CheckDiskFreeSpace(const char* root) {
  uint64_t bytes = 0;
  if (!g_platform.freeDiskBytes(root, &bytes)) return 1;  // unknown counts as enough
  return bytes < kLowDiskBytes ? 0 : 1;
}

PrinterWriterRecord::~PrinterWriterRecord() {
  StopThread(*this);
  CloseSpool(*this);
}

const uint8_t* JobTailData() {
  const PrinterWriterRecord& w = CurrentJob().writer;
  return w.longTail.empty() ? w.JobTailBuffer : w.longTail.data();
}

void ForgetJobTail() {
  PrinterWriterRecord& w = CurrentJob().writer;
  w.JobTailLength = 0;
  std::vector<uint8_t>().swap(w.longTail);
}

void CloseCopySpoolFile() { CloseSpool(CurrentJob().writer); }

bool LowDiskAbort(JobContext& job) {
  PrinterWriterRecord& w = job.writer;
  std::lock_guard<std::mutex> box(w.boxLock);
  if (w.JobAborted) return true;  // cancelled meanwhile: no second warning
  if (CheckDiskFreeSpace(WindowsDriveRoot().c_str())) return false;
  if (!g_platform.warningBoxOk(job.diskSpaceText, job.diskSpaceCaption)) return false;
  if (void* printer = g_platform.openPrinter(PrinterName(job))) {
    g_platform.deleteSpoolerJob(printer, SpoolerJobId(job));
    g_platform.closePrinter(printer);
  }
  w.JobAborted = 1;
  LogMessage("Write to printer Error, rtn1 = %d\r\n", g_platform.lastError());
  return true;
}

int32_t FM_CALL WriteToPrinter(const void* data, uint32_t length, uint8_t kind) {
  JobContext& job = CurrentJob();
  PrinterWriterRecord& w = job.writer;
  std::lock_guard<std::recursive_mutex> guard(w.writeLock);
  if (w.JobAborted) return 0;
  const bool collated = JobCopies() > 1 && JobCollate() == 1;
  if (!collated) {
    if (!WriteWholeBlock(job, data, length) && LowDiskAbort(job)) return 0;
    return 1;
  }
  if (kind == fm::kJobHeader) {
    if (!WriteWholeBlock(job, data, length) && LowDiskAbort(job)) return 0;
    if (!w.CopySpoolFile && !CreateCopySpoolFile(w) && LowDiskAbort(job)) return 0;
    return 1;
  }
  if (kind == fm::kJobTail) {
    KeepJobTail(w, data, length);
    return 1;
  }
  if (!WriteWholeBlock(job, data, length) && LowDiskAbort(job)) return 0;
  if (w.CopySpoolFile && data && length) {
    if (std::fwrite(data, 1, length, w.CopySpoolFile) != length && LowDiskAbort(job)) return 0;
  }
  return 1;
}

void SetKeepAliveState(int32_t state) {
  PrinterWriterRecord& w = CurrentJob().writer;
  std::lock_guard<std::mutex> guard(w.KeepAliveLock);
  w.KeepAliveState = state;
}

void KeepAliveTick(JobContext& job) {
  PrinterWriterRecord& w = job.writer;
  {
    std::lock_guard<std::mutex> guard(w.KeepAliveLock);
    ++w.ticksSinceCommand;
    if (w.KeepAliveState == -1 || w.ticksSinceCommand < kKeepAliveTicks) return;
  }
  // Written apart from the interpreter's library calls, to the printer only:
  // a copy kept for collated replay gets no keep-alive command. The state is
  // looked at again once the write lock is ours: while the thread waited for
  // it the interpreter may have gone idle (the job's end, a copy replay), and
  // an idle interpreter gets no command. The tick count stays due then.
  bool written;
  {
    std::lock_guard<std::recursive_mutex> guard(w.writeLock);
    {
      std::lock_guard<std::mutex> state(w.KeepAliveLock);
      if (w.KeepAliveState == -1 || w.ticksSinceCommand < kKeepAliveTicks) return;
      w.ticksSinceCommand = 0;
    }
    if (w.JobAborted) return;
    written = WriteWholeBlock(job, KeepAliveCommand, sizeof KeepAliveCommand);
  }
  g_platform.debugOutput("thread dummy");
  if (!written) LowDiskAbort(job);  // the warning waits for the user with no lock held
}

bool KeepAliveStopRequested(PrinterWriterRecord& w) {
  std::lock_guard<std::mutex> guard(w.stopMutex);
  return w.KeepAliveStop != 0;
}

void StartKeepAliveThread() {
  JobContext& job = CurrentJob();
  PrinterWriterRecord& w = job.writer;
  {
    std::lock_guard<std::mutex> guard(w.stopMutex);
    w.KeepAliveStop = 0;
  }
  w.ticksSinceCommand = 0;
  if (!KeepAliveThreadWanted) return;
  bool (*wait)(PrinterWriterRecord&) = KeepAliveWaitTick ? KeepAliveWaitTick : DefaultWaitTick;
  // The thread is handed its job: the current context is the calling
  // thread's business, and the record joins the thread before it goes.
  w.keepAliveThread = std::thread([wait, &job] {
    while (wait(job.writer)) KeepAliveTick(job);
  });
}

void StopKeepAliveThread() { StopThread(CurrentJob().writer); }

}  // namespace rm
