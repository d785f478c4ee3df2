// The band display-list command format: every writer of the band lists
// produces these words and both band renderers play them.
//
// A command word has bit 31 clear, the opcode in bits 24-30 and a 24-bit
// operand. Most opcodes are followed by words of their own:
//
//   0x00, 0x02 mode word     bits 8-15 halftone row phase, bits 0-7 column origin
//   0x01 ROP word            bits 0-7 the effective ternary raster operation
//   0x03 glyph bitmap        brush<<12 | clip; [brush ptr] [clip ptr] point, GlyphRecord ptr
//   0x04 glyph pieces        brush<<12 | n;    [brush ptr] point, GlyphRecord ptr, n x 3-word piece
//   0x05 bitmap              as 0x03 with a pen-stamp bitmap record
//   0x06 bitmap pieces       as 0x04 with a pen-stamp bitmap record
//   0x07 rectangle           brush;            [brush ptr] top-left, bottom-right (exclusive)
//   0x08 run                 brush;            [brush ptr] first point, second point
//   0x09 trapezoid pieces    brush<<12 | n;    [brush ptr] n x 5-word piece
//   0x0A parallelogram       brush<<12 | clip; [brush ptr] [clip ptr] x, y, dx1, dy1, dx2, dy2 (Fixed16)
//   0x0B triangle            brush<<12 | clip; [brush ptr] [clip ptr] top, lower right, lower left
//   0x0C image band          brush;            [brush ptr] ImageNode ptr (kind 1)
//   0x0D image pieces        brush<<12 | n;    [brush ptr] ImageNode ptr, n x 3-word piece
//   0x0E stored band bitmap  0;                ImageNode ptr
//   0x0F image strip         0;                ImageNode ptr
//   0x10 group               body word count;  min point, max point, RealizedPattern ptr, body
//   0x11 image fill          brush;            [brush ptr] 64-bit entry count, entries
//
// A point word is y<<16 | x, both signed 16-bit device pixels (device
// coordinates are cut to +-18170 dots before they get here, so they fit; a
// page's lines end below 80 x 256 = 20480). A pointer is two words, low word
// first. The brush pointer follows only brush id 4094 and
// never inside a group (0x10); the clip pointer follows only clip id 4094.
// When both follow, the brush pointer comes first.
//
// Pieces. 3-word piece: right x<<16 | left x at the top line, the same at the
// bottom line, bottom line<<16 | top line (inclusive). 5-word piece: the same
// three words (bit 31 of the first: the right column is included, so its
// right x has 15 bits, 0-32767), then the 16-bit fractions left top<<16 |
// right top and left bottom<<16 | right bottom.
#pragma once
#include <cstdint>

namespace rm {

enum BandOpcode : uint32_t {
  kOpModeAlt = 0x00,
  kOpRop = 0x01,
  kOpMode = 0x02,
  kOpGlyph = 0x03,
  kOpGlyphPieces = 0x04,
  kOpBitmap = 0x05,
  kOpBitmapPieces = 0x06,
  kOpRectangle = 0x07,
  kOpRun = 0x08,
  kOpTrapezoidPieces = 0x09,
  kOpParallelogram = 0x0A,
  kOpTriangle = 0x0B,
  kOpImageBand = 0x0C,
  kOpImagePieces = 0x0D,
  kOpStoredBand = 0x0E,
  kOpImageStrip = 0x0F,
  kOpGroup = 0x10,
  kOpImageFill = 0x11,
};

// Brush field values.
constexpr uint32_t kBrushWhite = 0;
constexpr uint32_t kBrushBlack = 4095;
constexpr uint32_t kBrushPointer = 4094;  // a 64-bit BrushTable slot address follows
constexpr uint32_t kLastBrushId = 4093;
// Clip field values.
constexpr uint32_t kClipInside = 4095;    // no clipping at play time
constexpr uint32_t kClipPointer = 4094;   // a 64-bit ClipBox address follows
// Counts kept in operands.
constexpr uint32_t kMaxPiecesPerGroup = 4093;
constexpr uint32_t kMaxGroupBodyWords = 0xFFFFFF;

constexpr uint32_t kRopWordDefault = 0x010000C0;   // what both renderers start a band with
constexpr uint32_t kModeWordDefault = 0x02000000;

constexpr uint32_t CommandWord(uint32_t opcode, uint32_t operand) {
  return (opcode & 0x7F) << 24 | (operand & 0xFFFFFF);
}
constexpr uint32_t OpcodeOf(uint32_t word) { return (word >> 24) & 0x7F; }
constexpr uint32_t OperandOf(uint32_t word) { return word & 0xFFFFFF; }

// Opcodes whose brush is the 12-bit field in bits 12-23 (the others with a
// brush use the whole operand).
constexpr bool HasSplitBrushField(uint32_t op) {
  return op == kOpGlyph || op == kOpGlyphPieces || op == kOpBitmap || op == kOpBitmapPieces ||
         op == kOpTrapezoidPieces || op == kOpParallelogram || op == kOpTriangle || op == kOpImagePieces;
}
constexpr bool HasBrushField(uint32_t op) {
  return (op >= kOpGlyph && op <= kOpImagePieces) || op == kOpImageFill;
}
constexpr bool HasClipField(uint32_t op) {
  return op == kOpGlyph || op == kOpBitmap || op == kOpParallelogram || op == kOpTriangle;
}
constexpr uint32_t BrushIdOf(uint32_t word) {
  return HasSplitBrushField(OpcodeOf(word)) ? (word >> 12) & 0xFFF : OperandOf(word);
}
constexpr uint32_t ClipIdOf(uint32_t word) { return word & 0xFFF; }
constexpr uint32_t PieceCountOf(uint32_t word) { return word & 0xFFF; }

constexpr uint32_t PointWord(int32_t x, int32_t y) {
  return static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16 | static_cast<uint16_t>(x);
}
constexpr int16_t PointX(uint32_t word) { return static_cast<int16_t>(word & 0xFFFF); }
constexpr int16_t PointY(uint32_t word) { return static_cast<int16_t>(word >> 16); }

inline void SplitPointer(const void* p, uint32_t* words) {
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  words[0] = static_cast<uint32_t>(v);
  words[1] = static_cast<uint32_t>(v >> 32);
}
inline uint64_t JoinWords(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }
template <class T>
inline T* JoinPointer(uint32_t low, uint32_t high) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(JoinWords(low, high)));
}

}  // namespace rm
