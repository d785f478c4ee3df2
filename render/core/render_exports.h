// The render module's exports, as the rendering host binds them.
#pragma once
#include <cstdint>

#include "core/host_interface.h"

namespace rm {

// What the last job ended with, for the host's diagnostics.
struct XlJobError {
  uint16_t code;       // PCL XL error code, 0 when the job failed for another reason
  uint8_t subsystem;
  uint8_t detail;
  uint32_t operatorPosition;
  char name[48];       // error name, or a short reason when code is 0
  char subsystemName[16];
};

// Result of xl_PCL6C_PostToRenderModule.
enum HostJobResult : uint32_t { kJobCompleted = 0, kJobCancelled = 1, kJobFailed = 2 };

// The job entry points, callable from tests without going through the DLL.
int32_t PostFileJob(void* printer, const char* spoolPath, const void* jobInfo);
uint32_t PostHostJob(HostReadFn read, HostWriteFn write, const uint8_t* first, uint32_t firstLength);
int32_t GetJobError(XlJobError* out);

}  // namespace rm
