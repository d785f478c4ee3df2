// The decoding core: Huffman tables against the canonical codes of the
// JPEG standard's example tables, the wide byte loader against the
// byte-by-byte one, both transforms against a floating-point IDCT.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>
#include <cstring>
#include <random>
#include <vector>

#include "bit_window.h"
#include "huffman.h"
#include "idct.h"

namespace jpegcore {
namespace {

// The example luminance DC and AC tables of the JPEG standard (Annex K).
const uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};

HuffmanTable Table(const uint8_t* counts, const std::vector<uint8_t>& symbols) {
  HuffmanTable t{};
  std::memcpy(t.counts + 1, counts, 16);
  std::memcpy(t.symbols, symbols.data(), symbols.size());
  return t;
}

// The window with `code` (length bits) at its front, then ones.
BitWindow Front(uint32_t code, int length) {
  BitWindow w;
  w.bits = (static_cast<uint64_t>(code) << (64 - length)) | (~uint64_t{0} >> length);
  w.count = 64;
  return w;
}

TEST(Huffman, EveryCanonicalCodeDecodesToItsSymbolAndNothingElseDoes) {
  for (const uint8_t* counts : {kDcCounts, kAcCounts}) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += counts[i];
    std::vector<uint8_t> symbols(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) symbols[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    HuffmanTable t = Table(counts, symbols);
    ASSERT_TRUE(BuildHuffmanTable(t));
    EXPECT_EQ(t.symbolCount, n);
    // Codes of each length in increasing order, as the standard assigns them.
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1)
      for (int i = 0; i < counts[length - 1]; ++i, ++code, ++k) {
        int got = 0;
        EXPECT_EQ(DecodeHuffman(t, Front(code, length), &got), symbols[static_cast<size_t>(k)]) << length << " " << code;
        EXPECT_EQ(got, length);
      }
    // The all-ones prefix begins no code of either table.
    int got = 0;
    EXPECT_EQ(DecodeHuffman(t, Front(0xFFFF, 16), &got), -1);
  }
  // A table without codes has none to find.
  HuffmanTable empty{};
  ASSERT_TRUE(BuildHuffmanTable(empty));
  int got = 0;
  EXPECT_EQ(DecodeHuffman(empty, Front(0, 16), &got), -1);
}

TEST(Huffman, CountsThatOverfillTheCodeSpaceAreRefused) {
  const uint8_t full[16] = {2};          // '0' and '1': full, fine
  const uint8_t over[16] = {2, 1};       // no room for a code of length 2
  const uint8_t deep[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};  // full at 16
  const uint8_t deeper[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3};
  const std::vector<uint8_t> symbols(20, 7);
  for (auto [counts, ok] : {std::pair{full, true}, {over, false}, {deep, true}, {deeper, false}}) {
    HuffmanTable t = Table(counts, symbols);
    EXPECT_EQ(BuildHuffmanTable(t), ok);
  }
}

TEST(BitWindow, WideLoadTakesTheBytesTheByteLoopTakes) {
  std::mt19937 random(5);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> data(1 + random() % 20);
    for (uint8_t& b : data) b = (random() % 6 == 0) ? 0xFF : static_cast<uint8_t>(random());
    BitWindow wide, narrow;
    wide.count = narrow.count = static_cast<int32_t>(random() % 40);
    wide.bits = narrow.bits = wide.count ? (~uint64_t{0} << (64 - wide.count)) & 0xA5A5A5A5A5A5A5A5ull : 0;
    const uint8_t* end = data.data() + data.size();
    const uint8_t* a = LoadPlainBytes(wide, data.data(), end);
    const uint8_t* b = data.data();
    while (narrow.count <= 56 && b < end && *b != 0xFF) narrow.Append(*b++);
    // The wide path may stop early only at a whole step; what it took is
    // what the byte loop took first.
    ASSERT_LE(a, b);
    BitWindow rest = wide;
    a = LoadPlainBytes(rest, a, end);
    while (rest.count <= 56 && a < end && *a != 0xFF) rest.Append(*a++);
    EXPECT_EQ(a, b);
    EXPECT_EQ(rest.count, narrow.count);
    EXPECT_EQ(rest.bits, narrow.bits);
  }
}

TEST(BitWindow, ExtendGivesTheSignedValueOfEachCategory) {
  struct Case {
    uint32_t bits;
    int size;
    int32_t value;
  } cases[] = {{0, 1, -1}, {1, 1, 1}, {0, 2, -3}, {1, 2, -2}, {2, 2, 2}, {3, 2, 3}, {0, 11, -2047},
               {1023, 11, -1024}, {1024, 11, 1024}, {2047, 11, 2047}, {0, 15, -32767}, {65535, 16, 65535}};
  for (const Case& c : cases) EXPECT_EQ(Extend(c.bits, c.size), c.value) << c.bits << "/" << c.size;
}

