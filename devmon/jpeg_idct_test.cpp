// The band decoder's integer inverse transforms (JpegRowIdct,
// JpegColumnIdct) against their exact arithmetic: rows scaled by 2048 and
// shifted by 8, columns scaled by 256, rounded by 4 and shifted by 3 and
// by 14, with the constants W1..W7 and 181 and arithmetic right shifts.
// Fixed rows and columns with outputs worked out by hand, and fixed blocks
// against a step-by-step transcription of that arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "jpegcore/idct.h"

namespace {

using Row8 = std::array<int32_t, 8>;

constexpr int32_t W1 = 2841, W2 = 2676, W3 = 2408, W5 = 1609, W6 = 1108, W7 = 565;

// Steps 6 to 8, the same in both passes: x[0] .. x[8] in place.
void LastSteps(int32_t* x) {
  x[1] = x[4] + x[6];
  x[4] = x[4] - x[6];
  x[6] = x[5] + x[7];
  x[5] = x[5] - x[7];
  x[7] = x[8] + x[3];
  x[8] = x[8] - x[3];
  x[3] = x[0] + x[2];
  x[0] = x[0] - x[2];
  x[2] = (181 * (x[4] + x[5]) + 128) >> 8;
  x[4] = (181 * (x[4] - x[5]) + 128) >> 8;
}

// The sums of step 9, in output order.
Row8 Sums(const int32_t* x) {
  return {x[7] + x[1], x[3] + x[2], x[0] + x[4], x[8] + x[6], x[8] - x[6], x[0] - x[4], x[3] - x[2], x[7] - x[1]};
}

// The row steps as they are written down, one by one.
Row8 StepwiseRow(Row8 c) {
  if (c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == 0 && c[5] == 0 && c[6] == 0 && c[7] == 0) {
    Row8 flat;
    flat.fill(c[0] * 8);
    return flat;
  }
  int32_t x[9] = {c[0] * 2048 + 128, c[4] * 2048, c[6], c[2], c[1], c[7], c[5], c[3], 0};
  x[8] = W7 * (x[4] + x[5]);
  x[4] = x[8] + (W1 - W7) * x[4];
  x[5] = x[8] - (W1 + W7) * x[5];
  x[8] = W3 * (x[6] + x[7]);
  x[6] = x[8] - (W3 - W5) * x[6];
  x[7] = x[8] - (W3 + W5) * x[7];
  x[8] = x[0] + x[1];
  x[0] = x[0] - x[1];
  x[1] = W6 * (x[3] + x[2]);
  x[2] = x[1] - (W2 + W6) * x[2];
  x[3] = x[1] + (W2 - W6) * x[3];
  LastSteps(x);
  Row8 out = Sums(x);
  for (int32_t& v : out) v >>= 8;
  return out;
}

int32_t Clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The column steps as they are written down: 8 samples, top to bottom.
Row8 StepwiseColumn(Row8 b) {
  Row8 out;
  if (b[1] == 0 && b[2] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0) {
    out.fill(Clamp(((b[0] + 32) >> 6) + 128));
    return out;
  }
  int32_t x[9] = {b[0] * 256 + 8192, b[4] * 256, b[6], b[2], b[1], b[7], b[5], b[3], 0};
  x[8] = W7 * (x[4] + x[5]) + 4;
  x[4] = (x[8] + (W1 - W7) * x[4]) >> 3;
  x[5] = (x[8] - (W1 + W7) * x[5]) >> 3;
  x[8] = W3 * (x[6] + x[7]) + 4;
  x[6] = (x[8] - (W3 - W5) * x[6]) >> 3;
  x[7] = (x[8] - (W3 + W5) * x[7]) >> 3;
  x[8] = x[0] + x[1];
  x[0] = x[0] - x[1];
  x[1] = W6 * (x[3] + x[2]) + 4;
  x[2] = (x[1] - (W2 + W6) * x[2]) >> 3;
  x[3] = (x[1] + (W2 - W6) * x[3]) >> 3;
  LastSteps(x);
  out = Sums(x);
  for (int32_t& v : out) v = Clamp((v >> 14) + 128);
  return out;
}

Row8 Row(Row8 c) {
  jpegcore::JpegRowIdct(c.data());
  return c;
}

Row8 Column(const Row8& b) {
  int32_t block[64] = {};
  for (int i = 0; i < 8; ++i) block[8 * i] = b[static_cast<size_t>(i)];
  uint8_t samples[8 * 3];
  jpegcore::JpegColumnIdct(block, samples, 3);
  Row8 out;
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = samples[3 * i];
  return out;
}

TEST(BandDecoderTransforms, RowsAndColumnsGiveTheExactValues) {
  // Worked by hand from the steps (>> rounds towards minus infinity).
  const struct {
    const char* what;
    Row8 in, row, column;
  } cases[] = {
      {"flat: DC alone", {5, 0, 0, 0, 0, 0, 0, 0}, {40, 40, 40, 40, 40, 40, 40, 40},
       {128, 128, 128, 128, 128, 128, 128, 128}},  // column: (5 + 32) >> 6 = 0
      {"flat: negative DC", {-1000, 0, 0, 0, 0, 0, 0, 0}, {-8000, -8000, -8000, -8000, -8000, -8000, -8000, -8000},
       {112, 112, 112, 112, 112, 112, 112, 112}},  // (-968) >> 6 = -16
      {"first AC term alone", {0, 1, 0, 0, 0, 0, 0, 0}, {11, 9, 6, 2, -2, -6, -9, -11},
       {128, 128, 128, 128, 128, 128, 128, 128}},
      {"first AC term, column scale", {0, 64, 0, 0, 0, 0, 0, 0}, {710, 602, 402, 141, -141, -402, -602, -710},
       {129, 129, 129, 128, 128, 127, 127, 127}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Row(c.in), c.row);
    EXPECT_EQ(StepwiseRow(c.in), c.row);
    EXPECT_EQ(Column(c.in), c.column);
    EXPECT_EQ(StepwiseColumn(c.in), c.column);
  }
}

TEST(BandDecoderTransforms, BlocksGiveTheStepwiseSamplesExactly) {
  // Fixed blocks in natural order: each term on its own, a smooth ramp, a
  // checkerboard, dense blocks of both signs and blocks at the clamp.
  std::vector<std::array<int32_t, 64>> blocks;
  for (int k = 0; k < 64; ++k) {
    std::array<int32_t, 64> one{};
    one[static_cast<size_t>(k)] = k % 2 ? -150 : 200;
    blocks.push_back(one);
  }
  std::array<int32_t, 64> b{};
  b[0] = 320, b[1] = -45, b[8] = 60, b[9] = 12, b[2] = 7, b[16] = -9;
  blocks.push_back(b);
  for (int i = 0; i < 64; ++i) b[static_cast<size_t>(i)] = ((i / 8 + i % 8) % 2 ? -1 : 1) * (40 + 3 * i);
  blocks.push_back(b);
  for (int i = 0; i < 64; ++i) b[static_cast<size_t>(i)] = (i * 37 % 61) - 30;
  blocks.push_back(b);
  for (int i = 0; i < 64; ++i) b[static_cast<size_t>(i)] = ((i * 53 % 97) - 48) * 3;
  blocks.push_back(b);
  b.fill(0);
  b[0] = 2047;  // every sample past 255
  blocks.push_back(b);
  b[0] = -2048, b[1] = 300;  // every sample below 0 but one side
  blocks.push_back(b);
  for (size_t n = 0; n < blocks.size(); ++n) {
    // Stepwise: each row, then each column of the rows' results.
    std::array<int32_t, 64> rows = blocks[n];
    for (int r = 0; r < 8; ++r) {
      Row8 row;
      for (int i = 0; i < 8; ++i) row[static_cast<size_t>(i)] = rows[static_cast<size_t>(8 * r + i)];
      row = StepwiseRow(row);
      for (int i = 0; i < 8; ++i) rows[static_cast<size_t>(8 * r + i)] = row[static_cast<size_t>(i)];
    }
    uint8_t want[64];
    for (int x = 0; x < 8; ++x) {
      Row8 column;
      for (int i = 0; i < 8; ++i) column[static_cast<size_t>(i)] = rows[static_cast<size_t>(8 * i + x)];
      column = StepwiseColumn(column);
      for (int i = 0; i < 8; ++i) want[8 * i + x] = static_cast<uint8_t>(column[static_cast<size_t>(i)]);
    }
    std::array<int32_t, 64> whole = blocks[n];
    uint8_t got[64];
    jpegcore::ClassicIdct(whole.data(), got, 8);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], want[i]) << "block " << n << " sample " << i;
  }
}

}  // namespace
