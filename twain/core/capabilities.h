// The capability table: one row per capability the source negotiates, with
// its item type, the containers of its answers, the operations allowed and
// three value lists (supported, default, current).
//
// The values live in static storage for the life of the library: what one
// application sets is still current when the source is opened again in the
// same process. MSG_OPENDS fills the rows (pointers and counts), MSG_CLOSEDS
// clears them. Values are stored by item type: BOOL, UINT16 and INT16 as
// 16 bits, FIX32 as a float, FRAME as four floats top, left, right, bottom
// (ScanRect), STR32 as 34 bytes.
//
// A few current values are copied into the scan globals below, from which
// the scan without user interface is set up; they follow a MSG_SET of a
// ONEVALUE of their capability, and keep their value through MSG_RESET.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/twain.h"

struct CapabilityRow {
  TW_UINT16 cap = 0;
  TW_UINT16 itemType = 0;          // TWTY_
  TW_UINT16 getContainer = 0;      // TWON_ of the MSG_GET answer
  TW_UINT16 currentContainer = 0;  // TWON_ of MSG_GETCURRENT, MSG_GETDEFAULT and MSG_RESET
  TW_UINT32 operations = 0;        // TWQC_ mask
  TW_UINT32 supportedCount = 0;
  const void* supported = nullptr;
  TW_UINT32 defaultCount = 0;
  const void* defaults = nullptr;
  TW_UINT32 currentCount = 0;
  void* current = nullptr;
};

// One row per negotiated capability, filled at MSG_OPENDS, and after them
// one that stays empty; their number follows from the list of rows in
// capability_table.cpp. A capability found in several rows is answered from
// the first (ICAP_BITDEPTH).
extern const std::span<CapabilityRow> g_capabilityTable;

// Fills the rows (MSG_OPENDS); clears every row (MSG_CLOSEDS). The values
// are not touched.
void BuildCapabilityRows();
void ClearCapabilityRows();
// The first filled row of `cap`, or null.
CapabilityRow* FindCapabilityRow(TW_UINT16 cap);

// Bytes of one stored value of a TWTY_ type (2, 4 for a FIX32 float, 16 for
// a frame, 34 for STR32); 0 for types the table does not use.
size_t StoredItemSize(TW_UINT16 itemType) noexcept;

// The scan globals.
extern int32_t g_capBrightness;     // -100 to 100: integer part of ICAP_BRIGHTNESS
extern int32_t g_capContrast;       // -100 to 100: integer part of ICAP_CONTRAST
extern int32_t g_capResolution;     // dpi: ICAP_XRESOLUTION (75 once the assistor exists)
extern int32_t g_capYResolution;    // dpi: ICAP_YRESOLUTION
extern int32_t g_capBitDepth;       // 1, 8 or 24 after ICAP_PIXELTYPE (24 at load)
extern int32_t g_capFeederEnabled;  // 1: scan from the feeder (CAP_FEEDERENABLED); 0 at load
extern int16_t g_capPixelType;      // TWPT_ of ICAP_PIXELTYPE (TWPT_RGB at load)

// The current value of CAP_FEEDERENABLED, which the feeder loop of
// MSG_ENDXFER also uses as its more-paper flag (the scan global stays).
TW_UINT16 CurrentFeederEnabled();
void SetCurrentFeederEnabled(TW_UINT16 value);
TW_UINT16 CurrentUnits();         // ICAP_UNITS
TW_UINT16 CurrentFeederLoaded();  // CAP_FEEDERLOADED
// g_capResolution and g_capYResolution from the current values of
// ICAP_XRESOLUTION and ICAP_YRESOLUTION.
void CopyResolutionCapsToScanGlobals();
// The scan globals that follow `cap`, from its current value (resolutions
// kept within the supported list's ends).
void RefreshScanGlobals(TW_UINT16 cap);
// g_capPixelType from the current ICAP_PIXELTYPE (after every MSG_SET of it).
void RefreshPixelTypeGlobal();

// Every value and scan global as at load, and the rows cleared; for tests
// and the fuzz targets, which run many sessions in one process.
void RestoreCapabilityValuesAtLoad();
