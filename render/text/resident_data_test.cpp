/*
 * Checks the font data in the resident folder through the module's accessors, with FreeType as the
 * yardstick. The symbol-set tests find a set's table in the scalable root and compare its glyph
 * codes with known characters and with what the text faces cover. The bitmap test draws the same
 * characters from the monospace file and compares them with the stored blocks. The last test feeds
 * cut and altered images to the loaders, then selects a folder that does not exist. Folder and
 * loaded data are module-wide, so it sets the folder again at its end.
 */
#include "text/resident_data.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "text/font_store.h"
#include "text/scaler.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }

// The table of a mapping code in the scalable root: first code and glyphs.
bool Table(const char* code, uint16_t* first, std::vector<uint16_t>* glyphs) {
  // Entries are searched in order and stepped over by the entry size stored in the root. False
  // means that there is no root or no entry for the code.
  const uint8_t* root = ResidentScalableRoot(kFontTrueType);
  if (!root) return false;
  for (int i = 0; i < Be16(root + 4); ++i) {
    const uint8_t* e = root + 8 + i * Be16(root + 6);
    if (e[0] != code[0] || e[1] != code[1]) continue;
    *first = Be16(e + 8);
    glyphs->clear();
    // The entry's table offset counts from the root, not from the entry, and each glyph code takes
    // two bytes.
    for (int k = 0; k < Be16(e + 10); ++k) glyphs->push_back(Be16(root + Be32(e + 12) + 2 * k));
    return true;
  }
  return false;
}

// Declared before any face is opened, so that it goes last: FT_Done_FreeType also frees the faces
// still open when an assertion leaves a test early.
struct FreeTypeLibrary {
  FreeTypeLibrary() { EXPECT_EQ(FT_Init_FreeType(&lib), 0); }
  ~FreeTypeLibrary() { FT_Done_FreeType(lib); }
  FT_Library lib = nullptr;
};

// The low byte comes first, as in the root's entries: 0x3852 gives "R8".
std::string CodeOf(uint16_t mapping) {
  return std::string(1, static_cast<char>(mapping & 0xFF)) + static_cast<char>(mapping >> 8);
}

TEST(ResidentData, EveryNamedSymbolSetHasATableThatRoundTrips) {
  ASSERT_NE(ResidentScalableRoot(kFontSecondOutline), nullptr);
  EXPECT_EQ(ResidentScalableRoot(kFontSecondOutline), ResidentScalableRoot(kFontTrueType));
  for (int i = 0; i < kSymbolSetRows; ++i) {
    const uint16_t mapping = SymbolSetTable[i].mappingCode;
    if (mapping == 0xFFFC || mapping == 0xFFFE) continue;  // Unicode itself, and no table
    const std::string code = CodeOf(mapping);
    SCOPED_TRACE(code);
    uint16_t first = 0;
    std::vector<uint16_t> glyphs;
    ASSERT_TRUE(Table(code.c_str(), &first, &glyphs));
    // Character code -> glyph code -> character code gives the code back:
    // no two codes share a glyph.
    std::map<uint16_t, int> back;
    int mapped = 0;
    for (size_t c = 0; c < glyphs.size(); ++c) {
      // Glyph code 0 marks a character code without a character, and many codes may share it.
      if (!glyphs[c]) continue;
      ++mapped;
      // emplace does not replace an existing key, so on a clash back still holds the first code
      // and the message can name both.
      EXPECT_TRUE(back.emplace(glyphs[c], static_cast<int>(first + c)).second)
          << "codes " << back[glyphs[c]] << " and " << first + c << " share U+" << std::hex << glyphs[c];
    }
    for (const auto& [glyph, c] : back) EXPECT_EQ(glyphs[c - first], glyph);
    EXPECT_GE(mapped, 64) << "the printable ASCII range at least";
  }
}

TEST(ResidentData, TablesHoldTheirSetsCharacters) {
  struct Case {
    const char* code;
    uint16_t character, glyph;
  } cases[] = {
      {"R8", 0xA1, 0x00C0}, {"R8", 0xFC, 0x25A0}, {"PC", 0x80, 0x00C7}, {"PC", 0xB3, 0x2502},
      {"E1", 0xE9, 0x00E9}, {"E2", 0xA1, 0x0104}, {"W1", 0x80, 0x20AC}, {"CP", 0x80, 0x0410},
      {"GR", '[', 0x00C4},  {"UK", '#', 0x00A3}, {"US", 'A', 'A'},     {"MS", 'a', 0x03B1},
      {"SY", 'a', 0xF061},  {"WD", 0x21, 0xF021}, {"MC", 0x80, 0x00C4}, {"WE", 0x8A, 0x0160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.character);
    uint16_t first = 0;
    std::vector<uint16_t> glyphs;
    ASSERT_TRUE(Table(c.code, &first, &glyphs));
    // Must hold before the next line, where a character below first would give a negative index.
    ASSERT_GE(c.character, first);
    EXPECT_EQ(glyphs[c.character - first], c.glyph);
  }
}

