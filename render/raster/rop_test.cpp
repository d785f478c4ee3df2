#include "raster/rop.h"

#include <gtest/gtest.h>

#include <random>

namespace rm {
namespace {

// The defining property: with P, S and D made of the bytes F0, CC and AA,
// every entry returns its own code in every byte, in both instances' tables.
TEST(Rop3, EveryCodeYieldsItselfOnTheTruthTableOperands) {
  StoreRopPattern = PrintRopPattern = 0xF0F0F0F0u;
  for (int c = 0; c < 256; ++c) {
    const uint32_t expected = 0x01010101u * static_cast<uint32_t>(c);
    EXPECT_EQ(StoreRopFunctions[c](0xCCCCCCCCu, 0xAAAAAAAAu), expected) << "code " << c;
    EXPECT_EQ(PrintRopFunctions[c](0xCCCCCCCCu, 0xAAAAAAAAu), expected) << "code " << c;
    EXPECT_EQ(EvaluateRop3(static_cast<uint8_t>(c), 0xF0F0F0F0u, 0xCCCCCCCCu, 0xAAAAAAAAu), expected);
  }
}

// Every bit of the result depends only on the bits of P, S and D at its
// position, and each table reads the pattern word of its own instance.
TEST(Rop3, TablesMatchTheReferenceAndReadTheirOwnPatternWord) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 64; ++round) {
    const uint32_t ps = rng(), pp = rng(), s = rng(), d = rng();
    StoreRopPattern = ps;
    PrintRopPattern = pp;
    for (int c = 0; c < 256; ++c) {
      const auto code = static_cast<uint8_t>(c);
      ASSERT_EQ(StoreRopFunctions[c](s, d), EvaluateRop3(code, ps, s, d)) << "code " << c;
      ASSERT_EQ(PrintRopFunctions[c](s, d), EvaluateRop3(code, pp, s, d)) << "code " << c;
    }
  }
}

TEST(Rop3, NamedCodes) {
  StoreRopPattern = 0x12345678u;
  const uint32_t s = 0x0F0F00FFu, d = 0x3C3C3C3Cu, p = StoreRopPattern;
  EXPECT_EQ(StoreRopFunctions[0x00](s, d), 0u);
  EXPECT_EQ(StoreRopFunctions[0xFF](s, d), 0xFFFFFFFFu);
  EXPECT_EQ(StoreRopFunctions[0xAA](s, d), d);
  EXPECT_EQ(StoreRopFunctions[0xCC](s, d), s);
  EXPECT_EQ(StoreRopFunctions[0xF0](s, d), p);
  EXPECT_EQ(StoreRopFunctions[0x66](s, d), s ^ d);
  EXPECT_EQ(StoreRopFunctions[0xCA](s, d), (p & s) | (~p & d));
  EXPECT_EQ(StoreRopFunctions[0xB8](s, d), (~s & p) | (s & d));
  // A fill (S all ones) under the start code paints the pattern word.
  EXPECT_EQ(StoreRopFunctions[kRopStartCode](0xFFFFFFFFu, d), p);
}

}  // namespace
}  // namespace rm
