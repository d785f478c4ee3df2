// usbstandin.dll: the still-image USB driver's five calls, carried to the
// scanner simulator over its USB bridge port (127.0.0.1, port in
// VEXOR_SIMULATOR_USB_PORT). Each handle is one bridge connection; the calls
// fail as their Win32 counterparts do, with the error in GetLastError.
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "bridge_client.h"
#include "sim_control.h"
#include "usb_driver.h"

using simlink::BridgeHandle;
using simlink::bridge::Status;

extern "C" {
// The C linkage declared here carries over to the definitions below, which do not repeat it.
void* USB_CALL UsbStandIn_Open(const char* path);
int32_t USB_CALL UsbStandIn_Control(void* handle, uint32_t code, const void* in, uint32_t inLength, void* out,
                                    uint32_t outLength, uint32_t* returned);
int32_t USB_CALL UsbStandIn_Read(void* handle, void* buffer, uint32_t length, uint32_t* done);
int32_t USB_CALL UsbStandIn_Write(void* handle, const void* buffer, uint32_t length, uint32_t* done);
int32_t USB_CALL UsbStandIn_Cancel(void* handle);
void USB_CALL UsbStandIn_Close(void* handle);
}

// Callers fetch these functions by name as untyped pointers, so a signature that drifts from
// usb_driver.h would show only at run time. These checks turn it into a build error.
static_assert(std::is_same_v<decltype(&UsbStandIn_Open), usb::OpenFn>);
static_assert(std::is_same_v<decltype(&UsbStandIn_Control), usb::ControlFn>);
static_assert(std::is_same_v<decltype(&UsbStandIn_Read), usb::ReadFn>);
static_assert(std::is_same_v<decltype(&UsbStandIn_Write), usb::WriteFn>);
static_assert(std::is_same_v<decltype(&UsbStandIn_Cancel), usb::CancelFn>);
static_assert(std::is_same_v<decltype(&UsbStandIn_Close), usb::CloseFn>);

namespace {

// Handles are numbers, never pointers: a stale or foreign handle finds
// nothing instead of freed memory. A call holds its own reference, so a
// Close on another thread cannot free the connection under it.
std::mutex g_mutex;
// Null until the first connection succeeds, so Find and Close test it before use. It is read and
// changed only under g_mutex.
std::map<uintptr_t, std::shared_ptr<BridgeHandle>>* g_handles = nullptr;
// Starting at 1 keeps a valid handle apart from the null pointer that reports a failed open.
// Closing a handle does not free its number for the next open.
uintptr_t g_next = 1;

// Returns a copy of the shared pointer and drops the lock on return. The transfer itself then runs
// unlocked, so a read that blocks does not hold up calls on other handles, or a Cancel or Close on
// its own.
std::shared_ptr<BridgeHandle> Find(void* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_handles) return nullptr;
  auto it = g_handles->find(reinterpret_cast<uintptr_t>(handle));
  return it == g_handles->end() ? nullptr : it->second;
}

DWORD ErrorOf(Status s) {
  switch (s) {
    case Status::Ok: return ERROR_SUCCESS;
    case Status::NotFound: return ERROR_FILE_NOT_FOUND;
    case Status::Invalid: return ERROR_INVALID_FUNCTION;
    case Status::Cancelled: return ERROR_OPERATION_ABORTED;
    case Status::Gone: return ERROR_DEVICE_NOT_CONNECTED;
    case Status::Transport: return ERROR_GEN_FAILURE;
  }
  // Reached when the value is none of the enumerators listed above.
  return ERROR_GEN_FAILURE;
}

// Sets the thread's last error only on failure; after a success the earlier value stays, so
// callers must look at the return value first.
int32_t Result(Status s) {
  if (s == Status::Ok) return TRUE;
  SetLastError(ErrorOf(s));
  return FALSE;
}

