// What the user is told when a device step fails: the fixed English texts
// of the device statuses for the main dialog's status report, and the
// string-table message for a failed step and its status.
#pragma once
#include <cstdint>
#include <string>

class CScanDevice;

// The step that failed (the callers pass 0, 1, 2, 3, 4, 6 and 13).
enum DeviceOperation : int32_t {
  kOpOpen = 0,
  kOpStatus = 1,        // start the scan, or a general status
  kOpSetParameters = 2,
  kOpDownloadAdjustment = 3,
  kOpGetParameters = 4,
  kOpScanning = 5,
  kOpReadData = 6,
  kOpAbort = 7,
  kOpAbortEx = 8,
  kOpUsbInit = 10,
  kOpLoadLibrary = 11,
  kOpOther = 12,
  kOpLocate = 13,
  kOpPushButton = 14,
  kOpGammaDownload = 15,
  kOpDownload = 18,
  kOpUpload = 19,
};

constexpr int kDeviceStatusCount = 15;
extern const int32_t g_deviceStatusCodes[kDeviceStatusCount];
extern const char* const g_deviceStatusTexts[kDeviceStatusCount];
// The text of the first row holding `status`; null when none does.
const char* DeviceStatusText(int32_t status) noexcept;

// The string id of the message for `operation` failing with `status`.
// A failure (status not 0) stops the scan first: g_bScanStopped is set,
// then, unless g_bDeviceClosed says it was done already, AbortScanEx,
// release (WriteCommand 21) and Close go to `device` and g_bDeviceClosed
// is set. The dialog passes the device in force (DeviceBinding), so that
// the stop goes the way of every other device call.
uint32_t DeviceErrorStringId(int32_t operation, int32_t status, CScanDevice& device);

#ifdef _WIN32
// The message in the interface language (at most 1023 characters); a
// failure stops the device in force (DeviceBinding) first.
std::wstring GetDeviceErrorText(int32_t operation, int32_t status);
#endif
