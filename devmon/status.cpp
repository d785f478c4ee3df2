/*
 * Finds a status text by position: a linear search through the code array gives the row to return
 * from the text table, so both arrays must keep the same order. A code found nowhere gets the row
 * of 0, so the result is never null.
 */
#include "devmon/status.h"

namespace dm {
namespace {

constexpr int32_t kStatusCodes[kStatusRows] = {
    DEVMON_ERROR,
    DEVMON_ERROR_IN_USE,
    DEVMON_ERROR_DRIVER_IN_USE,
    DEVMON_ERROR_OPEN_FAILED,
    DEVMON_ERROR_INVALID_HANDLE,
    DEVMON_ERROR_POWER_OFF,
    DEVMON_ERROR_MFP_STOP,
    DEVMON_ERROR_ADF_JAM,
    DEVMON_ERROR_ADF_EMPTY,
    DEVMON_ERROR_ADF_OPEN,
    DEVMON_ERROR_NET_INTRP,
    DEVMON_ERROR_TIMEOUT,
    DEVMON_ERROR_INVALID_CASH,
    DEVMON_ERROR_INCOMPL_CASH,
    DEVMON_ERROR_USB_INTRP,
    DEVMON_STILL_WARMUP,
    DEVMON_SCAN_STATUS_STOP,
    DEVMON_SCAN_STATUS_OK,
    DEVMON_STATUS_SCANNING,
    DEVMON_STATUS_ADF_OK,
};
// Counted from 0, "  0:SCAN_STATUS_OK" is row 17; a row inserted before it in both tables means
// raising this number too.
constexpr int kOkRow = 17;

}  // namespace

// Shorter texts leave the rest of their 30 bytes zero.
const char kStatusTextTable[kStatusRows][kStatusRowBytes] = {
    " -1:ERROR",
    " -2:ERROR_IN_USE",
    "-21:ERROR_DRIVER_IN_USE",
    " -3:ERROR_OPEN_FAILED",
    " -4:ERROR_INVALID_HANDLE",
    " -5:ERROR_POWER_OFF",
    " -6:ERROR_MFP_STOP",
    " -7:ERROR_ADF_JAM",
    "-71:ERROR_ADF_EMPTY",
    "-72:ERROR_ADF_OPEN",
    " -8:ERROR_NET_INTRP",
    " -9:ERROR_TIMEOUT",
    "-10:ERROR_INVALID_CASH",
    "-11:ERROR_INCOMPL_CASH",
    "-12:ERROR_USB_INTRP",
    "  3:STILL_WARMUP",
    "  9:SCAN_STATUS_STOP",
    "  0:SCAN_STATUS_OK",
    "100:STATUS_SCANNING",
    "  1:STATUS_ADF_OK",
};

const char* StatusText(int32_t status) {
  for (int row = 0; row < kStatusRows; ++row)
    if (kStatusCodes[row] == status) return kStatusTextTable[row];
  return kStatusTextTable[kOkRow];
}

}  // namespace dm
