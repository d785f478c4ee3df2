/*
 * Maps a failed device step to its message text, using the bound device and interface language.
 */
#include <windows.h>

#include "core/device_errors.h"
#include "core/ds_app.h"
#include "core/scan_device.h"

std::wstring GetDeviceErrorText(int32_t operation, int32_t status) {
  WCHAR text[1024];
  CPellawaineDsApp::LoadUIString(DeviceErrorStringId(operation, status, DeviceBinding()), text, 1024);
  return text;
}
