// A rendered character as the text code keeps it and the band lists point to
// it (opcodes 0x03 and 0x04): the fields, then the bitmap.
#pragma once
#include <cstdint>

namespace rm {

struct GlyphRecord {
  GlyphRecord* link;    // next record of a cache chain, the retired list or a band's list
  uint32_t stampFlags;  // bits 0-15 last page used; bit 29 in a band's list; bit 30 not cached; bit 31 sub-mode
  uint16_t charCode;
  uint8_t band;         // the last band of the page whose list references the glyph
  uint8_t reserved;
  int16_t left;         // top-left pixel at (x + left, y - top) for text position (x, y)
  int16_t top;
  uint16_t width;       // pixels
  uint16_t height;      // rows
  float key[4];         // the character matrix the glyph was made for
  uint32_t pageStamp;   // the last page used, all 32 bits (the low 16 are in stampFlags too)
};

constexpr uint32_t kGlyphUncached = 1u << 30;  // made for one placement, freed with its band
constexpr uint32_t kGlyphInBandList = 1u << 29;  // an uncached glyph that its band's list holds
constexpr uint32_t kGlyphSubMode = 1u << 31;

// height rows of (width + 31) / 32 words follow the record.
inline const uint32_t* GlyphBits(const GlyphRecord* g) { return reinterpret_cast<const uint32_t*>(g + 1); }
inline uint32_t GlyphRowWords(const GlyphRecord* g) { return (static_cast<uint32_t>(g->width) + 31) / 32; }

}  // namespace rm
