// The resident font data: the ten "Line Printer" bitmap blocks, the
// symbol-set directory of the scalable fonts and the scalable font files,
// kept in the folder "fonts" beside the module and loaded on first use.
//
// In memory the data takes the forms the glyph code reads (big-endian unless
// noted):
// - bitmap block of a selector 0xFFF6..0xFFFF: u16 first code at byte 36,
//   u16 last code at 38, u16 resolution in dots per inch at 44 (0 for the
//   traditional 300), from byte 64 one pointer per code (null: no
//   character); a character is i16 left, i16 top, u16 width, u16 height (host
//   order), then rows of ceil(width / 8) bytes, the leftmost pixel in the most
//   significant bit;
// - scalable-data root: entry count at bytes 4-5, entry size at 6-7, entries
//   from 8; an entry holds the mapping code at 0-1, the first code at 8-9,
//   the code count at 10-11 and the offset of its table from the root at
//   12-15; a table holds one 16-bit glyph code per character code.
//
// Glyph codes are Unicode values; 0xF000 + c names code c of the font's own
// built-in encoding (symbol and dingbat fonts).
//
// The files (written by the build):
// - bitmaps.bin: "VXLP", u32 block count, then per block u16 selector, u16 0,
//   u32 offset and u32 size in the file; in a block the per-code slots hold
//   32-bit big-endian offsets from the block's start (0: none) and the
//   character fields are little-endian;
// - symsets.bin: the scalable-data root as it stands;
// - faces.txt: one line per scalable selector: the selector in decimal, a
//   blank, the name of its font file in the same folder.
// Data that is missing or fails its checks is treated as absent: the
// accessors return null, and the characters that need it are missing
// characters (no glyph, no error; the text position still advances), as a
// code a font does not hold is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace rm {

constexpr int kResidentBitmapFirstSelector = 0xFFF6;
constexpr int kResidentBitmapCount = 10;
constexpr int kResidentScalableSelectors = 46;  // 0..45
constexpr size_t kResidentBlockResolution = 44;

// The block of a bitmap selector, or null.
const uint8_t* ResidentBitmapBlock(uint16_t selector);
// The blocks of all ten bitmap selectors in selector order (null where one
// is missing), as ResidentBitmapBlock gives them, looked up together.
void ResidentBitmapBlocks(const uint8_t* out[kResidentBitmapCount]);
// The scalable-data root of an outline format (kFontTrueType or
// kFontSecondOutline; both share one directory), or null.
const uint8_t* ResidentScalableRoot(uint32_t formatFlag);
size_t ResidentScalableRootSize();
// The path of a scalable selector's font file; false when there is none.
bool ResidentFaceFile(uint16_t selector, std::string* path);

// The folder the data is read from; empty = "fonts" beside the module. Drops
// what was loaded.
void SetResidentFontFolder(const std::string& folder);
// Frees what was loaded; the next access loads again.
void UnloadResidentFontData();

// Parses a bitmaps.bin image into the in-memory blocks; exposed for the fuzz
// target. Returns false (nothing kept) when the image fails its checks.
bool LoadResidentBitmaps(const uint8_t* data, size_t size);
// Checks a symsets.bin image and keeps a copy as the scalable root.
bool LoadResidentSymbolSets(const uint8_t* data, size_t size);

}  // namespace rm
