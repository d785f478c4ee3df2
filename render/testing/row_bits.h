// Columns of a 1-bit row held in 32-bit words, the leftmost column in each
// word's top bit: the layout of band rows, pattern rows and copied bitmaps.
#pragma once
#include <cstdint>

namespace rmtest {

inline bool RowBit(const uint32_t* row, int64_t column) { return (row[column >> 5] >> (31 - (column & 31))) & 1; }
inline void SetRowBit(uint32_t* row, int64_t column, bool dot) {
  const uint32_t mask = 0x80000000u >> (column & 31);
  row[column >> 5] = dot ? row[column >> 5] | mask : row[column >> 5] & ~mask;
}

}  // namespace rmtest
