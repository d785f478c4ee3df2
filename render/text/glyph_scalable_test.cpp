// Scalable glyphs (resident fonts and downloaded TrueType characters)
// against FreeType rasterising the same outlines on its own, and their
// outlines as path points.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TAGS_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "band_page.h"
#include "direct_freetype.h"
#include "download_fixture.h"
#include "heap_faults.h"
#include "recorded_page.h"
#include "base/job_context.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_operators.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"
#include "text/glyph_scalable.h"
#include "text/resident_data.h"
#include "text/scaler.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {
namespace {

uint16_t Be16(const std::vector<uint8_t>& v, size_t at) { return static_cast<uint16_t>(v[at] << 8 | v[at + 1]); }
uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint32_t>(Be16(v, at)) << 16 | Be16(v, at + 2);
}

class ScalableGlyphs : public DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    ReleaseScalerMemory();
    ResetScalerState();
    CurrentJob().session.PageSerial = 1;
  }
  void TearDown() override {
    ReleaseScalerMemory();
    DownloadFixture::TearDown();
  }
  static void Use(FontRecord* font, uint16_t symbolSet) {
    ASSERT_NE(font, nullptr);
    CurrentJob().graphicsState.currentFont = font;
    CurrentJob().graphicsState.currentSymbolSet = symbolSet;
    CurrentJob().graphicsState.fontKindWord = static_cast<uint16_t>(font->flags & 0xFFFF);
  }
  static FontRecord* Resident(const char* name16) { return FindFont(kNameUByte, 16, name16); }

  // A TrueType download made from a resident font file: its global tables
  // in the GT segment (with or without its horizontal metrics), then
  // characters of its glyph data.
  void DownloadTrueType(DirectFreeType& ft, bool withMetrics, const std::vector<uint8_t>& vt = {}) {
    std::vector<FT_ULong> tags = {TTAG_head, TTAG_maxp};
    if (withMetrics) tags.insert(tags.end(), {TTAG_hhea, TTAG_hmtx});
    std::vector<std::vector<uint8_t>> tables;
    for (FT_ULong t : tags) tables.push_back(ft.Table(t));
    std::vector<uint8_t> gt = {0, 1, 0, 0};
    PutBe16(gt, static_cast<uint32_t>(tags.size()));
    gt.insert(gt.end(), 6, 0);
    uint32_t at = static_cast<uint32_t>(12 + 16 * tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      PutBe32(gt, static_cast<uint32_t>(tags[i]));
      PutBe32(gt, 0);
      PutBe32(gt, at);
      PutBe32(gt, static_cast<uint32_t>(tables[i].size()));
      at += static_cast<uint32_t>((tables[i].size() + 3) & ~size_t{3});
    }
    for (const auto& t : tables) {
      gt.insert(gt.end(), t.begin(), t.end());
      gt.resize((gt.size() + 3) & ~size_t{3});
    }
    std::vector<uint8_t> h = FontHeader(1, 590);
    FontSegment(h, "GT", gt);
    if (!vt.empty()) FontSegment(h, "VT", vt);
    NullSegment(h);
    ASSERT_EQ(DownloadFont("tt", h, {h.size() / 3}), 1);
    font_ = FindFont(kNameUByte, 2, "tt");
    ASSERT_NE(font_, nullptr);
    glyf_ = ft.Table(TTAG_glyf);
    loca_ = ft.Table(TTAG_loca);
    hmtx_ = ft.Table(TTAG_hmtx);
    longLoca_ = Be16(ft.Table(TTAG_head), 50) == 1;
    hMetrics_ = Be16(ft.Table(TTAG_hhea), 34);
    ASSERT_EQ(BeginCharOf("tt"), 1);
  }
  std::vector<uint8_t> GlyphData(FT_UInt id) const {
    const uint32_t from = longLoca_ ? Be32(loca_, 4 * id) : 2u * Be16(loca_, 2 * id);
    const uint32_t to = longLoca_ ? Be32(loca_, 4 * id + 4) : 2u * Be16(loca_, 2 * id + 2);
    return std::vector<uint8_t>(glyf_.begin() + from, glyf_.begin() + to);
  }
  // Class 0 carries no metrics; class 2 carries the glyph's own.
  int SendGlyph(uint16_t code, FT_UInt id, int charClass) {
    const std::vector<uint8_t> data = GlyphData(id);
    std::vector<uint8_t> c = {1, static_cast<uint8_t>(charClass)};
    const size_t header = charClass == 2 ? 10 : 4;
    PutBe16(c, static_cast<uint32_t>(header + 2 + data.size() - 2));
    if (charClass == 2) {
      const uint32_t m = id < hMetrics_ ? id : hMetrics_ - 1u;
      PutBe16(c, id < hMetrics_ ? Be16(hmtx_, 4 * m + 2) : Be16(hmtx_, 4 * hMetrics_ + 2 * (id - hMetrics_)));
      PutBe16(c, Be16(hmtx_, 4 * m));
      PutBe16(c, 0);
    }
    PutBe16(c, id);
    c.insert(c.end(), data.begin(), data.end());
    return Char(code, c);
  }
  // The components of a composite glyph.
  std::vector<FT_UInt> Components(FT_UInt id) const {
    const std::vector<uint8_t> d = GlyphData(id);
    std::vector<FT_UInt> out;
    if (d.size() < 10 || static_cast<int16_t>(Be16(d, 0)) >= 0) return out;
    for (size_t at = 10; at + 4 <= d.size();) {
      const uint16_t flags = Be16(d, at);
      out.push_back(Be16(d, at + 2));
      at += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      if (!(flags & 0x20)) break;
    }
    return out;
  }

  FontRecord* font_ = nullptr;
  std::vector<uint8_t> glyf_, loca_, hmtx_;
  bool longLoca_ = false;
  uint32_t hMetrics_ = 0;
};

