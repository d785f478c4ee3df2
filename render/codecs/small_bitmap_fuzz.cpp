// Fuzzes the small-bitmap decoder: bytes 0-1 give the width (1-1024), byte 2
// the row capacity, the rest is the code. A code that decodes must encode
// and decode again to the same rows.
//
// Seeds reach: rm::DecodeSmallBitmap rm::PackSmallBitmap rm::PutRepeat
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/small_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = 1 + ((data[0] | data[1] << 8) & 1023);
  const int capacity = data[2];
  const uint32_t words = rm::StampRowWords(width);
  std::vector<uint32_t> rows(static_cast<size_t>(words) * capacity + 1, 0);
  if (!rm::DecodeSmallBitmap(data + 3, size - 3, width, rows.data(), capacity) || capacity == 0) return 0;
  // Bits past the width of each row are part of the padded row; keep them.
  size_t needed = 0;
  rm::PackSmallBitmap(width, capacity, rows.data(), nullptr, 0, &needed);
  std::vector<uint8_t> code(needed);
  size_t got = 0;
  if (!rm::PackSmallBitmap(width, capacity, rows.data(), code.data(), code.size(), &got) || got != needed) std::abort();
  std::vector<uint32_t> again(rows.size(), 0);
  if (!rm::DecodeSmallBitmap(code.data(), code.size(), width, again.data(), capacity)) std::abort();
  if (again != rows) std::abort();
  return 0;
}
