// Text and TextPath: errors, the walk of the text position, the character
// matrix, glyphs placed and clipped into the bands, the memory failures.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "band_page.h"
#include "download_fixture.h"
#include "heap_faults.h"
#include "recorded_page.h"
#include "base/job_context.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_operators.h"
#include "text/glyph_cache.h"
#include "text/glyph_production.h"
#include "text/text_operators.h"
#include "text/text_record.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"
#include "raster/recorder.h"

namespace rm {
namespace {

using rmtest::AttrList;

// An 8 x 8 black square whose bottom row sits on the baseline.
const std::vector<uint8_t> kSquare(8, 0xFF);
// A 4 x 4 square: the downloaded font's space, which is drawn.
const std::vector<uint8_t> kSmallSquare = {0xF0, 0xF0, 0xF0, 0xF0};

class TextOperators : public DownloadFixture {
 protected:
  void SetUp() override {
    rmtest::SetUpBandPage();
    DownloadFixture::SetUp();
    CurrentJob().session.PageSerial = 1;
    std::vector<uint8_t> h = FontHeader(254, 0);
    FontSegment(h, "BR", {0x02, 0x58, 0x02, 0x58});  // drawn for 600 dpi: placed dot for dot
    NullSegment(h);
    ASSERT_EQ(DownloadFont("bm", h), 1);
    ASSERT_EQ(BeginCharOf("bm"), 1);
    ASSERT_EQ(Char('A', BitmapChar(0, 7, 8, 8, kSquare)), 1);
    ASSERT_EQ(Char('B', BitmapChar(0, 7, 8, 8, kSquare)), 1);
    ASSERT_EQ(Char(' ', BitmapChar(0, 3, 4, 4, kSmallSquare)), 1);
    font = FindFont(kNameUByte, 2, "bm");
    ASSERT_NE(font, nullptr);
    Select(font);
    ResetCharAttributes();
    CurrentJob().recorder.paintKind = kPaintPath;
    // Clipped to the page, as BeginPage starts every page: under a clip
    // path without points nothing is drawn.
    ASSERT_EQ(rmtest::AttrList().Run(SetClipToPage), 1);
  }
  void TearDown() override {
    rmtest::TearDownBandPage();
    DownloadFixture::TearDown();
  }
  static void Select(FontRecord* f) {
    CurrentJob().graphicsState.currentFont = f;
    CurrentJob().graphicsState.fontKindWord = static_cast<uint16_t>(f->flags & 0xFFFF);
    CurrentJob().graphicsState.PageTextMatrix = {1, 0, 0, 1};
    CurrentJob().graphicsState.QuarterTurns = 0;
  }
  static void MoveTo(float x, float y) {
    ASSERT_EQ(AppendPathPoint(&CurrentJob().pathState.currentPath, {x, y}, PointMove), 1);
  }
  static PathPoint CurrentPoint() { return LastPathPoint(CurrentJob().pathState.currentPath); }
  FontRecord* font = nullptr;
};

TEST_F(TextOperators, RefusedAttributesAndStates) {
  struct Case {
    const char* what;
    int (*op)();
    AttrList attrs;
    bool font, point;
    uint16_t code;
    uint8_t subsystem;
  };
  const std::vector<Case> cases = {
      {"no text", Text, AttrList().ubyte_array(aXSpacingData, "\x01"), true, true, MissingAttribute, KERNEL},
      {"unknown attribute", Text, AttrList().ubyte_array(aTextData, "A").uint16(aCharSize, 3), true, true,
       IllegalAttribute, KERNEL},
      {"text of reals", Text, AttrList().real32_array(aTextData, {65}), true, true, IllegalAttributeDataType, KERNEL},
      {"spacing of reals", TextPath, AttrList().ubyte_array(aTextData, "A").real32_array(aYSpacingData, {1}), true,
       true, IllegalAttributeDataType, KERNEL},
      {"3 codes, 2 spacings", Text, AttrList().ubyte_array(aTextData, "AAA").ubyte_array(aXSpacingData, "\x01\x01"),
       true, true, IllegalArraySize, TEXT},
      {"y spacing short", TextPath,
       AttrList().uint16_array(aTextData, {65, 65}).sint16_array(aYSpacingData, {1}), true, true, IllegalArraySize,
       TEXT},
      {"empty text", Text, AttrList().ubyte_array(aTextData, ""), true, true, IllegalArraySize, TEXT},
      {"no font", Text, AttrList().ubyte_array(aTextData, "A"), false, true, NoCurrentFont, TEXT},
      {"no point", Text, AttrList().ubyte_array(aTextData, "A"), true, false, CurrentCursorUndefined, IMAGE},
      {"outline of a bitmap font", TextPath, AttrList().ubyte_array(aTextData, "A"), true, true, IllegalFontData,
       TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearXlError();
    FreePagePaths();
    InitPathState();
    CurrentJob().graphicsState.currentFont = c.font ? font : nullptr;
    if (c.point) MoveTo(100, 100);
    EXPECT_EQ(c.attrs.Run(c.op), 0);
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << CurrentJob().error.code << " " << int(CurrentJob().error.subsystem);
  }
  ClearXlError();
}

TEST_F(TextOperators, CharacterAttributesRefusedWithBitmapFonts) {
  MoveTo(100, 100);
  CurrentJob().graphicsState.charAngle = 90;
  CurrentJob().graphicsState.charTransformOrder[0] = kCharAngleCode;
  EXPECT_EQ(AttrList().ubyte_array(aTextData, "A").Run(Text), 0);
  EXPECT_TRUE(Failed(IllegalFontData, TEXT));
  ClearXlError();
  CurrentJob().graphicsState.charAngle = 0;
  CurrentJob().graphicsState.charShearX = 0.5f;
  EXPECT_EQ(AttrList().ubyte_array(aTextData, "A").Run(Text), 0);
  EXPECT_TRUE(Failed(IllegalFontData, TEXT));
  ClearXlError();
}

// The final current point after a string: the spacing arrays are the only
// source of advances, turned by the current transformation.
TEST_F(TextOperators, PlacementTable) {
  struct Case {
    const char* what;
    Transform t;
    AttrList attrs;
    float x, y;
    int mode;
  };
  const Transform id{1, 0, 0, 1, 0, 0};
  const std::vector<Case> cases = {
      {"no spacing: no advance", id, AttrList().ubyte_array(aTextData, "AAA"), 100.5f, 200.25f, 0},
      {"x 10 10 10", id, AttrList().ubyte_array(aTextData, "AAA").ubyte_array(aXSpacingData, "\x0A\x0A\x0A"), 130.5f,
       200.25f, 0},
      {"signed x and y", id,
       AttrList().ubyte_array(aTextData, "AA").sint16_array(aXSpacingData, {-5, 20}).uint16_array(aYSpacingData,
                                                                                                  {3, 4}),
       115.5f, 207.25f, 0},
      {"quarter turn", Transform{0, -1, 1, 0, 0, 0},
       AttrList().ubyte_array(aTextData, "A").ubyte_array(aXSpacingData, "\x0A").ubyte_array(aYSpacingData, "\x05"),
       105.5f, 190.25f, 1},
      {"half turn", Transform{-1, 0, 0, -1, 0, 0},
       AttrList().ubyte_array(aTextData, "A").ubyte_array(aXSpacingData, "\x0A").ubyte_array(aYSpacingData, "\x05"),
       90.5f, 195.25f, 2},
      {"three quarter turns", Transform{0, 1, -1, 0, 0, 0},
       AttrList().ubyte_array(aTextData, "A").ubyte_array(aXSpacingData, "\x0A").ubyte_array(aYSpacingData, "\x05"),
       95.5f, 210.25f, 3},
      {"scaled: through floats", Transform{2, 0, 0, 1, 0, 0},
       AttrList().ubyte_array(aTextData, "AA").ubyte_array(aXSpacingData, "\x0A\x0A"), 140.5f, 200.25f, 4},
      {"sheared", Transform{1, 0.5f, 0, 1, 0, 0},
       AttrList().ubyte_array(aTextData, "A").ubyte_array(aXSpacingData, "\x0A"), 110.5f, 205.25f, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreePagePaths();
    InitPathState();
    SetTransform(c.t);
    EXPECT_EQ(TextAdvanceMode(), c.mode);
    MoveTo(100.5f, 200.25f);
    ASSERT_EQ(c.attrs.Run(Text), 1) << CurrentJob().error.code;
    const PathPoint p = CurrentPoint();
    EXPECT_EQ(p.type, PointMove);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
}

TEST_F(TextOperators, PositionsStayWithinTheLimit) {
  const struct {
    TextPosition from;
    int mode;
    int32_t dx, dy;
    TextPosition to;
  } cases[] = {
      {{131000, 0, 131000.5f, 0}, 0, 1000, 0, {131700, 0, 131700, 0}},
      {{-131000, 5, -131000, 5}, 2, 65535, 0, {-131700, 5, -131700, 5}},
      {{0, 131600, 0, 131600}, 3, 65535, 0, {0, 131700, 0, 131700}},
      {{10, 10, 10.75f, 10}, 0, 5, -3, {15, 7, 15.75f, 7}},
  };
  for (const auto& c : cases) {
    const TextPosition p = AdvanceTextPosition(c.from, c.mode, c.dx, c.dy);
    EXPECT_EQ(p.x, c.to.x);
    EXPECT_EQ(p.y, c.to.y);
    EXPECT_FLOAT_EQ(p.fx, c.to.fx);
    EXPECT_FLOAT_EQ(p.fy, c.to.fy);
  }
  // Through floats: a huge transform stays clamped, integers follow.
  SetTransform({1.0e30f, 0, 0, 1, 0, 0});
  const TextPosition p = AdvanceTextPosition({0, 0, 0, 0}, 4, 100, 0);
  EXPECT_EQ(p.x, kTextPositionLimit);
  EXPECT_FLOAT_EQ(p.fx, static_cast<float>(kTextPositionLimit));
  SetTransform({1, 0, 0, 1, 0, 0});
}

TEST_F(TextOperators, GlyphsLandAtTheirPositions) {
  MoveTo(100, 300);
  ASSERT_EQ(AttrList().ubyte_array(aTextData, "A A").ubyte_array(aXSpacingData, "\x14\x14\x14").Run(Text), 1) << CurrentJob().error.code << " " << int(CurrentJob().error.subsystem);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  // Two squares at x 100 and 140, the downloaded space (drawn) at 120.
  EXPECT_EQ(page.BlackCount(), 2u * 64 + 16);
  for (int x : {100, 107, 140, 147}) {
    EXPECT_TRUE(page.Black(x, 292)) << x;
    EXPECT_TRUE(page.Black(x, 299)) << x;
  }
  EXPECT_FALSE(page.Black(100, 300));
  EXPECT_FALSE(page.Black(108, 295));
  EXPECT_TRUE(page.Black(120, 296));
  EXPECT_TRUE(page.Black(123, 299));
}

// A page whose band lists have grown past their limit is rendered band by
// band after the string; the glyphs then live in the stored band bitmaps.
TEST_F(TextOperators, LargeListsFlushedAfterTheString) {
  MoveTo(100, 300);
  const int64_t grown = 0x150000 + 1;
  CurrentJob().bandLists.memory += grown;
  ASSERT_EQ(AttrList().ubyte_array(aTextData, "AA").ubyte_array(aXSpacingData, "\x14\x14").Run(Text), 1);
  CurrentJob().bandLists.memory -= grown;
  // The band's list now holds its rendered bitmap, no glyph commands.
  EXPECT_EQ(DumpBandList(CurrentJob().bandLists.heads[1]).find("GLYPH"), std::string::npos)
      << DumpBandList(CurrentJob().bandLists.heads[1]);
  const rmtest::PagePixels page = rmtest::RecordedPage();
  EXPECT_EQ(page.BlackCount(), 2u * 64);
  EXPECT_TRUE(page.Black(120, 292));
}

TEST_F(TextOperators, NullBrushWithDestinationRopRecordsNothing) {
  MoveTo(100, 300);
  CurrentJob().colorState.brushKind = kNullColor;
  CurrentJob().graphicsState.rop3 = 0xAA;
  UpdateEffectiveRop();
  ASSERT_EQ(AttrList().ubyte_array(aTextData, "AA").ubyte_array(aXSpacingData, "\x14\x14").Run(Text), 1);
  EXPECT_EQ(rmtest::RecordedPage().BlackCount(), 0u);
  EXPECT_FLOAT_EQ(CurrentPoint().x, 140);
}

// Glyphs are clipped to the page on all four sides, also from positions
// far beyond it that a plain conversion to band coordinates would wrap.
TEST_F(TextOperators, GlyphsClippedAtEveryEdge) {
  const int32_t right = CurrentJob().device.PageClipRight, bottom = CurrentJob().device.PageClipBottom;
  const struct {
    const char* what;
    int32_t x, y;
    size_t black;
  } cases[] = {
      {"inside", 100, 100, 64},
      {"half over the left edge", -4, 100, 32},
      {"half over the top edge", 100, 4, 32},
      {"half over the right edge", right - 4, 100, 32},
      {"half over the bottom edge", 100, bottom + 4, 32},
      {"far left", -200000, 100, 0},
      {"far above", 100, -200000, 0},
      {"far right", 200000, 100, 0},
      {"far below", 100, 200000, 0},
      {"at the limits", INT32_MIN, INT32_MAX, 0},
      {"just beyond the wrap", -32768 - 4, 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardPageBandLists();
    ResetPageBands();
    InitBandHeads();
    ASSERT_EQ(PrepareBandClip(), 1);
    ASSERT_EQ(SetBandBrush(kSolidGray, 0, nullptr, 2), 1);
    CurrentJob().recorder.ropWord = CommandWord(kOpRop, TextEffectiveRop());
    CurrentJob().recorder.paintKind = kPaintText;
    ASSERT_EQ(GetCharGlyph('A'), 1);
    CurrentJob().text.placement.x = c.x;
    CurrentJob().text.placement.y = c.y;
    EXPECT_EQ(PlaceGlyph(), 1);
    EXPECT_EQ(rmtest::RecordedPage().BlackCount(), c.black);
    EXPECT_EQ(CurrentJob().page.PageOutOfMemory, 0);
  }
}

// A glyph wider than the band coordinates reach, mostly left of the page:
// its corner lies beyond the device range, and it is left out rather than
// moved right onto the page.
TEST_F(TextOperators, WideGlyphFarLeftIsNotMoved) {
  ASSERT_EQ(Char('W', BitmapChar(0, 0, 40000, 1, std::vector<uint8_t>(5000, 0xFF))), 1);
  ASSERT_EQ(SetBandBrush(kSolidGray, 0, nullptr, 2), 1);
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, TextEffectiveRop());
  CurrentJob().recorder.paintKind = kPaintText;
  ASSERT_EQ(GetCharGlyph('W'), 1);
  CurrentJob().text.placement.x = -39990;
  CurrentJob().text.placement.y = 100;
  EXPECT_EQ(PlaceGlyph(), 1);
  EXPECT_EQ(rmtest::RecordedPage().BlackCount(), 0u);
}

// A glyph that memory cannot hold is retried once after the scaler's
// memory went back; a second failure ends Text with InsufficientMemory.
TEST_F(TextOperators, GlyphMemoryFailures) {
  MoveTo(100, 300);
  {
    rmtest::HeapFaults faults;
    faults.FailFrom(1);
    ASSERT_EQ(AttrList().ubyte_array(aTextData, "A").Run(Text), 1) << CurrentJob().error.code;
    EXPECT_EQ(faults.refused(), rmtest::HeapFaults::kAttemptsPerBlock);
  }
  EXPECT_FALSE(XlErrorSet());
  EXPECT_EQ(rmtest::RecordedPage().BlackCount(), 64u);

  {
    rmtest::HeapFaults faults;
    faults.FailAlways();
    EXPECT_EQ(AttrList().ubyte_array(aTextData, "B").Run(Text), 0);
  }
  EXPECT_TRUE(Failed(InsufficientMemory, TEXT));
  ClearXlError();

  // Once a font header found the page's memory exhausted, a glyph gets no
  // second try: the first failure ends Text.
  CurrentJob().page.MemoryExhausted = 1;
  {
    rmtest::HeapFaults faults;
    faults.FailFrom(1);
    EXPECT_EQ(AttrList().ubyte_array(aTextData, "B").Run(Text), 0);
  }
  EXPECT_TRUE(Failed(InsufficientMemory, TEXT));
  ClearXlError();
  CurrentJob().page.MemoryExhausted = 0;
}

TEST_F(TextOperators, CharacterMatrixKeys) {
  // A stand-in TrueType font record: only its kind matters to the key.
  CurrentJob().graphicsState.fontKindWord = kFontDownloaded | kFontTrueType;
  float key[4];
  CurrentJob().graphicsState.charSize = 12;
  ASSERT_EQ(TextCharMatrix(key), 1);
  EXPECT_NEAR(key[0], 8 * 23 * 600.0 / 1152, 1e-3);
  EXPECT_EQ(key[1], 0);
  EXPECT_EQ(key[2], 0);
  EXPECT_NEAR(key[3], key[0], 1e-6);
  CurrentJob().graphicsState.charSize = 0.5f;
  ASSERT_EQ(TextCharMatrix(key), 1);
  EXPECT_FLOAT_EQ(key[0], 4);

  // Angle then scale against scale then angle.
  CurrentJob().graphicsState.charSize = 0.5f;
  CurrentJob().graphicsState.charAngle = 30;
  CurrentJob().graphicsState.charScaleX = 2;
  const uint8_t angleFirst[4] = {kCharAngleCode, kCharScaleCode, 0, 0};
  const uint8_t scaleFirst[4] = {kCharScaleCode, kCharAngleCode, 0, 0};
  std::memcpy(CurrentJob().graphicsState.charTransformOrder, angleFirst, 4);
  float rs[4], sr[4];
  ASSERT_EQ(TextCharMatrix(rs), 1);
  std::memcpy(CurrentJob().graphicsState.charTransformOrder, scaleFirst, 4);
  ASSERT_EQ(TextCharMatrix(sr), 1);
  const double c = std::cos(30 * 3.1415926 / 180), s = std::sin(30 * 3.1415926 / 180);
  EXPECT_NEAR(rs[0], 4 * 2 * c, 1e-4);  // R x S
  EXPECT_NEAR(rs[1], 4 * s, 1e-4);
  EXPECT_NEAR(sr[0], 4 * 2 * c, 1e-4);  // S x R
  EXPECT_NEAR(sr[1], 4 * 2 * s, 1e-4);

  // The page's quarter turn: [u v; w z] becomes [-v u; -z w].
  std::memcpy(CurrentJob().graphicsState.charTransformOrder, angleFirst, 4);
  CurrentJob().graphicsState.QuarterTurns = 1;
  float turned[4];
  ASSERT_EQ(TextCharMatrix(turned), 1);
  EXPECT_FLOAT_EQ(turned[0], -rs[1]);
  EXPECT_FLOAT_EQ(turned[1], rs[0]);
  EXPECT_FLOAT_EQ(turned[2], -rs[3]);
  EXPECT_FLOAT_EQ(turned[3], rs[2]);
  CurrentJob().graphicsState.QuarterTurns = 0;

  // A size or scale no page could hold is refused before any conversion.
  CurrentJob().graphicsState.charTransformOrder[0] = 0;
  CurrentJob().graphicsState.charSize = 3.0e38f;
  EXPECT_EQ(TextCharMatrix(key), 0);
  EXPECT_TRUE(Failed(IllegalAttributeValue, TEXT));
  ClearXlError();
  CurrentJob().graphicsState.charSize = 12;
  CurrentJob().graphicsState.charScaleX = 1.0e30f;
  CurrentJob().graphicsState.charTransformOrder[0] = kCharScaleCode;
  EXPECT_EQ(TextCharMatrix(key), 0);
  EXPECT_TRUE(Failed(IllegalAttributeValue, TEXT));
  ClearXlError();
  CurrentJob().graphicsState.charScaleX = 1;
  // Bitmap fonts take no key from the size.
  Select(font);
  CurrentJob().graphicsState.charTransformOrder[0] = 0;
  CurrentJob().graphicsState.charSize = 3.0e38f;
  EXPECT_EQ(TextCharMatrix(key), 1);
}

TEST_F(TextOperators, BitmapGlyphRotations) {
  // A resident bitmap font on a page turned by a quarter turn.
  FontRecord* lp = FindFont(kNameUByte, 16, "Line Printer  0N");
  ASSERT_NE(lp, nullptr);
  Select(lp);
  CurrentJob().page.PageOrientation = 1;
  EXPECT_EQ(BitmapGlyphRotation(), 1);
  CurrentJob().graphicsState.PageTextMatrix = {0, 1, -1, 0};
  EXPECT_EQ(BitmapGlyphRotation(), 2);
  CurrentJob().graphicsState.PageTextMatrix = {-1, 0, 0, -1};
  EXPECT_EQ(BitmapGlyphRotation(), 3);
  CurrentJob().page.PageOrientation = 0;

  // A downloaded font made for a landscape page prints unturned there.
  std::vector<uint8_t> h = FontHeader(254, 0, 256, 1);
  NullSegment(h);
  ASSERT_EQ(DownloadFont("land", h), 1);
  Select(FindFont(kNameUByte, 4, "land"));
  EXPECT_EQ(BitmapGlyphRotation(), 3);
  CurrentJob().page.PageOrientation = 1;
  EXPECT_EQ(BitmapGlyphRotation(), 0);
}

}  // namespace
}  // namespace rm
