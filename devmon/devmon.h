// Interface of the device monitor library (VEXORdm.dll, 32-bit; VEXORdm64.dll,
// 64-bit; one source). Callers load the library and bind the entries by name
// with the platform's procedure lookup; nothing links against it. This header
// is what such a caller binds against: the entries with their calling
// convention, the status codes and the parameter blocks.
//
// Every entry returns a DevMonStatus unless noted. The library keeps one scan
// session per process; the entries expect to be called from one thread at a
// time. Lengths and positions are in 1/1200 inch, resolutions in dots per inch.
//
// Calling order: (network only: DetectNetMFPComm, LocateMFP) -> DevMon_Open ->
// DevMon_WriteCommand(20) while it answers 3 -> DevMon_SetScanParameterAdj or
// DevMon_SetScanAdjustment (optional) -> DevMon_SetScanParameter ->
// DevMon_GetScanParameter -> DevMon_StartScan (answers 100) ->
// DevMon_ReadScanData until 2 or a failure -> (feeder: DevMon_WriteCommand(70)
// before each page) -> DevMon_WriteCommand(63) or DevMon_AbortScan ->
// DevMon_WriteCommand(21) -> DevMon_Close.
//
// Status names carry the prefix DEVMON_ because several of the device's own
// names (ERROR, ERROR_OPEN_FAILED, ERROR_INVALID_HANDLE, ERROR_TIMEOUT) are
// macros of the Windows headers; the texts of DevMonStatusText are the
// device's names without it.
#pragma once
#include <cstddef>
#include <cstdint>

// Every entry uses the stdcall convention in the 32-bit build (the library's
// callers declare their pointers with it); the 64-bit build has one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define DEVMON_CALL __stdcall
#else
#define DEVMON_CALL
#endif

typedef int32_t DevMonStatus;

enum : int32_t {
  // Codes with a text of their own.
  DEVMON_SCAN_STATUS_OK = 0,
  DEVMON_STATUS_ADF_OK = 1,  // lock, unlock and feeder commands: byte 2 of the reply (1: paper loaded)
  DEVMON_STILL_WARMUP = 3,
  DEVMON_SCAN_STATUS_STOP = 9,
  DEVMON_STATUS_SCANNING = 100,
  DEVMON_ERROR = -1,
  DEVMON_ERROR_IN_USE = -2,          // the device reports itself busy
  DEVMON_ERROR_DRIVER_IN_USE = -21,  // another process holds the scanner's lock
  DEVMON_ERROR_OPEN_FAILED = -3,
  DEVMON_ERROR_INVALID_HANDLE = -4,  // never returned
  DEVMON_ERROR_POWER_OFF = -5,
  DEVMON_ERROR_MFP_STOP = -6,
  DEVMON_ERROR_ADF_JAM = -7,
  DEVMON_ERROR_ADF_EMPTY = -71,  // never returned
  DEVMON_ERROR_ADF_OPEN = -72,
  DEVMON_ERROR_NET_INTRP = -8,
  DEVMON_ERROR_TIMEOUT = -9,        // never returned
  DEVMON_ERROR_INVALID_CASH = -10,  // never returned
  DEVMON_ERROR_INCOMPL_CASH = -11,  // the device has found a banknote
  DEVMON_ERROR_USB_INTRP = -12,
  // Codes without a text (printed as "  0:SCAN_STATUS_OK").
  DEVMON_PAGE_FINISHED = 2,  // DevMon_ReadScanData: the page is finished
  DEVMON_ERROR_GAP_SIZE = -51,
  DEVMON_ERROR_GAP_MODE = -52,
  DEVMON_ERROR_GAP_DATA = -53,
  DEVMON_ERROR_BUFFER_ALLOC = -98,
  DEVMON_ERROR_NO_SESSION = -99,
  DEVMON_ERROR_SNMP_LIBRARY = -100,
  DEVMON_ERROR_SNMP_FIND_AGENT = -101,
  DEVMON_ERROR_SNMP_CONNECT = -102,
  DEVMON_ERROR_SNMP_READ = -103,
  DEVMON_ERROR_SNMP_WRITE = -104,
  DEVMON_ERROR_SNMP_CLOSE = -105,
  DEVMON_ERROR_SNMP_FIND_AGENT_V6 = -106,
  DEVMON_ERROR_SNMP_VALID_IPV6 = -107,
};

