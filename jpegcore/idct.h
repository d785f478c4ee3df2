// The two inverse transforms of 8 x 8 blocks the decoders use, and the
// zig-zag order.
//
// IdctAccurate: the accurate integer method of the common reference code
// (Loeffler-Ligtenberg-Moschytz, 13-bit constants): columns with two extra
// bits of precision, then rows, level shift and clamping; the samples equal
// the reference decoder's (its 64-bit intermediates included).
//
// The classic scaled transform (JpegRowIdct, JpegColumnIdct): the constants
// W1..W7 = 2048 sqrt 2 cos(k pi / 16) and 181 = 128 sqrt 2 on 32-bit
// integers, rows scaled by 2^11 and shifted by 8, columns scaled by 2^8,
// shifted by 3 and by 14. Sums that leave 32 bits wrap (only corrupt data
// get there).
#pragma once
#include <cstdint>

namespace jpegcore {

// Natural position of the k-th coefficient in zig-zag order; 16 more
// entries past the last one point at a sink slot (64) that is never read.
extern const uint8_t kZigzag[64 + 16];

// coef: 64 coefficients in natural order (16-bit as the reference code
// keeps them), dequantised here by q (natural order); 8 rows of 8 samples
// to out, stride apart.
void IdctAccurate(const int16_t* coef, const uint16_t* q, uint8_t* out, uint32_t stride);
// The same for a block whose 63 AC coefficients are 0: one flat value.
void IdctAccurateFlat(int16_t dc, uint16_t q, uint8_t* out, uint32_t stride);

// One row of 8 values in place.
void JpegRowIdct(int32_t* row);
// One column: values col[0], col[8], ... col[56] to 8 samples down from
// out, stride apart.
void JpegColumnIdct(const int32_t* col, uint8_t* out, int32_t stride);
// The whole block: JpegRowIdct of each row, then JpegColumnIdct of each column.
void ClassicIdct(int32_t* block, uint8_t* out, int32_t stride);
// The same samples for a block whose rows outside `rows` (bit r: row r)
// are zero, without the work those rows take; leaves the block all zero.
void ClassicIdctSparse(int32_t* block, uint32_t rows, uint8_t* out, int32_t stride);

// For each zig-zag index k, the rows (bit r: row r) that coefficients 0..k
// fall in.
extern const uint8_t kZigzagRowsUpTo[64];

inline uint8_t ClampSample(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace jpegcore
