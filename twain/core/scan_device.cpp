/*
 * Forwards scanner calls to the device monitor binding and decides which device callers get.
 * DeviceBinding returns the device set through SetDeviceBinding, or else a single CLLDScanDevice
 * over g_lldOperator. The forwarding methods hand the binding's status back unchanged.
 */
#include "core/scan_device.h"

namespace {

CScanDevice* g_device = nullptr;

}  // namespace

int32_t CLLDScanDevice::LocateMFP(const char* address, const char* community) {
  return m_binding.LocateMFP(address, community);
}

int32_t CLLDScanDevice::Open() {
  // Open's results land in these locals and are dropped; the caller learns only the status.
  uint32_t logged = 0, capability = 0;
  int32_t pushScan = 0, selection = 0;
  return m_binding.Open(&logged, &capability, &pushScan, &selection, "");
}

int32_t CLLDScanDevice::Close() { return m_binding.Close(); }
int32_t CLLDScanDevice::WriteCommand(int32_t command) { return m_binding.WriteCommand(command); }

int32_t CLLDScanDevice::SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t mode, int32_t x0, int32_t y0, int32_t x1,
                                         int32_t y1, int32_t threshold, int32_t source) {
  return m_binding.SetScanParameter(xDpi, yDpi, mode, x0, y0, x1, y1, threshold, source);
}

int32_t CLLDScanDevice::GetScanParameter(int32_t* pixels, int32_t* lines) {
  return m_binding.GetScanParameter(pixels, lines);
}

int32_t CLLDScanDevice::StartScan() { return m_binding.StartScan(); }
int32_t CLLDScanDevice::AbortScanEx() { return m_binding.AbortScanEx(); }

int32_t CLLDScanDevice::ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side) {
  int32_t delivered = 0, lines = 0;
  return m_binding.ReadScanData(buffer, count, bytesOut ? bytesOut : &delivered, side ? side : &lines, 0);
}

int32_t CLLDScanDevice::SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen,
                                          const RgbCurveTable* table) {
  return m_binding.SetScanAdjustment(media, filter, descreen, table);
}

int32_t CLLDScanDevice::SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                                            const ScanAdjustBlock* block) {
  return m_binding.SetScanParameterAdj(media, filter, descreen, block);
}

void CLLDScanDevice::SetStretchScales(float scale) { m_binding.SetStretchScales(scale); }

CScanDevice& DeviceBinding() {
  static CLLDScanDevice bound(g_lldOperator);
  // The choice is made afresh on each call, so a reference kept from before a SetDeviceBinding
  // still names the earlier device.
  return g_device ? *g_device : bound;
}

// Only the pointer is kept, without ownership: the device must outlive its use here, or be
// replaced with null first.
void SetDeviceBinding(CScanDevice* device) { g_device = device; }
