// Between the interpreter and the printer: the output library binding, the
// printer writer every byte of printer data passes through, and the
// keep-alive thread that stops the printer from timing out on long pages.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/host_interface.h"
#include "base/job_context.h"
#include "job/fm_interface.h"

namespace rm {

// The output library's entries; null while unbound.
struct FmBinding {
  void* library;
  fm::ZStartDocFn ZStartDoc;
  fm::ZStartDocExFn ZStartDocEx;
  fm::ZStartPageFn ZStartPage;
  fm::ZOutputStripFn ZOutputStrip;
  fm::ZAbortJobFn ZAbortJob;
  fm::ZEndPageFn ZEndPage;
  fm::ZEndDocFn ZEndDoc;
  fm::ZGetLastErrorFn ZGetLastError;
  fm::ZQueryPrintStatusFn ZQueryPrintStatus;
  fm::ZStartJobFn ZStartJob;
  fm::ZEndJobFn ZEndJob;
};

// The job tail of collated copies (kind 2), kept for after the replay. The
// first 256 bytes stay in JobTailBuffer; a longer tail is kept whole in a
// block of its own, up to kJobTailLimit bytes (what lies beyond is dropped
// and logged: no library writes a tail of that size).
constexpr uint32_t kJobTailCapacity = 256;
constexpr uint32_t kJobTailLimit = 1u << 20;

// The printer side of one job (CurrentJob().writer): the output library's
// binding, where printer data goes, the copy kept for collated replay, the
// kept job tail and the keep-alive thread with the state it shares with the
// interpreter. The keep-alive thread reaches it through the job it was
// started for, never through CurrentJob(); the record joins the thread
// before it goes, and closes and deletes a copy spool file left open.
struct PrinterWriterRecord {
  PrinterWriterRecord() = default;
  ~PrinterWriterRecord();
  PrinterWriterRecord(const PrinterWriterRecord&) = delete;
  PrinterWriterRecord& operator=(const PrinterWriterRecord&) = delete;

  FmBinding fm = {};
  // Set once printing was cancelled, by the interpreter or by the keep-alive
  // thread's writes.
  std::atomic<int> JobAborted{0};
  // Set when the output library refused the job, the document or a page:
  // the operator fails with no error code, and the job's outcome says why.
  int outputRefused = 0;
  void* PrinterHandle = nullptr;           // file mode: the spooler's printer
  HostWriteFn HostWriteCallback = nullptr;  // host mode: the host's writer
  FILE* CopySpoolFile = nullptr;           // collated copies: the data of one copy
  char CopySpoolFileName[260] = {};
  uint8_t JobTailBuffer[kJobTailCapacity] = {};
  uint32_t JobTailLength = 0;
  std::vector<uint8_t> longTail;  // a tail longer than JobTailBuffer, kept whole

  // Held around every output-library call (a strip may be several writes)
  // and around every write of the keep-alive command and of replayed
  // copies, so that the keep-alive command never falls inside one of them.
  std::recursive_mutex writeLock;
  // One low-disk warning at a time; it reads the job record's printer name
  // and spooler id, which a file job's page start replaces under this lock.
  std::mutex boxLock;

  // Keep-alive: KeepAliveState is -1 idle, 0 active; it and the tick count
  // are under KeepAliveLock. The stop request is under stopMutex, signalled
  // by stopSignal.
  std::mutex KeepAliveLock;
  int32_t KeepAliveState = -1;
  int ticksSinceCommand = 0;
  std::mutex stopMutex;
  std::condition_variable stopSignal;
  int32_t KeepAliveStop = 0;
  std::thread keepAliveThread;
};

// The output library's file name is the platform's (outputLibraryName):
// beside the module, or in the printer driver folder's "3" subfolder in
// host mode.

// 1 when the library is loaded with every entry the module calls; 0 when it
// or an entry is missing (the binding is then cleared).
int LoadFmLibrary();
// Job end: unloads the library and clears every entry.
void UnloadFmLibrary();

// The output callback handed to the library.
int32_t FM_CALL WriteToPrinter(const void* data, uint32_t length, uint8_t kind);

const uint8_t* JobTailData();  // JobTailLength bytes
void ForgetJobTail();
// Closes the copy spool file and deletes it by its name.
void CloseCopySpoolFile();

// The low-disk test of the session operators, the printer writer and the copy
// replay: with less than 4 MiB free on the Windows drive the warning is shown;
// when the user answers OK the spooler job is deleted, JobAborted is set and
// true is returned. One warning at a time; once the job is cancelled no
// other is shown. `job` is the job the write belongs to.
bool LowDiskAbort(JobContext& job);
inline bool LowDiskAbort() { return LowDiskAbort(CurrentJob()); }
// Writes a whole block of `job` to the printer or the host, over as many
// writes as they need; false when one fails or takes nothing.
bool WriteWholeBlock(JobContext& job, const void* data, uint32_t length);
inline bool WriteWholeBlock(const void* data, uint32_t length) {
  return WriteWholeBlock(CurrentJob(), data, length);
}
constexpr uint64_t kLowDiskBytes = 4194304;
// 0 when the free space of the drive is known and below 4 MiB, else 1.
int CheckDiskFreeSpace(const char* root);
// The Windows directory cut after its first backslash; "c:\" without one.
std::string WindowsDriveRoot();

// Keep-alive: the thread ticks once a second; while a session or page is
// open (KeepAliveState 0) it sends KeepAliveCommand once 20 ticks have
// passed since the last one. Ticks count while idle too, so the first tick
// after the state turns active sends when 20 or more have passed.
extern const uint8_t KeepAliveCommand[64];
constexpr int kKeepAliveTicks = 20;
// One tick of `job`'s thread: counts it under KeepAliveLock and sends the
// command when due. The command is written under the printer-write lock,
// goes to the printer only (never into the copy kept for collated replay),
// and a failed write's low-disk warning is shown with neither lock held.
void KeepAliveTick(JobContext& job);
// The thread's clock: waits for the next tick and returns false when the
// thread is to stop. Null: one second, ended early by the stop request.
// Tests install their own before the job starts.
extern bool (*KeepAliveWaitTick)(PrinterWriterRecord& writer);
// Whether a job starts the thread at all (true). The fuzz targets turn it
// off: under the sanitizers a thread's start and end cost as much as a small
// job, and within an input's run its first command (after 20 ticks) never
// comes.
extern bool KeepAliveThreadWanted;
bool KeepAliveStopRequested(PrinterWriterRecord& writer);
// Starts the current job's thread; it runs until StopKeepAliveThread, at the
// latest until the job's context ends.
void StartKeepAliveThread();
void StopKeepAliveThread();
// The current job's printer-write lock.
inline std::recursive_mutex& PrinterWriteLock() { return CurrentJob().writer.writeLock; }
// Sets the keep-alive state under the lock.
void SetKeepAliveState(int32_t state);

}  // namespace rm
