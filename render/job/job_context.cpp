// The job context's records, made here at the top, where every layer's
// record type is known.
#include "base/job_context.h"

#include "base/allocator.h"
#include "raster/recorder.h"

namespace rm {

JobContext::JobContext() : recorderRecord_(new BandRecorderState{}), recorder(*recorderRecord_) {}

JobContext::~JobContext() {
  if (deviceRecord) FreeRounded16(deviceRecord);
}

namespace {
// What a call outside any job reaches.
JobContext g_idleJob;
}  // namespace

namespace job_context_detail {
JobContext* g_current = &g_idleJob;
}

bool JobContextInstalled() { return job_context_detail::g_current != &g_idleJob; }

}  // namespace rm
