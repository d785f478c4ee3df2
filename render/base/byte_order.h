// 32-bit words between the machine's order and byte rasters.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

// Writes each 32-bit word's four bytes in reverse order; source and
// destination may be the same. On this little-endian module, words whose
// leftmost pixel is bit 31 become a 1-bit raster of 8 pixels per byte,
// leftmost pixel in the most significant bit, and back.
void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words);

}  // namespace rm
