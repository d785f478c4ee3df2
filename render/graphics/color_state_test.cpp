// Colour spaces, palettes, pen and brush colours, and the colour state's
// graphics-state levels.
#include "graphics/color_state.h"
#include "graphics/graphics_lifecycle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphics/graphics_operators.h"
#include "graphics_fixture.h"
#include "heap_faults.h"

namespace rm {
namespace {

using rmtest::AttrList;
using rmtest::HeapFaults;
using rmtest::RefusedAttrs;

// Runs the colour operators on attribute lists and checks the live ColorState, the error record
// and the palette pool afterwards. Static helpers build the usual lists, and Space sets a plain
// colour space as a starting point. The refusal tables put the state at a known value and look for
// it again after each refused call, so a handler that stores something before its checks are done
// is noticed. The palette tests follow the bytes by address and block count through PushGS and
// PopGS; their steps build on one another and cannot be reordered.
class ColorTest : public GraphicsFixture {
 protected:
  static ColorState& Cs() { return CurrentJob().colorState; }
  // A failed assertion here leaves only this helper, not the test that called it, so the calling
  // test still runs on.
  static void Space(uint8_t space) { ASSERT_EQ(AttrList().ubyte(aColorSpace, space).Run(SetColorSpace), 1); }
  // Depth 2 is the one the operator accepts. The data are raw bytes: one per entry in space 1,
  // three per entry in the others.
  static AttrList Palette(uint8_t space, const std::vector<uint8_t>& data) {
    return AttrList().ubyte(aColorSpace, space).ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, data);
  }
  // All five colorimetric attributes with the lengths the operator wants. ColorSpace is left out,
  // so a case can add it to provoke the refusal of the two together.
  static AttrList Colorimetric(uint8_t space) {
    return AttrList()
        .ubyte(aColorimetricColorSpace, space)
        .real32_array(aXYChromaticities, {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f})
        .real32_array(aWhitePointReference, {0.3127f, 0.329f})
        .real32_array(aCRGBMinMax, {0, 1, 0, 1, 0, 1})
        .real32_array(aGammaGain, {1, 1, 1, 1, 1, 1});
  }
  // Without a palette the pointer is null and the count 0, which gives an empty vector.
  static std::vector<uint8_t> PaletteBytes() {
    return std::vector<uint8_t>(Cs().palette, Cs().palette + Cs().paletteEntries);
  }
};

TEST_F(ColorTest, RgbToGrayAndPercentToGray) {
  struct Rgb {
    uint8_t r, g, b, gray;
  };
  // The weighted sums are cut, not rounded: red is 76.5 and gives 76, green 150.45 gives 150, blue
  // 28.05 gives 28. White must come out as exactly 255, which a sum slightly too low would miss.
  for (const Rgb& c : {Rgb{255, 255, 255, 255}, Rgb{0, 0, 0, 0}, Rgb{255, 0, 0, 76}, Rgb{0, 255, 0, 150},
                       Rgb{0, 0, 255, 28}, Rgb{128, 128, 128, 128}, Rgb{1, 1, 1, 1}})
    EXPECT_EQ(RgbToGray(c.r, c.g, c.b), c.gray) << +c.r << " " << +c.g << " " << +c.b;
  struct Percent {
    uint8_t in, gray;
  };
  // The inputs sit at the edges of the rule. Up to 100 the byte is a percentage, so 50 gives 127;
  // from 101 it starts again at 0, so 150 counts as 49 and gives 124. Above 200, 55 is added and
  // the byte wraps: 201 becomes 0, and 255 becomes 54, which gives 137.
  for (const Percent& p : {Percent{0, 0}, Percent{50, 127}, Percent{100, 255}, Percent{101, 0}, Percent{150, 124},
                           Percent{200, 252}, Percent{201, 0}, Percent{255, 137}})
    EXPECT_EQ(PercentToGray(p.in), p.gray) << +p.in;
}

TEST_F(ColorTest, SetColorSpaceRefusals) {
  // Several rows depend on the order of the checks. Two bytes of RGB palette fail the minimum
  // length before the multiple-of-three test, and a short chromaticity array is reported before
  // the missing members of the five.
  const RefusedAttrs cases[] = {
      {"nothing", AttrList(), MissingAttribute, KERNEL},
      {"a uint16 space", AttrList().uint16(aColorSpace, 1), IllegalAttributeDataType, KERNEL},
      {"an unknown attribute", AttrList().ubyte(aColorSpace, 1).ubyte(aPointType, 0), IllegalAttribute, KERNEL},
      {"space 0", AttrList().ubyte(aColorSpace, 0), IllegalAttributeValue, STATE},
      {"space 7", AttrList().ubyte(aColorSpace, 7), IllegalAttributeValue, STATE},
      {"eCRGB by ColorSpace", AttrList().ubyte(aColorSpace, 5), InternalError, KERNEL},
      {"a palette depth alone", AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 2), IllegalAttributeCombination,
       KERNEL},
      {"palette data without a space", AttrList().ubyte(aPaletteDepth, 2).ubyte_array(aPaletteData, "ab"),
       IllegalAttributeCombination, KERNEL},
      {"palette depth 1", AttrList().ubyte(aColorSpace, 1).ubyte(aPaletteDepth, 1).ubyte_array(aPaletteData, "ab"),
       IllegalAttributeValue, STATE},
      {"4 bytes of RGB palette", Palette(2, {1, 2, 3, 4}), IllegalArraySize, GSMGR},
      {"2 bytes of RGB palette", Palette(2, {1, 2}), InternalError, GSMGR},
      {"a short chromaticity array",
       AttrList().ubyte(aColorimetricColorSpace, 2).real32_array(aXYChromaticities, {1, 2, 3, 4, 5}),
       IllegalArraySize, KERNEL},
      {"four of the colorimetric five", AttrList()
                                           .ubyte(aColorimetricColorSpace, 2)
                                           .real32_array(aXYChromaticities, {1, 2, 3, 4, 5, 6})
                                           .real32_array(aWhitePointReference, {1, 2})
                                           .real32_array(aCRGBMinMax, {1, 2, 3, 4, 5, 6}),
       MissingAttribute, STATE},
      {"the colorimetric five with ColorSpace", Colorimetric(2).ubyte(aColorSpace, 2), MissingAttribute, STATE},
  };
  // Gray is the known start: a refused call that had already stored RGB or an indexed space shows
  // up in the last check of the loop.
  Space(1);
  for (const auto& c : cases) {
    // Without this a row could pass on the error left by the row before.
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(SetColorSpace), 0) << c.what;
    // The subsystem is part of the expectation because one code can come from two places:
    // IllegalArraySize is KERNEL's for a chromaticity array but GSMGR's for a palette.
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    EXPECT_EQ(Cs().colorSpace, kGraySpace) << c.what;
  }
  ClearXlError();
  ASSERT_EQ(AttrList().ubyte(aColorSpace, 5).Run(SetColorSpace), 0);
  // Both refusals here are InternalError, so the detail code tells them apart: 121 for space 5
  // given by ColorSpace, 137 for a palette shorter than one RGB entry.
  EXPECT_EQ(CurrentJob().error.detailCode, 121);
  ASSERT_EQ(Palette(6, {1, 2}).Run(SetColorSpace), 0);
  EXPECT_EQ(CurrentJob().error.detailCode, 137);
}

