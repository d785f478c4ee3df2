/*
 * Reads one-byte switches through the platform layer and logs each outcome.
 */
#include "devmon/registry.h"

#include "devmon/log.h"
#include "devmon/platform.h"

namespace dm {

int32_t ReadRegistry(const char* valueName, uint8_t* value) {
  // Only the first byte is handed on: a DWORD of 256 is stored as 00 01 00 00 and reads as 0.
  uint8_t buffer[4] = {0, 0, 0, 0};
  int32_t r = g_platform.queryMachineSetting(valueName, buffer, sizeof buffer);
  if (r == kSettingNoKey) {
    Log("ReadRegistry RegOpenKeyEx:%s not setting for test mode", valueName);
    return -1;
  }
  if (r != kSettingRead) {
    Log("ReadRegistry LOCAL_MACHINE RegQueryValueEx:%s not setting for test mode", valueName);
    return -2;
  }
  *value = buffer[0];
  Log("***ReadRegistry:LOCAL_MACHINE %s = %d Return OK", valueName, buffer[0]);
  return 0;
}

}  // namespace dm
