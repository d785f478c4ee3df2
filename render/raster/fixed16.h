// Signed 16.16 fixed-point device coordinates and their arithmetic: the
// integer part (-32768..32767 pixels) in the high 16 bits, 1/65536 pixel in
// the low. FixedMul and FixedDiv form their results in 64 bits and saturate
// at the 32-bit limits instead of wrapping; sums and differences of
// coordinates that may pass them are formed in 64 bits by their users.
#pragma once
#include <cstdint>

namespace rm {

using Fixed16 = int32_t;

constexpr Fixed16 kFixedOne = 0x10000;
constexpr Fixed16 kFixedHalf = 0x8000;

constexpr int32_t FixedInt(Fixed16 v) { return v >> 16; }        // integer part (floor)
constexpr int32_t FixedFrac(Fixed16 v) { return v & 0xFFFF; }    // 16-bit fraction

// a * b, rounded half away from zero; saturates to 0x7FFFFFFF / 0x80000000.
int32_t FixedMul(int32_t a, int32_t b);
// a / b, rounded half away from zero; saturates (also for b = 0, by the sign of a).
int32_t FixedDiv(int32_t a, int32_t b);

}  // namespace rm
