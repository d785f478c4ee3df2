// A font file for one glyph of a downloaded TrueType font: the tables of the
// font's GT segment (an sfnt laid out from the segment's first byte, without
// glyph data), with a new loca and glyf made of the downloaded characters the
// glyph needs (the glyph itself and the components of a composite glyph).
// When the segment brings no usable horizontal metrics, hhea and hmtx are
// made from the characters' own metrics (left side bearing and advance of
// class 1 and 2 characters, the outline's left edge otherwise). Under the
// vertical sub-mode a glyph that the VT segment pairs with a substitute
// (16-bit glyph id pairs, horizontal then vertical) is drawn as that
// substitute.
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

struct FontHeaderBlock;
struct ScalableCharRecord;

struct DownloadedGlyphFont {
  uint8_t* data;   // ModuleAlloc block, null when none could be made
  uint32_t size;
  uint16_t glyphIndex;  // the requested glyph's index in it
};

// The character of `code` in a TrueType font's code table (chains by the
// code's low byte), or null.
const ScalableCharRecord* FindScalableChar(const void* charTable, uint16_t code);
// The font file for the character of `code`, with `vertical` its vertical
// substitute where the font's VT segment names one; data is null when the
// font has no such character, its GT segment is missing or unusable, or
// memory is short.
DownloadedGlyphFont BuildDownloadedGlyphFont(const FontHeaderBlock* block, const void* charTable, uint16_t code,
                                             bool vertical);

}  // namespace rm
