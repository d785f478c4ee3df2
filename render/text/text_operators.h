// The text layer's operator handlers, which the job's operator table
// (job/operators.h) calls: font and character download, font selection and
// removal, Text and TextPath; and the pieces of Text and TextPath that tests
// reach on their own: the character matrix, the quarter turn of bitmap
// glyphs and the walk of the text position.
#pragma once
#include <cstdint>

namespace rm {

// Handlers, by operator tag. Each takes no arguments, reads the job's
// attribute list and returns 1 on success or 0 after setting the error state.
int BeginFontHeader();  // 0x4F
int ReadFontHeader();  // 0x50
int EndFontHeader();  // 0x51
int BeginChar();  // 0x52
int ReadChar();  // 0x53
int EndChar();  // 0x54
int RemoveFont();  // 0x55
int SetFont();  // 0x6F
int Text();  // 0xA8
int TextPath();  // 0xA9

// Text positions stay within this many pixels of the page origin.
constexpr int32_t kTextPositionLimit = 131700;
// The largest element of a scalable font's character matrix; a character
// size or attribute that gives more is refused.
constexpr double kLargestCharKey = 1.0e7;

// The text position as integers and as floats (device pixels, y downward).
struct TextPosition {
  int32_t x, y;
  float fx, fy;
};

// The character matrix of the current font and character attributes,
// turned by the page's quarter turns, into key. 0 with IllegalAttributeValue
// (TEXT) for a matrix no scaler could take.
int TextCharMatrix(float key[4]);
// Quarter turns of bitmap glyphs for the page, its text matrix and the
// current font's orientation.
int BitmapGlyphRotation();
// How the spacing values move the position: 0 to 3 for the identity and the
// three quarter turns of the current transformation, 4 for any other.
int TextAdvanceMode();
// The position after one character's spacing, clamped to the limit.
TextPosition AdvanceTextPosition(TextPosition p, int mode, int32_t dx, int32_t dy);

}  // namespace rm
