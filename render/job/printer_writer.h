// Between the interpreter and the printer: the output library binding, the
// printer writer every byte of printer data passes through, and the
// keep-alive thread that stops the printer from timing out on long pages.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/host_interface.h"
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
extern FmBinding g_fm;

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

// Printer and job state shared with the job driver. JobAborted is also set
// by the keep-alive thread's writes.
extern std::atomic<int> JobAborted;
extern void* PrinterHandle;
extern HostWriteFn HostWriteCallback;
extern FILE* CopySpoolFile;          // collated copies: the data of one copy
extern char CopySpoolFileName[260];

// The job tail of collated copies (kind 2), kept for after the replay. The
// first 256 bytes stay in JobTailBuffer; a longer tail is kept whole in a
// block of its own, up to kJobTailLimit bytes (what lies beyond is dropped
// and logged: no library writes a tail of that size).
constexpr uint32_t kJobTailCapacity = 256;
constexpr uint32_t kJobTailLimit = 1u << 20;
extern uint8_t JobTailBuffer[kJobTailCapacity];
extern uint32_t JobTailLength;
const uint8_t* JobTailData();  // JobTailLength bytes
void ForgetJobTail();

// The low-disk test of the session operators, the printer writer and the copy
// replay: with less than 4 MiB free on the Windows drive the warning is shown;
// when the user answers OK the spooler job is deleted, JobAborted is set and
// true is returned. One warning at a time; once the job is cancelled no
// other is shown.
bool LowDiskAbort();
// Writes a whole block to the printer or the host, over as many writes as
// they need; false when one fails or takes nothing.
bool WriteWholeBlock(const void* data, uint32_t length);
constexpr uint64_t kLowDiskBytes = 4194304;
// 0 when the free space of the drive is known and below 4 MiB, else 1.
int CheckDiskFreeSpace(const char* root);
// The Windows directory cut after its first backslash; "c:\" without one.
std::string WindowsDriveRoot();

// Keep-alive: the thread ticks once a second; while a session or page is
// open (KeepAliveState 0) it sends KeepAliveCommand once 20 ticks have
// passed since the last one. Ticks count while idle too, so the first tick
// after the state turns active sends when 20 or more have passed.
extern std::mutex KeepAliveLock;
extern int32_t KeepAliveState;  // -1 idle, 0 active; under KeepAliveLock
extern int32_t KeepAliveStop;
extern const uint8_t KeepAliveCommand[64];
constexpr int kKeepAliveTicks = 20;
// One tick: counts it under KeepAliveLock and sends the command when due.
// The command is written under the printer-write lock, goes to the printer
// only (never into the copy kept for collated replay), and a failed write's
// low-disk warning is shown with neither lock held.
void KeepAliveTick();
// The thread's clock: waits for the next tick and returns false when the
// thread is to stop. Null: one second, ended early by the stop request.
// Tests install their own before the job starts.
extern bool (*KeepAliveWaitTick)();
// Whether a job starts the thread at all (true). The fuzz targets turn it
// off: under the sanitizers a thread's start and end cost as much as a small
// job, and within an input's run its first command (after 20 ticks) never
// comes.
extern bool KeepAliveThreadWanted;
bool KeepAliveStopRequested();
void StartKeepAliveThread();
void StopKeepAliveThread();
// Held around every output-library call (a strip may be several writes) and
// around every write of the keep-alive command and of replayed copies, so
// that the keep-alive command never falls inside one of them.
std::recursive_mutex& PrinterWriteLock();
// Sets the keep-alive state under the lock.
void SetKeepAliveState(int32_t state);

}  // namespace rm