// The steps share one state, each replacing the space and palette of the step before, and the last
// one empties the pool.
TEST_F(ColorTest, SpacesAndPalettes) {
  ASSERT_EQ(Colorimetric(6).Run(SetColorSpace), 1);
  EXPECT_EQ(Cs().colorSpace, kSrgbSpace);
  EXPECT_EQ(Cs().plainColorSpace, 0);
  // Colorimetric eCRGB is a space like the others.
  ASSERT_EQ(Colorimetric(5).Run(SetColorSpace), 1);
  EXPECT_EQ(Cs().colorSpace, kCrgbSpace);

  // Nine bytes make three entries, blue, red and white, stored as one gray byte each.
  ASSERT_EQ(Palette(2, {0, 0, 255, 255, 0, 0, 255, 255, 255}).Run(SetColorSpace), 1);
  EXPECT_EQ(Cs().colorSpace, kIndexedSpace);
  EXPECT_EQ(Cs().paletteBase, kRgbSpace);
  EXPECT_EQ(Cs().plainColorSpace, 1);
  EXPECT_EQ(PaletteBytes(), (std::vector<uint8_t>{28, 76, 255}));
  EXPECT_EQ(Cs().paletteWhole, 1);

  // Inverted grays are 255 minus the RGB gray: blue gives 255 - 28 = 227 and white gives 0.
  ASSERT_EQ(Palette(3, {0, 0, 255, 255, 255, 255}).Run(SetColorSpace), 1);
  EXPECT_EQ(Cs().paletteBase, kInvertedRgbSpace);
  EXPECT_EQ(PaletteBytes(), (std::vector<uint8_t>{227, 0}));

  // Only the first byte of each three counts and the 9s are skipped: 50 gives 255 - 127 = 128, and
  // 255 gives 255 - 137 = 118.
  ASSERT_EQ(Palette(4, {50, 9, 9, 255, 9, 9}).Run(SetColorSpace), 1);
  EXPECT_EQ(PaletteBytes(), (std::vector<uint8_t>{128, 118}));

  // In the gray space a byte is an entry, so 300 bytes exceed the limit of 256 by 44.
  std::vector<uint8_t> gray(300);
  for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>(i);
  // A palette may also come with the colorimetric five, its base then taken from
  // ColorimetricColorSpace. The array values are arbitrary, as the operator checks only their
  // lengths.
  ASSERT_EQ(AttrList()
                .ubyte(aColorimetricColorSpace, 1)
                .ubyte(aPaletteDepth, 2)
                .ubyte_array(aPaletteData, gray)
                .real32_array(aXYChromaticities, {1, 2, 3, 4, 5, 6})
                .real32_array(aWhitePointReference, {1, 2})
                .real32_array(aCRGBMinMax, {1, 2, 3, 4, 5, 6})
                .real32_array(aGammaGain, {1, 2, 3, 4, 5, 6})
                .Run(SetColorSpace),
            1);
  EXPECT_EQ(Cs().paletteEntries, 256);
  EXPECT_EQ(Cs().paletteWhole, 0);
  EXPECT_EQ(Cs().paletteBase, kGraySpace);
  EXPECT_EQ(Cs().plainColorSpace, 0);
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(gray.begin(), gray.begin() + 256));

  // An empty palette sets the space alone; the last palette goes back.
  ASSERT_EQ(Palette(1, {}).Run(SetColorSpace), 1);
  EXPECT_EQ(Cs().colorSpace, kGraySpace);
  EXPECT_EQ(Cs().palette, nullptr);
  // Giving back the only palette leaves all 512 bytes of the block free, and ReleasePalette then
  // frees the block.
  EXPECT_EQ(PalettePoolBlockCount(), 0);
}

