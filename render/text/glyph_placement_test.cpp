// Glyphs made for one placement on a page: cut into band pieces, handed
// over with the page, and drawn in strips when memory is short.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/allocator.h"
#include "direct_freetype.h"
#include "base/job_context.h"
#include "graphics/clip_region.h"
#include "heap_faults.h"
#include "job/job_lifecycle.h"
#include "job/page_output.h"
#include "painting_page.h"
#include "raster/recorder.h"
#include "recorded_page.h"
#include "text/font_store.h"
#include "text/glyph_cache.h"
#include "text/glyph_scalable.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {
namespace {

// Glyphs drawn on a page: the band lists hold what the glyph code made.
class GlyphsOnPage : public PaintingPage {
 protected:
  void SetUp() override {
    ResetPageLists();
    budget_ = MemoryBudget;
    PaintingPage::SetUp();
    BuildResidentFontList();
    ReleaseScalerMemory();
    ResetScalerState();
    Ready();
  }
  void TearDown() override {
    ClearGlyphBandLists();
    ResetPageLists();
    FreeFontLists();
    FreeRetiredGlyphs();
    ReleaseScalerMemory();
    EXPECT_EQ(MemoryBudget, budget_);
    PaintingPage::TearDown();
  }
  static void UseArial() {
    FontRecord* arial = FindFont(kNameUByte, 16, "Arial           ");
    ASSERT_NE(arial, nullptr);
    CurrentJob().graphicsState.currentFont = arial;
    CurrentJob().graphicsState.currentSymbolSet = kUnicodeSymbolSet;
    CurrentJob().graphicsState.fontKindWord = static_cast<uint16_t>(arial->flags & 0xFFFF);
  }
  // Black text with the page as its clip, as the text operators paint.
  static void Ready() {
    ASSERT_EQ(PrepareBandClip(), 1);
    ASSERT_EQ(SetBandBrush(kBrushGray, 0, nullptr, 2), 1);
    CurrentJob().recorder.paintKind = kPaintText;
  }
  // A glyph made for one placement: `height` rows, row y black in column
  // y % width.
  static GlyphRecord* Diagonal(uint16_t width, uint16_t height) {
    GlyphRecord* g = NewGlyphRecord(static_cast<uint64_t>((width + 31) / 32) * 4 * height);
    g->width = width;
    g->height = height;
    g->stampFlags = kGlyphUncached;
    auto* rows = reinterpret_cast<uint32_t*>(g + 1);
    for (uint32_t y = 0; y < height; ++y) {
      const uint32_t x = y % width;
      rows[y * GlyphRowWords(g) + x / 32] |= 0x80000000u >> (x % 32);
    }
    return g;
  }
  static void Place(GlyphRecord* g, int x, int y) {
    CurrentJob().text.placement.glyph = g;
    CurrentJob().text.placement.x = x;
    CurrentJob().text.placement.y = y;
  }
  static std::vector<int> PieceHeights() {
    std::vector<int> out;
    for (int b = 0; b < kMaxBands; ++b)
      for (const GlyphRecord* g = CurrentJob().text.UncachedGlyphLists[b]; g; g = g->link)
        out.push_back(b * 1000 + g->height);
    return out;
  }
  // Arial's W at 300 dots with the text position at (1000, 1000), the
  // whole glyph buffer refused: the engine draws it in strips.
  static void DrawWInStrips() {
    SetKey(300, kOutlineFormatTrueType, 0);
    SelectSymbolSet(kBitmapRequest);
    CurrentJob().text.glyphRequest.glyphCode = 'W';
    uint32_t size = 0, work = 0;
    ASSERT_EQ(ScalerSizes(CurrentJob().text.glyphRequest, &size, &work), 1);  // the engine has the glyph at hand
    CurrentJob().text.placement.x = 1000;
    CurrentJob().text.placement.y = 1000;
    int result;
    {
      rmtest::HeapFaults faults;
      // The buffer's three tries (each asking the heap three times), then the
      // one-strip probe.
      faults.FailFrom(1, 4 * rmtest::HeapFaults::kAttemptsPerBlock);
      result = GetCharGlyph('W');
    }
    ASSERT_EQ(result, 255) << CurrentJob().error.code;
    EXPECT_EQ(CurrentJob().error.code, 0);
  }
  static Pixels PagePixels(int x0, int y0, int x1, int y1) {
    const rmtest::PagePixels page = rmtest::RecordedPage();
    Pixels out;
    for (int y = std::max(y0, 0); y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if (page.Black(x, y)) out.insert({x, y});
    return out;
  }
  int64_t budget_ = 0;
};

// An uncached glyph over three bands becomes three pieces, each in the list
// of its own band (to the band's end, a whole band, the rest); the page
// shows the glyph unchanged. Rows above the page make no piece.
TEST_F(GlyphsOnPage, UncachedGlyphsAreCutAtBandBoundaries) {
  struct Case {
    int y0, height;
    std::vector<int> pieces;  // band x 1000 + rows
  } cases[] = {
      {100, 600, {0 * 1000 + 156, 1 * 1000 + 256, 2 * 1000 + 188}},
      {-50, 400, {0 * 1000 + 256, 1 * 1000 + 94}},
      {300, 100, {1 * 1000 + 100}},  // within one band: the record itself
      {-500, 400, {}},               // wholly above the page: freed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y0);
    ResetPageLists();
    BeginAt(600);
    Ready();
    GlyphRecord* g = Diagonal(40, static_cast<uint16_t>(c.height));
    g->left = 2;
    g->top = 10;
    Place(g, 498, c.y0 + 10);
    ASSERT_EQ(PlaceGlyph(), 1);
    EXPECT_EQ(PieceHeights(), c.pieces);
    Pixels expected;
    for (int y = std::max(c.y0, 0); y < c.y0 + c.height; ++y) expected.insert({500 + (y - c.y0) % 40, y});
    EXPECT_EQ(PagePixels(400, c.y0 - 10, 700, c.y0 + c.height + 10), expected);
    // At page close the pieces go with the page's record.
    PageSideLists side{};
    TakePageSideLists(&side);
    EXPECT_TRUE(PieceHeights().empty());
    EXPECT_EQ(side.glyphs != nullptr, !c.pieces.empty());
    FreePageSideLists(&side);
  }
}

// No memory for a piece: the page is out of memory and nothing leaks.
TEST_F(GlyphsOnPage, PieceWithoutMemoryFailsThePage) {
  GlyphRecord* g = Diagonal(40, 600);
  Place(g, 500, 100);
  {
    rmtest::HeapFaults faults;
    faults.FailAlways();
    EXPECT_EQ(PlaceGlyph(), 0);
  }
  EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 1);
}

// When the whole glyph buffer cannot be had, the engine draws the glyph in
// strips, each placed as a glyph of its own: the page shows FreeType's
// pixels all the same.
TEST_F(GlyphsOnPage, StripFallbackDrawsTheWholeGlyph) {
  UseArial();
  ASSERT_NO_FATAL_FAILURE(DrawWInStrips());
  int strips = 0;
  for (int b = 0; b < kMaxBands; ++b)
    for (const GlyphRecord* g = CurrentJob().text.UncachedGlyphLists[b]; g; g = g->link) ++strips;
  EXPECT_GE(strips, 2);
  EXPECT_GT(CurrentJob().text.largeGlyphBytes, 0u);
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  Pixels expected;
  for (auto [x, y] : ft.Rendered(ft.Index('W'), 300, 0)) expected.insert({1000 + x, 1000 + y});
  EXPECT_EQ(PagePixels(900, 600, 1400, 1100), expected);
}

// The strips of a glyph drawn in strips under a clip-box list (an exterior
// rectangle) and under a clip region (two rectangles): each strip is handed
// to the band that shows it as its pieces are recorded, and the page shows
// FreeType's pixels where the clip lets them through. (Strips whose pieces
// went into no band list were once freed while their bands named them.)
TEST_F(GlyphsOnPage, StripsUnderClipsShowWhatTheClipLetsThrough) {
  struct Rect {
    int x0, y0, x1, y1;
    bool Holds(int x, int y, int margin) const {
      return x >= x0 + margin && x < x1 - margin && y >= y0 + margin && y < y1 - margin;
    }
  };
  struct Case {
    const char* what;
    bool exterior;
    std::vector<Rect> rects;
  } cases[] = {
      {"exterior rectangle", true, {{1020, 800, 1150, 1100}}},
      {"two rectangles", false, {{900, 700, 1080, 900}, {1100, 880, 1400, 1100}}},
  };
  UseArial();
  DirectFreeType ft(DirectFreeType::ResidentPath(kArialSelector));
  const auto glyph = ft.Rendered(ft.Index('W'), 300, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPageLists();
    BeginAt(600);
    UseArial();
    ASSERT_EQ(rmtest::AttrList().ubyte(aClipMode, c.exterior ? EvenOdd : NonZeroWinding).Run(SetClipMode), 1);
    ASSERT_EQ(rmtest::AttrList().Run(NewPath), 1);
    for (const Rect& r : c.rects) ASSERT_EQ(Box(RectanglePath, r.x0, r.y0, r.x1, r.y1), 1);
    ASSERT_EQ(Clip(SetClipReplace, c.exterior ? 1 : 0), 1);
    Ready();
    ASSERT_NO_FATAL_FAILURE(DrawWInStrips());
    const Pixels page = PagePixels(900, 600, 1400, 1100);
    size_t inside = 0;
    for (auto [x, y] : glyph) {
      const int px = 1000 + x, py = 1000 + y;
      bool deepIn = false, deepOut = true;
      for (const Rect& r : c.rects) {
        deepIn = deepIn || r.Holds(px, py, 2);
        deepOut = deepOut && !r.Holds(px, py, -2);
      }
      if (c.exterior) std::swap(deepIn, deepOut);
      if (deepIn) {
        EXPECT_TRUE(page.count({px, py})) << px << "," << py;
        ++inside;
      }
      if (deepOut) EXPECT_FALSE(page.count({px, py})) << px << "," << py;
    }
    EXPECT_GT(inside, 500u);
    for (const auto& p : page) EXPECT_TRUE(glyph.count({p.first - 1000, p.second - 1000})) << p.first << "," << p.second;
  }
}

// Past 3.5 MiB of large-glyph buffers on a page the bands are rendered
// first and the count starts again; what they held stays on the page.
TEST_F(GlyphsOnPage, LargeGlyphTotalFlushesTheBands) {
  UseArial();
  ASSERT_EQ(Box(Rectangle, 100, 100, 199, 149), 1);
  const Pixels box = PagePixels(0, 0, 300, 300);
  ASSERT_GT(box.size(), 4000u);
  Ready();
  SetKey(100, kOutlineFormatTrueType, 0);
  CurrentJob().graphicsState.charBoldValue = 1;
  SelectSymbolSet(kBitmapRequest);
  CurrentJob().text.largeGlyphBytes = kLargeGlyphPageBytes - 100;
  CurrentJob().text.placement.x = 1000;
  CurrentJob().text.placement.y = 1000;
  ASSERT_EQ(DrawCharacter('M'), 1);
  EXPECT_GT(CurrentJob().text.largeGlyphBytes, 2048u);
  EXPECT_LT(CurrentJob().text.largeGlyphBytes, 0x10000u);
  EXPECT_EQ(PagePixels(0, 0, 300, 300), box);
  EXPECT_FALSE(PagePixels(950, 900, 1100, 1010).empty());
}

}  // namespace
}  // namespace rm
