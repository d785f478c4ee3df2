// The device monitor's registry switches: byte values under
// HKEY_LOCAL_MACHINE "Software\Drevlon\Setting" (64-bit view in both builds),
// read at each use and never written.
//   "TestFlag"  DevMon_Open: push mode and adjustment word; the scan set-up:
//               status query, sensor gap job and tone map.
//   "AllDevice" UsbInitializeMFP: 1 accepts a scanner of any model-table row.
#pragma once
#include <cstdint>

namespace dm {

constexpr char kTestFlag[] = "TestFlag";
constexpr char kAllDevice[] = "AllDevice";

// Reads the switch into *value (the first byte of the value): 0 read, -1 the
// key cannot be opened, -2 the value cannot be read. *value is left alone
// unless the value was read.
int32_t ReadRegistry(const char* valueName, uint8_t* value);

}  // namespace dm
