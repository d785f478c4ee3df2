/*
 * Packs band bytes into a stream of literal, delta and repeat codes behind a small header, and
 * unpacks them again. Packing goes chunk by chunk: several components are first put in planar
 * order in a stack buffer, then one ChunkCoder, whose write position carries on between chunks,
 * picks a code at each byte. The header is filled in last, when the total is known. Unpacking
 * expands all the codes first and undoes the planar order afterwards, so both directions must cut
 * chunks at the same offsets.
 */
#include "codecs/packed_band.h"

#include <cstring>

namespace rm {

namespace {

// The count has six bits of the code byte; a larger one would spill into the class bits.
constexpr uint32_t kMaxCount = 63;

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A delta of consecutive bytes that fits a nibble (-8..7, modulo 256).
inline bool Fits(uint8_t from, uint8_t to) { return static_cast<uint8_t>(to - from + 8) < 16; }

// RepeatAt is asked before DeltaAt, since equal bytes are also deltas of 0 and a repeat is
// shorter. Room is checked before each code is written, so out_ never passes end_.
class ChunkCoder {
 public:
  ChunkCoder(uint8_t* out, uint8_t* end) : out_(out), end_(end) {}
  uint8_t* position() const { return out_; }

  // Codes b bytes; false when the output reaches its end.
  bool Code(const uint8_t* c, uint32_t b) {
    uint32_t i = 0;
    while (i < b) {
      if (RepeatAt(c, b, i)) {
        const uint32_t limit = b - i < kMaxCount ? b - i : kMaxCount;
        uint32_t n = 3;
        // Eight bytes at a time through long runs (blank rows).
        uint64_t eight;
        // With a limit of 63, n goes from 3 to 59 in steps of eight, and the byte loop adds the
        // last four.
        std::memset(&eight, c[i], 8);
        while (n + 8 <= limit && std::memcmp(c + i + n, &eight, 8) == 0) n += 8;
        while (n < limit && c[i + n] == c[i]) ++n;
        if (!Room(2)) return false;
        *out_++ = static_cast<uint8_t>(0x80 | n);
        *out_++ = c[i];
        i += n;
      } else if (DeltaAt(c, b, i)) {
        // The start byte and two pairs; further pairs while both deltas fit
        // and no repeat could start at the pair.
        uint32_t n = 3, j = i + 5;
        // n counts the data bytes, start byte included, so j stays at i + 2n - 1; a full run of 63
        // covers 125 bytes.
        while (n < kMaxCount && j + 1 < b && Fits(c[j - 1], c[j]) && Fits(c[j], c[j + 1]) && !RepeatAt(c, b, j)) {
          ++n;
          j += 2;
        }
        if (!Room(n + 1)) return false;
        *out_++ = static_cast<uint8_t>(0x40 | n);
        *out_++ = c[i];
        // Bytes 10 12 11 15 14 have deltas +2 -1 +4 -1 and become 0x43 0x0A 0xA7 0xC7.
        for (uint32_t k = i + 1; k < j; k += 2)
          *out_++ = static_cast<uint8_t>(static_cast<uint8_t>(c[k] - c[k - 1] + 8) << 4 |
                                         static_cast<uint8_t>(c[k + 1] - c[k] + 8));
        i = j;
      } else {
        // Neither run starts at i, so one byte is certain; the literal ends where a run could
        // begin. A chunk all in literals takes 252 / 63 = 4 code bytes, the 4 in PackedBandBound.
        uint32_t n = 1;
        while (n < kMaxCount && i + n < b && !RepeatAt(c, b, i + n) && !DeltaAt(c, b, i + n)) ++n;
        if (!Room(n + 1)) return false;
        *out_++ = static_cast<uint8_t>(n);
        std::memcpy(out_, c + i, n);
        out_ += n;
        i += n;
      }
    }
    return true;
  }

 private:
  static bool RepeatAt(const uint8_t* c, uint32_t b, uint32_t i) {
    return i + 3 <= b && c[i] == c[i + 1] && c[i] == c[i + 2];
  }
  static bool DeltaAt(const uint8_t* c, uint32_t b, uint32_t i) {
    return i + 5 <= b && Fits(c[i], c[i + 1]) && Fits(c[i + 1], c[i + 2]) && Fits(c[i + 2], c[i + 3]) &&
           Fits(c[i + 3], c[i + 4]);
  }
  bool Room(size_t n) const { return static_cast<size_t>(end_ - out_) >= n; }

