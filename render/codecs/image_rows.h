// The row codes of image data blocks: run-length and delta rows. The
// decoders return the rows produced and set the error state (and *ok to 0)
// on bad data.
#pragma once
#include <cstdint>

namespace rm {

// Run-length rows: n 0-127 copies n + 1 bytes, 129-255 repeats the next byte
// 257 - n times (a repeat may run on into the next rows), 128 ends a row's
// codes. Decodes at most `maxRows` rows of `rowLength` bytes into `out`;
// *used gets the input bytes consumed. 0 rows and MissingData when a row's
// codes end early.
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
