/*
 * Checks the graphics-state operators by running them on small attribute lists against a fresh job
 * per test, then reading the job's live state and error record. The raster-operation tests stand
 * apart: they rebuild the expected codes pixel by pixel and compare them with the table-driven
 * lookup. The dash and stack tests are tied together, because a saved level shares its dash
 * elements with the live state, so they follow both the values and the number of store blocks
 * through set, push and pop. Refused calls are expected to report one exact error and leave the
 * old state as it was, and the helpers clear that error before the next step.
 */
#include "graphics/graphics_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "attr_list.h"
#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_operators.h"

namespace rm {
namespace {

using rmtest::AttrList;

// --- effective ROP against a model of the transparency rules ---

// The stream's view of a ROP3 code: one result per (pattern, source,
// destination), 1 = white.
bool RopBit(uint8_t rop, int p, int s, int d) { return (rop >> (p * 4 + s * 2 + d)) & 1; }

// True when flipping only the source bit changes the result for some pattern and destination. Code
// 204 (0xCC) copies the source, so it returns true; 0xAA yields the destination for either source
// value, so it returns false.
bool UsesSource(uint8_t rop) {
  for (int p = 0; p < 2; ++p)
    for (int d = 0; d < 2; ++d)
      if (RopBit(rop, p, 0, d) != RopBit(rop, p, 1, d)) return true;
  return false;
}
// The same probe for the pattern operand: 0x5A, pattern XOR destination, returns true, while 204
// gives equal results for both pattern values and returns false. The null-brush check below relies
// on it to pick the codes a null brush must leave alone.
bool UsesPattern(uint8_t rop) {
  for (int s = 0; s < 2; ++s)
    for (int d = 0; d < 2; ++d)
      if (RopBit(rop, 0, s, d) != RopBit(rop, 1, s, d)) return true;
  return false;
}

// What one pixel becomes (white = 1): a transparent white source, or a
// transparent white pattern under a black source, lets the destination show.
bool ModelPixel(uint8_t rop, bool paintTx, bool sourceTx, int p, int s, int d) {
  // This rule covers s == 1 and the next one s == 0, so they never compete for a pixel and their
  // order does not matter. With code 252 and a transparent source, p = 0, s = 1 gives d instead of
  // the opaque result 1.
  if (sourceTx && UsesSource(rop) && s == 1) return d;
  if (paintTx && UsesPattern(rop) && p == 1 && s == 0) return d;
  return RopBit(rop, p, s, d);
}

// The engine's code for the same operation, where 1 is a black dot: every
// operand and the result are inverted.
uint8_t ModelEngineRop(uint8_t rop, bool paintTx, bool sourceTx) {
  // The loop variables are engine operands, so each is flipped before the model is asked, and a
  // bit is set when the model answers 0, which is black. Code 252 is black only for a black
  // pattern and a black source; in engine terms that is p = 1, s = 1, bits 6 and 7, giving 0xC0.
  uint8_t out = 0;
  for (int p = 0; p < 2; ++p)
    for (int s = 0; s < 2; ++s)
      for (int d = 0; d < 2; ++d)
        if (!ModelPixel(rop, paintTx, sourceTx, 1 - p, 1 - s, 1 - d)) out |= 1 << (p * 4 + s * 2 + d);
  return out;
}

// Runs all 256 codes in the four transparency modes. The table is built with bit masks and the
// expected value with per-pixel rules, so a wrong mask or a wrong conversion between the two
// conventions shows up as a mismatch.
TEST(EffectiveRop, MatchesTheTransparencyModelForEveryCode) {
  for (int rop = 0; rop < 256; ++rop)
    for (int mode = 0; mode < 4; ++mode) {
      const bool paint = mode & 2, source = mode & 1;
      const uint8_t expected = ModelEngineRop(static_cast<uint8_t>(rop), paint, source);
      ASSERT_EQ(EffectiveRop(static_cast<uint8_t>(rop), false, paint, source), expected)
          << "rop " << rop << " paint " << paint << " source " << source;
      // The null brush changes only codes that use the pattern.
      if (!UsesPattern(static_cast<uint8_t>(rop))) {
        // For codes without the pattern the null brush must give the very value of the ordinary
        // brush, so the expected value is reused. Codes with the pattern follow rules of their
        // own, sampled in the next test.
        ASSERT_EQ(EffectiveRop(static_cast<uint8_t>(rop), true, paint, source), expected) << rop;
      }
    }
}

// Pins literal values, so that an error shared by the table and the model would still be noticed.
// The low three bits of the column are null brush, paint and source, as in EffectiveRopIndex.
// Column 1, a transparent source, holds 0xB8; 255 - 0xB8 = 0x47, and reversing its bits gives the
// engine code 0xE2.
TEST(EffectiveRop, SampleRows) {
  const uint8_t t252[8] = {0xFC, 0xB8, 0xEC, 0xA8, 0xAA, 0xAA, 0xAA, 0xAA};
  const uint8_t e252[8] = {0xC0, 0xE2, 0xC8, 0xEA, 0xAA, 0xAA, 0xAA, 0xAA};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(EffectiveRopTable[252 * 8 + i], t252[i]) << i;
    EXPECT_EQ(EffectiveRop(252, i & 4, i & 2, i & 1), e252[i]) << i;
  }
  EXPECT_EQ(EffectiveRopTable[204 * 8 + 1], 0x88);
  // Null brush: codes that use the pattern leave the destination, but for two.
  for (int mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(EffectiveRopTable[EffectiveRopIndex(0xA0, true, mode & 2, mode & 1)], 0xA8);
    // 0xF0 is one of the two codes that depend on the paint mode or keep a trace of the pattern
    // under a null brush: 0xA8 when paint is transparent, plain destination 0xAA when it is
    // opaque. 0xA0 above gives 0xA8 in all four modes.
    EXPECT_EQ(EffectiveRopTable[EffectiveRopIndex(0xF0, true, mode & 2, mode & 1)], mode & 2 ? 0xA8 : 0xAA);
    EXPECT_EQ(EffectiveRopTable[EffectiveRopIndex(0x5A, true, mode & 2, mode & 1)], 0xAA);
  }
  for (int i = 0; i < 256; ++i) {
    int reversed = 0;
    // Moves bit b to bit 7 - b, so 0x03 becomes 0xC0. That pair is the one behind the page
    // default: 255 - 252 = 3.
    for (int b = 0; b < 8; ++b) reversed |= ((i >> b) & 1) << (7 - b);
    ASSERT_EQ(RopBitReverse[i], reversed);
  }
}

// Exact float comparison is right here because a saved state is copied, not recalculated. A NaN in
// either transform would make the two unequal.
bool Same(const Transform& x, const Transform& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty;
}

// Field by field: the padding of the record is no part of it.
bool SameState(const GraphicsState& x, const GraphicsState& y) {
  // A field added to GraphicsState has to be added here too, or the refusal and stack tests will
  // not notice when it is changed or not restored. The dash is not part of this record, so callers
  // compare it separately.
  return x.lineCap == y.lineCap && x.lineJoin == y.lineJoin && x.miterLimit == y.miterLimit &&
         x.charAngle == y.charAngle && x.charScaleX == y.charScaleX && x.charScaleY == y.charScaleY &&
         x.charShearX == y.charShearX && x.charShearY == y.charShearY && x.charBoldValue == y.charBoldValue &&
         x.QuarterTurns == y.QuarterTurns && x.charSubMode == y.charSubMode && x.NonSquareUnits == y.NonSquareUnits &&
         x.currentFont == y.currentFont && x.currentSymbolSet == y.currentSymbolSet &&
         x.fontKindWord == y.fontKindWord && x.charSize == y.charSize && x.writingMode == y.writingMode &&
         std::memcmp(x.charTransformOrder, y.charTransformOrder, 4) == 0 && x.fillMode == y.fillMode &&
         x.penWidth == y.penWidth && x.clipMode == y.clipMode && Same(x.CurrentTransform, y.CurrentTransform) &&
         Same(x.unitScale, y.unitScale) && x.PageTextMatrix.m0 == y.PageTextMatrix.m0 &&
         x.PageTextMatrix.m1 == y.PageTextMatrix.m1 && x.PageTextMatrix.m2 == y.PageTextMatrix.m2 &&
         x.PageTextMatrix.m3 == y.PageTextMatrix.m3 && x.paintTxMode == y.paintTxMode &&
         x.sourceTxMode == y.sourceTxMode && x.rop3 == y.rop3 && x.effectiveRop == y.effectiveRop;
}

// Gives each test its own job and the page defaults for the raster operation and the character
// attributes.
class StateOperators : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the job exists for the whole life
  // of the scope that refers to it.
  JobContext job_;
  JobScope jobScope_{job_};

