// Scalable glyphs: resident scalable fonts and downloaded TrueType fonts
// through the font engine, as cached or one-placement glyph records, as
// strips when the whole glyph cannot be had, or as path points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/scaler.h"

namespace rm {

// The current symbol set's glyph-code table of the resident font data.
struct SymbolSetMap {
  uint16_t mappingCode;
  bool found;
  const uint8_t* table;  // big-endian 16-bit glyph codes, one per code first..last
  uint16_t first, last;
};
// Past kLargeGlyphPageBytes of this page's glyphs too large to cache, the
// bands are flushed first.
constexpr uint32_t kLargeGlyphPageBytes = 0x380000;

enum GlyphRequestKind { kBitmapRequest = 0, kOutlineRequest = 1 };
// Fills the symbol-set map and the engine request for the current font,
// symbol set, character matrix key and character attributes. Called by the
// text operators before their characters.
void SelectSymbolSet(int requestKind);
// A glyph of the current scalable font: 0 none (or InsufficientMemory), 1 the
// glyph is the current placement (bitmap request) or its outline was appended
// to the current path (outline request), 255 drawn in strips already.
int GetScalableGlyph(int requestKind, uint16_t code);
// Appends the outline record at `recordOffset` in `buffer` to the current
// path at the text position and frees the buffer: 1, or 0 for an outline
// without points (no error) or with InsufficientMemory set.
int GlyphToPath(uint8_t* buffer, size_t recordOffset);
// The recorder's hook when it flushes every band: the large-glyph total
// starts again.
void ClearPageGlyphBytes();

}  // namespace rm
