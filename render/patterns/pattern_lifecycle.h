// Resets and releases of the raster-pattern store, which the job calls at job
// start, at session and job end and at page end (job/job_driver.cpp,
// job/session.cpp).
#pragma once

namespace rm {

void InitPatternStore();   // job start
void RemoveAllPatterns();  // session end and job end

// Page end (EndPage), in this order.
void FreeUnusedPatternRecords();
void RemovePagePatterns();

}  // namespace rm
