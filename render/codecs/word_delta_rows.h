// WordDeltaRows: the module's compressed form of 1-bit band bitmaps and image
// bands (resolution mode 1).
//
// A row is W = 2 x ceil(row bytes / 4) 16-bit words in memory order (word 2k
// is the low half of 32-bit word k), coded against the row above it; the row
// above the first is all zeros. The stream is 16-bit words; per row:
//
//   count C            number of command words of the row that follow
//                      (0: the row equals the row above)
//   C command words    each command first moves the row position forward by
//                      its skip; words no command writes keep the row above
//
// Commands (bit 15 is the most significant; a skip of 63 or more is always
// written as 63 in the command followed by one word holding the real skip):
//
//   00 ssssss nnnnnnnn      fill: [skip word] value; n + 1 copies (1..256)
//   01 f ssssss rrr mmmm    repeat: [skip word] [count word when r = 7]
//                           m + 2 literal words, then a repeat of r + 2 (or
//                           the count word's) words: f = 0 repeats the group
//                           with a period of m + 2 words; f = 1 repeats its
//                           bytes with a period of 2 x (m + 2) - 1 bytes
//   1 ssssss nnnnnnnnn      literal: [skip word] n + 1 words (1..512)
//
// Both functions are bounded by the sizes they are given: the encoder never
// writes past its output capacity, the decoder never reads past the end of
// the encoded data nor writes outside the row buffer and the destination
// rows; a corrupt stream stops the decoder.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

// Codes totalBytes / rowBytes rows of `bitmap` (rows rowBytes apart; a row
// whose length is not a multiple of 4 is coded as if padded with zero bytes to
// whole 32-bit words). `scratchRow` holds ceil(rowBytes / 4) words; it is
// cleared first and ends as a copy of the last row. Returns the bytes written,
// or 0 when the output does not fit in `capacity` bytes, when a row or a skip
// is too long for the format's 16-bit counts, or when there is no whole row.
size_t EncodeWordDeltaRows(const void* bitmap, size_t totalBytes, void* output, uint32_t rowBytes,
                           size_t capacity, uint32_t* scratchRow) noexcept;

// Decodes `rows` rows of rowBytes bytes from `encodedBytes` bytes of coded
// data. `rowBuffer` (rowBufferWords 32-bit words) is cleared once and carries
// each row into the next; after each row its first min(rowBufferWords,
// ceil(rowBytes / 4)) words are copied to `destination`, which then advances
// by `strideWords`. Returns the number of rows decoded: fewer than `rows` when
// the data ends early or is corrupt (a command that leaves the row or its
// count, a row count that passes the end of the data); destination rows from
// the failing one on are left as they were. With `byteRaster` the rows are
// copied out with each 32-bit word's four bytes in reverse order, as
// SwapBandBytes leaves them. A row buffer of four words more than a row
// decodes faster (short literals and fills are stored sixteen bytes at once).
uint32_t DecodeWordDeltaRows(const void* encoded, size_t encodedBytes, uint32_t* destination, uint32_t rowBytes,
                             uint32_t rows, uint32_t* rowBuffer, uint32_t rowBufferWords, uint32_t strideWords,
                             bool byteRaster = false) noexcept;

}  // namespace rm