TEST_F(ColorTest, PalettesShareTheirPoolAsAStack) {
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(200, 7)).Run(SetColorSpace), 1);
  // Addresses are compared from here on, since equal bytes alone would not show whether room was
  // reused.
  uint8_t* first = Cs().palette;
  EXPECT_EQ(PalettePoolBlockCount(), 1);
  // The owner replaces its palette in place.
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(256, 8)).Run(SetColorSpace), 1);
  // Unshared and on top of the stack, the old 200 bytes count as room for the new palette, so the
  // 256 entries start at the same address.
  EXPECT_EQ(Cs().palette, first);
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  EXPECT_EQ(Cs().paletteRefCount, 1);
  // A saved level holds the palette: the new one goes on top.
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(256, 9)).Run(SetColorSpace), 1);
  // The first palette takes 256 of the block's 512 bytes, so this one starts right behind it and
  // fills the block to the end.
  EXPECT_EQ(Cs().palette, first + 256);
  // The sharers belong to the old palette; a new one starts with none.
  EXPECT_EQ(Cs().paletteRefCount, 0);
  // This level now holds the second palette. With no byte left in the block, even 10 entries need
  // another one.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(10, 10)).Run(SetColorSpace), 1);  // a second block
  EXPECT_EQ(PalettePoolBlockCount(), 2);
  // The 10 bytes go back first. That empties the second block, which is freed, and the pool's
  // cursor returns to the end of the first block, where the saved palette ends.
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(PalettePoolBlockCount(), 1);
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(256, 9));
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(Cs().palette, first);
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(256, 8));
  // SaveColorState copies the state before it counts the new sharer, so the restored copy carries
  // the count from before the push.
  EXPECT_EQ(Cs().paletteRefCount, 0);
}

