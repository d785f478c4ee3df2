#include "huffman.h"

#include <cstring>

namespace jpegcore {

bool BuildHuffmanTable(HuffmanTable& t) {
  std::memset(t.lookahead, 0, sizeof t.lookahead);
  int32_t code = 0, k = 0;
  for (int length = 1; length <= 16; ++length) {
    const int n = t.counts[length];
    t.valueOffset[length] = k - code;
    for (int i = 0; i < n; ++i, ++k, ++code) {
      if (code >= (1 << length)) return false;
      if (length <= kLookaheadBits) {
        const int shift = kLookaheadBits - length;
        const uint16_t e = static_cast<uint16_t>(length << 8 | t.symbols[k]);
        for (int p = 0; p < (1 << shift); ++p) t.lookahead[(code << shift) | p] = e;
      }
    }
    t.maxCode[length] = n ? code - 1 : -1;
    code <<= 1;
  }
  t.maxCode[17] = 0xFFFFF;
  t.symbolCount = k;
  return true;
}

}  // namespace jpegcore
