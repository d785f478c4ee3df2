// Until the capability table is built, the few values the control path
// reads: CAP_FEEDERENABLED (TRUE at load) and the resolutions (75 dpi).
// The table's rows are built and cleared by no-ops.
#include "core/capabilities.h"
#include "core/ds_assistor.h"

int32_t g_capResolution = 0;
int32_t g_capYResolution = 0;

namespace {
TW_UINT16 g_feederEnabled = 1;
constexpr int32_t kResolutionAtLoad = 75;
}  // namespace

TW_UINT16 CurrentFeederEnabled() { return g_feederEnabled; }
void SetCurrentFeederEnabled(TW_UINT16 value) { g_feederEnabled = value; }

void CopyResolutionCapsToScanGlobals() {
  g_capResolution = kResolutionAtLoad;
  g_capYResolution = kResolutionAtLoad;
}

void CDsAssistor::BuildCapabilityTable() {}
void CDsAssistor::FreeCapabilityTable() {}
