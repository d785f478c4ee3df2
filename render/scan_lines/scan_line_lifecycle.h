// Resets and releases of the scan-line state, which the job calls at job
// start and at session and job end (job/job_driver.cpp, job/session.cpp).
#pragma once

namespace rm {

void ResetScanLineState();  // job start
void FreeScanLineBuffer();  // session end and job end

}  // namespace rm
