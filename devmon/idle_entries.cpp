// Entries without function. Both builds export them; in the 64-bit build all
// but ReadPushButton are one entry (DevMon_SetScanParameterEx), in the 32-bit
// build writeESCCommand is FlashBinFileName (see the .def files). The other
// definitions serve callers linked with the library's code.
#include "devmon/devmon.h"
#include "devmon/platform.h"

extern "C" {

DevMonStatus DEVMON_CALL DevMon_SetScanParameterEx(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}

uint8_t DEVMON_CALL ReadPushButton(int32_t) {
  dm::g_platform.sleepMs(100);
  return 0;  // never pressed
}

DevMonStatus DEVMON_CALL FlashBinFileName(int32_t, int32_t, int32_t, int32_t) { return 0; }
DevMonStatus DEVMON_CALL writeESCCommand(int32_t, int32_t, int32_t, int32_t) { return 0; }
DevMonStatus DEVMON_CALL FileIOCompletion(int32_t) { return 0; }
DevMonStatus DEVMON_CALL BillDetector(int32_t) { return 0; }
DevMonStatus DEVMON_CALL GammaDownload(int32_t) { return 0; }
DevMonStatus DEVMON_CALL CheckUsbSerialNumber(int32_t) { return 0; }

}  // extern "C"
