#include "base/page_state.h"

#include "base/allocator.h"

namespace rm {

SessionState g_sessionState;
PageState g_pageState;
DeviceState g_deviceState;

DeviceRecord* g_deviceRecord = nullptr;

void CreateDeviceRecord() {
  // One record per job; the previous job's is released here rather than leaked.
  if (g_deviceRecord) FreeRounded16(g_deviceRecord);
  g_deviceRecord = static_cast<DeviceRecord*>(AllocRounded16(sizeof(DeviceRecord)));
  if (g_deviceRecord) g_deviceRecord->resolutionMode = 1;
}

}  // namespace rm