  void SetUp() override {
    ResetRopState();
    ResetCharAttributes();
  }
  // The heap hooks are global and one test replaces the allocator with a failing one. Restoring
  // them here covers a test that stops early at a failed ASSERT, which would otherwise pass the
  // failing allocator on to the next test.
  void TearDown() override { ResetHeapOps(); }
  // Uses EXPECT rather than ASSERT so that the error is cleared even after a mismatch; otherwise
  // one failing case would leave its error behind for those that follow.
  static void ExpectError(uint16_t code, uint8_t subsystem) {
    EXPECT_EQ(CurrentJob().error.code, code);
    EXPECT_EQ(CurrentJob().error.subsystem, subsystem);
    ClearXlError();
  }
};

// Each setter must recompute the stored effective code at once, without a separate update call.
// For code 252 the sequence is 0xC0 when opaque, 0xE2 with a transparent source and 0xEA once
// paint is transparent as well.
TEST_F(StateOperators, RopAndTransparencyOperatorsKeepTheEffectiveRop) {
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xC0);
  ASSERT_EQ(AttrList().ubyte(aTxMode, 1).Run(SetSourceTxMode), 1);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xE2);
  ASSERT_EQ(AttrList().ubyte(aTxMode, 1).Run(SetPaintTxMode), 1);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xEA);
  ASSERT_EQ(AttrList().ubyte(aROP3, 204).Run(SetROP), 1);
  EXPECT_EQ(CurrentJob().graphicsState.rop3, 204);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, EffectiveRop(204, false, true, true));
  // Glyphs take the source as transparent whatever the mode.
  ASSERT_EQ(AttrList().ubyte(aTxMode, 0).Run(SetSourceTxMode), 1);
  EXPECT_EQ(TextEffectiveRop(), EffectiveRop(204, false, true, true));
  ASSERT_EQ(AttrList().ubyte(aROP3, 0).Run(SetROP), 1);
  // Code 0 would blacken the whole glyph cell, so text borrows the entry of copy code 204 with a
  // transparent source: 0x88, then 255 - 0x88 = 0x77, reversed 0xEE. In engine terms that is
  // source OR destination, so only the glyph's own dots turn black.
  EXPECT_EQ(TextEffectiveRop(), 0xEE);
  ASSERT_EQ(AttrList().ubyte(aROP3, 255).Run(SetROP), 1);
  // Code 255 borrows the transparent entry of 243, the inverse source: 0xBB, then 0x44, reversed
  // 0x22. Dots of the glyph become white and the page shows through elsewhere.
  EXPECT_EQ(TextEffectiveRop(), 0x22);
  ResetRopState();
  EXPECT_EQ(CurrentJob().graphicsState.rop3, 252);
  EXPECT_EQ(CurrentJob().graphicsState.effectiveRop, 0xC0);
  EXPECT_EQ(CurrentJob().graphicsState.paintTxMode + CurrentJob().graphicsState.sourceTxMode, 0);
}

