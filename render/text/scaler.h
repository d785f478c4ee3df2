// The scalable-font engine: what the glyph code asks of it for one glyph of
// a resident scalable font or a downloaded TrueType font. Nothing above this
// interface knows how the engine draws; it is built on FreeType 2
// (scaler_freetype.cpp). Downloaded
// TrueType characters are drawn from a font file made for each glyph of the
// font's global tables and the glyph's own data (scaler_sfnt.h).
//
// Key units. The character matrix key [k0 k1; k2 k3] maps a point (x, y) of
// the em square (y up) to (x k0 + y k2, x k1 + y k3). The glyph code builds
// it from the character size q in device pixels as 8q for TrueType data
// (outline format 3) and q x 65536 / 8782 for the second outline format (16),
// so one em spans key / 8 pixels in format 3 and key x 8782 / 65536 in format
// 16. The request carries each entry as a 16.16 fixed-point integer (the float
// key x 65536, rounded), which keeps a 12-point em at 600 dpi (q = 100, key
// 800) exact.
//
// Buffers: the caller allocates size + 16 bytes; the record starts at byte
// 16 of the buffer.
// - bitmap record: u16 row stride at 0, i16 left and top corrections at 4 and
//   6, u16 width at 8, u16 height at 10, i32 x and y origins in 1/16 pixel at
//   12 and 16, rows from 28 as 32-bit host-order words, the leftmost pixel in
//   the most significant bit. The glyph's left edge lies at x origin / 16 -
//   left correction from the text position, its top row at y origin / 16 -
//   top correction above the baseline.
// - outline record: i16 scale exponent at 24 (coordinates x 2^exponent are
//   pixels), u16 contour count at 42, from 44 one 10-byte entry per contour
//   (u16 segment count, u16 point count, u16 0, u16 offsets of its type bytes
//   and of its points, both from byte 44); points are i32 x, y pairs (y up);
//   a contour's points are its start point, then each segment's points, type
//   1 a line (one point), type 3 a cubic curve (two control points and the
//   end).
#pragma once
#include <cstddef>
#include <cstdint>

namespace rm {

constexpr uint16_t kRequestOutline = 3;
constexpr uint16_t kRequestResident = 0x3000;
constexpr uint16_t kRequestDownloaded = 0x2400;
constexpr uint16_t kOutlineFormatTrueType = 3;
constexpr uint16_t kOutlineFormatSecond = 16;

// Mode-word bits of downloaded TrueType requests: the vertical sub-mode
// (glyphs drawn as their VT substitutes) and vertical writing.
constexpr uint16_t kModeSubstitution = 0x0200;
constexpr uint16_t kModeVerticalWriting = 0x0100;

constexpr size_t kScalerRecordOffset = 16;
constexpr size_t kBitmapRowsOffset = 28;
constexpr size_t kOutlineContoursOffset = 44;

struct GlyphRequest {
  uint32_t fontSelector;    // resident: the data selector
  const void* fontHeader;   // downloaded: the font's header block (FontHeaderBlock)
  const void* charTable;    // downloaded: the font's code table of TrueType characters
  uint16_t mappingCode;     // 0x8000 for downloaded fonts
  uint32_t emboldening;     // bold value x 32768 + 0.5; 0 for outlines
  uint16_t requestFlags;    // outline 3 or bitmap 0, plus the font's origin bits
  uint16_t modeWord;
  int32_t key[4];           // the character matrix key, 16.16
  uint16_t outlineFormat;   // 3 or 16
  int32_t scaleX, scaleY;   // 16.16, 1.0 after ResetScalerState
  uint16_t glyphCode;       // resident: Unicode, or 0xF000 + a code of the font's own
                            // encoding; downloaded: the character code
};

inline bool IsOutlineRequest(const GlyphRequest& r) { return (r.requestFlags & 3) == kRequestOutline; }

// The key entry for a float key value.
int32_t ScalerKey(float k);
// The scales of a new request.
void InitGlyphRequest(GlyphRequest* request);

// The buffer size (without the 16 leading bytes) and the work-memory size
// the request needs. 0 when the font or the glyph cannot be had (no glyph;
// a font whose data is missing or damaged also raises the module's error
// through the caller).
int ScalerSizes(const GlyphRequest& request, uint32_t* bufferSize, uint32_t* workSize);
// Draws the glyph into a buffer of bufferSize + 16 bytes. 1 on success.
int ScalerRender(const GlyphRequest& request, uint8_t* buffer, uint32_t bufferSize);
// The rows and row stride of the bitmap a bitmap request draws; 0 when the
// glyph cannot be had.
int ScalerBitmapShape(const GlyphRequest& request, uint16_t* rows, uint16_t* stride);
// Draws a bitmap glyph into strips: strip i receives rows [first_i, first_i +
// rows[i]) of the glyph as a bitmap record of its own (height rows[i], the top
// correction moved down by first_i), each strip buffer holding at least 16 +
// 28 + rows[i] x stride bytes. 1 on success.
int ScalerRenderStrips(const GlyphRequest& request, uint8_t* const* strips, const uint16_t* rows, int count);

// Frees every face and buffer the engine holds; the next request loads again.
// (ResetScalerState and ReleaseScalerMemory of the session code.)

}  // namespace rm
