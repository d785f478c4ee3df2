// The still-image driver through the Win32 file API, or the test stand-in.
#include <windows.h>

#include <string>

#include "devmon/log.h"
#include "devmon/platform.h"
#include "devmon/usb_driver_select.h"

namespace dm {
namespace {

void* USB_CALL FileOpen(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  // CreateFileA reports failure with a value that is not null, so it is turned into the null that
  // the table promises.
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int32_t USB_CALL FileControl(void* handle, uint32_t code, const void* in, uint32_t inLength, void* out,
                             uint32_t outLength, uint32_t* returned) {
  DWORD n = 0;
  // With no OVERLAPPED structure the call blocks until the device answers, and Win32 then requires
  // the address of a count; n serves even when the caller passes no returned.
  BOOL ok =
      DeviceIoControl(static_cast<HANDLE>(handle), code, const_cast<void*>(in), inLength, out, outLength, &n, nullptr);
  if (returned) *returned = n;
  return ok ? 1 : 0;
}

int32_t USB_CALL FileRead(void* handle, void* buffer, uint32_t length, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = ReadFile(static_cast<HANDLE>(handle), buffer, length, &n, nullptr);
  // The count is passed on for a failed read too, so the return value alone tells success from
  // failure.
  if (done) *done = n;
  return ok ? 1 : 0;
}

int32_t USB_CALL FileWrite(void* handle, const void* buffer, uint32_t length, uint32_t* done) {
  DWORD n = 0;
  BOOL ok = WriteFile(static_cast<HANDLE>(handle), buffer, length, &n, nullptr);
  if (done) *done = n;
  return ok ? 1 : 0;
}

// A null OVERLAPPED cancels every request this process has pending on the handle, whichever thread
// made it. The result is 0 when nothing was pending.
int32_t USB_CALL FileCancel(void* handle) { return CancelIoEx(static_cast<HANDLE>(handle), nullptr) ? 1 : 0; }

void USB_CALL FileClose(void* handle) {
  if (handle) CloseHandle(static_cast<HANDLE>(handle));
}

const usb::DriverOps kStillImage = {FileOpen, FileControl, FileRead, FileWrite, FileCancel, FileClose};

// Fills one slot of the table from a library export and logs a name that is not found; the slot is
// null then.
template <class Fn>
bool Bind(void* library, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(g_platform.findSymbol(library, name));
  if (!*slot) Log("***UsbDriver %s lacks %s", kUsbStandInFile, name);
  return *slot != nullptr;
}

// Loads the stand-in by its full path beside this library; a stand-in that
// cannot be found or loaded whole leaves a table that opens nothing, never
// the real driver.
usb::DriverOps LoadStandIn() {
  std::string module;
  bool nameRead = g_platform.moduleFileName(g_moduleHandle, &module);
  auto path = StandInPath(nameRead, module);
  if (!path) {
    Log("***UsbDriver cannot place %s: module file name unreadable or too long", kUsbStandInFile);
    return NoUsbDriver();
  }
  void* library = g_platform.loadLibrary(path->c_str());
  if (!library) {
    Log("***UsbDriver LoadLibrary %s failed, error=%u", path->c_str(), g_platform.lastError());
    return NoUsbDriver();
  }
  usb::DriverOps ops{};
  bool ok = Bind(library, "UsbStandIn_Open", &ops.open);
  // Bind stands to the left of && so that it still runs after an earlier failure, and the log
  // names every missing export rather than just the first.
  ok = Bind(library, "UsbStandIn_Control", &ops.control) && ok;
  ok = Bind(library, "UsbStandIn_Read", &ops.read) && ok;
  ok = Bind(library, "UsbStandIn_Write", &ops.write) && ok;
  ok = Bind(library, "UsbStandIn_Cancel", &ops.cancel) && ok;
  ok = Bind(library, "UsbStandIn_Close", &ops.close) && ok;
  if (!ok) {
    // The slots already bound point into this library, so the partly filled table is dropped along
    // with it.
    g_platform.freeLibrary(library);
    return NoUsbDriver();
  }
  Log("UsbDriver stand-in %s", path->c_str());
  return ops;  // the stand-in stays loaded until the process ends
}

usb::DriverOps ResolveDefault() {
  char value[8] = "";
  DWORD n = GetEnvironmentVariableA(kUsbStandInSetting, value, sizeof value);
  // A value that fits returns its length without the terminator, so "1" gives 1. Unset or empty
  // gives 0, and a value of 8 or more characters gives the size it needs, at least 9; all of these
  // count as unset.
  const char* setting = n > 0 && n < sizeof value ? value : nullptr;
  if (ChooseUsbDriver(setting) == UsbDriverChoice::kStandIn) return LoadStandIn();
  return kStillImage;
}

}  // namespace

const usb::DriverOps& DefaultUsbDriver() {
  // Resolved at the first call, once even when threads race, so a later change of the environment
  // variable has no effect and the returned reference stays valid.
  static const usb::DriverOps resolved = ResolveDefault();
  return resolved;
}

}  // namespace dm
