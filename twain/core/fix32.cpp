/*
 * Converts by counting 1/65536 units in a signed 32-bit integer and splitting that into its high
 * and low halves.
 */
#include "core/fix32.h"

#include <cmath>
#include <cstdint>

TW_FIX32 FloatToFix32(float value) noexcept {
  constexpr double kLowest = -2147483648.0;  // -32768 in 1/65536 units
  constexpr double kHighest = 2147483647.0;
  double scaled = static_cast<double>(value) * 65536.0;
  int32_t v;
  if (std::isnan(scaled)) {
    v = 0;
  } else {
    // For -37.6f, -2464153.5 becomes -2464154, which splits into Whole -38 and Frac 26214
    // (0x6666).
    scaled = scaled < 0 ? scaled - 0.5 : scaled + 0.5;
    // Tested before the cast, which is undefined for a double outside the range of int32_t.
    if (scaled <= kLowest) {
      v = INT32_MIN;
    } else if (scaled >= kHighest) {
      v = INT32_MAX;
    } else {
      v = static_cast<int32_t>(scaled);  // truncates toward zero
    }
  }
  TW_FIX32 fix;
  fix.Whole = static_cast<TW_INT16>(v >> 16);  // arithmetic: the floor of the value
  fix.Frac = static_cast<TW_UINT16>(static_cast<uint32_t>(v) & 0xFFFFu);
  return fix;
}

float Fix32ToFloat(TW_FIX32 value) noexcept {
  return static_cast<float>(static_cast<double>(value.Whole) + static_cast<double>(value.Frac) / 65536.0);
}
