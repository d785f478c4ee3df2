#include "core/pixel_counts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

// The nearest count with a half rounded up; nothing below a half, NaN or a
// negative size is a count of 0, and what does not fit is the largest one
// (a huge area at a high resolution never wraps round to a small image).
TEST(RoundedCount, NearestHalfUpNoneBelowAHalfSaturatedAbove) {
  struct Case {
    double value;
    uint32_t count32;
    uint64_t count64;
  };
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, 0, 0},          {0.49, 0, 0},         {0.5, 1, 1},          {1.5, 2, 2},
      {2.5, 3, 3},          {2.4999, 2, 2},       {1020.0, 1020, 1020}, {8.5 * 300, 2550, 2550},
      {-0.4, 0, 0},         {-0.5, 0, 0},         {-2.5, 0, 0},         {-1e300, 0, 0},
      {nan, 0, 0},          {-inf, 0, 0},         {inf, kMax32, kMax64},
      {4294967294.4, 4294967294u, 4294967294u},  // just below the 32-bit limit
      {4294967294.5, kMax32, 4294967295u},       // rounds onto it
      {4294967296.0, kMax32, 4294967296u},       // beyond 32 bits, exact in 64
      {1e30, kMax32, kMax64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedCount<uint32_t>(c.value), c.count32) << c.value;
    EXPECT_EQ(RoundedCount<uint64_t>(c.value), c.count64) << c.value;
  }
}

// Packed rows at the source's depths, odd widths included: a part-used
// last byte counts whole; bitmap rows are padded to 4 bytes.
TEST(PackedRowBytes, AtEachDepthWithOddWidths) {
  struct Case {
    uint32_t bits;
    uint64_t pixels;
    uint64_t bytes;
  };
  const Case cases[] = {
      {1, 0, 0},  {1, 1, 1},  {1, 7, 1},   {1, 8, 1},   {1, 9, 2},     {1, 2551, 319},
      {4, 1, 1},  {4, 3, 2},  {4, 4, 2},   {8, 1, 1},   {8, 2551, 2551}, {16, 3, 6},
      {24, 1, 3}, {24, 3, 9}, {24, 2551, 7653}, {48, 3, 18},
      {24, 0xFFFFFFFFu, 3ull * 0xFFFFFFFFu},        // the widest line, in 64 bits
      {1, kMax64, kMax64 / 8 + 1},                  // no overflow on the way
  };
  for (const Case& c : cases) EXPECT_EQ(PackedRowBytes(c.bits, c.pixels), c.bytes) << c.bits << " " << c.pixels;

  for (uint64_t pixels = 0; pixels < 64; ++pixels) {
    EXPECT_EQ(PackedRowBytes(1, pixels), (pixels + 7) / 8) << pixels;
    EXPECT_EQ(PackedRowBytes(4, pixels), (pixels + 1) / 2) << pixels;
  }
  EXPECT_EQ(BitmapRowStride(0), 0u);
  EXPECT_EQ(BitmapRowStride(1), 4u);
  EXPECT_EQ(BitmapRowStride(4), 4u);
  EXPECT_EQ(BitmapRowStride(7653), 7656u);
}

TEST(LineBytesForType, BlackAndWhiteGreyAndColour) {
  EXPECT_EQ(BitsPerPixelForType(0), 1u);
  EXPECT_EQ(BitsPerPixelForType(1), 8u);
  EXPECT_EQ(BitsPerPixelForType(2), 24u);
  EXPECT_EQ(BitsPerPixelForType(-1), 24u);  // any other type is colour
  EXPECT_EQ(LineBytesForType(0, 2551), 319u);
  EXPECT_EQ(LineBytesForType(1, 2551), 2551u);
  EXPECT_EQ(LineBytesForType(2, 2551), 7653u);
}

}  // namespace