// Each row pairs one bad attribute list with the exact code and subsystem it must report. Both
// matter, since the same kind of mistake is reported under different subsystems by different
// operators: a wrong data type is KERNEL for the line cap but TEXT for the miter limit.
TEST_F(StateOperators, AttributeChecks) {
  struct Case {
    const char* what;
    int (*op)();
    AttrList attrs;
    uint16_t code;
    uint8_t subsystem;
  } cases[] = {
      {"no attribute", SetLineCap, AttrList(), MissingAttribute, KERNEL},
      {"another id", SetLineCap, AttrList().ubyte(aLineJoinStyle, 1), IllegalAttribute, KERNEL},
      {"cap 4", SetLineCap, AttrList().ubyte(aLineCapStyle, 4), IllegalAttributeValue, STATE},
      {"join 4", SetLineJoin, AttrList().ubyte(aLineJoinStyle, 4), IllegalAttributeValue, STATE},
      {"cap as uint16", SetLineCap, AttrList().uint16(aLineCapStyle, 1), IllegalAttributeDataType, KERNEL},
      {"miter as real32", SetMiterLimit, AttrList().real32(aMiterLength, 1), IllegalAttributeDataType, TEXT},
      {"pen as sint16", SetPenWidth, AttrList().sint16(aPenWidth, 1), IllegalAttributeDataType, KERNEL},
      {"fill mode 2", SetFillMode, AttrList().ubyte(aFillMode, 2), IllegalAttributeValue, STATE},
      {"clip mode 2", SetClipMode, AttrList().ubyte(aClipMode, 2), IllegalAttributeValue, STATE},
      {"writing mode 2", SetCharAttributes, AttrList().ubyte(aWritingMode, 2), IllegalAttributeValue, TEXT},
      {"angle 360.5", SetCharAngle, AttrList().real32(aCharAngle, 360.5f), IllegalAttributeValue, TEXT},
      {"angle -361", SetCharAngle, AttrList().sint16(aCharAngle, -361), IllegalAttributeValue, TEXT},
      {"angle NaN", SetCharAngle, AttrList().real32(aCharAngle, std::nanf("")), IllegalAttributeValue, TEXT},
      {"angle as ubyte", SetCharAngle, AttrList().ubyte(aCharAngle, 1), IllegalAttributeDataType, KERNEL},
      {"scale as sint16", SetCharScale, AttrList().sint16_xy(aCharScale, 1, 1), IllegalAttributeDataType, TEXT},
      {"scale infinite", SetCharScale,
       AttrList().real32_xy(aCharScale, std::numeric_limits<float>::infinity(), 1), IllegalAttributeValue, TEXT},
      {"shear NaN", SetCharShear, AttrList().real32_xy(aCharShear, 0, std::nanf("")), IllegalAttributeValue, TEXT},
      {"bold as ubyte", SetCharBoldValue, AttrList().ubyte(aCharBoldValue, 1), IllegalAttributeDataType, TEXT},
      {"sub mode empty", SetCharSubMode, AttrList().ubyte_array(aCharSubModeArray, ""), IllegalArraySize, TEXT},
      {"sub mode of two", SetCharSubMode, AttrList().ubyte_array(aCharSubModeArray, std::vector<uint8_t>{1, 0}),
       IllegalAttributeValue, TEXT},
      {"tx mode 2", SetSourceTxMode, AttrList().ubyte(aTxMode, 2), IllegalAttributeValue, STATE},
      {"paint mode 2", SetPaintTxMode, AttrList().ubyte(aTxMode, 2), IllegalAttributeValue, STATE},
      {"rop as uint16", SetROP, AttrList().uint16(aROP3, 1), IllegalAttributeDataType, KERNEL},
      {"comment of another id", Comment, AttrList().ubyte(aROP3, 1), IllegalAttribute, KERNEL},
      {"comment as sint16 array", Comment, AttrList().sint16_array(aCommentData, {1}), IllegalAttributeDataType,
       KERNEL},
      // The walk runs from the last entry: its error is the one reported.
      {"last entry first", SetLineCap, AttrList().ubyte(aLineJoinStyle, 1).uint16(aLineCapStyle, 1),
       IllegalAttributeDataType, KERNEL},
      {"push with attribute", PushGS, AttrList().ubyte(aROP3, 1), IllegalAttribute, KERNEL},
      {"pop with attribute", PopGS, AttrList().ubyte(aROP3, 1), IllegalAttribute, KERNEL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, not a reference, so that it still holds the old values after the operator has run on
    // the live record.
    const GraphicsState before = CurrentJob().graphicsState;
    EXPECT_EQ(c.attrs.Run(c.op), 0);
    ExpectError(c.code, c.subsystem);
    EXPECT_TRUE(SameState(before, CurrentJob().graphicsState)) << "state changed";
  }
}

// Covers the accepted side of the limits: an angle of exactly 360 passes where 360.5 is refused
// above, a miter limit of 0 is stored as 10, and the miter limit is taken as ubyte as well as
// uint16. Comment succeeds with or without data.
TEST_F(StateOperators, ValuesAreStored) {
  ASSERT_EQ(AttrList().ubyte(aLineCapStyle, 2).Run(SetLineCap), 1);
  ASSERT_EQ(AttrList().ubyte(aLineJoinStyle, 3).Run(SetLineJoin), 1);
  ASSERT_EQ(AttrList().uint16(aMiterLength, 0).Run(SetMiterLimit), 1);
  EXPECT_EQ(CurrentJob().graphicsState.miterLimit, 10);
  ASSERT_EQ(AttrList().ubyte(aMiterLength, 7).Run(SetMiterLimit), 1);
  ASSERT_EQ(AttrList().uint16(aPenWidth, 300).Run(SetPenWidth), 1);
  ASSERT_EQ(AttrList().ubyte(aFillMode, 1).Run(SetFillMode), 1);
  ASSERT_EQ(AttrList().ubyte(aClipMode, 1).Run(SetClipMode), 1);
  ASSERT_EQ(AttrList().ubyte(aWritingMode, 1).Run(SetCharAttributes), 1);
  ASSERT_EQ(AttrList().real32(aCharAngle, 360).Run(SetCharAngle), 1);
  ASSERT_EQ(AttrList().uint16_xy(aCharScale, 2, 3).Run(SetCharScale), 1);
  ASSERT_EQ(AttrList().sint16_xy(aCharShear, -1, 2).Run(SetCharShear), 1);
  ASSERT_EQ(AttrList().real32(aCharBoldValue, 0.25f).Run(SetCharBoldValue), 1);
  ASSERT_EQ(AttrList().ubyte_array(aCharSubModeArray, std::vector<uint8_t>{1}).Run(SetCharSubMode), 1);
  ASSERT_EQ(AttrList().Run(Comment), 1);
  ASSERT_EQ(AttrList().ubyte_array(aCommentData, "any text").Run(Comment), 1);
  // A reference to the live record, so the last check of this test sees the line cap set after
  // this point.
  const GraphicsState& gs = CurrentJob().graphicsState;
  EXPECT_EQ(gs.lineCap, 2);
  EXPECT_EQ(gs.lineJoin, 3);
  EXPECT_EQ(gs.miterLimit, 7);
  EXPECT_EQ(gs.penWidth, 300);
  // Each of the four was set to 1, so the sum is 4 only if all of them were stored.
  EXPECT_EQ(gs.fillMode + gs.clipMode + gs.writingMode + gs.charSubMode, 4);
  EXPECT_EQ(gs.charAngle, 360);
  EXPECT_EQ(gs.charScaleX, 2);
  EXPECT_EQ(gs.charScaleY, 3);
  EXPECT_EQ(gs.charShearX, -1);
  EXPECT_EQ(gs.charShearY, 2);
  EXPECT_EQ(gs.charBoldValue, 0.25f);
  // Of two entries with one id the one nearest the front is stored.
  ASSERT_EQ(AttrList().ubyte(aLineCapStyle, 1).ubyte(aLineCapStyle, 3).Run(SetLineCap), 1);
  EXPECT_EQ(gs.lineCap, 1);
}

// Setting an attribute moves its code to the end of the order and never lists it twice: scale,
// angle, scale leaves angle, scale. Adding shear and then angle again gives scale, shear, angle.
// The fixture does not reset the order, so the test counts on a new job starting with an empty
// one.
TEST_F(StateOperators, CharacterTransformOrderFollowsTheLastSetting) {
  const auto order = [] {
    // The codes are nonzero and the list ends in 0, so strlen gives its length. With at most three
    // codes in four bytes there is room for the terminator.
    const uint8_t* o = CurrentJob().graphicsState.charTransformOrder;
    return std::vector<uint8_t>(o, o + std::strlen(reinterpret_cast<const char*>(o)));
  };
  // Scale 1, 1 and shear 0, 0 transform nothing, yet setting them still has to move their codes in
  // the order.
  AttrList scale = AttrList().ubyte_xy(aCharScale, 1, 1);
  AttrList angle = AttrList().sint16(aCharAngle, 10);
  AttrList shear = AttrList().ubyte_xy(aCharShear, 0, 0);
  scale.Run(SetCharScale);
  angle.Run(SetCharAngle);
  scale.Run(SetCharScale);
  EXPECT_EQ(order(), (std::vector<uint8_t>{kCharAngleCode, kCharScaleCode}));
  shear.Run(SetCharShear);
  angle.Run(SetCharAngle);
  EXPECT_EQ(order(), (std::vector<uint8_t>{kCharScaleCode, kCharShearCode, kCharAngleCode}));
  angle.Run(SetCharAngle);
  EXPECT_EQ(order(), (std::vector<uint8_t>{kCharScaleCode, kCharShearCode, kCharAngleCode}));
  EXPECT_EQ(CurrentJob().graphicsState.charTransformOrder[3], 0);
}

// --- line dash ---

std::vector<float> LiveDash() {
  // Returns a copy, which stays comparable after the store has reused or released the elements.
  // With count 0 the range is empty, so a solid line gives an empty vector.
  return std::vector<float>(CurrentJob().dashState.elements, CurrentJob().dashState.elements + CurrentJob().dashState.count);
}

// Starts from a known dash of {4, 2} at offset -3, so that every refused list can be shown to
// change neither the elements nor the offset. The array limit is 256 elements, hence the case with
// 257.
TEST_F(StateOperators, LineDashIsSetOrRefusedWhole) {
  ASSERT_EQ(AttrList().sint16(aDashOffset, -3).uint16_array(aLineDashStyle, {4, 2}).Run(SetLineDash), 1);
  EXPECT_EQ(LiveDash(), (std::vector<float>{4, 2}));
  EXPECT_EQ(CurrentJob().dashState.offset, -3);
  rmtest::RefusedAttrs cases[] = {
      {"nothing", AttrList(), MissingAttribute, KERNEL},
      {"offset alone", AttrList().ubyte(aDashOffset, 2), MissingAttribute, KERNEL},
      {"257 elements", AttrList().ubyte_array(aLineDashStyle, std::vector<uint8_t>(257, 1)), IllegalArraySize, STATE},
      {"solid 1", AttrList().ubyte(aSolidLine, 1), IllegalAttributeValue, STATE},
      {"solid with style", AttrList().ubyte(aSolidLine, 0).ubyte_array(aLineDashStyle, "ab"),
       IllegalAttributeCombination, KERNEL},
      {"offset with solid", AttrList().ubyte(aDashOffset, 1).ubyte(aSolidLine, 0), IllegalAttributeCombination,
       KERNEL},
      {"offset as real32", AttrList().real32(aDashOffset, 1).ubyte_array(aLineDashStyle, "a"),
       IllegalAttributeDataType, TEXT},
      {"style as real32", AttrList().ubyte(aSolidLine, 0).bare(aLineDashStyle), IllegalAttributeDataType, STATE},
      {"solid as uint16", AttrList().uint16(aSolidLine, 0), IllegalAttributeDataType, KERNEL},
      {"another id", AttrList().ubyte(aPenWidth, 0), IllegalAttribute, KERNEL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.attrs.Run(SetLineDash), 0);
    ExpectError(c.code, c.subsystem);
    EXPECT_EQ(LiveDash(), (std::vector<float>{4, 2}));
    EXPECT_EQ(CurrentJob().dashState.offset, -3);
  }
  // Negative elements are taken as they come (the job goes on; such a
  // pattern strokes nothing).
  ASSERT_EQ(AttrList().sint16_array(aLineDashStyle, {3, -1}).Run(SetLineDash), 1);
  EXPECT_EQ(LiveDash(), (std::vector<float>{3, -1}));
  ASSERT_EQ(AttrList().ubyte(aSolidLine, 0).Run(SetLineDash), 1);
  EXPECT_EQ(CurrentJob().dashState.count, 0);
  EXPECT_EQ(DashStoreBlockCount(), 0);  // the elements went back
  // An empty style array is accepted and leaves a solid line, just as the solid-line attribute
  // with value 0 does.
  ASSERT_EQ(AttrList().ubyte_array(aLineDashStyle, "").Run(SetLineDash), 1);
  EXPECT_EQ(CurrentJob().dashState.count, 0);
}

// Makes the allocation fail while a saved level shares the live dash. The new 200 elements do not
// fit in what is left of the block, so a second block is needed and refused; elements, offset and
// sharer count must all stay as they were.
TEST_F(StateOperators, RefusedDashBlockLeavesTheOldDash) {
  const std::vector<uint8_t> many(200, 5);
  ASSERT_EQ(AttrList().ubyte_array(aLineDashStyle, many).Run(SetLineDash), 1);
  ASSERT_EQ(AttrList().Run(PushGS), 1);  // the saved level shares the 200 elements
  // Installed only after the push, which saves path state and can itself run out of memory.
  g_heap.alloc = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(AttrList().ubyte(aDashOffset, 1).ubyte_array(aLineDashStyle, many).Run(SetLineDash), 0);
  ExpectError(InsufficientMemory, KERNEL);
  ResetHeapOps();
  EXPECT_EQ(LiveDash(), std::vector<float>(200, 5));
  EXPECT_EQ(CurrentJob().dashState.offset, 0);
  // Still 1 for the saved level. Had the refused call dropped it, the next dash change would take
  // the elements to be unshared and give them back while the level still points at them.
  EXPECT_EQ(CurrentJob().dashState.refCount, 1);
  // Room in the block is used without a new one.
  ASSERT_EQ(AttrList().uint16_array(aLineDashStyle, {7, 8}).Run(SetLineDash), 1);
  EXPECT_EQ(DashStoreBlockCount(), 1);
  // The pop returns the two unshared elements to the store and takes the 200 back from the level,
  // lowering their sharer count from 1 to 0.
  ASSERT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_EQ(LiveDash(), std::vector<float>(200, 5));
}

// --- stack ---

// Sets every field the operators and the page set-up write to values of its own.
void ScribbleOnTheState(int seed) {
  // Values are derived from the seed within the operators' limits, so different seeds give
  // recognisably different states. Seed 5 gives cap 1, join 2, miter limit 25, pen width 15 and
  // the dash {5, 1, 7} at offset 5. Fill and clip mode use different bits of the seed, so a mix-up
  // of the two shows at seed 1 or 2.
  GraphicsState& gs = CurrentJob().graphicsState;
  AttrList().ubyte(aLineCapStyle, static_cast<uint8_t>(seed % 4)).Run(SetLineCap);
  AttrList().ubyte(aLineJoinStyle, static_cast<uint8_t>((seed + 1) % 4)).Run(SetLineJoin);
  // Adding 20 keeps the value away from 0, which would be stored as 10 instead.
  AttrList().uint16(aMiterLength, static_cast<uint16_t>(seed + 20)).Run(SetMiterLimit);
  AttrList().uint16(aPenWidth, static_cast<uint16_t>(seed * 3)).Run(SetPenWidth);
  AttrList().ubyte(aFillMode, static_cast<uint8_t>(seed & 1)).Run(SetFillMode);
  AttrList().ubyte(aClipMode, static_cast<uint8_t>((seed >> 1) & 1)).Run(SetClipMode);
  AttrList().ubyte(aWritingMode, static_cast<uint8_t>(seed & 1)).Run(SetCharAttributes);
  AttrList().real32(aCharAngle, static_cast<float>(seed)).Run(SetCharAngle);
  AttrList().real32_xy(aCharScale, static_cast<float>(seed) / 2, 3).Run(SetCharScale);
  AttrList().sint16_xy(aCharShear, static_cast<int16_t>(-seed), 1).Run(SetCharShear);
  AttrList().real32(aCharBoldValue, static_cast<float>(seed) / 8).Run(SetCharBoldValue);
  AttrList().ubyte_array(aCharSubModeArray, std::vector<uint8_t>{static_cast<uint8_t>(seed)}).Run(SetCharSubMode);
  AttrList().ubyte(aROP3, static_cast<uint8_t>(seed * 7)).Run(SetROP);
  AttrList().ubyte(aTxMode, static_cast<uint8_t>(seed & 1)).Run(SetSourceTxMode);
  AttrList().ubyte(aTxMode, static_cast<uint8_t>((seed >> 1) & 1)).Run(SetPaintTxMode);
  AttrList().sint16(aDashOffset, static_cast<int16_t>(seed)).uint16_array(
      aLineDashStyle, {static_cast<uint16_t>(seed), 1, static_cast<uint16_t>(seed + 2)}).Run(SetLineDash);
  const float f = static_cast<float>(seed);
  // The fields from here on are written straight into the record, since they come from page set-up
  // and font selection and not from the operators used above.
  gs.CurrentTransform = {f, f + 1, f + 2, f + 3, f + 4, f + 5};
  gs.unitScale = {f / 4, 0, 0, f / 5, 0, 0};
  gs.PageTextMatrix = {f, -f, f * 2, f * 3};
  gs.QuarterTurns = static_cast<uint8_t>(seed);
  gs.NonSquareUnits = static_cast<uint8_t>(seed & 1);
  gs.currentSymbolSet = static_cast<uint16_t>(seed * 11);
  gs.fontKindWord = static_cast<uint16_t>(seed);
  gs.charSize = f * 1.5f;
}

// Fills all 30 levels with different states, then unwinds them and compares each with its own copy
// taken before the push.
TEST_F(StateOperators, PushAndPopRestoreEveryKindOfState) {
  struct Saved {
    GraphicsState state;
    std::vector<float> dash;
    float offset;
  };
  std::vector<Saved> saved;
  for (int level = 0; level < kMaxGraphicsStateDepth; ++level) {
    ScribbleOnTheState(level + 1);
    // The scribble ignores the operators' return values, so a refused value is caught here instead
    // of silently weakening the comparison.
    ASSERT_FALSE(XlErrorSet());
    // The dash is kept as values and offset only. Its sharer count is left out because PushGS
    // raises it and PopGS lowers it again.
    saved.push_back({CurrentJob().graphicsState, LiveDash(), CurrentJob().dashState.offset});
    ASSERT_EQ(AttrList().Run(PushGS), 1) << level;
  }
  EXPECT_EQ(CurrentJob().graphicsStack.depth, 30);
  // The depth limit is tested before anything is saved, so the refused push leaves the 30 levels
  // intact for the unwinding below.
  EXPECT_EQ(AttrList().Run(PushGS), 0);
  ExpectError(MaxGSLevelExceeded, GSMGR);
  // Makes the live state differ from the top level, so the first pop has something to restore.
  // Without it, a pop that restored nothing would still pass at level 29.
  ScribbleOnTheState(99);
  for (int level = kMaxGraphicsStateDepth - 1; level >= 0; --level) {
    ASSERT_EQ(AttrList().Run(PopGS), 1);
    SCOPED_TRACE(level);
    EXPECT_TRUE(SameState(CurrentJob().graphicsState, saved[level].state));
    EXPECT_EQ(LiveDash(), saved[level].dash);
    EXPECT_EQ(CurrentJob().dashState.offset, saved[level].offset);
  }
  // At depth 0 PopGS succeeds and changes nothing.
  const GraphicsState bottom = CurrentJob().graphicsState;
  EXPECT_EQ(AttrList().Run(PopGS), 1);
  EXPECT_TRUE(SameState(CurrentJob().graphicsState, bottom));
  EXPECT_EQ(LiveDash(), saved[0].dash);
}

// Looks for dash elements that stay in the store after their last holder has gone. Each round uses
// 250 elements; if PopGS did not lower the sharer count of a restored dash, they would never count
// as unshared, and 2000 rounds would pile up blocks far beyond the two allowed.
TEST_F(StateOperators, SavedDashesLeaveTheStoreWhenTheirLevelsGo) {
  for (int round = 0; round < 2000; ++round) {
    ASSERT_EQ(AttrList().ubyte_array(aLineDashStyle, std::vector<uint8_t>(100, 3)).Run(SetLineDash), 1);
    ASSERT_EQ(AttrList().Run(PushGS), 1);
    ASSERT_EQ(AttrList().ubyte_array(aLineDashStyle, std::vector<uint8_t>(150, 4)).Run(SetLineDash), 1);
    ASSERT_EQ(AttrList().Run(PushGS), 1);
    ASSERT_EQ(AttrList().Run(PopGS), 1);
    ASSERT_EQ(AttrList().Run(PopGS), 1);
    ASSERT_EQ(LiveDash(), std::vector<float>(100, 3));
  }
  EXPECT_LE(DashStoreBlockCount(), 2);
  ASSERT_EQ(AttrList().ubyte(aSolidLine, 0).Run(SetLineDash), 1);
  EXPECT_EQ(DashStoreBlockCount(), 0);
}

// PopGS refuses to run while attributes are present and returns before lowering the depth, so
// PopAllGraphicsStates has to set the count to 0 while it loops; otherwise the loop would never
// end. The count must be back at 1 afterwards.
TEST_F(StateOperators, PopAllEmptiesTheStackAndKeepsTheAttributeCount) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(AttrList().Run(PushGS), 1);
  // Installed after the pushes because PushGS refuses a non-empty attribute list as well.
  AttrList().ubyte(aROP3, 1).Install();
  EXPECT_EQ(PopAllGraphicsStates(), 1);
  EXPECT_EQ(CurrentJob().graphicsStack.depth, 0);
  EXPECT_EQ(CurrentJob().attributes.AttributeCount, 1);
  CurrentJob().attributes.AttributeCount = 0;
}

