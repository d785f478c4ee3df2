// What the control path needs of the capability values: the scan globals
// copied from the resolution capabilities, and the current value of
// CAP_FEEDERENABLED (which doubles as the feeder loop's more-paper flag).
#pragma once
#include <cstdint>

#include "core/twain.h"

extern int32_t g_capResolution;   // dpi
extern int32_t g_capYResolution;  // dpi

TW_UINT16 CurrentFeederEnabled();
void SetCurrentFeederEnabled(TW_UINT16 value);
// g_capResolution and g_capYResolution from the current values of
// ICAP_XRESOLUTION and ICAP_YRESOLUTION.
void CopyResolutionCapsToScanGlobals();
