// Glyphs for the text operators: bitmap characters (resident "Line Printer"
// fonts and downloaded bitmap fonts) magnified for the 1200-dot mode, turned
// by quarter turns and cached, and glyphs' placement into the band lists;
// scalable glyphs come from the font engine (text/glyph_scalable.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "raster/glyph_record.h"
#include "text/scaler.h"

namespace rm {

// The current glyph and the text position (device pixels, y downward).
struct GlyphPlacement {
  int32_t x, y;
  float fx, fy;
  int16_t left, top;
  uint16_t width, height;
  const uint32_t* rows;
  GlyphRecord* glyph;
};
// Makes g the current glyph.
void SetGlyphPlacement(GlyphRecord* g);

enum GlyphSource { kGlyphFromResident = 1, kGlyphFromDownload = 2 };

// A new glyph record with room for `bitmapBytes` bytes of rows, zeroed; null
// when the size is refused or memory is short.
GlyphRecord* NewGlyphRecord(uint64_t bitmapBytes);
// Each source row widened m times (every bit becomes m pixels, m 1, 2 or 4)
// and written l times.
void ExpandGlyphRows(const uint8_t* source, uint8_t* destination, uint32_t rowCount, int m, int l,
                     size_t sourceRowBytes, size_t destinationRowBytes);
// Quarter turns of a glyph whose rows are still bytes (`rowBytes` each, the
// leftmost pixel in the most significant bit): a new record, the old one
// freed; null (the old one freed too) when memory is short.
GlyphRecord* RotateGlyph90(GlyphRecord* glyph, size_t rowBytes);
GlyphRecord* RotateGlyph180(GlyphRecord* glyph, size_t rowBytes);
GlyphRecord* RotateGlyph270(GlyphRecord* glyph, size_t rowBytes);
// The cached glyph of a bitmap character, made and cached when missing;
// null when there is none: too large (no error), or memory short
// (InsufficientMemory, TEXT).
GlyphRecord* BuildBitmapGlyph(int sourceKind, const uint8_t* rows, uint16_t code, int16_t left, int16_t top,
                              uint16_t width, uint16_t height);
// 0 no glyph, 1 the glyph is the current placement, 255 drawn in strips by
// the engine (already placed).
int GetCharGlyph(uint16_t code);
// Records the current glyph at the text position, unless it misses the page
// or a corner lies beyond the device range. A glyph made for this one
// placement belongs to the band lists from then on (or is freed when no band
// shows it); one whose rows span several bands is cut into one piece per
// band. 0 when the page ran out of memory.
int PlaceGlyph();
// GetCharGlyph, then PlaceGlyph unless the glyph was drawn in strips: 0 no
// glyph, 1 done.
int DrawCharacter(uint16_t code);

}  // namespace rm
