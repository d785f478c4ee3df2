// FixedMul and FixedDiv belong with the module's low-level helpers; these
// definitions serve the raster code until those are in place (then this file
// goes).
#include "raster/fixed16.h"

namespace rm {

namespace {
int32_t Saturate(bool negative) { return negative ? INT32_MIN : INT32_MAX; }
uint64_t Magnitude(int32_t v) { return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v); }
}  // namespace

int32_t FixedMul(int32_t a, int32_t b) {
  if (a == 0 || b == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t m = (Magnitude(a) * Magnitude(b) + 0x8000) >> 16;
  if (m >= 0x80000000u) return Saturate(negative);
  return negative ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

int32_t FixedDiv(int32_t a, int32_t b) {
  if (b == 0) return Saturate(a < 0);
  if (a == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t d = Magnitude(b);
  const uint64_t m = ((Magnitude(a) << 17) + d) / (2 * d);
  if (m >= 0x80000000u) return Saturate(negative);
  return negative ? -static_cast<int32_t>(m) : static_cast<int32_t>(m);
}

}  // namespace rm
