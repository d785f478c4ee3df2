// The render module's report of the PCL XL error that ended the last job,
// read through its by-name export PCLXL_GetJobError.
#pragma once
#include <cstdint>

#include "core/host_interface.h"

namespace renderhost {

struct XlJobError {
  uint16_t code;
  uint8_t subsystem;
  uint8_t detail;
  uint32_t operatorPosition;
  char name[48];
  char subsystemName[16];
};
static_assert(sizeof(XlJobError) == 72);

// Returns 1 when the last job ended with a PCL XL error (`out` filled), else 0.
using GetJobErrorFn = int32_t(RM_CALL*)(XlJobError* out);

}  // namespace renderhost
