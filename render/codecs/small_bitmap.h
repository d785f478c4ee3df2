// The small-bitmap code (`SmallBitmapCode`): a compact form of the pen-stamp
// bitmaps that the band lists point to.
//
// A bitmap is rows of 32-bit words ((width + 31) / 32 a row), the leftmost
// pixel in the most significant bit, 1 for a black dot. Each row is described
// by its runs: the first white run (possibly 0), then black, white, ... over
// the padded row; a trailing white run is left out, and an all-white row is
// one run of the full padded length. The code is a byte stream of row codes,
// top row first:
//
//   0x01-0x0F          literal row: the run count n, then n run lengths
//   0x00 n             literal row with 16 <= n <= 255 runs
//   0x00 0x00 lo hi    literal row with a 16-bit run count
//   0x10-0xE0 (low 0)  the previous row repeats (high nibble) 1..14 times
//   0xF0 n             the previous row repeats n (15..254) times
//   0xF0 0x00 lo hi    the previous row repeats a 16-bit count of times
//   other              delta row: as many runs as the previous coded row,
//                      one byte per pair of runs, each nibble minus 8 the
//                      shift (-7..7) of one run boundary
//
// A run length is one byte 0-254, or 255 and a 16-bit little-endian length.
// Rows before the first coded non-white row are white.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

// The head of a pen-stamp bitmap as band commands (opcodes 0x05 and 0x06)
// point to it; the bitmap's data follows the head directly: raw rows, or
// `codeBytes` bytes of small-bitmap code when `packed` is 1.
struct StampBitmap {
  int16_t width;       // pixels
  int16_t height;      // rows
  int32_t packed;      // 0 raw rows, 1 small-bitmap code
  uint32_t codeBytes;  // size of the code when packed
  uint32_t reserved;
};
static_assert(sizeof(StampBitmap) == 16);

inline const uint8_t* StampBitmapData(const StampBitmap* stamp) {
  return reinterpret_cast<const uint8_t*>(stamp + 1);
}
inline uint32_t StampRowWords(int width) { return (static_cast<uint32_t>(width) + 31) / 32; }

// Codes a bitmap of `height` rows of `width` pixels into out, writing no byte
// at or beyond out + capacity. *size receives the size the whole code needs,
// also when it does not fit. 1 when it fits; 0 when it does not, or when the
// run buffers could not be allocated (*size is then 0).
int PackSmallBitmap(int width, int height, const uint32_t* rows, uint8_t* out, size_t capacity, size_t* size);

// Decodes `codeBytes` bytes of code into `rows`, which holds `rowCapacity`
// cleared rows of (width + 31) / 32 words. 1 on success; 0 for a code that
// would write past rowCapacity rows, names runs beyond a row, or ends inside
// a row code.
int DecodeSmallBitmap(const uint8_t* code, size_t codeBytes, int width, uint32_t* rows, int rowCapacity);

// Expands a packed stamp into new rows from ModuleAlloc: height + 1 rows (one
// spare), cleared, then decoded. *fromScratch is set to 0 (the rows are not
// the image scratch area's): the caller frees them with ModuleFree after use.
// Null when the rows cannot be allocated or the code does not decode; both
// raise PageOutOfMemory, since the page then lacks a stroke.
uint32_t* UnpackSmallBitmap(const StampBitmap* stamp, int* fromScratch);

}  // namespace rm
