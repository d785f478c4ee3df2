// Module-wide here, and why: PageBandBudget, a setting of the fuzz targets
// that no job changes (kMaxBands in the module).
#include "base/page_state.h"

#include <algorithm>

#include "base/allocator.h"
#include "base/job_context.h"

namespace rm {

int32_t PageBandBudget = kMaxBands;

int32_t BudgetPageLength(int32_t lengthDots) {
  return std::min(lengthDots, std::clamp(PageBandBudget, 1, kMaxBands) * kBandLines);
}

bool PageFedRotated() { return CurrentJob().page.RotatedFeed && CurrentJob().page.MediaMayFeedRotated; }

void CreateDeviceRecord() {
  // One record per job; one made before is released here rather than leaked.
  if (CurrentJob().deviceRecord) FreeRounded16(CurrentJob().deviceRecord);
  CurrentJob().deviceRecord = static_cast<DeviceRecord*>(AllocRounded16(sizeof(DeviceRecord)));
  if (CurrentJob().deviceRecord) CurrentJob().deviceRecord->resolutionMode = 1;
}

}  // namespace rm
