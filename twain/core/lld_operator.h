// The data source's binding of the device monitor: the library loaded from
// the source's own folder, its 19 entries bound by name, and one guarded
// wrapper per entry. An entry that is not bound, or a call that throws or
// faults (an access violation inside the library, on Windows), answers -1
// (ReadPushButton 255), so a missing or broken device monitor is handled
// exactly like a device error. The binding also owns the line
// reader that the transfer calls for each scan line: it repeats lines down
// and stretches them across by the scales of SetScanParameterEx.
//
// Used only on the host application's thread; no locks.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"

class CLLDOperator {
 public:
  CLLDOperator() = default;
  virtual ~CLLDOperator();
  CLLDOperator(const CLLDOperator&) = delete;
  CLLDOperator& operator=(const CLLDOperator&) = delete;

  // 1 when the library is loaded (also when it already was), 0 when it
  // could not be loaded; the entries stay null then.
  int LoadDeviceMonitor();
  void UnloadDeviceMonitor();
  bool IsLoaded() const noexcept { return m_module != nullptr; }

  int32_t UsbInitializeMFP();
  int32_t BroadcastMFPComm(uint32_t* count, char** answers, const char* community);
  int32_t DetectNetMFPComm(const char* address, const char* community);
  // DetectNetMFPComm first (it binds the socket operations the TCP
  // transport uses; its result is not used), then "LocateMFP".
  int32_t LocateMFP(const char* address, const char* community);
  int32_t Open(uint32_t* logged, uint32_t* capability, int32_t* pushScan, int32_t* deviceSelection,
               const char* portText);
  int32_t Close();
  // Starts a new line sequence; each axis above 1200 dpi goes to the
  // device as 1200 and is enlarged later by the transfer.
  int32_t SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t imageType, int32_t startX, int32_t startY,
                           int32_t endX, int32_t endY, int32_t threshold, int32_t scanSource);
  // One dpi for both axes: black and white above 1200 dpi is read at 1200
  // and stretched by the line reader.
  int32_t SetScanParameterEx(int32_t dpi, int32_t imageType, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
  // Black and white above 1200 dpi: the counts scaled up to the requested
  // resolution.
  int32_t GetScanParameter(int32_t* pixels, int32_t* lines);
  int32_t StartScan();  // clears g_bScanStopped first
  int32_t AbortScan();
  int32_t AbortScanEx();
  // One line of `count` bytes into `buffer` (see the top of the file).
  int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side, int32_t ignored);
  int32_t WriteCommand(int32_t command);
  uint8_t ReadPushButton(int32_t value);
  int32_t BillDetector(int32_t value);
  int32_t SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen, const ScanAdjustBlock* block);
  int32_t SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen, const RgbCurveTable* curve);
  // Never bound: the device monitor has no such entry.
  int32_t CreateRGBCurve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);

  // The 19 entry names in binding order.
  static const char* const kEntryNames[19];
  // The entry of that name as bound, or null.
  void* BoundEntry(const char* name) const noexcept;

  float XScale() const noexcept { return m_xScale; }
  // Both scales at once: the final-scan set-up that cuts the erased
  // margins off stretches the rest by the same factor.
  void SetStretchScales(float scale) noexcept { m_xScale = m_yScale = scale; }
  float YScale() const noexcept { return m_yScale; }

 private:
  using BroadcastFn = DevMonStatus(DEVMON_CALL*)(uint32_t*, char**, const char*);
  using DetectFn = DevMonStatus(DEVMON_CALL*)(const char*, const char*);
  using LocateFn = DevMonStatus(DEVMON_CALL*)(const char*);
  using OneValueFn = DevMonStatus(DEVMON_CALL*)(int32_t);
  using SevenValueFn = DevMonStatus(DEVMON_CALL*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

  float m_xScale = 1.0f;
  float m_yScale = 1.0f;
  // The entries in binding order.
  UsbInitializeMFPFn m_usbInitializeMFP = nullptr;
  BroadcastFn m_broadcastMFPComm = nullptr;
  DetectFn m_detectNetMFPComm = nullptr;
  LocateFn m_locateMFP = nullptr;
  DevMon_OpenFn m_open = nullptr;
  DevMon_VoidFn m_close = nullptr;
  DevMon_SetScanParameterFn m_setScanParameter = nullptr;
  DevMon_SetScanParameterExFn m_setScanParameterEx = nullptr;
  DevMon_GetScanParameterFn m_getScanParameter = nullptr;
  DevMon_VoidFn m_startScan = nullptr;
  DevMon_VoidFn m_abortScan = nullptr;
  DevMon_VoidFn m_abortScanEx = nullptr;
  DevMon_ReadScanDataFn m_readScanData = nullptr;
  DevMon_WriteCommandFn m_writeCommand = nullptr;
  ReadPushButtonFn m_readPushButton = nullptr;
  OneValueFn m_billDetector = nullptr;
  DevMon_SetScanParameterAdjFn m_setScanParameterAdj = nullptr;
  DevMon_SetScanAdjustmentFn m_setScanAdjustment = nullptr;
  SevenValueFn m_createRGBCurve = nullptr;

  void* m_module = nullptr;
  int32_t m_xResolution = 300;
  int32_t m_yResolution = 300;
  int32_t m_imageType = 2;
  float m_nextReadMark = 0.0f;
  float m_lineCounter = 0.0f;
  uint8_t* m_lineCache = nullptr;
  int32_t m_lineCacheSize = 0;

  void** Slot(int index) noexcept;
  void StartLineSequence() noexcept;
};

extern CLLDOperator g_lldOperator;

// Device commands the data source sends through WriteCommand.
constexpr int32_t kCommandReserve = 20;  // the device answers 3 while busy
constexpr int32_t kCommandRelease = 21;
constexpr int32_t kCommandEndScan = 63;
constexpr int32_t kCommandPaperLoaded = 70;  // paper in the feeder? 0 none, > 0 loaded, < 0 device error

// Stretches the n device bytes at the start of `line` across `count` bytes
// by the x scale, in place, for image type 0 (bits), 1 (grey) or any other
// (RGB). Every write stays within `count` bytes and every read within the n
// bytes read; false (line left as read) when the scratch line cannot be had.
bool StretchDeviceLine(uint8_t* line, int32_t n, int32_t count, int32_t imageType, float xScale);
