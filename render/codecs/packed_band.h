// PackedBandFormat: the band store's compressed form of 1-bit band bitmaps
// and image bands (resolution modes 2 and 3).
//
//   offset 0  u32  total size of the packed data, header included
//   offset 4  u32  size of the unpacked data
//   offset 8  u8   component count: 1, 3 or 4
//   offset 9  3    zero
//   offset 12      codes and their data, to the total size
//
// The data is coded in chunks of 252 unpacked bytes (the last one shorter);
// no code spans two chunks. With 3 or 4 components each chunk is put in
// planar order first (the bytes of component 0, then 1, ...; b / c bytes per
// plane, the chunk's last b mod c bytes left in place). A code byte carries
// its class in bits 6-7 and a count n (0-63) in bits 0-5:
//
//   0x00-0x3F  literal    n data bytes, copied
//   0x40-0x7F  delta run  a start byte, then n - 1 bytes of two nibble
//                         deltas each (high first, biased by 8: -8..+7,
//                         modulo 256): 2n - 1 bytes out
//   0x80-0xBF  repeat     one data byte, n copies
//   0xC0-0xFF  skip       nothing
//
// All fields little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

constexpr size_t kPackedBandHeader = 12;
constexpr size_t kPackedBandChunk = 252;

// The largest packed size of n bytes (every chunk in literals).
constexpr size_t PackedBandBound(size_t n) {
  return kPackedBandHeader + (n + kPackedBandChunk - 1) / kPackedBandChunk * (kPackedBandChunk + 4);
}

// Packs n bytes into out, writing no byte at or past out + capacity.
// Returns the total packed size; 0 when the packed data would not fit in
// `capacity` (the coder gives up as soon as it reaches it) or the component
// count is not 1, 3 or 4; n itself, unpacked, for inputs shorter than 15
// bytes (callers then keep the raw data).
size_t PackBandBitmap(uint8_t* out, size_t capacity, const uint8_t* in, size_t n, uint32_t components) noexcept;

// Decodes packed data of `packedBytes` bytes into out (`capacity` bytes).
// Returns the unpacked size of the header when the data decodes exactly to
// it; 0 when the header or the codes are inconsistent (a total size past the
// data, an unpacked size past the capacity, a code whose data or output
// passes its end, output short of the size). Nothing is written past
// out + capacity.
size_t UnpackBandBitmap(uint8_t* out, size_t capacity, const uint8_t* packed, size_t packedBytes) noexcept;

}  // namespace rm
