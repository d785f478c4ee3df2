// Huffman tables of JPEG entropy-coded data, with the canonical code
// assignment of the JPEG standard (codes of each length in increasing
// order, lengths 1 to 16): a lookahead table decodes the codes of up to
// kLookaheadBits bits with one lookup, longer ones are found against the
// largest code of each length.
#pragma once
#include <cstdint>

#include "bit_window.h"

namespace jpegcore {

constexpr int kLookaheadBits = 9;
// 16 lengths of at most 255 codes each.
constexpr int kMaxHuffmanSymbols = 16 * 255;

struct HuffmanTable {
  uint8_t counts[17];           // codes of each length 1..16 ([0] unused)
  int32_t symbolCount;
  int32_t maxCode[18];          // largest code of each length, -1 when none; [17] a sentinel
  int32_t valueOffset[17];      // symbol index of a length's first code, less that code
  // kLookaheadBits-bit prefix: length << 8 | symbol, 0 when the code is longer
  // or the prefix begins no code.
  uint16_t lookahead[1 << kLookaheadBits];
  uint8_t symbols[kMaxHuffmanSymbols];
};

// Derives the decoding tables from counts[1..16] and the first
// sum(counts) symbols. False when the counts ask for more codes of a length
// than the shorter codes leave room for (the table is then unusable).
bool BuildHuffmanTable(HuffmanTable& t);

// The symbol of the code at the front of the window (at least 16 valid
// bits), its length in *length; -1 when no code of the table begins there.
inline int DecodeHuffman(const HuffmanTable& t, const BitWindow& w, int* length) {
  const uint32_t e = t.lookahead[w.Peek(kLookaheadBits)];
  if (e) {
    *length = static_cast<int>(e >> 8);
    return static_cast<int>(e & 0xFF);
  }
  const uint32_t word = w.Peek(16);
  int n = kLookaheadBits + 1;
  int32_t code = static_cast<int32_t>(word >> (16 - n));
  while (code > t.maxCode[n]) {
    if (++n > 16) return -1;
    code = static_cast<int32_t>(word >> (16 - n));
  }
  *length = n;
  return t.symbols[code + t.valueOffset[n]];
}

// AC codes and their value bits decoded with one lookup: the entry of a
// kFastAcBits-bit prefix that holds a whole code of a run/size symbol with
// a nonzero size and its value bits is value << 16 | symbol << 8 | the
// bits they take; 0 for every other prefix (end of block, runs of 16,
// symbols of size 0, longer codes and values), which DecodeHuffman and the
// value bits then decode one by one.
constexpr int kFastAcBits = 10;

struct FastAcTable {
  int32_t entries[1 << kFastAcBits];
};

// From a table BuildHuffmanTable accepted.
void BuildFastAcTable(const HuffmanTable& t, FastAcTable& fast);

inline int32_t FastAcEntry(const FastAcTable& fast, uint64_t windowBits) {
  return fast.entries[windowBits >> (64 - kFastAcBits)];
}
inline int FastAcLength(int32_t e) { return e & 31; }
inline int FastAcSymbol(int32_t e) { return (e >> 8) & 0xFF; }
inline int32_t FastAcValue(int32_t e) { return e >> 16; }

}  // namespace jpegcore
