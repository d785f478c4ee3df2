// Counts of pixels and bytes, one rule each for the whole source: an extent
// in inches times a resolution rounded to whole pixels, and the bytes of a
// packed row and of a bitmap row.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// The nearest whole count of `value`, a half rounded up (floor(value + 0.5),
// so 2.5 gives 3): 0 for NaN and for anything below one half, the largest T
// for a value at or beyond it.
template <typename T>
T RoundedCount(double value) noexcept {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed);
  const double n = std::floor(value + 0.5);
  if (!(n > 0)) return 0;
  // The largest T as a double may round up (2^64): at or beyond it saturates.
  if (n >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(n);
}

// The bytes of a row of `pixels` packed without padding at `bitsPerPixel`,
// a part-used last byte counted whole: (pixels + 7) / 8 at 1 bit,
// (pixels + 1) / 2 at 4, 1, 2, 3 and 6 bytes a pixel at 8, 16, 24 and 48.
// Exact for any pixel count whose bytes fit 64 bits.
constexpr uint64_t PackedRowBytes(uint32_t bitsPerPixel, uint64_t pixels) noexcept {
  return pixels / 8 * bitsPerPixel + (pixels % 8 * bitsPerPixel + 7) / 8;
}

// A bitmap's row: `rowBytes` rounded up to a multiple of 4.
constexpr uint64_t BitmapRowStride(uint64_t rowBytes) noexcept { return (rowBytes + 3) / 4 * 4; }

// Bits per pixel for an image type (0 black and white, 1 grey, any other
// colour), and the bytes of one packed line of the type.
constexpr uint32_t BitsPerPixelForType(int32_t imageType) noexcept {
  return imageType == 0 ? 1 : imageType == 1 ? 8 : 24;
}
constexpr uint64_t LineBytesForType(int32_t imageType, uint32_t pixels) noexcept {
  return PackedRowBytes(BitsPerPixelForType(imageType), pixels);
}
