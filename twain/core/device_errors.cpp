/*
 * Turns status codes into message text or a string id, and shuts the device down on the way when
 * the status is not 0. DeviceStatusText is a plain lookup, but DeviceErrorStringId has side
 * effects: it sets g_bScanStopped and, while g_bDeviceClosed is unset, aborts, releases and closes
 * the device. The id is found in two stages, by status alone and then by operation and status
 * together.
 */
#include "core/device_errors.h"

#include "core/ds_globals.h"
#include "core/lld_operator.h"
#include "core/scan_device.h"

const int32_t g_deviceStatusCodes[kDeviceStatusCount] = {3, 0, -1, -2, -21, -3, -4, -5, -6, -7, -8, -9, 177, -210, -12};
const char* const g_deviceStatusTexts[kDeviceStatusCount] = {
    "MFP is still warming up!",
    "MFP works well!",
    "Access error",
    "MFP is in use, please try again later!",
    "Scanner driver is in use, please try again later!",
    "Open MFP fail!",
    "Invalid handle",
    "Device currently is powered off.",
    "Scanner have stopped on MFP.",
    "ADF paper jam",
    "Network connection interrupted",
    "Device I/O timeout",
    "Scan button is pressed!",
    "Please make sure that the scanner is connected correctly.",
    "USB I/O is interrupted !",
};

const char* DeviceStatusText(int32_t status) noexcept {
  // The two arrays are matched by index, so entries have to be added to both at the same place:
  // 177 is at index 12, which gives "Scan button is pressed!".
  for (int i = 0; i < kDeviceStatusCount; ++i)
    if (g_deviceStatusCodes[i] == status) return g_deviceStatusTexts[i];
  return nullptr;
}

namespace {

uint32_t GeneralChoice(int32_t status) {
  switch (status) {
    case 0: return 1003;
    case -72: return 1008;
    case -21:
    case -2: return 1006;
    case -12: return 1011;
    case -11: return 20179;
    case -10: return 20178;
    case -8: return 1010;
    case -7: return 1007;
    case -6:
    case -5: return 1000;
    case 1: return 20172;
    default: return 1004;
  }
}

struct OperationRule {
  int32_t operation;
  int32_t status;
  uint32_t stringId;
};

// Operation 1 takes the general choice; pairs not listed keep it too.
constexpr OperationRule kOperationRules[] = {
    {0, -3, 1000},     {0, -1, 1004},     {2, -3, 1010},     {2, 1, 20182},     {4, -1, 20183},
    {5, 9, 1000},      {5, 100, 20184},   {6, -6, 1000},     {6, -8, 1010},     {6, -12, 1011},
    {7, -1, 20185},    {7, -8, 1010},     {8, -1, 20185},    {8, -8, 1010},     {10, -1, 20192},
    {10, -2, 1004},    {11, -100, 20186}, {12, -1, 1000},    {13, -1, 1000},    {13, -100, 20186},
    {14, 177, 20187},  {14, -1, 1004},    {15, -3, 20188},   {18, -1, 20189},   {18, -2, 1006},
    {18, -3, 20190},   {18, -4, 1006},    {19, -1, 20191},   {19, -2, 1006},    {19, -3, 20190},
    {19, -4, 1006},
};

}  // namespace

uint32_t DeviceErrorStringId(int32_t operation, int32_t status, CScanDevice& device) {
  if (status != 0) {
    g_bScanStopped = 1;
    // Once per job: a device already released and closed is left alone.
    if (!g_bDeviceClosed) {
      device.AbortScanEx();
      device.WriteCommand(kCommandRelease);
      device.Close();
      g_bDeviceClosed = 1;
    }
  }
  uint32_t id = GeneralChoice(status);
  for (const OperationRule& rule : kOperationRules)
    if (rule.operation == operation && rule.status == status) id = rule.stringId;
  return id;
}