// Resident glyphs as FreeType draws the same file: through a symbol set's
// table, in both outline formats' key units, turned a quarter.
TEST_F(ScalableGlyphs, ResidentGlyphsMatchFreeType) {
  struct Case {
    const char* font;
    uint16_t selector, format, symbolSet, code;
    uint32_t unicode;
    double em;
    int turns;
  } cases[] = {
      {"Arial           ", kArialSelector, kOutlineFormatTrueType, kUnicodeSymbolSet, 'A', 'A', 100, 0},
      {"TimesNewRmn     ", 32, kOutlineFormatTrueType, 277, 0xC0, 0xE2, 50, 0},  // Roman-8: a circumflex
      {"Univers       Md", 36, kOutlineFormatSecond, 277, 'g', 'g', 100, 0},
      {"Arial           ", kArialSelector, kOutlineFormatTrueType, kUnicodeSymbolSet, 'R', 'R', 75, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font + std::string(" ") + std::to_string(c.code));
    Use(Resident(c.font), c.symbolSet);
    SetKey(c.em, c.format, c.turns);
    SelectSymbolSet(kBitmapRequest);
    ASSERT_EQ(GetCharGlyph(c.code), 1);
    const GlyphRecord* g = CurrentJob().text.placement.glyph;
    DirectFreeType ft(DirectFreeType::ResidentPath(c.selector));
    const Pixels expected = ft.Rendered(ft.Index(c.unicode), c.em, c.turns);
    ASSERT_GT(expected.size(), 20u);
    EXPECT_EQ(GlyphPixels(g), expected);
    EXPECT_EQ(g->charCode, c.unicode);  // resident glyphs are cached under their glyph code
    EXPECT_FALSE(g->stampFlags & kGlyphUncached);
    // Asked again: the cached record.
    ASSERT_EQ(GetCharGlyph(c.code), 1);
    EXPECT_EQ(CurrentJob().text.placement.glyph, g);
  }
  // Codes the symbol set leaves out give no glyph and no error.
  Use(Resident("Arial           "), 277);
  SelectSymbolSet(kBitmapRequest);
  EXPECT_EQ(GetCharGlyph(0x7F), 0);
  EXPECT_EQ(GetCharGlyph(0), 0);
  EXPECT_EQ(CurrentJob().error.code, 0);
}

