/*
 * Checks the status texts from both sides: codes with a row, through the lookup and at their fixed
 * place in the table, and codes without one, which must all read as success.
 */
#include "devmon/status.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dm {
namespace {

TEST(StatusText, EveryNamedCodeHasItsRow) {
  const struct {
    int32_t code;
    const char* text;
  } rows[] = {
      {-1, " -1:ERROR"},
      {-2, " -2:ERROR_IN_USE"},
      {-21, "-21:ERROR_DRIVER_IN_USE"},
      {-3, " -3:ERROR_OPEN_FAILED"},
      {-4, " -4:ERROR_INVALID_HANDLE"},
      {-5, " -5:ERROR_POWER_OFF"},
      {-6, " -6:ERROR_MFP_STOP"},
      {-7, " -7:ERROR_ADF_JAM"},
      {-71, "-71:ERROR_ADF_EMPTY"},
      {-72, "-72:ERROR_ADF_OPEN"},
      {-8, " -8:ERROR_NET_INTRP"},
      {-9, " -9:ERROR_TIMEOUT"},
      {-10, "-10:ERROR_INVALID_CASH"},
      {-11, "-11:ERROR_INCOMPL_CASH"},
      {-12, "-12:ERROR_USB_INTRP"},
      {3, "  3:STILL_WARMUP"},
      {9, "  9:SCAN_STATUS_STOP"},
      {0, "  0:SCAN_STATUS_OK"},
      {100, "100:STATUS_SCANNING"},
      {1, "  1:STATUS_ADF_OK"},
  };
  // Equal counts are required first, since the loop uses one index for both tables.
  ASSERT_EQ(std::size(rows), static_cast<size_t>(kStatusRows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_STREQ(StatusText(rows[i].code), rows[i].text) << rows[i].code;
    // This pins the row order, which the lookup by code alone would not show.
    EXPECT_STREQ(kStatusTextTable[i], rows[i].text) << "row " << i;
    EXPECT_LT(std::strlen(kStatusTextTable[i]), static_cast<size_t>(kStatusRowBytes));
  }
}

TEST(StatusText, CodesWithoutRowReadAsSuccess) {
  // Includes close neighbours of named codes, such as 101 beside 100, and both ends of the int32_t
  // range.
  for (int32_t code : {2, -51, -52, -53, -98, -99, -100, -105, -107, 4, 101, -13, INT32_MIN, INT32_MAX})
    EXPECT_STREQ(StatusText(code), "  0:SCAN_STATUS_OK") << code;
}

}  // namespace
}  // namespace dm
