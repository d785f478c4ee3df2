// Reads a fuzz input front to back: little-endian fields and byte runs,
// short at the end of the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmtest {

struct FuzzReader {
  const uint8_t* p;
  size_t n;
  bool U8(uint8_t* v) {
    if (n < 1) return false;
    *v = *p++;
    --n;
    return true;
  }
  bool U16(uint16_t* v) {
    if (n < 2) return false;
    *v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    n -= 2;
    return true;
  }
  // Up to k bytes: fewer when the input ends first.
  std::vector<uint8_t> Bytes(size_t k) {
    if (k > n) k = n;
    std::vector<uint8_t> out(p, p + k);
    p += k;
    n -= k;
    return out;
  }
};

}  // namespace rmtest
