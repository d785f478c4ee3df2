/*
 * Decides which table of driver calls is in use and supplies one whose calls all fail. An
 * installed table takes precedence over the platform's default, and the choice is made afresh at
 * each UsbDriver call.
 */
#include "devmon/usb_driver_select.h"

#include <atomic>
#include <cstring>

namespace dm {
namespace {

// Holds only the pointer, so an installed table must outlive its use.
std::atomic<const usb::DriverOps*> g_installed{nullptr};

void* USB_CALL NoOpen(const char*) { return nullptr; }
// The count is cleared as well, so a caller that reads it after the failure does not see a stale
// value.
int32_t USB_CALL NoControl(void*, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) {
  if (returned) *returned = 0;
  return 0;
}
int32_t USB_CALL NoRead(void*, void*, uint32_t, uint32_t* done) {
  if (done) *done = 0;
  return 0;
}
int32_t USB_CALL NoWrite(void*, const void*, uint32_t, uint32_t* done) {
  if (done) *done = 0;
  return 0;
}
int32_t USB_CALL NoCancel(void*) { return 0; }
void USB_CALL NoClose(void*) {}

const usb::DriverOps kNoDriver = {NoOpen, NoControl, NoRead, NoWrite, NoCancel, NoClose};

}  // namespace

UsbDriverChoice ChooseUsbDriver(const char* standInSetting) {
  return standInSetting && std::strcmp(standInSetting, "1") == 0 ? UsbDriverChoice::kStandIn
                                                                 : UsbDriverChoice::kStillImage;
}

std::optional<std::string> StandInPath(bool nameRead, const std::string& moduleFileName) {
  if (!nameRead) return std::nullopt;
  size_t slash = moduleFileName.find_last_of('\\');
  if (slash == std::string::npos) return std::nullopt;
  return moduleFileName.substr(0, slash + 1) + kUsbStandInFile;
}

const usb::DriverOps& UsbDriver() {
  // Pairs with the release store in SetUsbDriver, so a thread that sees the pointer also sees the
  // table filled in before it was installed.
  const usb::DriverOps* ops = g_installed.load(std::memory_order_acquire);
  return ops ? *ops : DefaultUsbDriver();
}

void SetUsbDriver(const usb::DriverOps* ops) { g_installed.store(ops, std::memory_order_release); }

const usb::DriverOps& NoUsbDriver() { return kNoDriver; }

}  // namespace dm
