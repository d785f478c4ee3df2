#include "core/ds_services.h"

#include "core/lld_operator.h"
#include "scan/settings_store.h"

namespace {

// The device monitor binding itself: while the library is not loaded every
// entry answers -1.
class CBoundDevice : public CDeviceCommands {
 public:
  int AbortScanEx() override { return g_lldOperator.AbortScanEx(); }
  int WriteCommand(int command) override { return g_lldOperator.WriteCommand(command); }
  int Close() override { return g_lldOperator.Close(); }
  int StartScan() override { return g_lldOperator.StartScan(); }
  int ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side) override {
    return g_lldOperator.ReadScanData(buffer, count, bytesOut, side, 0);
  }
};

CBoundDevice g_boundDevice;
CDsPlatform* g_platform = nullptr;
CDeviceCommands* g_device = nullptr;

}  // namespace

CDsPlatform& DsPlatform() { return g_platform ? *g_platform : DefaultDsPlatform(); }
void SetDsPlatform(CDsPlatform* platform) { g_platform = platform; }

CDeviceCommands& DeviceBinding() { return g_device ? *g_device : g_boundDevice; }
void SetDeviceBinding(CDeviceCommands* device) { g_device = device; }

void CDsPlatform::PumpMessages(PumpFilter) {}

std::filesystem::path CDsPlatform::TransferFolder() { return SettingsFolder(); }

std::optional<DiskSpace> CDsPlatform::FolderSpace(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::space_info info = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return DiskSpace{info.available, info.free};
}