// ReadFile and WriteFile alike: the count goes out even on failure.
template <typename Call>
int32_t Transfer(void* handle, const void* buffer, uint32_t length, uint32_t* done, Call call) {
  // Exceptions end here because they must not cross the C interface into the caller.
  try {
    // Cleared before the checks, so a call refused for a bad handle or buffer reports 0 bytes and
    // not the caller's old value.
    if (done) *done = 0;
    auto h = Find(handle);
    if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    // A null buffer is an error only when there are bytes to move. A transfer of length 0 goes on
    // to the bridge, since an empty write means something to the scanner.
    if (length > 0 && !buffer) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    uint32_t got = 0;
    Status s = call(*h, &got);
    if (done) *done = got;
    return Result(s);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

}  // namespace

void* USB_CALL UsbStandIn_Open(const char* path) {
  try {
    if (!path) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    uint16_t port = simlink::PortFromEnvironment(simlink::kUsbPortVariable);
    if (port == 0) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    Status status;
    // The connection is made before g_mutex is taken, so a slow connect does not stall calls on
    // handles already open.
    std::unique_ptr<BridgeHandle> h = BridgeHandle::Open(port, path, &status);
    if (!h) {
      // No simulator is the same to the caller as no scanner.
      SetLastError(status == Status::Transport ? ERROR_FILE_NOT_FOUND : ErrorOf(status));
      return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_handles) g_handles = new std::map<uintptr_t, std::shared_ptr<BridgeHandle>>;
    // The number itself becomes the handle: the first successful open returns 1 cast to a pointer,
    // the second 2. It must not be dereferenced.
    uintptr_t id = g_next++;
    (*g_handles)[id] = std::move(h);
    return reinterpret_cast<void*>(id);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

int32_t USB_CALL UsbStandIn_Control(void* handle, uint32_t code, const void* in, uint32_t inLength, void* out,
                                    uint32_t outLength, uint32_t* returned) {
  try {
    if (returned) *returned = 0;
    auto h = Find(handle);
    if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    // Checked after the handle, so a call with both a bad handle and a bad buffer reports
    // ERROR_INVALID_HANDLE. Either direction may be left out by passing length 0.
    if ((outLength > 0 && !out) || (inLength > 0 && !in)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    uint32_t got = 0;
    Status s = h->Control(code, in, inLength, out, outLength, &got);
    if (returned) *returned = got;
    return Result(s);
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

int32_t USB_CALL UsbStandIn_Read(void* handle, void* buffer, uint32_t length, uint32_t* done) {
  // Capturing by reference is sound because Transfer runs the lambda before it returns.
  return Transfer(handle, buffer, length, done,
                  [&](BridgeHandle& h, uint32_t* got) { return h.Read(buffer, length, got); });
}

int32_t USB_CALL UsbStandIn_Write(void* handle, const void* buffer, uint32_t length, uint32_t* done) {
  return Transfer(handle, buffer, length, done,
                  [&](BridgeHandle& h, uint32_t* got) { return h.Write(buffer, length, got); });
}

// Meant to be called from a thread other than the one blocked in the transfer. The handle stays in
// the table and can be used again afterwards.
int32_t USB_CALL UsbStandIn_Cancel(void* handle) {
  try {
    auto h = Find(handle);
    if (!h) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
    h->Cancel();
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

// An unknown or already closed handle is ignored, so closing twice does no harm.
void USB_CALL UsbStandIn_Close(void* handle) {
  try {
    std::shared_ptr<BridgeHandle> h;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      if (!g_handles) return;
      auto it = g_handles->find(reinterpret_cast<uintptr_t>(handle));
      if (it == g_handles->end()) return;
      // Taken out of the table under the lock but shut down after it is released. New calls no
      // longer find the handle, while a call already running keeps the connection alive through
      // its own reference until it returns.
      h = std::move(it->second);
      g_handles->erase(it);
    }
    h->Shutdown();  // a read blocked on another thread returns now
  } catch (...) {
  }
}