// The metric-compatible faces cover the Latin-1 characters of Roman-8.
TEST(ResidentData, TextFacesCoverRoman8) {
  uint16_t first = 0;
  std::vector<uint16_t> glyphs;
  ASSERT_TRUE(Table("R8", &first, &glyphs));
  FreeTypeLibrary ft;
  for (const ResidentFontRow& row : ResidentFontTable) {
    // Rows marked exact are left out because their fonts are not expected to hold the Latin-1
    // characters.
    if (row.kind == 0 || row.exact) continue;  // bitmap and symbol fonts
    SCOPED_TRACE(row.name);
    std::string path;
    ASSERT_TRUE(ResidentFaceFile(row.dataSelector, &path));
    FT_Face face;
    ASSERT_EQ(FT_New_Face(ft.lib, path.c_str(), 0, &face), 0) << path;
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    int missing = 0;
    // Only codes below 0x100 are required, so a Roman-8 character such as 0x25A0 at 0xFC may be
    // absent from a face. FT_Get_Char_Index returns 0 for a missing character.
    for (uint16_t g : glyphs)
      if (g && g < 0x100 && !FT_Get_Char_Index(face, g)) ++missing;
    EXPECT_EQ(missing, 0);
    FT_Done_Face(face);
  }
}

struct LpChar {
  int16_t left, top;
  uint16_t width, height;
  const uint8_t* rows;
};
// False for a code outside the block's range and for a null slot. The rows are not copied, so out
// is good only while the block stays loaded.
bool CharOf(const uint8_t* block, uint16_t code, LpChar* out) {
  const uint16_t first = Be16(block + 36), last = Be16(block + 38);
  if (code < first || code > last) return false;
  const uint8_t* c;
  std::memcpy(&c, block + 64 + (code - first) * sizeof(void*), sizeof c);
  if (!c) return false;
  std::memcpy(&out->left, c, 2);
  std::memcpy(&out->top, c + 2, 2);
  std::memcpy(&out->width, c + 4, 2);
  std::memcpy(&out->height, c + 6, 2);
  out->rows = c + 8;
  return true;
}