// Dirties the state first, so that each default seen afterwards comes from a reset and not from a
// new job's initial values.
TEST_F(StateOperators, LineStyleReset) {
  ScribbleOnTheState(5);
  ResetLineStyle();
  EXPECT_EQ(CurrentJob().graphicsState.lineCap, 0);
  EXPECT_EQ(CurrentJob().graphicsState.lineJoin, 0);
  EXPECT_EQ(CurrentJob().graphicsState.miterLimit, 10);
  EXPECT_EQ(CurrentJob().dashState.count, 0);
  // Clearing the count alone would not be enough: the three scribbled elements must also have left
  // the store.
  EXPECT_EQ(DashStoreBlockCount(), 0);
  // Pen width, fill mode and clip mode belong to this reset and not to the line-style one, which
  // is why they are checked only after it.
  ResetCharAttributes();
  const GraphicsState& gs = CurrentJob().graphicsState;
  EXPECT_EQ(gs.charAngle + gs.charShearX + gs.charShearY + gs.charBoldValue, 0);
  EXPECT_EQ(gs.charScaleX * gs.charScaleY, 1);
  EXPECT_EQ(gs.penWidth, 1);
  EXPECT_EQ(gs.fillMode + gs.clipMode + gs.writingMode + gs.charSubMode, 0);
}

}  // namespace
}  // namespace rm
