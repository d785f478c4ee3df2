/*
 * Checks both conversions against known pairs, then compares the rounding on the two sides of
 * zero, and last tries values beyond the range and NaN.
 */
#include "core/fix32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Fix32, RoundTripsWithinHalfAUnit) {
  struct Case {
    float value;
    TW_INT16 whole;
    TW_UINT16 frac;
  } cases[] = {
      {0.5f, 0, 0x8000},
      {-0.5f, -1, 0x8000},        // exactly -1 + 1/2
      {-37.6f, -38, 0x6666},      // -37.6 is -38 + 0.4
      {11.69f, 11, 0xB0A4},
      {8.2677f, 8, 0x4488},
      {100.0f, 100, 0},
      {-100.0f, -100, 0},
      {0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TW_FIX32 fix = FloatToFix32(c.value);
    EXPECT_EQ(fix.Whole, c.whole);
    EXPECT_EQ(fix.Frac, c.frac);
    EXPECT_NEAR(Fix32ToFloat(fix), c.value, 0.5 / 65536);
    // And back again without drift.
    TW_FIX32 again = FloatToFix32(Fix32ToFloat(fix));
    // Values up to 100 in size need at most 23 bits of units, within a float's 24, so the way back
    // loses nothing.
    EXPECT_EQ(again.Whole, fix.Whole);
    EXPECT_EQ(again.Frac, fix.Frac);
  }
}

TEST(Fix32, NegativeValuesRoundAsPositiveOnes) {
  // Halves of a unit round away from zero on both sides.
  for (float v : {0.25f, 1.75f, 37.6f, 99.99f, 1200.5f}) {
    TW_FIX32 pos = FloatToFix32(v), neg = FloatToFix32(-v);
    // Rejoins the halves into units: -0.25 is Whole -1 and Frac 49152, so -65536 + 49152 = -16384,
    // the opposite of 16384 for 0.25.
    int32_t p = pos.Whole * 65536 + pos.Frac, n = neg.Whole * 65536 + neg.Frac;
    EXPECT_EQ(p, -n) << v;
  }
}

TEST(Fix32, SaturatesOutsideItsRange) {
  TW_FIX32 high = FloatToFix32(1e9f), low = FloatToFix32(-1e9f), nan = FloatToFix32(std::nanf(""));
  EXPECT_EQ(high.Whole, 32767);
  EXPECT_EQ(high.Frac, 0xFFFF);
  EXPECT_EQ(low.Whole, -32768);
  EXPECT_EQ(low.Frac, 0);
  EXPECT_EQ(nan.Whole, 0);
  EXPECT_EQ(nan.Frac, 0);
  // The lowest value is exact in a float, while the highest would round up to 32768.
  EXPECT_EQ(Fix32ToFloat(TW_FIX32{-32768, 0}), -32768.0f);
}

}  // namespace
