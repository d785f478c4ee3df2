// Entries whose work is not built yet. Each answers a clear failure status
// and logs why; entries that need the session check for it first (-99).
// Delete an entry here when its work is written.
//
//   service entries    DevMon_GetScannerConfig, DevMon_SetData2Device,
//                      DevMon_SetZipGapInfo: -1
#include "devmon/devmon.h"
#include "devmon/guard.h"
#include "devmon/log.h"
#include "devmon/status.h"

namespace {

DevMonStatus NotAvailable(const char* entry, DevMonStatus status) {
  dm::Log("***%s Return=%d(%s): not available", entry, status, dm::StatusText(status));
  return status;
}

}  // namespace

extern "C" {

DevMonStatus DEVMON_CALL DevMon_GetScannerConfig(uint8_t*, char*, int32_t*, int32_t*) {
  return NotAvailable("DevMon_GetScannerConfig", DEVMON_ERROR);
}

DevMonStatus DEVMON_CALL DevMon_SetData2Device(const char*, const void*, int32_t, int32_t) {
  return NotAvailable("DevMon_SetData2Device", DEVMON_ERROR);
}

DevMonStatus DEVMON_CALL DevMon_SetZipGapInfo(int32_t, const uint8_t*, int32_t, uint8_t*) {
  return NotAvailable("DevMon_SetZipGapInfo", DEVMON_ERROR);
}

}  // extern "C"
