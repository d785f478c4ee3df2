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

namespace fixed_detail {

inline uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The signed result of a magnitude that may not fit.
inline Fixed16 Signed(uint64_t magnitude, bool negative) {
  if (magnitude >= 0x80000000u) return negative ? kFixedMin : kFixedMax;
  const auto m = static_cast<int32_t>(magnitude);
  return negative ? -m : m;
}

}  // namespace fixed_detail

// The three are inline: scan conversion, the recorder and the band player
// call them for every edge, piece and span.

// a x b; 0 when either is 0.
inline Fixed16 FixedMul(Fixed16 a, Fixed16 b) noexcept {
  // (|a| x |b| + 1/2 of the last place) / 65536: the low 16 bits of the
  // product decide the rounding, bit 15 set rounds the magnitude up. (A
  // zero factor gives a zero magnitude: no test for it.)
  const uint64_t product = fixed_detail::Magnitude(a) * fixed_detail::Magnitude(b);
  return fixed_detail::Signed((product + 0x8000u) >> 16, (a < 0) != (b < 0));
}

// a / b of two 64-bit values (differences or sums of Fixed16 values) as a
// Fixed16, rounded and saturated like FixedDiv; a dividend of 2^46 or more in
// magnitude saturates by the signs of a and b.
inline Fixed16 FixedDiv64(int64_t a, int64_t b) noexcept {
  if (b == 0) return a < 0 ? kFixedMin : kFixedMax;
  if (a == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  // Below 2^46, |a| x 2^17 fits 64 bits (Fixed16 dividends always are).
  const uint64_t m = fixed_detail::Magnitude(a);
  if (m >= (uint64_t{1} << 46)) return negative ? kFixedMin : kFixedMax;
  // One quotient bit more than the result needs; that bit rounds.
  const uint64_t doubled = (m << 17) / fixed_detail::Magnitude(b);
  return fixed_detail::Signed((doubled + 1) >> 1, negative);
}

// a / b; a zero divisor saturates by the sign of a alone (so 0 / 0 gives
// 0x7FFFFFFF); a quotient below one half in magnitude gives 0.
inline Fixed16 FixedDiv(Fixed16 a, Fixed16 b) noexcept { return FixedDiv64(a, b); }

}  // namespace rm