// Downloaded TrueType characters drawn from their glyph data and the
// font's global tables give FreeType's pixels for the whole font: simple
// and composite glyphs (components sent by glyph id alone), with the font's
// metrics and with the characters' own.
TEST_F(ScalableGlyphs, DownloadedTrueTypeMatchesFreeType) {
  for (bool withMetrics : {true, false}) {
    SCOPED_TRACE(withMetrics ? "hmtx in the header" : "metrics in the characters");
    DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
    DownloadTrueType(ft, withMetrics);
    const int charClass = withMetrics ? 0 : 2;
    const FT_UInt a = ft.Index('A'), g = ft.Index('g'), aacute = ft.Index(0xC1);
    ASSERT_EQ(SendGlyph('A', a, charClass), 1);
    ASSERT_EQ(SendGlyph('g', g, charClass), 1);
    const std::vector<FT_UInt> parts = Components(aacute);
    ASSERT_FALSE(parts.empty()) << "the test wants a composite glyph";
    ASSERT_EQ(SendGlyph(0xC1, aacute, charClass), 1);
    for (FT_UInt p : parts) ASSERT_EQ(SendGlyph(0xFFFF, p, charClass), 1);
    ASSERT_EQ(rmtest::AttrList().Run(EndChar), 1);
    Use(font_, 590);
    for (auto [code, index] : {std::pair<uint16_t, FT_UInt>{'A', a}, {'g', g}, {0xC1, aacute}}) {
      for (int turns : {0, 1}) {
        SCOPED_TRACE(std::to_string(code) + " turned " + std::to_string(turns));
        SetKey(80, kOutlineFormatTrueType, turns);
        SelectSymbolSet(kBitmapRequest);
        ASSERT_EQ(GetCharGlyph(code), 1);
        EXPECT_EQ(GlyphPixels(CurrentJob().text.placement.glyph), ft.Rendered(index, 80, turns));
        EXPECT_EQ(CurrentJob().text.placement.glyph->charCode, code);  // cached under the character code
      }
    }
    // A code never sent, and a glyph-id-only character, give no glyph.
    EXPECT_EQ(GetCharGlyph('B'), 0);
    EXPECT_EQ(GetCharGlyph(0xFFFF), 0);
    EXPECT_EQ(CurrentJob().error.code, 0);
    CurrentJob().graphicsState.currentFont = nullptr;
    DeleteFont(font_);
  }
}

// Every allocation of a glyph's way through the engine refused in turn:
// no glyph or a whole one, never a crash or a leak (the fixture counts).
TEST_F(ScalableGlyphs, RefusedAllocationsLeakNothing) {
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  DownloadTrueType(ft, false);
  const FT_UInt aacute = ft.Index(0xC1);
  ASSERT_EQ(SendGlyph(0xC1, aacute, 2), 1);
  for (FT_UInt p : Components(aacute)) ASSERT_EQ(SendGlyph(0xFFFF, p, 2), 1);
  ASSERT_EQ(rmtest::AttrList().Run(EndChar), 1);
  for (FontRecord* font : {Resident("Arial           "), font_}) {
    Use(font, kUnicodeSymbolSet);
    SetKey(60, kOutlineFormatTrueType, 0);
    for (int kind : {kBitmapRequest, kOutlineRequest}) {
      bool refusedAny = true;
      for (int64_t k = 1; refusedAny && k < 400; ++k) {
        SCOPED_TRACE(k);
        ReleaseScalerMemory();
        ResetScalerState();
        CurrentJob().session.PrintedPageCount = 1;
        PurgeFontGlyphs(font);
        CurrentJob().session.PrintedPageCount = 0;
        InitPathState();
        SelectSymbolSet(kind);
        int r;
        {
          rmtest::HeapFaults faults;
          faults.FailFrom(k);
          r = GetScalableGlyph(kind, 0xC1);
          refusedAny = faults.refused() > 0;
        }
        EXPECT_TRUE(r == 0 || r == 1) << r;
        if (r == 1 && kind == kBitmapRequest && (CurrentJob().text.placement.glyph->stampFlags & kGlyphUncached))
          ModuleFree(CurrentJob().text.placement.glyph);
        FreePagePaths();
        ClearXlError();
      }
      EXPECT_FALSE(refusedAny) << "still refusing after 400 requests";
    }
  }
  CurrentJob().session.PrintedPageCount = 1;
  FlushGlyphCache();
}

// Under the vertical sub-mode a character whose glyph the VT segment pairs
// with a substitute is drawn as the substitute, cached apart from the plain
// glyph.
TEST_F(ScalableGlyphs, VerticalSubModeDrawsTheSubstitute) {
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  const FT_UInt a = ft.Index('A'), v = ft.Index('V');
  std::vector<uint8_t> vt;
  for (uint32_t id : {1u, 2u, a, v, 0xFFFFu, 0xFFFFu}) PutBe16(vt, id);
  DownloadTrueType(ft, true, vt);
  EXPECT_TRUE(font_->flags & kFontVerticalTx);
  ASSERT_EQ(SendGlyph('A', a, 0), 1);
  ASSERT_EQ(SendGlyph(0xFFFF, v, 0), 1);
  ASSERT_EQ(rmtest::AttrList().Run(EndChar), 1);
  Use(font_, 590);
  SetKey(80, kOutlineFormatTrueType, 0);
  const GlyphRecord* byMode[2] = {};
  for (uint8_t mode : {0, 1, 0}) {
    SCOPED_TRACE(static_cast<int>(mode));
    CurrentJob().graphicsState.charSubMode = mode;
    SelectSymbolSet(kBitmapRequest);
    ASSERT_EQ(GetCharGlyph('A'), 1);
    EXPECT_EQ(GlyphPixels(CurrentJob().text.placement.glyph), ft.Rendered(mode ? v : a, 80, 0));
    if (byMode[mode]) {
      EXPECT_EQ(CurrentJob().text.placement.glyph, byMode[mode]);
    }
    byMode[mode] = CurrentJob().text.placement.glyph;
  }
  EXPECT_NE(byMode[0], byMode[1]);
}

