// Bit-copy routines of the image band code: shifted row copies and the
// column-to-row rotations of quarter-turned images. Rows are 32-bit words,
// the leftmost column in the most significant bit; columns are counted from
// the first word of the row given.
#pragma once
#include <cstdint>

namespace rm {

// Clears columns x0..x1 of a row (the first and last word merged under
// their edge masks).
void ClearColumns(uint32_t* row, int32_t x0, int32_t x1) noexcept;

// Copies columns so that source bit `d` of source[0] (0 = the most
// significant bit) lands on destination column x0, continuing to column x1;
// `destination` is the row's start. The destination words from x0 / 32 to
// x1 / 32 are written whole: bits left of x0 in the first word take the
// source bits before bit d of source[0], bits right of x1 in the last word
// are cleared. Only the source words that hold the copied bits are read.
void CopyShiftedRow(const uint32_t* source, uint32_t* destination, int32_t x0, int32_t x1, uint32_t d) noexcept;

// Columns x0..x1 of `row` are cleared, then column c (from x0 on) is set when
// bit `bitIndex` (0 = 0x80) of the next source byte is set (clear, with
// invert). Successive columns take bytes `step` apart, backwards with
// `reverse`.
void RotateColumnToRow(const uint8_t* source, uint32_t* row, int32_t x0, int32_t x1, int invert, int reverse,
                       int32_t step, uint32_t bitIndex) noexcept;

// The same for eight rows `rowStride` words apart, each source byte feeding
// all eight: bit order 1 sends bit 0x80 to row 0 and 0x01 to row 7 and walks
// the bytes backwards; bit order 0 sends 0x01 to row 0 and 0x80 to row 7.
void RotateColumnTo8Rows(const uint8_t* source, uint32_t* rows, int32_t x0, int32_t x1, int invert, int bitOrder,
                         int32_t step, uint32_t rowStride) noexcept;

}  // namespace rm