  uint8_t* out_;
  uint8_t* end_;
};

// Planar order of a chunk of b bytes with c components (and back).
void ToPlanar(const uint8_t* in, uint8_t* out, uint32_t b, uint32_t c) {
  // Ten bytes of 3 components give planes of 3 bytes, and the tenth stays last. Full chunks leave
  // no rest, as 252 divides by both 3 and 4.
  const uint32_t plane = b / c;
  for (uint32_t p = 0; p < c; ++p)
    for (uint32_t j = 0; j < plane; ++j) out[p * plane + j] = in[j * c + p];
  std::memcpy(out + plane * c, in + plane * c, b - plane * c);
}

void FromPlanar(const uint8_t* in, uint8_t* out, uint32_t b, uint32_t c) {
  const uint32_t plane = b / c;
  for (uint32_t p = 0; p < c; ++p)
    for (uint32_t j = 0; j < plane; ++j) out[j * c + p] = in[p * plane + j];
  std::memcpy(out + plane * c, in + plane * c, b - plane * c);
}

bool ValidComponents(uint32_t c) { return c == 1 || c == 3 || c == 4; }

}  // namespace

size_t PackBandBitmap(uint8_t* out, size_t capacity, const uint8_t* in, size_t n, uint32_t components) noexcept {
  // Comes before the other checks, so a short band returns its size whatever the capacity or
  // components, and out is untouched.
  if (n < 15) return n;
  if (!ValidComponents(components) || n > 0xFFFFFFFFu || capacity < kPackedBandHeader) return 0;
  // Keeps the total within its 32-bit header field.
  if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
  ChunkCoder coder(out + kPackedBandHeader, out + capacity);
  uint8_t planar[kPackedBandChunk];
  for (size_t at = 0; at < n; at += kPackedBandChunk) {
    const uint32_t b = static_cast<uint32_t>(n - at < kPackedBandChunk ? n - at : kPackedBandChunk);
    const uint8_t* chunk = in + at;
    if (components != 1) {
      ToPlanar(chunk, planar, b, components);
      chunk = planar;
    }
    if (!coder.Code(chunk, b)) return 0;
  }
  const size_t total = static_cast<size_t>(coder.position() - out);
  PutU32(out, static_cast<uint32_t>(total));
  PutU32(out + 4, static_cast<uint32_t>(n));
  out[8] = static_cast<uint8_t>(components);
  out[9] = out[10] = out[11] = 0;
  return total;
}

size_t UnpackBandBitmap(uint8_t* out, size_t capacity, const uint8_t* packed, size_t packedBytes) noexcept {
  if (!packed || packedBytes < kPackedBandHeader) return 0;
  const size_t total = GetU32(packed), size = GetU32(packed + 4);
  const uint32_t components = packed[8];
  // The loop below relies on these limits: end lies inside the packed data, and o never exceeds
  // size, so size - o cannot wrap.
  if (total < kPackedBandHeader || total > packedBytes || size > capacity || !ValidComponents(components)) return 0;
  const uint8_t* p = packed + kPackedBandHeader;
  const uint8_t* const end = packed + total;
  size_t o = 0;
  while (p < end) {
    const uint8_t code = *p++;
    const uint32_t n = code & 0x3F;
    switch (code >> 6) {
      case 0:  // literal
        if (static_cast<size_t>(end - p) < n || size - o < n) return 0;
        if (n) std::memcpy(out + o, p, n);  // out may be null when the band is empty
        p += n;
        o += n;
        break;
      case 1: {  // delta run
        // An empty run has no start byte, and 2n - 1 would wrap.
        if (n == 0) break;
        if (static_cast<size_t>(end - p) < n || size - o < 2 * static_cast<size_t>(n) - 1) return 0;
        uint8_t a = *p++;
        out[o++] = a;
        for (uint32_t k = 1; k < n; ++k) {
          const uint8_t d = *p++;
          a = static_cast<uint8_t>(a + (d >> 4) - 8);
          out[o++] = a;
          a = static_cast<uint8_t>(a + (d & 15) - 8);
          out[o++] = a;
        }
        break;
      }
      case 2:  // repeat
        // A repeat of zero still has its data byte, which must be stepped over.
        if (p == end || size - o < n) return 0;
        if (n) std::memset(out + o, *p, n);
        ++p;
        o += n;
        break;
      default:  // skip
        break;
    }
  }
  if (o != size) return 0;
  if (components != 1) {
    uint8_t chunk[kPackedBandChunk];
    for (size_t at = 0; at < size; at += kPackedBandChunk) {
      const uint32_t b = static_cast<uint32_t>(size - at < kPackedBandChunk ? size - at : kPackedBandChunk);
      // FromPlanar cannot work in place, so the chunk is copied aside first.
      std::memcpy(chunk, out + at, b);
      FromPlanar(chunk, out + at, b, components);
    }
  }
  return size;
}

}  // namespace rm