// Commands of DevMon_WriteCommand; any other value does nothing and answers 0.
enum : int32_t {
  DEVMON_CMD_LOCK = 20,
  DEVMON_CMD_UNLOCK = 21,
  DEVMON_CMD_ABORT = 61,
  DEVMON_CMD_STOP = 63,
  DEVMON_CMD_FEEDER_STATE = 70,
};

// Port text naming one USB port: "\\.\Usbscan" followed by 0 to 126.
#define DEVMON_USB_PORT_PREFIX "\\\\.\\Usbscan"
// Device selection of DevMon_Open that accepts a scanner of any known model.
enum : int32_t { DEVMON_ANY_DEVICE = 255 };
// Capability word written by DevMon_Open.
enum : uint32_t { DEVMON_CAPABILITY = 0x33 };

// ---------------------------------------------------------------------------
// Parameter blocks (natural alignment; the sizes differ between the builds).

// Image adjustment handed to DevMon_SetScanParameterAdj (96 bytes in the
// 64-bit build, 84 in the 32-bit build). The data source writes flag 5 for
// grey and colour and 0 for black and white, gamma 100 = unchanged.
struct ScanAdjustBlock {
  int32_t flag;                   // nonzero: apply the adjustment
  const char* deviceProfilePath;  // not read by the device monitor
  const char* srgbProfilePath;    // not read by the device monitor
  int32_t temperature;
  int32_t gamma;          // x 100
  int32_t brightness[4];  // red, green, blue, and a fourth word
  int32_t contrast[4];
  int32_t further[4];
  int32_t zero[4];
};
static_assert(sizeof(ScanAdjustBlock) == (sizeof(void*) == 8 ? 96 : 84), "ScanAdjustBlock layout");
static_assert(offsetof(ScanAdjustBlock, temperature) == (sizeof(void*) == 8 ? 24 : 12), "ScanAdjustBlock layout");

// Tone curve handed to DevMon_SetScanAdjustment: red, green, blue tables.
struct RgbCurveTable {
  uint8_t red[256];
  uint8_t green[256];
  uint8_t blue[256];
};
static_assert(sizeof(RgbCurveTable) == 768, "RgbCurveTable layout");

// Sensor gap table as the scanner reports it (180 bytes): table A for device
// x resolutions 300 and 600, table B for 1200; 15 triples each, little-endian.
struct GapTriple {
  int16_t low;
  int16_t position;
  int16_t high;
};
struct GapInfo {
  GapTriple a[15];
  GapTriple b[15];
};
static_assert(sizeof(GapInfo) == 180, "GapInfo layout");

// Parameters of a colour job of the colour library (80 bytes in the 64-bit
// build, 60 in the 32-bit build). The two callbacks take no arguments.
using CmsGetReadPointerFn = uint8_t* (*)();
using CmsAdvanceReadPointerFn = uint32_t (*)();
struct KoraxJobBlock {
  CmsGetReadPointerFn getReadPointer;
  CmsAdvanceReadPointerFn advanceReadPointer;
  void* reserved;
  uint32_t flags;
  uint32_t inputWidth;
  int32_t xScale;  // output / input x 10000
  int32_t yScale;
  int32_t colourMode;
  int32_t reserved2;
  int32_t resolution;  // device x resolution / 50
  int32_t descreen;
  uint8_t inputFormat;  // 1 grey or black and white, 2 colour
  uint8_t outputFormat;
  uint8_t filterFlag;
  uint8_t threshold;
  int32_t jobWord;
  int32_t fixed;
  const char* profileLocation;
};
static_assert(sizeof(KoraxJobBlock) == (sizeof(void*) == 8 ? 80 : 60), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, flags) == (sizeof(void*) == 8 ? 24 : 12), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, descreen) == (sizeof(void*) == 8 ? 52 : 40), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, threshold) == (sizeof(void*) == 8 ? 59 : 47), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, jobWord) == (sizeof(void*) == 8 ? 60 : 48), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, fixed) == (sizeof(void*) == 8 ? 64 : 52), "KoraxJobBlock layout");
static_assert(offsetof(KoraxJobBlock, profileLocation) == (sizeof(void*) == 8 ? 72 : 56), "KoraxJobBlock layout");

