// Status texts of the device monitor: one row per code that has a name.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"

namespace dm {

constexpr int kStatusRows = 20;
constexpr int kStatusRowBytes = 30;

// Rows in table order, each a NUL-terminated text in 30 bytes: the code
// right-aligned in three characters, a colon and the name.
extern const char kStatusTextTable[kStatusRows][kStatusRowBytes];

// The row of a status; every code without a row gives the row of 0
// ("  0:SCAN_STATUS_OK").
const char* StatusText(int32_t status);

}  // namespace dm
