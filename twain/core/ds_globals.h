// Process-wide values of the data source, shared between the TWAIN core and
// the user interface on the one host thread (no locks).
#pragma once
#include <cstdint>

class CDsAssistor;

// Fixed at start-up from the user's language and country.
extern uint32_t g_uiLangId;       // interface language (LANGID); 1033 before start-up
extern uint32_t g_msgBoxRtlFlag;  // kMbRtlReading for right-to-left languages, else 0
extern uint8_t g_defaultMetric;   // 0 inches and US Letter, 1 millimetres and A4; 1 before start-up

// The TWAIN control path's flags.
extern int32_t g_bNoUI;                    // 1 while the source is enabled without user interface
extern uint8_t g_bDeviceClosed;            // 1 once the device was aborted, released and closed for this scan
extern int32_t g_bScanStopped;             // set by the device error path and the progress dialog's Cancel
extern int32_t g_bKeepOpenAfterTransfer;   // 0: the next MSG_ENDXFER asks the application to close; 1 at load
extern char g_hostProductName[34];         // the application's ProductName, copied at MSG_OPENDS
extern uint8_t g_bMemXferActive;           // a memory transfer has its image and is delivering strips
// Image transfers under way on the host thread. While one runs, the
// application reached through pumped messages may only ask for events and
// the status.
extern int32_t g_transfersRunning;

// The one state keeper, set when the object graph is built.
extern CDsAssistor* g_pDsAssistor;

// Message box styles the core adds (the values of the platform's MB_ flags).
constexpr uint32_t kMbIconError = 0x00000010;
constexpr uint32_t kMbIconWarning = 0x00000030;
constexpr uint32_t kMbRtlReading = 0x00100000;
