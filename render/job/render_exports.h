// The render module's exports, as the rendering host binds them.
//
// One job at a time: the module keeps its interpreter, page and band state
// in module-wide variables, so both job entries (PostFileJob and
// PostHostJob) take one module lock for the whole job, from the first byte
// read to the last page written. A job posted on another thread, or by
// another host in the same process, waits until the job in progress has
// ended and then runs from a clean start. GetJobError takes the same lock:
// it reports the job that ended last, whichever thread posted it. The
// queue and job-list entries (job_lists.h) guard the host's records with
// the host's own lock and do not wait for a job.
#pragma once
#include <cstdint>

#include "base/host_interface.h"

namespace rm {

// What the last job ended with, for the host's diagnostics.
struct XlJobError {
  uint16_t code;       // PCL XL error code, 0 when the job failed for another reason
  uint8_t subsystem;
  uint8_t detail;
  uint32_t operatorPosition;
  char name[48];       // error name, or a short reason when code is 0
  char subsystemName[16];
};

// Result of xl_PCL6C_PostToRenderModule: whether printing was cancelled.
enum HostJobResult : uint32_t { kJobCompleted = 0, kJobCancelled = 1 };

// The job entry points, callable from tests without going through the DLL.
// Neither result says whether the job failed: PostFileJob answers the spool
// file's close result (0 when it closed; or the spooler's answer when the
// file could not be opened and its job was deleted), PostHostJob whether
// printing was cancelled. A job that ended with an error, or that could not
// run, is reported by GetJobError.
int32_t PostFileJob(void* printer, const char* spoolPath, const void* jobInfo);
uint32_t PostHostJob(HostReadFn read, HostWriteFn write, const uint8_t* first, uint32_t firstLength);
// 1 and `out` filled when the last job failed, 0 (and `out` cleared) when it
// did not.
int32_t GetJobError(XlJobError* out);
// Records that the last job ended in an unexpected failure (an exception
// the render exports caught), for GetJobError.
void RecordUnexpectedJobFailure();

}  // namespace rm
