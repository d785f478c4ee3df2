#include "base/fixed_math.h"

namespace rm {
namespace {

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

// The signed result of a magnitude that may not fit.
Fixed16 Signed(uint64_t magnitude, bool negative) {
  if (magnitude >= 0x80000000u) return negative ? kFixedMin : kFixedMax;
  const auto m = static_cast<int32_t>(magnitude);
  return negative ? -m : m;
}

}  // namespace

Fixed16 FixedMul(Fixed16 a, Fixed16 b) noexcept {
  if (a == 0 || b == 0) return 0;
  // (|a| x |b| + 1/2 of the last place) / 65536: the low 16 bits of the
  // product decide the rounding, bit 15 set rounds the magnitude up.
  const uint64_t product = Magnitude(a) * Magnitude(b);
  return Signed((product + 0x8000u) >> 16, (a < 0) != (b < 0));
}

Fixed16 FixedDiv(Fixed16 a, Fixed16 b) noexcept { return FixedDiv64(a, b); }

Fixed16 FixedDiv64(int64_t a, int64_t b) noexcept {
  if (b == 0) return a < 0 ? kFixedMin : kFixedMax;
  if (a == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  // Below 2^46, |a| x 2^17 fits 64 bits (Fixed16 dividends always are).
  const uint64_t m = Magnitude(a);
  if (m >= (uint64_t{1} << 46)) return negative ? kFixedMin : kFixedMax;
  // One quotient bit more than the result needs; that bit rounds.
  const uint64_t doubled = (m << 17) / Magnitude(b);
  return Signed((doubled + 1) >> 1, negative);
}

}  // namespace rm