// Emboldened glyphs are never cached; their buffers count against the
// page's large-glyph total until the bands are flushed.
TEST_F(ScalableGlyphs, BoldGlyphsAreLargeAndUncached) {
  Use(Resident("Arial           "), kUnicodeSymbolSet);
  SetKey(100, kOutlineFormatTrueType, 0);
  CurrentJob().graphicsState.charBoldValue = 0.5f;
  SelectSymbolSet(kBitmapRequest);
  EXPECT_EQ(CurrentJob().text.glyphRequest.emboldening, 16384u);
  ASSERT_EQ(GetCharGlyph('H'), 1);
  GlyphRecord* bold = CurrentJob().text.placement.glyph;
  EXPECT_TRUE(bold->stampFlags & kGlyphUncached);
  EXPECT_EQ(CurrentJob().graphicsState.currentFont->glyphBuckets, nullptr);
  EXPECT_GT(CurrentJob().text.largeGlyphBytes, 2048u);
  // Wider than the plain glyph.
  CurrentJob().graphicsState.charBoldValue = 0;
  SelectSymbolSet(kBitmapRequest);
  ASSERT_EQ(GetCharGlyph('H'), 1);
  EXPECT_GT(bold->width, CurrentJob().text.placement.glyph->width);
  ModuleFree(bold);
  CurrentJob().recorderInputs.clearPageGlyphBytes();
  EXPECT_EQ(CurrentJob().text.largeGlyphBytes, 0u);
}