TEST(ResidentData, LinePrinterBlocksHoldTheirSetsGlyphs) {
  // Each selector draws its own symbol set: code 0xB3 is a box line in
  // PC-8, a superscript 3 in ISO 8859-1.
  FreeTypeLibrary ft;
  std::string mono;
  // Selector 11 is the data selector of the Courier row in ResidentFontTable.
  ASSERT_TRUE(ResidentFaceFile(11, &mono));  // the same monospace file
  FT_Face face;
  ASSERT_EQ(FT_New_Face(ft.lib, mono.c_str(), 0, &face), 0);  // freed with the library
  FT_Set_Pixel_Sizes(face, 0, 60);  // drawn for the device's 600 dpi: a 36-dot cell
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  struct Case {
    uint16_t selector, code, unicode;
  } cases[] = {{0xFFFE, 'A', 'A'}, {0xFFFE, 0xB3, 0x00B3}, {0xFFFC, 0xB3, 0x2502}, {0xFFFF, 0xA1, 0x00C0},
               {0xFFF6, 0x80, 0x0410}, {0xFFF9, 0xA1, 0x0104}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.selector << " " << c.code);
    const uint8_t* block = ResidentBitmapBlock(c.selector);
    ASSERT_NE(block, nullptr);
    // The header keeps its big-endian order in memory, so the resolution is put together by hand.
    EXPECT_EQ(block[kResidentBlockResolution] << 8 | block[kResidentBlockResolution + 1], 600);
    LpChar ch;
    ASSERT_TRUE(CharOf(block, c.code, &ch));
    // Each load overwrites the face's glyph slot, so bm describes only the character of this
    // round.
    ASSERT_EQ(FT_Load_Char(face, c.unicode, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    EXPECT_EQ(ch.left, face->glyph->bitmap_left);
    EXPECT_EQ(ch.top, face->glyph->bitmap_top);
    ASSERT_EQ(ch.width, bm.width);
    ASSERT_EQ(ch.height, bm.rows);
    // Rows are compared one by one because FreeType's pitch may be wider than the packed rows of
    // the block: width 17 takes 3 bytes here.
    const unsigned rowBytes = (bm.width + 7) / 8;
    for (unsigned y = 0; y < bm.rows; ++y)
      EXPECT_EQ(std::memcmp(ch.rows + y * rowBytes, bm.buffer + y * bm.pitch, rowBytes), 0) << "row " << y;
  }
  // The counter is an int because the loop ends at 0x10000, which a uint16_t cannot reach.
  for (int s = kResidentBitmapFirstSelector; s < kResidentBitmapFirstSelector + kResidentBitmapCount; ++s) {
    EXPECT_NE(ResidentBitmapBlock(static_cast<uint16_t>(s)), nullptr) << s;
  }
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Damaged data is refused as a whole; missing data leaves the fonts
// without it and selection still works.
TEST(ResidentData, DamagedOrMissingDataIsRefused) {
  std::string any;
  ASSERT_TRUE(ResidentFaceFile(5, &any));
  // File names from faces.txt hold no slash, so the last one in the path ends the folder.
  const std::string folder = any.substr(0, any.find_last_of('/'));
  const auto bitmaps = FileBytes(folder + "/bitmaps.bin");
  const auto symsets = FileBytes(folder + "/symsets.bin");
  ASSERT_GT(bitmaps.size(), 200u);
  ASSERT_GT(symsets.size(), 200u);
  EXPECT_TRUE(LoadResidentBitmaps(bitmaps.data(), bitmaps.size()));
  EXPECT_TRUE(LoadResidentSymbolSets(symsets.data(), symsets.size()));
  // Cut short anywhere, or with an offset pointing past the end.
  for (size_t cut : {size_t{0}, size_t{7}, size_t{100}, bitmaps.size() / 2, bitmaps.size() - 1}) {
    EXPECT_FALSE(LoadResidentBitmaps(bitmaps.data(), cut)) << cut;
  }
  for (size_t cut : {size_t{0}, size_t{9}, size_t{700}, symsets.size() - 1}) {
    EXPECT_FALSE(LoadResidentSymbolSets(symsets.data(), cut)) << cut;
  }
  auto bad = bitmaps;
  // The offset is little-endian at bytes 12 to 15, so these two bytes make it at least 0x7F0000FF,
  // whatever the middle ones hold.
  bad[8 + 4] = 0xFF;  // first block's offset
  bad[8 + 7] = 0x7F;
  EXPECT_FALSE(LoadResidentBitmaps(bad.data(), bad.size()));

  const int64_t budget = MemoryBudget;
  SetResidentFontFolder("/nonexistent/fonts");
  EXPECT_EQ(ResidentBitmapBlock(0xFFFF), nullptr);
  EXPECT_EQ(ResidentScalableRoot(kFontTrueType), nullptr);
  std::string path;
  EXPECT_FALSE(ResidentFaceFile(5, &path));
  // Drops faces opened earlier; a cached face for selector 5 would otherwise answer the request
  // below without its file.
  ReleaseScalerMemory();
  GlyphRequest r;
  InitGlyphRequest(&r);
  r.fontSelector = 5;
  r.glyphCode = 'A';
  r.outlineFormat = 3;
  // Key 800 is an em of 800 / 8 = 100 pixels in format 3; the two other entries stay 0 from
  // InitGlyphRequest.
  r.key[0] = r.key[3] = ScalerKey(800);
  uint32_t size = 0, work = 0;
  EXPECT_EQ(ScalerSizes(r, &size, &work), 0);
  InitFontLists();
  // The font is still listed without its data; only its fontData is null.
  const FontRecord* lp = FindFont(kNameUByte, 16, "Line Printer  8U");
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(lp->fontData, nullptr);
  FreeFontLists();
  // The failed request has still created the FreeType library, whose blocks count against the
  // budget until this release.
  ReleaseScalerMemory();
  EXPECT_EQ(MemoryBudget, budget);
  SetResidentFontFolder("");
  // Shows that the failed reads are not remembered once the folder is changed.
  EXPECT_NE(ResidentBitmapBlock(0xFFFF), nullptr);
}

}  // namespace
}  // namespace rm
