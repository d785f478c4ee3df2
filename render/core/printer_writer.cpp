/*
 * Loads the output library and carries the print stream to the host callback or the printer.
 * WriteToPrinter also keeps what a collated job needs for its replay: page data in a spool file,
 * the job tail in memory. A second thread sends a keep-alive command at intervals, and one
 * recursive lock keeps its writes apart from the others. Once JobAborted is set, both paths stop
 * writing. LoadFmLibrary must succeed before the entries of g_fm are called.
 */
#include "core/printer_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <string>
#include <thread>

#include "core/allocator.h"
#include "core/input_stream.h"
#include "core/job_info.h"
#include "core/platform.h"

namespace rm {

FmBinding g_fm = {};
#if defined(_WIN32)
const char* const kFmLibraryName = "MOLBYfm.DLL";
#else
const char* const kFmLibraryName = "MOLBYfm.so";
#endif

int JobAborted = 0;
void* PrinterHandle = nullptr;
HostWriteFn HostWriteCallback = nullptr;
FILE* CopySpoolFile = nullptr;
char CopySpoolFileName[260] = {};
uint8_t JobTailBuffer[kJobTailCapacity];
uint32_t JobTailLength = 0;

std::mutex KeepAliveLock;
// At -1 no keep-alive command is sent. KeepAliveLock guards this value.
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
std::mutex g_stopMutex;
std::condition_variable g_stopSignal;

bool FolderOfModule(std::string* folder) {
  std::string path;
  if (!g_platform.moduleFileName(ModuleHandle, &path)) return false;
  // The separator stays in the folder so that a file name can be appended directly. A path without
  // one gives an empty folder and so a bare file name.
  size_t cut = path.find_last_of("\\/");
  *folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return true;
}

template <typename Fn>
void Bind(Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(g_platform.findSymbol(g_fm.library, name));
}

bool WriteBlock(const void* data, uint32_t length) {
  // An empty block counts as written, so it cannot set off the low-disk check.
  if (!data || length == 0) return true;
  uint32_t written = 0;
  if (HostMode) return HostWriteCallback && HostWriteCallback(data, length, &written) != 0;
  return PrinterHandle && g_platform.writePrinter(PrinterHandle, data, length, &written) != 0;
}

bool CreateCopySpoolFile() {
  std::string folder, name;
  // The name must fit with its closing zero, so 259 characters is the longest accepted.
  if (!g_platform.tempPath(&folder) || !g_platform.tempFileName(folder, "Tolm", &name) ||
      name.size() >= sizeof CopySpoolFileName)
    return false;
  std::memcpy(CopySpoolFileName, name.c_str(), name.size() + 1);
  // Binary mode keeps the bytes unchanged, and "w+" lets the same handle read them back.
  CopySpoolFile = std::fopen(CopySpoolFileName, "w+b");
  return CopySpoolFile != nullptr;
}

std::thread g_keepAliveThread;
int g_ticksSinceCommand = 0;

}  // namespace