// The set-up leaves 512 - 256 - 200 = 56 bytes in a single block, with both palettes held by saved
// levels so that neither can be reused in place.
TEST_F(ColorTest, PaletteWithoutMemoryKeepsTheOldOne) {
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(256, 1)).Run(SetColorSpace), 1);
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(Palette(1, std::vector<uint8_t>(200, 2)).Run(SetColorSpace), 1);
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  ASSERT_EQ(PalettePoolBlockCount(), 1);
  HeapFaults heap;
  // From here a palette can be set only if it fits in the block already there.
  heap.FailAlways();
  // 256 entries do not fit behind the two palettes: a new block is needed.
  EXPECT_EQ(Palette(2, std::vector<uint8_t>(300 * 3, 0)).Run(SetColorSpace), 0);
  EXPECT_TRUE(Failed(InsufficientMemory, KERNEL));
  // The refused call asked for an RGB base and a palette cut to 256 entries. Base, whole flag and
  // bytes must all still be those of the 200-entry palette.
  EXPECT_EQ(Cs().colorSpace, kIndexedSpace);
  EXPECT_EQ(Cs().paletteBase, kGraySpace);
  EXPECT_EQ(Cs().paletteWhole, 1);
  // The saved level's share must survive too: had the old palette been let go before the
  // allocation failed, the count would be 0.
  EXPECT_EQ(Cs().paletteRefCount, 1);
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(200, 2));
  // 50 entries fit in the block's last 56 bytes.
  EXPECT_EQ(Palette(1, std::vector<uint8_t>(50, 3)).Run(SetColorSpace), 1);
  // The call needs no allocation, so it succeeds while the heap still fails.
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(50, 3));
  heap.Heal();
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  // The pop gives back the 50 bytes and finds the saved 200 untouched beneath them.
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(200, 2));
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(PaletteBytes(), std::vector<uint8_t>(256, 1));
}

TEST_F(ColorTest, PenAndBrushColours) {
  struct Case {
    const char* what;
    uint8_t space;
    AttrList attrs;
    uint8_t gray;
  };
  // A component that is not a number counts as 0 and is not refused, unlike one out of range.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The less obvious grays: two bytes 255, 255 leave blue at 0 and give 0.89 x 255 = 226.95, cut
  // to 226. A lone byte 100 in RGB gives 0.3 x 100 + 8 = 38. A percent real of 0.2 becomes byte
  // 51, then 130, then 255 - 130 = 125.
  const Case cases[] = {
      {"gray byte", 1, AttrList().ubyte(aGrayLevel, 128), 128},
      {"gray real", 1, AttrList().real32(aGrayLevel, 0.5f), 127},
      {"gray real 1", 1, AttrList().real32(aGrayLevel, 1.0f), 255},
      {"gray not a number", 1, AttrList().real32(aGrayLevel, nan), 0},
      {"red bytes", 2, AttrList().ubyte_array(aRGBColor, std::vector<uint8_t>{255, 0, 0}), 76},
      {"red reals", 2, AttrList().real32_array(aRGBColor, {1, 0, 0}), 76},
      {"white reals", 2, AttrList().real32_array(aRGBColor, {1, 1, 1}), 255},
      {"primary gray, none", 1, AttrList().ubyte_array(aPrimaryArray, "").ubyte(aPrimaryDepth, 2), 14},
      {"primary gray, one byte", 1, AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{77}).ubyte(aPrimaryDepth, 2), 77},
      {"primary gray, three bytes", 1,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{77, 1, 2}).ubyte(aPrimaryDepth, 2), 77},
      {"primary gray, a real and two bad ones unread", 1,
       AttrList().real32_array(aPrimaryArray, {0.5f, 7, 9}).ubyte(aPrimaryDepth, 2), 127},
      {"primary RGB, none", 2, AttrList().ubyte_array(aPrimaryArray, "").ubyte(aPrimaryDepth, 2), 6},
      {"primary RGB, one byte", 2,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{100}).ubyte(aPrimaryDepth, 2), 38},
      {"primary RGB, one real", 6, AttrList().real32_array(aPrimaryArray, {1}).ubyte(aPrimaryDepth, 2), 84},
      {"primary RGB, three bytes", 6,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{0, 0, 255}).ubyte(aPrimaryDepth, 2), 28},
      {"primary RGB, two bytes", 2,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{255, 255}).ubyte(aPrimaryDepth, 2), 226},
      {"primary RGB, two reals", 2, AttrList().real32_array(aPrimaryArray, {0, 1}).ubyte(aPrimaryDepth, 2), 150},
      {"primary percent, none", 4, AttrList().ubyte_array(aPrimaryArray, "").ubyte(aPrimaryDepth, 2), 219},
      {"primary percent, one byte", 4,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{50}).ubyte(aPrimaryDepth, 2), 128},
      {"primary percent, one real", 4, AttrList().real32_array(aPrimaryArray, {0.2f}).ubyte(aPrimaryDepth, 2), 125},
  };
  for (const Case& c : cases) {
    // Set anew for each row, because the gray of the same attributes depends on the space, and
    // gray levels and RGB colours are refused in the wrong one.
    Space(c.space);
    ClearXlError();
    ASSERT_EQ(c.attrs.Run(SetBrushSource), 1) << c.what << ": " << CurrentJob().error.code;
    EXPECT_EQ(Cs().brushGray, c.gray) << c.what;
    EXPECT_EQ(Cs().brushKind, kSolidGray) << c.what;
    // The same list goes to the pen, which must arrive at the same gray as the brush.
    ASSERT_EQ(c.attrs.Run(SetPenSource), 1) << c.what;
    EXPECT_EQ(Cs().penGray, c.gray) << c.what;
  }
  // A gray level is a gray level even with a palette, in its gray base.
  ASSERT_EQ(Palette(1, {9, 8, 7}).Run(SetColorSpace), 1);
  // Entry 2 of this palette is gray 7, so a result of 2 shows that the level was not taken as an
  // index.
  ASSERT_EQ(AttrList().ubyte(aGrayLevel, 2).Run(SetBrushSource), 1);
  EXPECT_EQ(Cs().brushGray, 2);
}

