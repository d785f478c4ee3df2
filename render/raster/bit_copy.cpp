#include "raster/bit_copy.h"

#include "base/untraced.h"
#include "raster/span.h"

namespace rm {

void ClearColumns(uint32_t* row, int32_t x0, int32_t x1) noexcept {
  const int32_t a = x0 >> 5, b = x1 >> 5;
  const uint32_t left = LeftEdgeMask[x0 & 31], right = RightEdgeMask[x1 & 31];
  if (a == b) {
    row[a] &= ~(left & right);
    return;
  }
  row[a] &= ~left;
  for (int32_t w = a + 1; w < b; ++w) row[w] = 0;
  row[b] &= ~right;
}

void CopyShiftedRow(const uint32_t* source, uint32_t* destination, int32_t x0, int32_t x1, uint32_t d) noexcept {
  if (x0 < 0 || x1 < x0) return;
  d &= 31;
  const int32_t k = (x0 & 31) - static_cast<int32_t>(d);  // > 0: the bits move right
  const int32_t words = (x1 >> 5) - (x0 >> 5) + 1;
  // The source bits copied are d .. d + x1 - x0 of the string from source[0];
  // words after its last (and the one before it) read as 0.
  const int64_t lastSource = (static_cast<int64_t>(d) + (x1 - x0)) >> 5;
  auto word = [&](int64_t j) { return j <= lastSource ? source[j] : 0u; };
  // Destination word i starts at bit offset 32 i - k of the string: in
  // source word i + first at bit b, so it is the low half of that word and
  // the next shifted right by 32 - b (1..32). Each word read is carried to
  // the next destination word.
  const int64_t first = k > 0 ? -1 : 0;
  const uint32_t shift = 32 - (static_cast<uint32_t>(-k) & 31);
  uint32_t* out = destination + (x0 >> 5);
  uint32_t high = first < 0 ? 0 : source[0];
  for (int32_t i = 0; i < words; ++i) {
    const uint32_t low = word(first + i + 1);
    out[i] = static_cast<uint32_t>((static_cast<uint64_t>(high) << 32 | low) >> shift);
    high = low;
  }
  out[words - 1] &= RightEdgeMask[x1 & 31];
}

void RotateColumnToRow(const uint8_t* source, uint32_t* row, int32_t x0, int32_t x1, int invert, int reverse,
                       int32_t step, uint32_t bitIndex) noexcept {
  if (x0 < 0 || x1 < x0) return;
  ClearColumns(row, x0, x1);
  const int64_t delta = reverse ? -static_cast<int64_t>(step) : step;
  const uint8_t bit = SingleBit8[bitIndex & 7];
  for (int32_t c = x0; c <= x1; ++c, source += delta)
    if (((*source & bit) != 0) != (invert != 0)) row[c >> 5] |= SingleBit32[c & 31];
}

// Each bit of a byte is moved into its row's word without a test on the
// bit: the loops branch on their bounds only (and run untraced in the fuzz
// build, where a comparison per dot would cost more than the dot).
RM_UNTRACED void RotateColumnTo8Rows(const uint8_t* source, uint32_t* rows, int32_t x0, int32_t x1, int invert,
                                     int bitOrder, int32_t step, uint32_t rowStride) noexcept {
  if (x0 < 0 || x1 < x0) return;
  for (int r = 0; r < 8; ++r) ClearColumns(rows + r * static_cast<size_t>(rowStride), x0, x1);
  const int64_t delta = bitOrder ? -static_cast<int64_t>(step) : step;
  const uint32_t flip = invert ? 0xFFu : 0u;
  // Row r takes bit 7 - r of the byte (0x80 >> r) in bit order 1, bit r in
  // bit order 0.
  uint32_t from[8];
  for (int r = 0; r < 8; ++r) from[r] = static_cast<uint32_t>(bitOrder ? 7 - r : r);
  for (int32_t c = x0; c <= x1; ++c, source += delta) {
    const uint32_t byte = (*source ^ flip) & 0xFFu;
    const uint32_t shift = 31u - static_cast<uint32_t>(c & 31);
    uint32_t* column = rows + (c >> 5);
    for (int r = 0; r < 8; ++r) column[r * static_cast<size_t>(rowStride)] |= ((byte >> from[r]) & 1u) << shift;
  }
}

}  // namespace rm
