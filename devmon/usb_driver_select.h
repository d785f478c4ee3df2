// Which still-image driver table the USB transport uses.
//
// By default the real driver through the Win32 file API. Only when the
// environment variable VEXOR_USB_STANDIN is exactly "1" (a test setting) is
// the table taken from "usbstandin.dll" in the library's own folder, loaded by
// its full path. Tests of the transport install a table of their own.
#pragma once
#include <optional>
#include <string>

#include "devmon/usb_driver.h"

namespace dm {

constexpr char kUsbStandInSetting[] = "VEXOR_USB_STANDIN";
constexpr char kUsbStandInFile[] = "usbstandin.dll";

enum class UsbDriverChoice { kStillImage, kStandIn };
UsbDriverChoice ChooseUsbDriver(const char* standInSetting);  // the variable's value, null when unset

// The stand-in's full path: the module's folder (up to and including its last
// backslash) followed by usbstandin.dll; none when the module's name could not
// be read whole or has no folder.
std::optional<std::string> StandInPath(bool nameRead, const std::string& moduleFileName);

// The table in use: the one a test installed, else the default (resolved once).
const usb::DriverOps& UsbDriver();
void SetUsbDriver(const usb::DriverOps* ops);  // null: back to the default

// A table that opens nothing (the native build, or a stand-in that could not
// be loaded).
const usb::DriverOps& NoUsbDriver();

// The platform's default table (usb_driver_win32.cpp, usb_driver_posix.cpp).
const usb::DriverOps& DefaultUsbDriver();

}  // namespace dm
