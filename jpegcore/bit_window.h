// The entropy decoders' bit window: up to 64 bits read ahead, the next bit
// in the most significant place. The bytes come in through each decoder's
// own refill (what a 0xFF byte means differs between the two decoders);
// LoadPlainBytes is the wide path they share for the bytes in between.
#pragma once
#include <cstdint>
#include <cstring>

namespace jpegcore {

struct BitWindow {
  uint64_t bits = 0;  // the next bit is bit 63; bits below `count` are 0
  int32_t count = 0;  // valid bits

  // The next n bits (1 to 32), without taking them; count >= n.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
  void Drop(int n) {
    bits <<= n;
    count -= n;
  }
  uint32_t Take(int n) {
    const uint32_t v = Peek(n);
    Drop(n);
    return v;
  }
  // Appends one byte; count <= 56.
  void Append(uint32_t byte) {
    bits |= static_cast<uint64_t>(byte) << (56 - count);
    count += 8;
  }
};

// Appends whole bytes from pos while they fit and none of them is 0xFF;
// returns the first byte not taken. Eight bytes at a time when they can be
// read at once.
inline const uint8_t* LoadPlainBytes(BitWindow& w, const uint8_t* pos, const uint8_t* end) {
  const int room = (64 - w.count) >> 3;
  if (room >= 4 && end - pos >= 8) {
    uint64_t v;
    std::memcpy(&v, pos, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    // No byte of the ones to be taken is 0xFF: no byte of ~v is zero.
    const uint64_t keep = ~uint64_t{0} << (64 - 8 * room);
    const uint64_t inv = ~v & keep;
    const uint64_t lows = 0x0101010101010101ull & keep;
    const uint64_t highs = 0x8080808080808080ull & keep;
    if (((inv - lows) & ~inv & highs) == 0) {
      w.bits |= (v & keep) >> w.count;
      w.count += 8 * room;
      return pos + room;
    }
  }
  while (w.count <= 56 && pos < end && *pos != 0xFF) w.Append(*pos++);
  return pos;
}

// The value of an s-bit magnitude category (s from 1 to 16), v its bits.
inline int32_t Extend(uint32_t v, int s) {
  return static_cast<int32_t>(v) - static_cast<int32_t>(((v >> (s - 1)) ^ 1u) * ((1u << s) - 1u));
}

}  // namespace jpegcore