// ---------------------------------------------------------------------------
// Entries. Ordinals are the same in both builds.

#ifdef __cplusplus
extern "C" {
#endif

// Session and scanning.
/* 1 */ DevMonStatus DEVMON_CALL DevMon_Open(uint32_t* logged, uint32_t* capability, int32_t* pushScan,
                                             int32_t* deviceSelection, const char* portText);
/* 2 */ DevMonStatus DEVMON_CALL DevMon_Close(void);
/* 3 */ DevMonStatus DEVMON_CALL DevMon_WriteCommand(int32_t command);
/* 4 */ DevMonStatus DEVMON_CALL DevMon_ReadScanData(uint8_t* buffer, int32_t length, int32_t* delivered,
                                                     int32_t* side);
/* 5 */ DevMonStatus DEVMON_CALL DevMon_SetScanParameter(int32_t xResolution, int32_t yResolution, int32_t scanMode,
                                                         int32_t startX, int32_t startY, int32_t endX, int32_t endY,
                                                         int32_t threshold, int32_t scanSource);
/* 6 */ DevMonStatus DEVMON_CALL DevMon_GetScanParameter(int32_t* pixelsPerLine, int32_t* lines);
/* 7 */ DevMonStatus DEVMON_CALL DevMon_StartScan(void);
/* 8 */ DevMonStatus DEVMON_CALL DevMon_AbortScan(void);
/* 9 */ DevMonStatus DEVMON_CALL DevMon_AbortScanEx(void);  // the same entry as DevMon_AbortScan
/* 10 */ DevMonStatus DEVMON_CALL DevMon_SetScanParameterEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                            int32_t);  // always 0
/* 22 */ DevMonStatus DEVMON_CALL DevMon_SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                                                             const ScanAdjustBlock* block);
/* 23 */ DevMonStatus DEVMON_CALL DevMon_SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen,
                                                           const RgbCurveTable* curve);
/* 24 */ DevMonStatus DEVMON_CALL DevMon_GetThreadData(void** session);
/* 25 */ DevMonStatus DEVMON_CALL DevMon_SetThreadData(void* session);

// USB and network.
/* 11 */ DevMonStatus DEVMON_CALL UsbInitializeMFP(const char* portText, const char* modelName);
/* 13 */ DevMonStatus DEVMON_CALL LocateMFP(const char* address);
/* 29 */ DevMonStatus DEVMON_CALL DetectNetMFPComm(const char* address, const char* community);
/* 20 */ DevMonStatus DEVMON_CALL DetectNetMFP(const char* address);
/* 26 */ DevMonStatus DEVMON_CALL BroadcastMFPCommOID(uint32_t* count, char** texts, const char* community,
                                                      const char* oid);
/* 28 */ DevMonStatus DEVMON_CALL BroadcastMFPComm(uint32_t* count, char** texts, const char* community);
/* 12 */ DevMonStatus DEVMON_CALL BroadcastMFP(uint32_t* count, char** texts);
/* 33 */ DevMonStatus DEVMON_CALL BroadcastUnicastOID(const char* address, const char* community, const char* oid);
/* 32 */ DevMonStatus DEVMON_CALL BroadcastIP(const char* address, const char* community);

// Service entries, for use outside a scan session.
/* 27 */ DevMonStatus DEVMON_CALL DevMon_GetScannerConfig(uint8_t* version, char* portTextAndGapInfo,
                                                          int32_t* flatbedOffset, int32_t* feederOffset);
/* 30 */ DevMonStatus DEVMON_CALL DevMon_SetData2Device(const char* portText, const void* data, int32_t size,
                                                        int32_t itemFlags);