int LoadFmLibrary() {
  // A library already loaded is kept, so repeated calls are harmless.
  if (g_fm.library) return 1;
  std::string path;
  std::string driver;
  if (HostMode && g_platform.printerDriverDirectory(&driver)) {
    path = driver + "\\3\\" + kFmLibraryName;
  } else {
    std::string folder;
    if (!FolderOfModule(&folder)) return 0;  // a cut-short module path names some other file
    path = folder + kFmLibraryName;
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
    // Unloading clears the handle too, so a later call starts afresh instead of taking the library
    // as loaded. ZStartDoc, ZAbortJob, ZGetLastError, ZQueryPrintStatus and ZEndJob are not
    // required and may be null after a successful load.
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
  // Cutting after the first separator turns "D:\Windows" into "D:\". Without any separator, or
  // when the folder is unknown, the root is "c:\".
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

// Called after a failed write. The job is aborted only when the disk is low and the user confirms
// the box; true tells the caller that this happened.
bool LowDiskAbort() {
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

// Returns 0 only when the job is aborted, now or earlier. The kind of block matters only for
// collated jobs of more than one copy.
int32_t FM_CALL WriteToPrinter(const void* data, uint32_t length, uint8_t kind) {
  std::lock_guard<std::recursive_mutex> guard(g_writeLock);
  if (JobAborted) return 0;
  const bool collated = JobCopies() > 1 && JobCollate() == 1;
  if (!collated) {
    if (!WriteBlock(data, length) && LowDiskAbort()) return 0;
    return 1;
  }
  if (kind == fm::kJobHeader) {
    if (!WriteBlock(data, length) && LowDiskAbort()) return 0;
    // The copy is opened with the header but does not receive it, so the file holds only what
    // comes between header and tail. A second header block reuses the open file.
    if (!CopySpoolFile && !CreateCopySpoolFile() && LowDiskAbort()) return 0;
    return 1;
  }
  if (kind == fm::kJobTail) {
    // Kept for the replay; a tail longer than the buffer is kept up to its size.
    uint32_t room = kJobTailCapacity - JobTailLength;
    // With 10 bytes of room left, a block of 25 adds its first 10 and later blocks add nothing.
    uint32_t take = length < room ? length : room;
    if (data && take) std::memcpy(JobTailBuffer + JobTailLength, data, take);
    JobTailLength += take;
    return 1;
  }
  if (!WriteBlock(data, length) && LowDiskAbort()) return 0;
  // Without a copy file the page data still goes to the printer.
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
    // The count also runs while the state is -1, so the first tick after the state is set may send
    // at once.
    ++g_ticksSinceCommand;
    if (KeepAliveState != -1 && g_ticksSinceCommand >= kKeepAliveTicks) {
      send = true;
      g_ticksSinceCommand = 0;
    }
  }
  // Sent outside KeepAliveLock: the write may bring up the low-disk box, and
  // the interpreter must not wait on that lock meanwhile. The write lock keeps
  // the command apart from the interpreter's own writes; in collated mode the
  // command goes to the printer only, not into the copy for replay.
  if (send) {
    std::lock_guard<std::recursive_mutex> guard(g_writeLock);
    if (!JobAborted && !WriteBlock(KeepAliveCommand, sizeof KeepAliveCommand)) LowDiskAbort();
    g_platform.debugOutput("thread dummy");
  }
}

void StartKeepAliveThread() {
  KeepAliveStop = 0;
  g_ticksSinceCommand = 0;
  // An earlier thread must have been joined by StopKeepAliveThread, since assigning over a running
  // std::thread ends the process.
  g_keepAliveThread = std::thread([] {
    std::unique_lock<std::mutex> lock(g_stopMutex);
    for (;;) {
      // One tick a second; a stop request ends the wait at once.
      if (g_stopSignal.wait_for(lock, std::chrono::milliseconds(1000), [] { return KeepAliveStop != 0; })) break;
      // Released during the tick so that a stop request need not wait for a slow write to set its
      // flag. The wait tests the flag before sleeping, so a stop made meanwhile is not missed.
      lock.unlock();
      KeepAliveTick();
      lock.lock();
    }
  });
}

void StopKeepAliveThread() {
  {
    // Set under the mutex, or the wake-up could fall between the thread's test of the flag and its
    // sleep.
    std::lock_guard<std::mutex> guard(g_stopMutex);
    KeepAliveStop = 1;
  }
  g_stopSignal.notify_all();
  // The join waits for a tick in progress, which may need the write lock or KeepAliveLock, so the
  // caller must hold neither.
  if (g_keepAliveThread.joinable()) g_keepAliveThread.join();
}

// Page output holds this lock around its library calls. Being recursive, it lets WriteToPrinter
// take it again on the same thread.
std::recursive_mutex& PrinterWriteLock() { return g_writeLock; }

}  // namespace rm
