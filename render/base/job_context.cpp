// The current-context pointer that CurrentJob() reads.
//
// Module-wide here, and why: job_context_detail::g_current. It is null until
// the job layer has made its idle context (job/job_context.cpp), which points
// it there when the module loads, and a JobScope points it at a job's context
// for the job's length.
#include "base/job_context.h"

namespace rm {

namespace job_context_detail {
JobContext* g_current = nullptr;
}

}  // namespace rm
