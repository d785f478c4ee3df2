// The scan-data workers (scan_workers.cpp): what DevMon_ReadScanData
// (scan_entries.cpp) hands out of the rings the reader thread fills.
#pragma once
#include <cstdint>

namespace dm {

// DevMon_ReadScanData's work for the current session with the worker the
// last scan set-up chose: -99 without a session, -1 when no scan has been
// set up; otherwise the worker's result (0 with *delivered the bytes handed
// out, the page-end status, or the page's failure). delivered and side may
// be null.
int32_t ReadScanData(uint8_t* buffer, int32_t length, int32_t* delivered, int32_t* side);

}  // namespace dm
