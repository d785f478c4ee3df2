// Fixed16 arithmetic shared by the raster and vector code.
//
// A Fixed16 is a signed 32-bit 16.16 number: the integer part in the high 16
// bits, so it spans -32768 to 32767.99998 in steps of 1/65536. Products and
// quotients are formed on the magnitudes in 64 bits (|a| x |b| < 2^62 and
// |a| x 2^17 < 2^49, so neither can overflow) and rounded to the nearest
// 1/65536, halves away from zero. A result whose magnitude reaches 2^31 does
// not fit and saturates: 0x7FFFFFFF when it is positive, 0x80000000 when it is
// negative.
#pragma once
#include <cstdint>

namespace rm {

using Fixed16 = int32_t;

constexpr Fixed16 kFixedOne = 0x10000;
constexpr Fixed16 kFixedMax = INT32_MAX;
constexpr Fixed16 kFixedMin = INT32_MIN;

// v limited to the signed 32-bit range.
constexpr Fixed16 Saturate32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<Fixed16>(v);
}

// A coordinate or factor as a Fixed16 (v x 65536), truncated toward zero; a
// value beyond the range saturates (infinities too) and NaN gives 0.
inline Fixed16 FixedFromDouble(double v) {
  const double f = v * 65536.0;
  if (!(f == f)) return 0;
  if (f >= 2147483647.0) return kFixedMax;
  if (f <= -2147483648.0) return kFixedMin;
  return static_cast<Fixed16>(f);
}

// a x b; 0 when either is 0.
Fixed16 FixedMul(Fixed16 a, Fixed16 b) noexcept;
// a / b; a zero divisor saturates by the sign of a alone (so 0 / 0 gives
// 0x7FFFFFFF); a quotient below one half in magnitude gives 0.
Fixed16 FixedDiv(Fixed16 a, Fixed16 b) noexcept;
// a / b of two 64-bit values (differences or sums of Fixed16 values) as a
// Fixed16, rounded and saturated like FixedDiv; a dividend of 2^46 or more in
// magnitude saturates by the signs of a and b.
Fixed16 FixedDiv64(int64_t a, int64_t b) noexcept;

}  // namespace rm
