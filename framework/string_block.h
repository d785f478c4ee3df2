// Reading string-table resources. A string table is stored in blocks of 16
// strings: block b (a resource named b, of type RT_STRING) holds the strings
// 16 (b - 1) to 16 (b - 1) + 15, each as a 16-bit length followed by that
// many UTF-16 units, without terminators. Portable: the caller finds the
// block (FindResource and its kin on Windows) and passes its bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Highest string id whose block number still fits a 16-bit resource name.
constexpr unsigned kMaxStringId = 0xFFFEF;

// The block holding string `id`, and the position of the string in it.
constexpr unsigned StringBlockOf(unsigned id) noexcept { return (id >> 4) + 1; }
constexpr unsigned StringIndexOf(unsigned id) noexcept { return id & 15; }

// Where string `index` (0 to 15) lies in a block of `bytes` bytes: the
// offset of its first unit and its length in units. False when the block
// ends before the string does (a damaged block reads as missing text).
bool FindStringInBlock(const void* block, size_t bytes, unsigned index, size_t* offset, size_t* length) noexcept;

// Copies string `index` of the block into `buffer`, which holds `count`
// units: at most count - 1 units and a terminator after them. Returns the
// number of units copied; 0 (and an empty text when count > 0) when the
// string is missing, empty or damaged. With count <= 0 or no buffer nothing
// is written.
template <class Ch>
int CopyStringFromBlock(const void* block, size_t bytes, unsigned index, Ch* buffer, int count) noexcept {
  static_assert(sizeof(Ch) >= 2, "string tables hold UTF-16 units");
  if (!buffer || count <= 0) return 0;
  buffer[0] = Ch();
  size_t offset = 0, length = 0;
  if (!block || !FindStringInBlock(block, bytes, index, &offset, &length) || length == 0) return 0;
  size_t n = length < static_cast<size_t>(count - 1) ? length : static_cast<size_t>(count - 1);
  const unsigned char* p = static_cast<const unsigned char*>(block) + offset * 2;
  for (size_t i = 0; i < n; ++i) {
    uint16_t unit;
    std::memcpy(&unit, p + i * 2, 2);
    buffer[i] = static_cast<Ch>(unit);
  }
  buffer[n] = Ch();
  return static_cast<int>(n);
}
