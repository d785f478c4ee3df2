// Fixed16 helpers of the raster code (the type and its arithmetic are the
// module's, base/fixed_math.h).
#pragma once
#include <cstdint>

#include "base/fixed_math.h"

namespace rm {

constexpr Fixed16 kFixedHalf = 0x8000;

constexpr int32_t FixedInt(Fixed16 v) { return v >> 16; }      // integer part (floor)
constexpr int32_t FixedFrac(Fixed16 v) { return v & 0xFFFF; }  // 16-bit fraction

}  // namespace rm
