// FreeType on its own beside the glyph code: the same font files drawn with
// no hinting by the monochrome renderer, for tests to compare glyphs with.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "raster/glyph_record.h"
#include "text/glyph_production.h"
#include "text/resident_data.h"
#include "text/scaler.h"
#include "text/text_record.h"

namespace rm {

using Pixels = std::set<std::pair<int, int>>;
inline constexpr uint16_t kArialSelector = 5;

// Black pixels of a glyph as device offsets from the text origin.
inline Pixels GlyphPixels(const GlyphRecord* g) {
  Pixels out;
  const uint32_t* w = GlyphBits(g);
  for (int y = 0; y < g->height; ++y)
    for (int x = 0; x < g->width; ++x)
      if (w[y * GlyphRowWords(g) + x / 32] & (0x80000000u >> (x % 32))) out.insert({x + g->left, y - g->top});
  return out;
}

// FreeType on its own: a font file, the em and the matrix a key stands for,
// no hinting, the monochrome renderer.
class DirectFreeType {
 public:
  explicit DirectFreeType(const std::string& path) {
    EXPECT_EQ(FT_Init_FreeType(&lib_), 0);
    EXPECT_EQ(FT_New_Face(lib_, path.c_str(), 0, &face_), 0) << path;
  }
  ~DirectFreeType() {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  static std::string ResidentPath(uint16_t selector) {
    std::string path;
    EXPECT_TRUE(ResidentFaceFile(selector, &path));
    return path;
  }
  FT_UInt Index(uint32_t unicode) {
    FT_Select_Charmap(face_, FT_ENCODING_UNICODE);
    return FT_Get_Char_Index(face_, unicode);
  }
  FT_GlyphSlot Load(FT_UInt index, double em, int quarterTurns) {
    FT_Set_Char_Size(face_, 0, std::lround(em * 64), 72, 72);
    static const FT_Matrix kTurns[2] = {{0x10000, 0, 0, 0x10000}, {0, -0x10000, 0x10000, 0}};
    FT_Matrix m = kTurns[quarterTurns];
    FT_Set_Transform(face_, &m, nullptr);
    EXPECT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    return face_->glyph;
  }
  Pixels Rendered(FT_UInt index, double em, int quarterTurns) {
    FT_GlyphSlot slot = Load(index, em, quarterTurns);
    EXPECT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), 0);
    Pixels out;
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned y = 0; y < bm.rows; ++y)
      for (unsigned x = 0; x < bm.width; ++x)
        if ((bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1)
          out.insert({static_cast<int>(x) + slot->bitmap_left, static_cast<int>(y) - slot->bitmap_top});
    return out;
  }
  // A table of the file as it stands, empty when there is none.
  std::vector<uint8_t> Table(FT_ULong tag) {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0) return {};
    std::vector<uint8_t> t(length);
    EXPECT_EQ(FT_Load_Sfnt_Table(face_, tag, 0, t.data(), &length), 0);
    return t;
  }
  FT_Face face() { return face_; }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// The key of an em of `em` pixels, turned by quarter turns (counter-
// clockwise on the page).
inline void SetKey(double em, uint16_t format, int quarterTurns) {
  const float k = static_cast<float>(format == kOutlineFormatSecond ? em * 65536.0 / 8782.0 : 8.0 * em);
  const float keys[2][4] = {{k, 0, 0, k}, {0, k, -k, 0}};
  std::memcpy(CurrentJob().text.charMatrixKey, keys[quarterTurns], sizeof CurrentJob().text.charMatrixKey);
}

}  // namespace rm
