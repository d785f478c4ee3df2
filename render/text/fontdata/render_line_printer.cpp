// Build-time tool: renders the ten resident "Line Printer" bitmap fonts from
// a monospace outline font and writes them as bitmaps.bin (the layout is in
// render/text/resident_data.h).
//
// The fonts are bitmaps at the device's 600 dpi, 16.67 characters per inch:
// a 36-dot cell. Each symbol set's codes 0x20..0xFF are drawn from the glyph codes of
// its table in symsets.bin.
//
// Usage: render_line_printer SYMSETS.BIN FONT OUT
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr int kPixelsPerEm = 60;  // a 0.6-em advance fills the 36-dot cell
constexpr int kCell = 36;
constexpr int kResolution = 600;

struct Font {
  uint16_t selector;
  char code[3];
};
// Selector and symbol set of each resident bitmap font.
const Font kFonts[] = {
    {0xFFFE, "E1"}, {0xFFFC, "PC"}, {0xFFFB, "PD"}, {0xFFFA, "PM"}, {0xFFFD, "LG"},
    {0xFFF9, "E2"}, {0xFFF8, "E5"}, {0xFFF7, "E6"}, {0xFFFF, "R8"}, {0xFFF6, "CP"},
};

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void PutBe16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x >> 8);
  v[at + 1] = static_cast<uint8_t>(x);
}
void PutBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}
void AppendLe16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void AppendLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The glyph codes of a symbol set: first code, then one per code.
bool FindTable(const std::vector<uint8_t>& root, const char* code, uint16_t* first, std::vector<uint16_t>* table) {
  const uint16_t count = Be16(&root[4]), size = Be16(&root[6]);
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = &root[8 + static_cast<size_t>(i) * size];
    if (e[0] != code[0] || e[1] != code[1]) continue;
    *first = Be16(e + 8);
    const uint16_t n = Be16(e + 10);
    const uint32_t at = Be32(e + 12);
    for (int k = 0; k < n; ++k) table->push_back(Be16(&root[at + 2 * k]));
    return true;
  }
  return false;
}

std::vector<uint8_t> RenderBlock(FT_Face face, uint16_t first, const std::vector<uint16_t>& table) {
  const uint16_t last = static_cast<uint16_t>(first + table.size() - 1);
  std::vector<uint8_t> block(64 + 4 * table.size(), 0);
  PutBe16(block, 0, 64);  // header size
  PutBe16(block, 36, first);
  PutBe16(block, 38, last);
  PutBe16(block, 40, kCell);          // advance in dots
  PutBe16(block, 42, kPixelsPerEm);   // em in dots
  PutBe16(block, 44, kResolution);    // dots per inch
  for (size_t i = 0; i < table.size(); ++i) {
    const FT_UInt index = table[i] ? FT_Get_Char_Index(face, table[i]) : 0;
    if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    PutBe32(block, 64 + 4 * i, static_cast<uint32_t>(block.size()));
    AppendLe16(block, static_cast<uint16_t>(slot->bitmap_left));
    AppendLe16(block, static_cast<uint16_t>(slot->bitmap_top));
    AppendLe16(block, static_cast<uint16_t>(bm.width));
    AppendLe16(block, static_cast<uint16_t>(bm.rows));
    const unsigned rowBytes = (bm.width + 7) / 8;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < rowBytes; ++x) block.push_back(bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x]);
  }
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SYMSETS.BIN FONT OUT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> root((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (root.size() < 8) {
    std::fprintf(stderr, "%s: no symbol-set directory\n", argv[1]);
    return 1;
  }
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, argv[2], 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, kPixelsPerEm) || FT_Select_Charmap(face, FT_ENCODING_UNICODE)) {
    std::fprintf(stderr, "%s: cannot open the font\n", argv[2]);
    return 1;
  }
  std::vector<std::vector<uint8_t>> blocks;
  for (const Font& f : kFonts) {
    uint16_t first = 0;
    std::vector<uint16_t> table;
    if (!FindTable(root, f.code, &first, &table)) {
      std::fprintf(stderr, "symbol set %s missing\n", f.code);
      return 1;
    }
    blocks.push_back(RenderBlock(face, first, table));
  }
  std::vector<uint8_t> out = {'V', 'X', 'L', 'P'};
  AppendLe32(out, static_cast<uint32_t>(blocks.size()));
  uint32_t at = static_cast<uint32_t>(8 + 12 * blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    AppendLe16(out, kFonts[i].selector);
    AppendLe16(out, 0);
    AppendLe32(out, at);
    AppendLe32(out, static_cast<uint32_t>(blocks[i].size()));
    at += static_cast<uint32_t>(blocks[i].size());
  }
  for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  std::FILE* f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[3]);
    return 1;
  }
  return 0;
}