// The exact transform: samples = 128 + IDCT, rounded and clamped.
std::vector<int> FloatIdct(const std::vector<double>& coef) {
  std::vector<int> out(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      double sum = 0;
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
          sum += cu * cv * coef[static_cast<size_t>(v * 8 + u)] * std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                 std::cos((2 * y + 1) * v * std::numbers::pi / 16);
        }
      const long s = std::lround(sum / 4 + 128);
      out[static_cast<size_t>(y * 8 + x)] = static_cast<int>(s < 0 ? 0 : s > 255 ? 255 : s);
    }
  return out;
}

TEST(Idct, BothTransformsFollowTheExactOneWithinTheirRounding) {
  std::mt19937 random(9);
  int worstAccurate = 0, worstClassic = 0;
  for (int round = 0; round < 400; ++round) {
    // Sparse blocks as images give them: a DC and a few low terms; every
    // fourth block a DC alone, every fifth one dense.
    std::vector<double> coef(64, 0);
    int16_t c16[64] = {};
    uint16_t q[64];
    int32_t c32[64] = {};
    const int terms = round % 4 == 0 ? 0 : round % 5 == 0 ? 63 : 1 + static_cast<int>(random() % 10);
    c16[0] = static_cast<int16_t>(static_cast<int>(random() % 2001) - 1000);
    for (int i = 0; i < terms; ++i) {
      const int k = 1 + static_cast<int>(random() % 63);
      c16[kZigzag[k]] = static_cast<int16_t>(static_cast<int>(random() % 401) - 200);
    }
    for (int i = 0; i < 64; ++i) {
      q[i] = 1;
      coef[static_cast<size_t>(i)] = c16[i];
      c32[i] = c16[i];
    }
    const std::vector<int> want = FloatIdct(coef);
    uint8_t accurate[64], classic[64];
    IdctAccurate(c16, q, accurate, 8);
    ClassicIdct(c32, classic, 8);
    for (int i = 0; i < 64; ++i) {
      worstAccurate = std::max(worstAccurate, std::abs(accurate[i] - want[static_cast<size_t>(i)]));
      worstClassic = std::max(worstClassic, std::abs(classic[i] - want[static_cast<size_t>(i)]));
    }
  }
  EXPECT_LE(worstAccurate, 1);
  EXPECT_LE(worstClassic, 2);
}

TEST(Idct, SparseClassicTransformGivesTheSamplesOfTheWholeOne) {
  // Blocks with coefficients up to a zig-zag index, as the decoder hands
  // them over, at image levels and at the extremes only corrupt data reach
  // (sums that wrap, flat rows and columns next to busy ones).
  std::mt19937 random(12);
  const int32_t extremes[] = {0, 1, -1, 2047, -2048, 1 << 20, -(1 << 20), 1 << 24, INT32_MAX, INT32_MIN};
  for (int round = 0; round < 3000; ++round) {
    const int last = round % 64;
    int32_t whole[64] = {}, sparse[64] = {};
    for (int k = 0; k <= last; ++k) {
      if (k > 0 && random() % 3 == 0) continue;
      const int32_t v = round % 7 == 0 ? extremes[random() % 10]
                                       : static_cast<int32_t>(random() % 4001) - 2000;
      whole[kZigzag[k]] = sparse[kZigzag[k]] = v;
    }
    uint8_t want[8 * 12], got[8 * 12];
    std::memset(want, 0xA5, sizeof want);
    std::memset(got, 0xA5, sizeof got);
    ClassicIdct(whole, want + 2, 12);
    ClassicIdctSparse(sparse, kZigzagRowsUpTo[last], got + 2, 12);
    ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << "round " << round;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(sparse[i], 0) << "round " << round << " at " << i;
  }
}

TEST(Idct, AccurateTransformDequantises) {
  // The quantiser multiplies each coefficient at its position: a DC of 3
  // at quantiser 50 is a level of 150 / 8.
  int16_t c[64] = {3};
  uint16_t q[64];
  for (uint16_t& v : q) v = 50;
  uint8_t out[64];
  IdctAccurate(c, q, out, 8);
  for (uint8_t v : out) EXPECT_EQ(v, 128 + 19);
}

}  // namespace
}  // namespace jpegcore
