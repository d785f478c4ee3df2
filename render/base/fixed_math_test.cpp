#include "base/fixed_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rm {
namespace {

// Exact references on 128-bit integers: the true product or quotient, rounded
// to the nearest 1/65536 with halves away from zero, then saturated.
Fixed16 Saturate(__int128 v) {
  if (v >= (__int128)1 << 31) return kFixedMax;
  if (v <= -((__int128)1 << 31)) return kFixedMin;
  return static_cast<Fixed16>(v);
}

Fixed16 ReferenceMul(Fixed16 a, Fixed16 b) {
  const __int128 p = (__int128)a * b;
  const __int128 m = ((p < 0 ? -p : p) + 32768) / 65536;
  return Saturate(p < 0 ? -m : m);
}

Fixed16 ReferenceDiv(Fixed16 a, Fixed16 b) {
  if (b == 0) return a < 0 ? kFixedMin : kFixedMax;
  const __int128 n = (__int128)a * 65536;
  const __int128 an = n < 0 ? -n : n, ab = b < 0 ? -(__int128)b : b;
  const __int128 m = (2 * an + ab) / (2 * ab);
  return Saturate((n < 0) != (b < 0) ? -m : m);
}

// Every conversion of a coordinate or factor to Fixed16 (clip boxes, path
// points, the stroker's matrix, pattern group boxes) goes through this one:
// truncated toward zero, saturated at both ends, NaN to 0.
TEST(FixedMath, FromDoubleTruncatesSaturatesAndTakesNanAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    Fixed16 expected;
  } cases[] = {
      {0.0, 0},
      {1.5, 0x18000},
      {-1.5, -0x18000},
      {1.0 / 65536.0, 1},
      {0.9 / 65536.0, 0},            // below one step: toward zero
      {-0.9 / 65536.0, 0},           // also for negatives (no floor)
      {-1.9 / 65536.0, -1},
      {32767.0, 0x7FFF0000},
      {32767.99999, 0x7FFFFFFF},     // the last step below 2^15
      {32768.0, kFixedMax},          // beyond the range: saturated
      {65535.0 * 65536.0, kFixedMax},
      {-32768.0, kFixedMin},         // the lowest value itself
      {-32768.5, kFixedMin},
      {-1e30, kFixedMin},
      {inf, kFixedMax},
      {-inf, kFixedMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FixedFromDouble(c.v), c.expected) << c.v;
  // A float argument is widened first: no float rounding of v x 65536.
  EXPECT_EQ(FixedFromDouble(1234.5678f), static_cast<Fixed16>(static_cast<double>(1234.5678f) * 65536.0));
}

TEST(FixedMath, KnownValues) {
  struct Case {
    Fixed16 a, b, product, quotient;
  } cases[] = {
      {0x18000, 0x18000, 0x24000, 0x10000},         // 1.5 x 1.5 = 2.25
      {0x7FFF0000, 0x20000, kFixedMax, 0x3FFF8000},  // saturates
      {-0x10000, 0x7FFF0000, -0x7FFF0000, -2},       // -1 / 32767 = -2.00006 / 65536
      {0x10000, 0x30000, 0x30000, 0x5555},          // 1/3
      {0x20000, 0x30000, 0x60000, 0xAAAB},          // 2/3 rounds up
      {5, 0, 0, kFixedMax},
      {-5, 0, 0, kFixedMin},
      {0, 0, 0, kFixedMax},                         // a zero divisor wins over a zero dividend
      {0, -7, 0, 0},
      {1, 0x8000, 1, 2},                            // half of 1/65536 rounds away from zero
      {-1, 0x8000, -1, -2},
      {1, 0x7FFF, 0, 2},
      {kFixedMin, 0x10000, kFixedMin, kFixedMin},
      {kFixedMin, -0x10000, kFixedMax, kFixedMax},
      {kFixedMax, kFixedMax, kFixedMax, 0x10000},
      {kFixedMin, kFixedMin, kFixedMax, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b);
    EXPECT_EQ(FixedMul(c.a, c.b), c.product);
    EXPECT_EQ(FixedMul(c.b, c.a), c.product);
    EXPECT_EQ(FixedDiv(c.a, c.b), c.quotient);
  }
}

TEST(FixedMath, MatchesExactReference) {
  std::vector<Fixed16> edges = {0, 1, 2, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x10000, 0x10001, 0x18000,
                                0xB504F, 0xB5050, 0x1000000, 0x7FFF0000, 0x7FFFFFFF, 0x40000000};
  for (size_t i = 0, n = edges.size(); i < n; ++i) edges.push_back(-edges[i]);
  edges.push_back(kFixedMin);
  edges.push_back(kFixedMin + 1);
  for (Fixed16 a : edges) {
    for (Fixed16 b : edges) {
      ASSERT_EQ(FixedMul(a, b), ReferenceMul(a, b)) << a << " * " << b;
      ASSERT_EQ(FixedDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
    }
  }
  // Random operands of random magnitude, so that products and quotients fall
  // on both sides of saturation and rounding.
  std::mt19937_64 rng(20240611);
  auto operand = [&] {
    const int bits = static_cast<int>(rng() % 32);
    const int64_t v = static_cast<int64_t>(rng() & (((uint64_t{1} << bits) - 1) | (uint64_t{1} << bits)));
    return static_cast<Fixed16>(rng() & 1 ? -v : v);
  };
  for (int i = 0; i < 300000; ++i) {
    const Fixed16 a = operand(), b = operand();
    ASSERT_EQ(FixedMul(a, b), ReferenceMul(a, b)) << a << " * " << b;
    ASSERT_EQ(FixedDiv(a, b), ReferenceDiv(a, b)) << a << " / " << b;
  }
}

}  // namespace
}  // namespace rm
