/*
 * Turns the code counts per length into lookup tables, walking the codes in the same canonical
 * order twice: first for symbols alone, then for symbols together with their value bits. Only the
 * first walk checks that the codes fit their lengths.
 */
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
    // -1 lies below every code, so DecodeHuffman moves on past an empty length.
    t.maxCode[length] = n ? code - 1 : -1;
    code <<= 1;
  }
  t.maxCode[17] = 0xFFFFF;
  t.symbolCount = k;
  return true;
}

void BuildFastAcTable(const HuffmanTable& t, FastAcTable& fast) {
  std::memset(fast.entries, 0, sizeof fast.entries);
  int32_t code = 0, k = 0;
  for (int length = 1; length <= 16; ++length, code <<= 1) {
    for (int i = 0; i < t.counts[length]; ++i, ++k, ++code) {
      const int symbol = t.symbols[k], size = symbol & 15;
      const int spare = kFastAcBits - length - size;  // prefix bits after the value bits
      if (size == 0 || spare < 0) continue;
      for (uint32_t v = 0; v < (1u << size); ++v) {
        const int32_t e = static_cast<int32_t>(static_cast<uint32_t>(Extend(v, size)) << 16) | symbol << 8 |
                          (length + size);
        // Code 10 of length 4 with size 2 and v 3 leaves 4 spare bits: first is 43 << 4 = 688, and
        // entries 688 to 703 get e.
        const uint32_t first = ((static_cast<uint32_t>(code) << size | v) << spare);
        for (uint32_t p = 0; p < (1u << spare); ++p) fast.entries[first | p] = e;
      }
    }
  }
}

}  // namespace jpegcore
