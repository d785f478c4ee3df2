#include "job/printer_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/job_info.h"
#include "base/platform.h"
#include "stream/input_stream.h"

namespace rm {

FmBinding g_fm = {};

std::atomic<int> JobAborted{0};
void* PrinterHandle = nullptr;
HostWriteFn HostWriteCallback = nullptr;
FILE* CopySpoolFile = nullptr;
char CopySpoolFileName[260] = {};
uint8_t JobTailBuffer[kJobTailCapacity];
uint32_t JobTailLength = 0;
bool (*KeepAliveWaitTick)() = nullptr;
bool KeepAliveThreadWanted = true;

std::mutex KeepAliveLock;
int32_t KeepAliveState = -1;
int32_t KeepAliveStop = 0;
const uint8_t KeepAliveCommand[64] = {0x1B, 0x4C, 0x48, 0x40, 0x6E, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5D};

namespace {

// Serialises the writes of the interpreter and of the keep-alive thread, so
// that the keep-alive command never lands inside another write.
std::recursive_mutex g_writeLock;
std::mutex g_boxLock;  // one low-disk warning at a time
std::mutex g_stopMutex;
std::condition_variable g_stopSignal;

bool FolderOfModule(std::string* folder) {
  std::string path;
  if (!g_platform.moduleFileName(ModuleHandle, &path)) return false;
  size_t cut = path.find_last_of("\\/");
  *folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return true;
}

template <typename Fn>
void Bind(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(g_platform.findSymbol(g_fm.library, name));
}


bool CreateCopySpoolFile() {
  std::string folder, name;
  if (!g_platform.tempPath(&folder) || !g_platform.tempFileName(folder, "Tolm", &name) ||
      name.size() >= sizeof CopySpoolFileName)
    return false;
  std::memcpy(CopySpoolFileName, name.c_str(), name.size() + 1);
  CopySpoolFile = std::fopen(CopySpoolFileName, "w+b");
  return CopySpoolFile != nullptr;
}

std::thread g_keepAliveThread;
int g_ticksSinceCommand = 0;

// A tail longer than JobTailBuffer, kept whole.
std::vector<uint8_t> g_longTail;

void KeepJobTail(const void* data, uint32_t length) {
  if (!data || length == 0) return;
  const uint32_t take = std::min(length, kJobTailLimit - JobTailLength);
  if (take < length) LogMessage("job tail beyond %u bytes dropped", kJobTailLimit);
  if (take == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (g_longTail.empty() && JobTailLength + take <= kJobTailCapacity) {
    std::memcpy(JobTailBuffer + JobTailLength, bytes, take);
    JobTailLength += take;
    return;
  }
  try {
    if (g_longTail.empty()) g_longTail.assign(JobTailBuffer, JobTailBuffer + JobTailLength);
    g_longTail.insert(g_longTail.end(), bytes, bytes + take);
    JobTailLength += take;
  } catch (...) {
    LogMessage("job tail of %u bytes dropped: out of memory", take);
  }
}

bool DefaultWaitTick() {
  std::unique_lock<std::mutex> lock(g_stopMutex);
  return !g_stopSignal.wait_for(lock, std::chrono::milliseconds(1000), [] { return KeepAliveStop != 0; });
}

}  // namespace

// The spooler (and a host) may take fewer bytes than offered: the rest goes
// in further calls, and a call that takes nothing fails the write.
bool WriteWholeBlock(const void* data, uint32_t length) {
  if (!data || length == 0) return true;
  if (CurrentJob().input.hostMode ? !HostWriteCallback : !PrinterHandle) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    uint32_t written = 0;
    const int ok = CurrentJob().input.hostMode ? HostWriteCallback(p, length, &written)
                            : g_platform.writePrinter(PrinterHandle, p, length, &written);
    if (!ok || written == 0 || written > length) return false;
    p += written;
    length -= written;
  }
  return true;
}

int LoadFmLibrary() {
  if (g_fm.library) return 1;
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
  g_fm.library = g_platform.loadLibrary(path.c_str());
  if (!g_fm.library) {
    LogMessage("Load FM DLL Faild!");
    return 0;
  }
  Bind(g_fm.ZStartDoc, "ZStartDoc");
  Bind(g_fm.ZStartDocEx, "ZStartDocEx");
  Bind(g_fm.ZStartPage, "ZStartPage");
  Bind(g_fm.ZOutputStrip, "ZOutputStrip");
  Bind(g_fm.ZAbortJob, "ZAbortJob");
  Bind(g_fm.ZEndPage, "ZEndPage");
  Bind(g_fm.ZEndDoc, "ZEndDoc");
  Bind(g_fm.ZGetLastError, "ZGetLastError");
  Bind(g_fm.ZQueryPrintStatus, "ZQueryPrintStatus");
  Bind(g_fm.ZStartJob, "ZStartJob");
  Bind(g_fm.ZEndJob, "ZEndJob");
  // The module calls these; without one of them no job can run.
  if (!g_fm.ZStartDocEx || !g_fm.ZStartPage || !g_fm.ZOutputStrip || !g_fm.ZEndPage || !g_fm.ZEndDoc ||
      !g_fm.ZStartJob) {
    UnloadFmLibrary();
    return 0;
  }
  LogMessage("Load FM DLL OK!");
  return 1;
}

void UnloadFmLibrary() {
  if (g_fm.library) g_platform.freeLibrary(g_fm.library);
  g_fm = {};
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

const uint8_t* JobTailData() { return g_longTail.empty() ? JobTailBuffer : g_longTail.data(); }

void ForgetJobTail() {
  JobTailLength = 0;
  std::vector<uint8_t>().swap(g_longTail);
}

bool LowDiskAbort() {
  std::lock_guard<std::mutex> box(g_boxLock);
  if (JobAborted) return true;  // cancelled meanwhile: no second warning
  if (CheckDiskFreeSpace(WindowsDriveRoot().c_str())) return false;
  if (!g_platform.warningBoxOk(DiskSpaceText, DiskSpaceCaption)) return false;
  if (void* printer = g_platform.openPrinter(PrinterName())) {
    g_platform.deleteSpoolerJob(printer, SpoolerJobId());
    g_platform.closePrinter(printer);
  }
  JobAborted = 1;
  LogMessage("Write to printer Error, rtn1 = %d\r\n", g_platform.lastError());
  return true;
}

int32_t FM_CALL WriteToPrinter(const void* data, uint32_t length, uint8_t kind) {
  std::lock_guard<std::recursive_mutex> guard(g_writeLock);
  if (JobAborted) return 0;
  const bool collated = JobCopies() > 1 && JobCollate() == 1;
  if (!collated) {
    if (!WriteWholeBlock(data, length) && LowDiskAbort()) return 0;
    return 1;
  }
  if (kind == fm::kJobHeader) {
    if (!WriteWholeBlock(data, length) && LowDiskAbort()) return 0;
    if (!CopySpoolFile && !CreateCopySpoolFile() && LowDiskAbort()) return 0;
    return 1;
  }
  if (kind == fm::kJobTail) {
    KeepJobTail(data, length);
    return 1;
  }
  if (!WriteWholeBlock(data, length) && LowDiskAbort()) return 0;
  if (CopySpoolFile && data && length) {
    if (std::fwrite(data, 1, length, CopySpoolFile) != length && LowDiskAbort()) return 0;
  }
  return 1;
}

void SetKeepAliveState(int32_t state) {
  std::lock_guard<std::mutex> guard(KeepAliveLock);
  KeepAliveState = state;
}

void KeepAliveTick() {
  bool send = false;
  {
    std::lock_guard<std::mutex> guard(KeepAliveLock);
    ++g_ticksSinceCommand;
    if (KeepAliveState != -1 && g_ticksSinceCommand >= kKeepAliveTicks) {
      send = true;
      g_ticksSinceCommand = 0;
    }
  }
  if (!send) return;
  // Written apart from the interpreter's library calls, to the printer only:
  // a copy kept for collated replay gets no keep-alive command.
  bool written;
  {
    std::lock_guard<std::recursive_mutex> guard(g_writeLock);
    if (JobAborted) return;
    written = WriteWholeBlock(KeepAliveCommand, sizeof KeepAliveCommand);
  }
  g_platform.debugOutput("thread dummy");
  if (!written) LowDiskAbort();  // the warning waits for the user with no lock held
}

bool KeepAliveStopRequested() {
  std::lock_guard<std::mutex> guard(g_stopMutex);
  return KeepAliveStop != 0;
}

void StartKeepAliveThread() {
  {
    std::lock_guard<std::mutex> guard(g_stopMutex);
    KeepAliveStop = 0;
  }
  g_ticksSinceCommand = 0;
  if (!KeepAliveThreadWanted) return;
  bool (*wait)() = KeepAliveWaitTick ? KeepAliveWaitTick : DefaultWaitTick;
  g_keepAliveThread = std::thread([wait] {
    while (wait()) KeepAliveTick();
  });
}

void StopKeepAliveThread() {
  {
    std::lock_guard<std::mutex> guard(g_stopMutex);
    KeepAliveStop = 1;
  }
  g_stopSignal.notify_all();
  if (g_keepAliveThread.joinable()) g_keepAliveThread.join();
}

std::recursive_mutex& PrinterWriteLock() { return g_writeLock; }

}  // namespace rm
