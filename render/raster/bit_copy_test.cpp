/*
 * Checks the shifted row copy and the column rotations against bits worked out straight from the
 * source. Most destinations start with a known non-zero pattern, so a missed clear and a write
 * outside the requested columns both show up as a mismatch. The generators have fixed seeds, so a
 * failing case repeats.
 */
#include "raster/bit_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "row_bits.h"

namespace rm {
namespace {

using rmtest::RowBit;

// Every start column, source bit and length: the copied columns carry the
// source bits, the first word's columns before x0 carry the source bits
// before d, the last word's columns after x1 are clear, and no other word
// is written; only the source words holding copied bits are read (exact-size
// source under ASan).
TEST(CopyShiftedRow, EveryAlignmentAndLength) {
  std::mt19937 rng(3);
  // Starting at column 32 leaves word 0 as a guard. The longest copy ends at column 63 + 99 = 162,
  // in word 5, so words 6 and 7 guard the other end.
  for (int x0 = 32; x0 < 64; ++x0) {
    for (uint32_t d = 0; d < 32; ++d) {
      for (int length : {1, 2, 5, 31, 32, 33, 64, 100}) {
        const int x1 = x0 + length - 1;
        const size_t sourceWords = (d + length + 31) / 32;
        std::vector<uint32_t> source(sourceWords);
        for (uint32_t& w : source) w = rng();
        std::vector<uint32_t> dst(8, 0xA5A5A5A5u);
        const std::vector<uint32_t> before = dst;
        CopyShiftedRow(source.data(), dst.data(), x0, x1, d);
        // Columns before x0 in its word follow the source backwards to its bit 0: with x0 40 and d
        // 3, column 37 takes bit 0 and column 36 expects 0.
        for (int c = 0; c < 8 * 32; ++c) {
          const int w = c / 32;
          bool want = RowBit(before.data(), c);
          if (c >= x0 && c <= x1)
            want = RowBit(source.data(), d + (c - x0));
          else if (w == x0 / 32 && c < x0)
            want = static_cast<int>(d) - (x0 - c) >= 0 ? RowBit(source.data(), d - (x0 - c)) : false;
          else if (w == x1 / 32 && c > x1)
            want = false;
          ASSERT_EQ(RowBit(dst.data(), c), want) << "x0 " << x0 << " d " << d << " length " << length << " column " << c;
        }
      }
    }
  }
}

TEST(CopyShiftedRow, AlignedColumnsCopyWordsUnchanged) {
  const std::vector<uint32_t> source = {0x12345678u, 0x9ABCDEF0u, 0xFFFFFFFFu};
  std::vector<uint32_t> dst(3, 0);
  // Here x0 equals d, so the shift is 32 and each source word passes through whole. Column 95 ends
  // word 2, so no bits lie right of x1 to be cleared.
  CopyShiftedRow(source.data(), dst.data(), 5, 95, 5);
  EXPECT_EQ(dst, source);
}

TEST(RotateColumns, OneRowAndEightRows) {
  std::mt19937 rng(8);
  std::vector<uint8_t> bytes(400);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  const int32_t step = 3;
  for (int invert = 0; invert < 2; ++invert) {
    for (int reverse = 0; reverse < 2; ++reverse) {
      for (uint32_t bit = 0; bit < 8; ++bit) {
        std::vector<uint32_t> row(5, 0xFFFFFFFFu);
        // 100 columns at step 3 read bytes 0 to 297 forwards, or 300 down to 3 backwards, within
        // the 400.
        const uint8_t* start = reverse ? bytes.data() + 3 * 100 : bytes.data();
        RotateColumnToRow(start, row.data(), 20, 119, invert, reverse, step, bit);
        for (int c = 0; c < 160; ++c) {
          bool want = true;
          if (c >= 20 && c <= 119) {
            const int k = c - 20;
            const uint8_t byte = start[reverse ? -step * k : step * k];
            want = ((byte >> (7 - bit)) & 1) != invert;
          }
          ASSERT_EQ(RowBit(row.data(), c), want) << "column " << c << " bit " << bit << " invert " << invert << " reverse " << reverse;
        }
      }
    }
    for (int order = 0; order < 2; ++order) {
      // Column 106 lies in word 3, so words 4 and 5 of each row must keep their ones.
      const uint32_t stride = 6;
      std::vector<uint32_t> rows(8 * stride, 0xFFFFFFFFu);
      const uint8_t* start = order ? bytes.data() + 3 * 100 : bytes.data();
      RotateColumnTo8Rows(start, rows.data(), 7, 106, invert, order, step, stride);
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 192; ++c) {
          bool want = true;
          if (c >= 7 && c <= 106) {
            const int k = c - 7;
            const uint8_t byte = start[order ? -step * k : step * k];
            const int bitOfByte = order ? 7 - r : r;  // order 1: 0x80 to row 0; order 0: 0x01 to row 0
            want = ((byte >> bitOfByte) & 1) != invert;
          }
          ASSERT_EQ(RowBit(rows.data() + r * stride, c), want) << "row " << r << " column " << c << " order " << order;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rm
