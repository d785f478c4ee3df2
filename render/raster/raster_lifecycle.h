// Resets and releases of the band recorder's state, which the job calls at
// job start and end (job/job_driver.cpp). The band heads, the brush table, the
// pack scratch buffer and the page's bands have theirs in band_list.h,
// band_tables.h, band_store.h and recorder.h.
#pragma once

namespace rm {

void InitBandRecorder();   // job start
void ReclaimBandMemory();  // job end

}  // namespace rm
