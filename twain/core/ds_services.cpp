#include "core/ds_services.h"

namespace {

class CUnattachedDevice : public CDeviceCommands {
 public:
  int AbortScanEx() override { return -1; }
  int WriteCommand(int) override { return -1; }
  int Close() override { return -1; }
};

CUnattachedDevice g_unattachedDevice;
CDsPlatform* g_platform = nullptr;
CDeviceCommands* g_device = nullptr;

}  // namespace

CDsPlatform& DsPlatform() { return g_platform ? *g_platform : DefaultDsPlatform(); }
void SetDsPlatform(CDsPlatform* platform) { g_platform = platform; }

CDeviceCommands& DeviceBinding() { return g_device ? *g_device : g_unattachedDevice; }
void SetDeviceBinding(CDeviceCommands* device) { g_device = device; }
