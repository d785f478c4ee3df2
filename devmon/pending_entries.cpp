// Entries whose work is not built yet. Each answers a clear failure status
// and logs why; entries that need the session check for it first (-99).
// Delete an entry here when its work is written.
//
//   network scanning   LocateMFP: -8 (ERROR_NET_INTRP)
//   discovery          DetectNetMFPComm, DetectNetMFP, BroadcastMFPCommOID,
//                      BroadcastMFPComm, BroadcastMFP, BroadcastUnicastOID,
//                      BroadcastIP: -100 (ERROR_SNMP_LIBRARY); counts are 0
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

DevMonStatus NoDiscovery(const char* entry, uint32_t* count) {
  if (count) *count = 0;
  return NotAvailable(entry, DEVMON_ERROR_SNMP_LIBRARY);
}

}  // namespace

extern "C" {

DevMonStatus DEVMON_CALL LocateMFP(const char*) { return NotAvailable("LocateMFP", DEVMON_ERROR_NET_INTRP); }

DevMonStatus DEVMON_CALL DetectNetMFPComm(const char*, const char*) { return NoDiscovery("DetectNetMFPComm", nullptr); }

DevMonStatus DEVMON_CALL DetectNetMFP(const char*) { return NoDiscovery("DetectNetMFP", nullptr); }

DevMonStatus DEVMON_CALL BroadcastMFPCommOID(uint32_t* count, char**, const char*, const char*) {
  return NoDiscovery("BroadcastMFPCommOID", count);
}

DevMonStatus DEVMON_CALL BroadcastMFPComm(uint32_t* count, char**, const char*) {
  return NoDiscovery("BroadcastMFPComm", count);
}

DevMonStatus DEVMON_CALL BroadcastMFP(uint32_t* count, char**) { return NoDiscovery("BroadcastMFP", count); }

DevMonStatus DEVMON_CALL BroadcastUnicastOID(const char*, const char*, const char*) {
  return NoDiscovery("BroadcastUnicastOID", nullptr);
}

DevMonStatus DEVMON_CALL BroadcastIP(const char*, const char*) { return NoDiscovery("BroadcastIP", nullptr); }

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
