// 32-bit words between the machine's order and byte rasters.
#pragma once
#include <cstddef>
#include <cstdint>

// 256-bit vector code is built where the compiler and the platform allow it
// and chosen at run time where the processor has the instructions.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define RM_AVX2_PATHS 1
#endif

namespace rm {

#ifdef RM_AVX2_PATHS
// Whether the processor runs AVX2 instructions (checked once).
bool HasAvx2();
#endif

// Writes each 32-bit word's four bytes in reverse order; source and
// destination may be the same. On this little-endian module, words whose
// leftmost pixel is bit 31 become a 1-bit raster of 8 pixels per byte,
// leftmost pixel in the most significant bit, and back.
void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words);

}  // namespace rm
