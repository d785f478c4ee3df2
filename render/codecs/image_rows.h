// The row codes of image data blocks: run-length and delta rows. The
// decoders return the rows produced and set the error state (and *ok to 0)
// on bad data.
#pragma once
#include <cstdint>

namespace rm {

// Run-length rows (codecs/run_length_rows.h) of an image block: decodes at
// most `maxRows` rows of `rowLength` bytes into `out`, fewer when the block
// ends after a whole row; end codes may open the block and follow the last
// row, and a literal must be there whole (what passes the last row is
// dropped). *used gets the input bytes consumed. MissingData (IMAGE) when a
// row's codes end early or the block ends inside a row or a code.
uint32_t DecodeRunLengthRows(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t rowLength,
                             uint32_t maxRows, uint32_t* used, int* ok);
// Delta rows: each row is a 16-bit little-endian byte count and commands
// against the seed row (the row before, zero at the image's start): a command
// byte holds (bytes to replace - 1) in its top three bits and an offset in
// its low five (31: more offset bytes follow, added while they are 255), then
// the replacement bytes. Rows go to `out`; the seed is updated.
uint32_t DecodeDeltaRows(const uint8_t* data, uint32_t length, uint8_t* seed, uint8_t* out, uint32_t rowLength,
                         uint32_t maxRows, uint32_t* used, int* ok);

}  // namespace rm