// An outline request appends the glyph's contours to the current path at
// the text position: one figure per contour, each starting where FreeType's
// contour ends and closed; the control box is FreeType's, y turned down.
TEST_F(ScalableGlyphs, OutlinesBecomePathFigures) {
  Use(Resident("Arial           "), kUnicodeSymbolSet);
  SetKey(100, kOutlineFormatTrueType, 0);
  SelectSymbolSet(kOutlineRequest);
  EXPECT_EQ(CurrentJob().text.glyphRequest.emboldening, 0u);
  CurrentJob().text.placement.fx = 1000.5f;
  CurrentJob().text.placement.fy = 2000;
  // A space has no contours: nothing appended, no error.
  EXPECT_EQ(GetScalableGlyph(kOutlineRequest, ' '), 0);
  EXPECT_EQ(CurrentJob().pathState.currentPath.pointCount, 0u);
  EXPECT_EQ(CurrentJob().error.code, 0);

  ASSERT_EQ(GetScalableGlyph(kOutlineRequest, 'B'), 1);
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  FT_GlyphSlot slot = ft.Load(ft.Index('B'), 100, 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  const PathRecord& path = CurrentJob().pathState.currentPath;
  int figures = 0, closes = 0;
  PathPoint start{};
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (uint32_t i = 0; i < path.pointCount; ++i) {
    const PathPoint& p = *PathPointAt(path, i);
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    if (p.type == PointMove) {
      start = p;
      ++figures;
    }
    if (p.type == PointClose) {
      ++closes;
      EXPECT_FLOAT_EQ(p.x, start.x);
      EXPECT_FLOAT_EQ(p.y, start.y);
    }
  }
  EXPECT_EQ(figures, slot->outline.n_contours);
  EXPECT_EQ(closes, figures);
  EXPECT_FLOAT_EQ(minX, 1000.5f + box.xMin / 64.0f);
  EXPECT_FLOAT_EQ(maxX, 1000.5f + box.xMax / 64.0f);
  EXPECT_FLOAT_EQ(minY, 2000 - box.yMax / 64.0f);
  EXPECT_FLOAT_EQ(maxY, 2000 - box.yMin / 64.0f);
  const FT_Vector first = slot->outline.points[0];
  EXPECT_FLOAT_EQ(PathPointAt(path, 0)->x, 1000.5f + first.x / 64.0f);
  EXPECT_FLOAT_EQ(PathPointAt(path, 0)->y, 2000 - first.y / 64.0f);
}

// Text through the text operators on a page, in a resident font and in a
// TrueType font downloaded from the same file: each glyph lands where
// FreeType's does at the same positions.
class TextOnPage : public ScalableGlyphs {
 protected:
  void SetUp() override {
    rmtest::SetUpBandPage();
    ScalableGlyphs::SetUp();
    ResetCharAttributes();
    CurrentJob().graphicsState.PageTextMatrix = {1, 0, 0, 1};
    // Clipped to the page, as BeginPage starts every page: under a clip
    // path without points nothing is drawn.
    ASSERT_EQ(rmtest::AttrList().Run(SetClipToPage), 1);
  }
  void TearDown() override {
    ClearGlyphBandLists();
    rmtest::TearDownBandPage();
    ScalableGlyphs::TearDown();
  }
};

TEST_F(TextOnPage, ResidentAndDownloadedTextMatchFreeType) {
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  DownloadTrueType(ft, true);
  const std::string text = "AVg";
  for (char c : text) ASSERT_EQ(SendGlyph(static_cast<uint8_t>(c), ft.Index(static_cast<uint8_t>(c)), 0), 1);
  ASSERT_EQ(rmtest::AttrList().Run(EndChar), 1);
  constexpr int kEm = 50, kAdvance = 60;  // a size of 50 units is a 50-pixel em at 600 units an inch
  Pixels expected;
  int baseline = 400;
  for (const std::string name : {"Arial           ", "tt"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(rmtest::AttrList()
                  .real32(aCharSize, kEm)
                  .ubyte_array(aFontName, name)
                  .uint16(aSymbolSet, kUnicodeSymbolSet)
                  .Run(SetFont),
              1);
    ASSERT_EQ(AppendPathPoint(&CurrentJob().pathState.currentPath, {200, static_cast<float>(baseline)}, PointMove), 1);
    ASSERT_EQ(rmtest::AttrList()
                  .ubyte_array(aTextData, text)
                  .sint16_array(aXSpacingData, {kAdvance, kAdvance, kAdvance})
                  .Run(Text),
              1)
        << CurrentJob().error.code;
    for (size_t i = 0; i < text.size(); ++i)
      for (auto [x, y] : ft.Rendered(ft.Index(static_cast<uint8_t>(text[i])), kEm, 0))
        expected.insert({200 + kAdvance * static_cast<int>(i) + x, baseline + y});
    baseline += 400;
  }
  ASSERT_GT(expected.size(), 1000u);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  Pixels drawn;
  for (int y = 0; y < 1000; ++y)
    for (int x = 0; x < 600; ++x)
      if (page.Black(x, y)) drawn.insert({x, y});
  EXPECT_EQ(drawn, expected);
}

// TextPath adds the outline of a resident glyph at the cursor.
TEST_F(TextOnPage, TextPathAddsTheOutlineAtTheCursor) {
  ASSERT_EQ(rmtest::AttrList()
                .real32(aCharSize, 100)
                .ubyte_array(aFontName, "Arial           ")
                .uint16(aSymbolSet, kUnicodeSymbolSet)
                .Run(SetFont),
            1);
  ASSERT_EQ(AppendPathPoint(&CurrentJob().pathState.currentPath, {300, 500}, PointMove), 1);
  ASSERT_EQ(rmtest::AttrList().ubyte_array(aTextData, "B").Run(TextPath), 1) << CurrentJob().error.code;
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  FT_GlyphSlot slot = ft.Load(ft.Index('B'), 100, 0);
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  const PathRecord& path = CurrentJob().pathState.currentPath;
  int figures = 0;
  float minX = 1e9f, maxY = -1e9f;
  for (uint32_t i = 0; i < path.pointCount; ++i) {
    const PathPoint& p = *PathPointAt(path, i);
    if (p.type == PointMove && p.x == 300 && p.y == 500) continue;  // the cursor, where the operator ends too
    if (p.type == PointMove) ++figures;
    minX = std::min(minX, p.x), maxY = std::max(maxY, p.y);
  }
  EXPECT_EQ(figures, slot->outline.n_contours);
  EXPECT_FLOAT_EQ(minX, 300 + box.xMin / 64.0f);
  EXPECT_FLOAT_EQ(maxY, 500 - box.yMin / 64.0f);
}

}  // namespace
}  // namespace rm
