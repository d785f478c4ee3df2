// The five calls of the still-image USB driver that the USB transport uses,
// behind one table.
//
// The default table calls the real driver through the Win32 file API on the
// device path "\\.\Usbscan%d" and its pipes "\\.\Usbscan%d\%d". Only when the
// environment variable VEXOR_USB_STANDIN is "1" (a test setting) does the
// library take the table from "usbstandin.dll" in its own folder instead; that
// stand-in carries the pipes and device controls to the scanner simulator.
//
// Semantics follow the Win32 calls they stand for:
//  open     CreateFile for reading and writing, shared, existing only;
//           returns null on failure (never INVALID_HANDLE_VALUE).
//  control  DeviceIoControl; returns false on failure.
//  read     ReadFile; false on failure, *done gets the bytes read (a short
//           read is not a failure).
//  write    WriteFile; false on failure, *done gets the bytes written.
//  cancel   CancelIoEx on the handle (wakes a read blocked on another thread).
//  close    CloseHandle.
#pragma once
#include <cstdint>

#if defined(_WIN32)
#define USB_CALL __stdcall
#else
#define USB_CALL
#endif

namespace usb {

using OpenFn = void*(USB_CALL*)(const char* path);
using ControlFn = int32_t(USB_CALL*)(void* handle, uint32_t code, const void* in, uint32_t inLength, void* out,
                                     uint32_t outLength, uint32_t* returned);
using ReadFn = int32_t(USB_CALL*)(void* handle, void* buffer, uint32_t length, uint32_t* done);
using WriteFn = int32_t(USB_CALL*)(void* handle, const void* buffer, uint32_t length, uint32_t* done);
using CancelFn = int32_t(USB_CALL*)(void* handle);
using CloseFn = void(USB_CALL*)(void* handle);

struct DriverOps {
  OpenFn open;
  ControlFn control;
  ReadFn read;
  WriteFn write;
  CancelFn cancel;
  CloseFn close;
};

// Device controls of the still-image driver.
constexpr uint32_t kGetDeviceDescriptor = 0x80002018;  // 8 bytes out: vid, pid, bcd, language (u16 each)
constexpr uint32_t kGetPipeConfiguration = 0x80002028;  // 68 bytes out
constexpr uint32_t kSetTimeouts = 0x8000202C;           // 12 bytes in

// Exports of usbstandin.dll (undecorated names, USB_CALL convention):
//   UsbStandIn_Open, UsbStandIn_Control, UsbStandIn_Read, UsbStandIn_Write,
//   UsbStandIn_Cancel, UsbStandIn_Close
// with the signatures above. The stand-in reaches the simulator on
// 127.0.0.1 at the port in VEXOR_SIMULATOR_USB_PORT.

}  // namespace usb