/* 31 */ DevMonStatus DEVMON_CALL DevMon_SetZipGapInfo(int32_t mode, const uint8_t* zipGapInfo, int32_t size,
                                                       uint8_t* gapInfoOut);

// Entries without function: each answers 0 (ReadPushButton: false after 100 ms).
/* 14 */ uint8_t DEVMON_CALL ReadPushButton(int32_t);
/* 15 */ DevMonStatus DEVMON_CALL FlashBinFileName(int32_t, int32_t, int32_t, int32_t);
/* 16 */ DevMonStatus DEVMON_CALL FileIOCompletion(int32_t);
/* 17 */ DevMonStatus DEVMON_CALL writeESCCommand(int32_t, int32_t, int32_t, int32_t);
/* 18 */ DevMonStatus DEVMON_CALL BillDetector(int32_t);
/* 19 */ DevMonStatus DEVMON_CALL GammaDownload(int32_t);
/* 21 */ DevMonStatus DEVMON_CALL CheckUsbSerialNumber(int32_t);

#ifdef __cplusplus
}  // extern "C"
#endif

// Pointer types for callers that bind the entries by name.
typedef DevMonStatus(DEVMON_CALL* DevMon_OpenFn)(uint32_t*, uint32_t*, int32_t*, int32_t*, const char*);
typedef DevMonStatus(DEVMON_CALL* DevMon_VoidFn)(void);  // Close, StartScan, AbortScan, AbortScanEx
typedef DevMonStatus(DEVMON_CALL* DevMon_WriteCommandFn)(int32_t);
typedef DevMonStatus(DEVMON_CALL* DevMon_ReadScanDataFn)(uint8_t*, int32_t, int32_t*, int32_t*);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetScanParameterFn)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                             int32_t, int32_t, int32_t);
typedef DevMonStatus(DEVMON_CALL* DevMon_GetScanParameterFn)(int32_t*, int32_t*);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetScanParameterExFn)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                               int32_t);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetScanParameterAdjFn)(uint32_t, uint32_t, uint32_t, const ScanAdjustBlock*);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetScanAdjustmentFn)(uint32_t, uint32_t, uint32_t, const RgbCurveTable*);
typedef DevMonStatus(DEVMON_CALL* DevMon_GetThreadDataFn)(void**);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetThreadDataFn)(void*);
typedef DevMonStatus(DEVMON_CALL* UsbInitializeMFPFn)(const char*, const char*);
typedef DevMonStatus(DEVMON_CALL* LocateMFPFn)(const char*);                      // also DetectNetMFP
typedef DevMonStatus(DEVMON_CALL* DetectNetMFPCommFn)(const char*, const char*);  // also BroadcastIP
typedef DevMonStatus(DEVMON_CALL* BroadcastMFPCommOIDFn)(uint32_t*, char**, const char*, const char*);
typedef DevMonStatus(DEVMON_CALL* BroadcastMFPCommFn)(uint32_t*, char**, const char*);
typedef DevMonStatus(DEVMON_CALL* BroadcastMFPFn)(uint32_t*, char**);
typedef DevMonStatus(DEVMON_CALL* BroadcastUnicastOIDFn)(const char*, const char*, const char*);
typedef DevMonStatus(DEVMON_CALL* DevMon_GetScannerConfigFn)(uint8_t*, char*, int32_t*, int32_t*);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetData2DeviceFn)(const char*, const void*, int32_t, int32_t);
typedef DevMonStatus(DEVMON_CALL* DevMon_SetZipGapInfoFn)(int32_t, const uint8_t*, int32_t, uint8_t*);
typedef uint8_t(DEVMON_CALL* ReadPushButtonFn)(int32_t);
typedef DevMonStatus(DEVMON_CALL* DevMon_OneValueFn)(int32_t);  // BillDetector, GammaDownload, FileIOCompletion,
                                                                // CheckUsbSerialNumber
typedef DevMonStatus(DEVMON_CALL* DevMon_FourValueFn)(int32_t, int32_t, int32_t, int32_t);  // FlashBinFileName,
                                                                                            // writeESCCommand
