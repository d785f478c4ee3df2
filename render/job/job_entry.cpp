// The two ways a job comes in: a spool file and a printer handle, or the
// host's read and write callbacks with the job record at the head of the
// stream.
//
// What the host is answered: the spool file's close result in file mode,
// whether printing was cancelled in host mode. Neither says that the job
// failed (the warning page says so on paper); the host reads that through
// GetJobError.
//
// Module-wide here, and why: the job lock, which makes the host's calls one
// job at a time, and the last job's outcome, which GetJobError reads after
// the job and its context are gone.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "base/platform.h"
#include "job/job_driver.h"
#include "job/job_lifecycle.h"
#include "job/job_lists.h"
#include "job/media_tables.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"
#include "stream/input_stream.h"

namespace rm {
namespace {

// One job at a time: the module's state outside the job context is one set
// of globals, so a job holds this lock from its first step to its last, and
// so does a reader of the last job's outcome.
std::mutex g_jobLock;

XlJobError g_lastJobError = {};
bool g_lastJobFailed = false;

// The print queue's blocks belong to the job being rendered: their memory
// and temporary files are released when the render call ends, however it
// ends.
struct QueueRelease {
  ~QueueRelease() { ReleaseQueueBlocks(); }
};

// Whatever way a render call ends, an early return or an exception among
// them: the output library it loaded is given back, and a spool file it
// opened and has not closed is closed. (Declared after the job's records,
// so that it runs while they are still there.)
struct EntryRelease {
  ~EntryRelease() {
    if (std::FILE*& spool = CurrentJob().input.spoolFile) {
      std::fclose(spool);
      spool = nullptr;
    }
    UnloadFmLibrary();
  }
};

// The context a job runs in: records of its own, unless the caller installed
// a context (a test or benchmark that reads the job's records afterwards).
class JobRecords {
 public:
  JobRecords() : scope_(JobContextInstalled() ? CurrentJob() : own_) {}

 private:
  JobContext own_;
  JobScope scope_;
};

void RecordOutcome(const char* reasonWithoutCode) {
  g_lastJobError = {};
  g_lastJobFailed = false;
  if (CurrentJob().error.code) {
    g_lastJobFailed = true;
    g_lastJobError.code = CurrentJob().error.code;
    g_lastJobError.subsystem = CurrentJob().error.subsystem;
    g_lastJobError.detail = CurrentJob().error.detailCode;
    g_lastJobError.operatorPosition = CurrentJob().error.OperatorPosition;
    std::snprintf(g_lastJobError.name, sizeof g_lastJobError.name, "%s", XlErrorName(CurrentJob().error.code));
    std::snprintf(g_lastJobError.subsystemName, sizeof g_lastJobError.subsystemName, "%s",
                  XlSubsystemName(CurrentJob().error.subsystem));
  } else if (reasonWithoutCode || CurrentJob().writer.outputRefused) {
    g_lastJobFailed = true;
    std::snprintf(g_lastJobError.name, sizeof g_lastJobError.name, "%s",
                  reasonWithoutCode ? reasonWithoutCode : "output library refused the job");
  }
}

}  // namespace

int32_t PostFileJob(void* printer, const char* spoolPath, const void* jobInfo) {
  std::lock_guard<std::mutex> oneJob(g_jobLock);
  JobRecords records;
  QueueRelease releaseQueue;
  EntryRelease release;
  CurrentJob().writer.JobAborted = 0;
  CurrentJob().input.hostMode = 0;
  ClearXlError();
  LoadDiskSpaceTexts();
  const int fmLoaded = LoadFmLibrary();
  ForgetJobTail();
  if (!jobInfo || !spoolPath) {
    RecordOutcome("no job record or spool file");
    return -1;
  }
  std::memcpy(CurrentJob().printJobInfo, jobInfo, job::kSize);
  SanitiseJobRecord(CurrentJob().printJobInfo);
  LogMessage("printJobInfo.dmCopies = %d,printJobInfo.dmCollate = %d", JobCopies(), JobCollate());
  CurrentJob().writer.PrinterHandle = printer;
  PrepareFileInput();
  CurrentJob().input.spoolFile = std::fopen(spoolPath, "r+b");
  CurrentJob().session.FirstSessionMark = 0;
  if (!CurrentJob().input.spoolFile) {
    int32_t result = 0;
    if (void* p = g_platform.openPrinter(PrinterName())) {
      result = g_platform.deleteSpoolerJob(p, SpoolerJobId());
      g_platform.closePrinter(p);
    }
    RecordOutcome("spool file cannot be opened");
    return result;
  }
  // Without the output library no page could be printed: the job is not
  // interpreted.
  try {
    if (fmLoaded) InterpretJob();
  } catch (...) {
    FreeJobList();  // the job's records go as after any interpreted job
    throw;
  }
  FreeJobList();
  const int closed = std::fclose(CurrentJob().input.spoolFile);
  CurrentJob().input.spoolFile = nullptr;
  RecordOutcome(fmLoaded ? nullptr : "output library not available");
  return closed;
}

uint32_t PostHostJob(HostReadFn read, HostWriteFn write, const uint8_t* first, uint32_t firstLength) {
  std::lock_guard<std::mutex> oneJob(g_jobLock);
  JobRecords records;
  QueueRelease releaseQueue;
  EntryRelease release;
  CurrentJob().input.hostReadCallback = read;
  CurrentJob().writer.HostWriteCallback = write;
  CurrentJob().input.hostMode = 1;
  CurrentJob().writer.JobAborted = 0;
  ClearXlError();
  LoadDiskSpaceTexts();
  if (firstLength > kInputBufferSize || (firstLength && !first) || !read || !write) {
    RecordOutcome("invalid first block or callbacks");
    return kJobCompleted;  // nothing was cancelled
  }
  PrepareHostInput(first, firstLength);
  LogMessage("(quorl) PCL6C_PostToRenderModule....ReadBufferLen = %d\n", static_cast<int>(firstLength));
  const int fmLoaded = LoadFmLibrary();
  InstallInputReaders();
  ForgetJobTail();
  ReadBytes(CurrentJob().printJobInfo + job::kHostRecordStart, job::kHostRecordBytes);
  SanitiseJobRecord(CurrentJob().printJobInfo);
  int32_t media = JobI32(job::kMediaType);
  if (media > 14) media = 14;
  SetJobI32(job::kMediaType, MediaTypeCode(media));
  SetJobI32(job::kPaperCode, MapHostPaperCode(JobI32(job::kPaperCode)));
  LogMessage("printJobInfo.PaperSizeID = %d", JobI32(job::kPaperCode));
  CurrentJob().session.FirstSessionMark = 0;
  if (!fmLoaded) {
    RecordOutcome("output library not available");
    return kJobCompleted;  // nothing was cancelled
  }
  InterpretJob();
  RecordOutcome(nullptr);
  return CurrentJob().writer.JobAborted ? kJobCancelled : kJobCompleted;
}

int32_t GetJobError(XlJobError* out) {
  if (!out) return 0;
  std::lock_guard<std::mutex> oneJob(g_jobLock);
  *out = g_lastJobError;
  return g_lastJobFailed ? 1 : 0;
}

void RecordUnexpectedJobFailure() {
  std::lock_guard<std::mutex> oneJob(g_jobLock);
  g_lastJobError = {};
  std::snprintf(g_lastJobError.name, sizeof g_lastJobError.name, "%s", "unexpected failure");
  g_lastJobFailed = true;
}

}  // namespace rm
