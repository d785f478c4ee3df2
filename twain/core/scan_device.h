// The one way into the scanner: every device monitor call of the image
// transfers, the scan flow and the main dialog's device steps goes through
// CScanDevice. By default that is the data source's device monitor binding
// (g_lldOperator, whose entries answer -1 while the library is not loaded);
// tests put a fake device of their own in its place.
//
// Host thread only.
#pragma once
#include <cstdint>

#include "core/lld_operator.h"

// Each call answers the device monitor's status, -1 when the device monitor
// cannot be reached.
class CScanDevice {
 public:
  virtual ~CScanDevice() = default;
  virtual int32_t LocateMFP(const char* address, const char* community) = 0;
  // DevMon_Open with zeroed arguments and an empty port text.
  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;
  virtual int32_t WriteCommand(int32_t command) = 0;
  virtual int32_t SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t mode, int32_t x0, int32_t y0, int32_t x1,
                                   int32_t y1, int32_t threshold, int32_t source) = 0;
  virtual int32_t GetScanParameter(int32_t* pixels, int32_t* lines) = 0;
  // 100 when the scan started.
  virtual int32_t StartScan() = 0;
  virtual int32_t AbortScanEx() = 0;
  // The next scan line of `count` bytes into `buffer`; 0 when it was read.
  // `bytesOut` gets the bytes delivered; `side` points at the page's line
  // count (the device monitor reads it only for data the source never asks
  // for).
  virtual int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side) = 0;
  virtual int32_t SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen,
                                    const RgbCurveTable* table) = 0;
  virtual int32_t SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                                      const ScanAdjustBlock* block) = 0;
  // Both stretch scales of the line reader.
  virtual void SetStretchScales(float scale) = 0;
};

// CScanDevice over a device monitor binding.
class CLLDScanDevice : public CScanDevice {
 public:
  explicit CLLDScanDevice(CLLDOperator& binding) noexcept : m_binding(binding) {}
  int32_t LocateMFP(const char* address, const char* community) override;
  int32_t Open() override;
  int32_t Close() override;
  int32_t WriteCommand(int32_t command) override;
  int32_t SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t mode, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t threshold, int32_t source) override;
  int32_t GetScanParameter(int32_t* pixels, int32_t* lines) override;
  int32_t StartScan() override;
  int32_t AbortScanEx() override;
  int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side) override;
  int32_t SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen, const RgbCurveTable* table) override;
  int32_t SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                              const ScanAdjustBlock* block) override;
  void SetStretchScales(float scale) override;

 private:
  CLLDOperator& m_binding;
};

// The device in force: the one set for testing, else the device monitor
// binding.
CScanDevice& DeviceBinding();
void SetDeviceBinding(CScanDevice* device);  // null: the device monitor binding again