TEST_F(ColorTest, PenAndBrushRefusals) {
  struct Case {
    const char* what;
    uint8_t space;
    // The operator varies by row because each accepts only its own null attribute: NullPen is an
    // unknown attribute to the brush and NullBrush to the pen.
    int (*handler)();
    AttrList attrs;
    uint16_t code;
    uint8_t subsystem;
  };
  // Rows with the same code are told apart by subsystem: IllegalAttributeValue is STATE's for a
  // null brush of 1 or a wrong primary depth, but KERNEL's for a component out of range or a
  // fourth primary.
  const Case cases[] = {
      {"nothing", 1, SetBrushSource, AttrList(), IllegalAttributeCombination, KERNEL},
      {"gray and RGB", 1, SetBrushSource,
       AttrList().ubyte(aGrayLevel, 1).ubyte_array(aRGBColor, std::vector<uint8_t>{1, 2, 3}),
       IllegalAttributeCombination, KERNEL},
      {"pattern origin alone", 1, SetBrushSource, AttrList().sint16_xy(aPatternOrigin, 1, 1),
       IllegalAttributeCombination, KERNEL},
      {"primary array alone", 1, SetBrushSource, AttrList().ubyte_array(aPrimaryArray, "a"),
       IllegalAttributeCombination, KERNEL},
      {"NullPen on the brush", 1, SetBrushSource, AttrList().ubyte(aNullPen, 0), IllegalAttribute, KERNEL},
      {"NullBrush on the pen", 1, SetPenSource, AttrList().ubyte(aNullBrush, 0), IllegalAttribute, KERNEL},
      {"palette data", 1, SetPenSource, AttrList().ubyte_array(aPaletteData, "a"), IllegalAttribute, KERNEL},
      {"a uint16 gray", 1, SetPenSource, AttrList().uint16(aGrayLevel, 1), IllegalAttributeDataType, KERNEL},
      {"null brush 1", 1, SetBrushSource, AttrList().ubyte(aNullBrush, 1), IllegalAttributeValue, STATE},
      {"two RGB values", 2, SetBrushSource, AttrList().ubyte_array(aRGBColor, std::vector<uint8_t>{1, 2}),
       IllegalDataLength, KERNEL},
      {"gray in RGB", 2, SetBrushSource, AttrList().ubyte(aGrayLevel, 1), ColorSpaceMismatch, STATE},
      {"RGB in gray", 1, SetBrushSource, AttrList().ubyte_array(aRGBColor, std::vector<uint8_t>{1, 2, 3}),
       ColorSpaceMismatch, STATE},
      {"RGB in sRGB", 6, SetBrushSource, AttrList().ubyte_array(aRGBColor, std::vector<uint8_t>{1, 2, 3}),
       ColorSpaceMismatch, STATE},
      {"gray real above 1", 1, SetBrushSource, AttrList().real32(aGrayLevel, 1.5f), IllegalAttributeValue, KERNEL},
      {"RGB real below 0", 2, SetBrushSource, AttrList().real32_array(aRGBColor, {0, -0.1f, 0}), IllegalAttributeValue,
       KERNEL},
      {"four primaries", 2, SetBrushSource,
       AttrList().ubyte_array(aPrimaryArray, std::vector<uint8_t>{1, 2, 3, 4}).ubyte(aPrimaryDepth, 2),
       IllegalAttributeValue, KERNEL},
      {"primary depth 1", 2, SetBrushSource, AttrList().ubyte_array(aPrimaryArray, "a").ubyte(aPrimaryDepth, 1),
       IllegalAttributeValue, STATE},
      {"primary inverted RGB", 3, SetBrushSource,
       AttrList().ubyte_array(aPrimaryArray, "a").ubyte(aPrimaryDepth, 2), IllegalAttributeValue, KERNEL},
      {"primary real above 1", 2, SetBrushSource, AttrList().real32_array(aPrimaryArray, {0, 2}).ubyte(aPrimaryDepth, 2),
       IllegalAttributeValue, KERNEL},
      {"an undefined pattern", 1, SetBrushSource, AttrList().sint16(aPatternSelectID, 5), RasterPatternUndefined,
       PATMGR},
  };
  for (const Case& c : cases) {
    Space(c.space);
    // Null sources are the known start: a solid or pattern source stored in spite of the refusal
    // would change the kind.
    ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
    ASSERT_EQ(AttrList().ubyte(aNullPen, 0).Run(SetPenSource), 1);
    ClearXlError();
    EXPECT_EQ(c.attrs.Run(c.handler), 0) << c.what;
    EXPECT_TRUE(Failed(c.code, c.subsystem)) << c.what << ": " << CurrentJob().error.code << "/" << +CurrentJob().error.subsystem;
    // Both kinds are checked whichever operator ran, so a write to the other source is noticed as
    // well.
    EXPECT_EQ(Cs().brushKind, kNullColor) << c.what;
    EXPECT_EQ(Cs().penKind, kNullColor) << c.what;
  }
  // A pattern needs an axis-aligned page.
  SetTransform({0.7f, 0.7f, -0.7f, 0.7f, 0, 0});
  ClearXlError();
  // Pattern 5 is undefined here too. Getting the IMAGE error instead of PATMGR's shows that the
  // transform is checked before the pattern is looked up.
  EXPECT_EQ(AttrList().sint16(aPatternSelectID, 5).Run(SetPenSource), 0);
  EXPECT_TRUE(Failed(InternalError, IMAGE));
  EXPECT_EQ(CurrentJob().error.detailCode, 22);
}

TEST_F(ColorTest, NullBrushTakesPartInTheEffectiveRop) {
  // The starting value with a solid brush; the null brush below changes it to 0xAA.
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xC0);
  ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
  EXPECT_EQ(CurrentBrushKind(), kNullColor);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xAA);
  // Setting the pen does not work the ROP out again, so it stays as the null brush left it.
  ASSERT_EQ(AttrList().ubyte(aNullPen, 0).Run(SetPenSource), 1);
  EXPECT_EQ(CurrentJob().colorState.penKind, kNullColor);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xAA);
  // No space is set in this test, so the RGB colour relies on the reset space being kRgbSpace.
  ASSERT_EQ(AttrList().ubyte_array(aRGBColor, std::vector<uint8_t>{0, 0, 0}).Run(SetBrushSource), 1);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xC0);
  // PopGS brings the brush and its ROP back together.
  ASSERT_EQ(AttrList().Run(PushGS), 1);
  // Makes the live ROP differ from the saved level's: if the pop restored the brush alone, the ROP
  // would still read 0xAA.
  ASSERT_EQ(AttrList().ubyte(aNullBrush, 0).Run(SetBrushSource), 1);
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(CurrentBrushKind(), kSolidGray);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xC0);
}

}  // namespace
}  // namespace rm
