// The recorder's commands as the band lists hold them: words, bands, clip
// ids, brushes, groups and fills.
#include "raster/recorder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "band_page.h"
#include "band_store_fake.h"
#include "base/job_context.h"
#include "raster/band_command.h"
#include "raster/band_list_dump.h"

namespace rm {
namespace {

using rmtest::Fx;

class RecorderTest : public rmtest::BandPage {
 protected:
  void SetUp() override {
    BandPage::SetUp();
    fakes.Install();
    CurrentJob().recorder.brushId = kBrushBlack;
  }
  std::string Dump(int band) { return DumpBandList(CurrentJob().bandLists.heads[band]); }
  void ExpectValidPage() {
    for (int b = 0; b < kMaxBands; ++b)
      EXPECT_EQ(ValidateBandList(CurrentJob().bandLists.heads[b]), 1) << "band " << b << "\n" << Dump(b);
  }
  rmtest::RecorderFakes fakes;
};

TEST_F(RecorderTest, RopWordOnlyWhenItDiffersFromTheBandsCache) {
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(300), Fx(30), Fx(310)), 1);
  EXPECT_EQ(Dump(0), "RECT b=4095 (10,20) (30,40)\nROP FC\nRECT b=4095 (10,20) (30,40)\n");
  EXPECT_EQ(Dump(1), "ROP FC\nRECT b=4095 (10,300) (30,310)\n");
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 3);
  EXPECT_EQ(BandPutRop(0), 1);  // the graphics state's ROP again: 0xC0
  EXPECT_EQ(Dump(0).substr(Dump(0).rfind("ROP")), "ROP C0\n");
  ExpectValidPage();
}

TEST_F(RecorderTest, RectangleEdges) {
  struct Case {
    double x0, y0, x1, y1;
    const char* band0;
    const char* band1;
  };
  const Case cases[] = {
      {10, 20, 30, 40, "RECT b=4095 (10,20) (30,40)\n", ""},
      {10, 40, 30, 20, "", ""},                                    // bottom above top
      {30, 20, 10, 40, "", ""},                                    // right left of left
      {10.5, 20, 10.25, 40, "RECT b=4095 (10,20) (11,40)\n", ""},  // one column, rounded out
      {10, 250, 30, 256, "RECT b=4095 (10,250) (30,256)\n", ""},   // bottom exclusive
      {10, 250, 30, 257, "RECT b=4095 (10,250) (30,257)\n", "RECT b=4095 (10,250) (30,257)\n"},
      {10, 256, 30, 256, "", "RECT b=4095 (10,256) (30,256)\n"},   // no height: its top line
      {10, -600, 30, -300, "", ""},                                // above the page
      {10, -10, 30, 10, "RECT b=4095 (10,-10) (30,10)\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    DiscardPageBandLists();
    ASSERT_NE(BandPutRect(Fx(c.x0), Fx(c.y0), Fx(c.x1), Fx(c.y1)), 0);
    EXPECT_EQ(Dump(0), c.band0);
    EXPECT_EQ(Dump(1), c.band1);
    ExpectValidPage();
  }
}

// Band indices come from device lines; lines far outside the page never
// reach past the 80 band heads.
TEST_F(RecorderTest, ObjectsOutsideThePageStayWithinItsBands) {
  ASSERT_NE(BandPutRect(Fx(10), Fx(6500), Fx(30), Fx(32000)), 0);
  ASSERT_NE(BandPutRun(Fx(5), Fx(-20000), Fx(6), Fx(-30)), 0);
  ASSERT_NE(BandPutRun(Fx(5), Fx(-20000), Fx(6), Fx(20000)), 0);
  Trapezoid tz{Fx(0), Fx(40), Fx(0), Fx(40), 0, 0, 0, 0};
  ASSERT_NE(BandPutTrapezoid(&tz, Fx(-30000), Fx(30000)), 0);
  ASSERT_NE(BandPutTriangle(Fx(10), Fx(-900), Fx(20), Fx(-800), Fx(0), Fx(-800)), 0);
  for (int b = CurrentJob().device.BandCount; b < kMaxBands; ++b)
    EXPECT_EQ(CurrentJob().bandLists.heads[b].first, nullptr) << b;
  EXPECT_EQ(Dump(25).find("RUN b=4095 (5,-20000) (6,20000)") != std::string::npos, true) << Dump(25);
  EXPECT_EQ(Dump(0).find("TRIANGLE"), std::string::npos);
  ExpectValidPage();
}

TEST_F(RecorderTest, CostEstimatesSaturate) {
  CurrentJob().bandLists.heads[3].cost = INT32_MAX - 5;
  ASSERT_EQ(BandPutRect(Fx(0), Fx(768), Fx(4799), Fx(1023)), 1);
  EXPECT_EQ(CurrentJob().bandLists.heads[3].cost, INT32_MAX);
  ASSERT_EQ(BandPutRun(Fx(4000), Fx(800), Fx(0), Fx(801)), 1);  // a run to the left costs as one to the right
  EXPECT_EQ(CurrentJob().bandLists.heads[3].cost, INT32_MAX);
  const int32_t before = CurrentJob().bandLists.heads[4].cost;
  ASSERT_EQ(BandPutRun(Fx(4000), Fx(1100), Fx(0), Fx(1101)), 1);
  EXPECT_GT(CurrentJob().bandLists.heads[4].cost, before + 6);
}

TEST_F(RecorderTest, ClipIdsOfBitmaps) {
  static const uint32_t glyph = 0;
  fakes.ClipTo(100, 100, 199.5, 199.5);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  CurrentJob().recorder.paintKind = kPaintText;
  ASSERT_EQ(BandPutBitmap(Fx(120), Fx(120), Fx(130), Fx(130), &glyph), 1);  // inside
  EXPECT_EQ(CurrentJob().bandTables.clipBoxCount, 0);
  ASSERT_EQ(BandPutBitmap(Fx(90), Fx(120), Fx(110), Fx(130), &glyph), 1);   // partly outside
  ASSERT_EQ(BandPutBitmap(Fx(190), Fx(120), Fx(210), Fx(130), &glyph), 1);  // partly outside
  ASSERT_EQ(BandPutBitmap(Fx(300), Fx(120), Fx(310), Fx(130), &glyph), 1);  // outside
  EXPECT_EQ(CurrentJob().bandTables.clipBoxCount, 1);
  EXPECT_EQ(Dump(0), "GLYPH b=4095 c=4095 (120,120) @\nGLYPH b=4095 c=1 (90,120) @\nGLYPH b=4095 c=1 (190,120) @\n");
  const ClipBox* box = ClipBoxEntry(CurrentJob().bandTables.clipBoxes, 1);
  EXPECT_EQ(box->left, 100);
  EXPECT_EQ(box->top, 100);
  EXPECT_EQ(box->right, 199);
  EXPECT_EQ(box->bottom, 199);
}

TEST_F(RecorderTest, ClipBoxesFromThe4094thGoByPointer) {
  static const uint32_t stamp[4] = {};
  for (int i = 1; i <= 4100; ++i) {
    fakes.ClipTo(10, 10, 11 + i, 100);  // a new box each time; the bitmap crosses its left side
    ASSERT_EQ(fakes.PrepareClip(), 1);
    ASSERT_EQ(BandPutBitmap(Fx(0), Fx(20), Fx(40), Fx(30), stamp), 1);
  }
  EXPECT_EQ(CurrentJob().bandTables.clipBoxCount, 4100);
  BandListReader in(CurrentJob().bandLists.heads[0].first);
  for (int i = 1; i <= 4100; ++i) {
    const uint32_t w = in.Next();
    ASSERT_EQ(OpcodeOf(w), kOpBitmap);
    if (i < 4094) {
      ASSERT_EQ(ClipIdOf(w), static_cast<uint32_t>(i));
    } else {
      ASSERT_EQ(ClipIdOf(w), kClipPointer) << i;
      ASSERT_EQ(in.NextPointer<ClipBox>(), ClipBoxEntry(CurrentJob().bandTables.clipBoxes, i)) << i;
    }
    in.Skip(3);
  }
  ExpectValidPage();
}

TEST_F(RecorderTest, ExteriorClipTouchingThePageTopMakesThreeBoxes) {
  fakes.ClipTo(100, 0, 1000, 2000, true);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  EXPECT_EQ(CurrentJob().recorder.clip.kind, kBandClipBoxes);
  ASSERT_EQ(CurrentJob().recorder.clip.boxCount, 3);
  const Fixed16 three[3][4] = {{0, Fx(2000), Fx(4799), Fx(6599)},   // below
                               {0, 0, Fx(100), Fx(2000)},           // left
                               {Fx(1000), 0, Fx(4799), Fx(2000)}};  // right
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(CurrentJob().recorder.clip.boxes[i][j], three[i][j]) << i << " " << j;
  // Exterior clipping paints within the page limits.
  EXPECT_EQ(CurrentJob().recorder.clip.left, 0);
  EXPECT_EQ(CurrentJob().recorder.clip.top, 0);
  EXPECT_EQ(CurrentJob().recorder.clip.right, Fx(4799));
  EXPECT_EQ(CurrentJob().recorder.clip.bottom, Fx(6599));

  fakes.ClipTo(100, 200, 1000, 2000, true);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  ASSERT_EQ(CurrentJob().recorder.clip.boxCount, 4);
  const Fixed16 four[4][4] = {{0, 0, Fx(4799), Fx(200)},
                              {0, Fx(2000), Fx(4799), Fx(6599)},
                              {0, Fx(200), Fx(100), Fx(2000)},
                              {Fx(1000), Fx(200), Fx(4799), Fx(2000)}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(CurrentJob().recorder.clip.boxes[i][j], four[i][j]) << i << " " << j;
}

TEST_F(RecorderTest, BitmapUnderAnExteriorClipGoesInAsPieces) {
  static const uint32_t stamp[4] = {};
  fakes.ClipTo(100, 100, 200, 200, true);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  CurrentJob().recorder.paintKind = kPaintPenStamp;
  ASSERT_EQ(BandPutBitmap(Fx(150), Fx(90), Fx(250), Fx(110), stamp), 1);
  // Lines 90-100 lie above the clip (first box), 101-110 right of it (last box).
  EXPECT_EQ(Dump(0),
            "BITMAP-PIECES b=4095 n=2 (150,90) @\n"
            "  piece 90-100 x 150..250 / 150..250\n"
            "  piece 101-110 x 200..250 / 200..250\n");
  EXPECT_EQ(CurrentJob().recorder.paintKind, kPaintPenStamp);
  ExpectValidPage();
}

// Every command that names a glyph hands the glyph to its band as it is
// written, whichever writer records it: the glyph command under a clip
// rectangle, the glyph piece groups under a clip-box list, and either inside
// a raster-pattern group; in every band the glyph shows in. (Once only the
// rectangle's writer did, and only for the last band.) Pen stamps name no
// glyph.
TEST_F(RecorderTest, EveryCommandNamingAGlyphHandsItToEachOfItsBands) {
  static std::vector<std::pair<const void*, int>> notes;
  CurrentJob().recorderInputs.noteGlyphBand = [](const void* g, int band) { notes.push_back({g, band}); };
  static const uint32_t glyph[4] = {};
  struct Case {
    const char* what;
    double x0, y0, x1, y1;
    bool exterior, pattern;
    int32_t paintKind;
    std::set<int> bands;
  } cases[] = {
      {"inside a clip rectangle", 0, 0, 4000, 4000, false, false, kPaintText, {0, 1, 2}},
      {"partly outside a clip rectangle", 100, 300, 4000, 600, false, false, kPaintText, {1, 2}},
      {"under a clip-box list", 100, 300, 1000, 400, true, false, kPaintText, {0, 1, 2}},
      {"under a clip-box list, in a pattern group", 100, 300, 1000, 400, true, true, kPaintText, {0, 1, 2}},
      {"inside a clip rectangle, in a pattern group", 0, 0, 4000, 4000, false, true, kPaintText, {0, 1, 2}},
      {"a pen stamp", 100, 300, 1000, 400, true, false, kPaintPenStamp, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    notes.clear();
    fakes.ClipTo(c.x0, c.y0, c.x1, c.y1, c.exterior);
    ASSERT_EQ(fakes.PrepareClip(), 1);
    ASSERT_EQ(SetBandBrush(c.pattern ? kBrushRasterPattern : kBrushGray, 0, &fakes, 0), 1);
    CurrentJob().recorder.paintKind = c.paintKind;
    ASSERT_EQ(BandPutBitmap(Fx(150), Fx(200), Fx(250), Fx(700), glyph), 1);
    CurrentJob().recorder.paintKind = kPaintPath;
    std::set<int> bands;
    for (const auto& [g, band] : notes) {
      EXPECT_EQ(g, glyph);
      bands.insert(band);
    }
    EXPECT_EQ(bands, c.bands);
  }
  ExpectValidPage();
}

// A bitmap's pieces form a group of their own: they join no group open
// before them (even one of the same head), and nothing later joins theirs.
TEST_F(RecorderTest, BitmapPiecesKeepToTheirOwnGroup) {
  static const uint32_t stamp[4] = {};
  fakes.ClipTo(100, 100, 200, 200, true);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  const Trapezoid upright{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, Fx(10), Fx(20)};
  ASSERT_EQ(BandPutTrapezoid(&upright, Fx(5), Fx(9)), 1);
  CurrentJob().recorder.paintKind = kPaintPenStamp;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(BandPutBitmap(Fx(150), Fx(90), Fx(250), Fx(110), stamp), 1);
  CurrentJob().recorder.paintKind = kPaintPath;
  ASSERT_EQ(BandPutTrapezoid(&upright, Fx(5), Fx(9)), 1);
  const std::string pieces =
      "BITMAP-PIECES b=4095 n=2 (150,90) @\n"
      "  piece 90-100 x 150..250 / 150..250\n"
      "  piece 101-110 x 200..250 / 200..250\n";
  const std::string trapezoid = "TRAPS b=4095 n=1\n  piece 6-9 x 10..20 / 10..20\n";
  EXPECT_EQ(Dump(0), trapezoid + pieces + pieces + trapezoid);
  ExpectValidPage();
}

TEST_F(RecorderTest, TrapezoidPiecesSampleEachLineAtItsCentre) {
  struct Case {
    const char* what;
    Trapezoid tz;
    double top, bottom;
    const char* band0;
    const char* band1;
  };
  const Fixed16 one = kFixedOne;
  const Case cases[] = {
      {"upright", {Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0}, 5, 9, "TRAPS b=4095 n=1\n  piece 6-9 x 10..20 / 10..20\n", ""},
      {"fractional top and bottom", {Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0}, 5.5, 9.5,
       "TRAPS b=4095 n=1\n  piece 6-9 x 10..20 / 10..20\n", ""},
      {"slanted", {Fx(10), Fx(20), Fx(14), Fx(20), one, 0, 0, 0}, 5, 9, "TRAPS b=4095 n=1\n  piece 6-9 x 11..20 / 14..20\n", ""},
      {"fractional bottom moves back", {Fx(10), Fx(20), Fx(14.5), Fx(20), one, 0, 0, 0}, 5, 9.5,
       "TRAPS b=4095 n=1\n  piece 6-9 x 11..20 / 14..20\n", ""},
      {"within one line", {Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0}, 5.2, 5.8, "", ""},
      {"under half a pixel wide", {Fx(10), Fx(10.4), Fx(10), Fx(10.4), 0, 0, 0, 0}, 5, 9, "", ""},
      {"one line, widened only", {Fx(10), Fx(20), Fx(12), Fx(18), 2 * one, -2 * one, 0, 0}, 5.5, 6.5,
       "TRAPS b=4095 n=1\n  piece 6-6 x 10..20 / 10..20\n", ""},
      {"across a band boundary", {Fx(10), Fx(20), Fx(20), Fx(20), one, 0, 0, 0}, 250, 260,
       "TRAPS b=4095 n=1\n  piece 251-255 x 11..20 / 15..20\n", "TRAPS b=4095 n=1\n  piece 256-260 x 16..20 / 20..20\n"},
      {"left of the page", {Fx(-30), Fx(-5), Fx(-30), Fx(10), 0, 0, 0, 0}, 5, 9, "TRAPS b=4095 n=1\n  piece 6-9 x 0..0 / 0..10\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardPageBandLists();
    CloseBandPieceGroups(0, kMaxBands - 1);
    ASSERT_EQ(BandPutTrapezoid(&c.tz, Fx(c.top), Fx(c.bottom)), 1);
    EXPECT_EQ(Dump(0), c.band0);
    EXPECT_EQ(Dump(1), c.band1);
    ExpectValidPage();
  }
}

TEST_F(RecorderTest, PieceGroupsHoldAtMost4093Pieces) {
  Trapezoid tz{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0};
  for (int i = 0; i < 4094; ++i) ASSERT_EQ(BandPutTrapezoid(&tz, Fx(5), Fx(9)), 1);
  BandListReader in(CurrentJob().bandLists.heads[0].first);
  const uint32_t first = in.Next();
  EXPECT_EQ(first, CommandWord(kOpTrapezoidPieces, kBrushBlack << 12 | 4093));
  in.Skip(4093 * 5);
  EXPECT_EQ(in.Next(), CommandWord(kOpTrapezoidPieces, kBrushBlack << 12 | 1));
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 2);
  // A piece with another brush or after another command opens a new group.
  CurrentJob().recorder.brushId = kBrushWhite;
  ASSERT_EQ(BandPutTrapezoid(&tz, Fx(5), Fx(9)), 1);
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 3);
  ExpectValidPage();
}

// A piece of one line joins the open group with its top ends as its bottom
// ends, whole dots and fractions alike, cut to the page's left.
TEST_F(RecorderTest, OneLinePiecesAppendedToTheOpenGroup) {
  struct Case {
    const char* what;
    Trapezoid tz;
    double top, bottom;
    uint32_t words[5];
  };
  const Fixed16 one = kFixedOne;
  const Case cases[] = {
      {"fractional ends, widened to the line's span", {Fx(10.25), Fx(20.75), Fx(12), Fx(18), 2 * one, -2 * one, 0, 0},
       5.5, 6.5, {20u << 16 | 10, 20u << 16 | 10, PointWord(6, 6), 0x4000u << 16 | 0xC000, 0x4000u << 16 | 0xC000}},
      {"whole top moves one line's slope", {Fx(10), Fx(20), Fx(11), Fx(19), one, -one, 0, 0}, 5, 6,
       {19u << 16 | 11, 19u << 16 | 11, PointWord(6, 6), 0, 0}},
      {"left of the page", {Fx(-30), Fx(-5.5), Fx(-30), Fx(-5.5), 0, 0, 0, 0}, 5, 6, {0, 0, PointWord(6, 6), 0, 0}},
      {"in the second band", {Fx(100), Fx(300), Fx(100), Fx(300), 0, 0, 0, 0}, 299, 300,
       {300u << 16 | 100, 300u << 16 | 100, PointWord(300, 300), 0, 0}},
  };
  const Trapezoid opener{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardPageBandLists();
    CloseBandPieceGroups(0, kMaxBands - 1);
    const int band = c.top >= 256 ? 1 : 0;
    ASSERT_EQ(BandPutTrapezoid(&opener, Fx(band * 256 + 5), Fx(band * 256 + 9)), 1);
    const int32_t cost = CurrentJob().bandLists.heads[band].cost;
    ASSERT_EQ(BandPutTrapezoid(&c.tz, Fx(c.top), Fx(c.bottom)), 1);
    BandListReader in(CurrentJob().bandLists.heads[band].first);
    EXPECT_EQ(in.Next(), CommandWord(kOpTrapezoidPieces, kBrushBlack << 12 | 2));
    in.Skip(5);
    for (uint32_t w : c.words) EXPECT_EQ(in.Next(), w);
    EXPECT_EQ(CurrentJob().bandLists.heads[band].commandCount, 1);
    EXPECT_GT(CurrentJob().bandLists.heads[band].cost, cost);
    ExpectValidPage();
  }
}

// A trapezoid in one band that no open group takes opens a new top-level
// group with it: after another command, after a ROP change, with a brush
// pointer in the head, and with the head and piece fitting the band's block
// or going on into the next one. The next piece joins that group.
TEST_F(RecorderTest, FirstPieceInABandOpensItsGroup) {
  const Trapezoid first{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0};
  const Trapezoid second{Fx(30), Fx(40), Fx(30), Fx(40), 0, 0, 0, 0};
  const uint32_t firstWords[5] = {20u << 16 | 10, 20u << 16 | 10, PointWord(6, 9), 0, 0};
  const uint32_t secondWords[5] = {40u << 16 | 30, 40u << 16 | 30, PointWord(13, 13), 0, 0};
  const uint32_t rop = CommandWord(kOpRop, 0xC0);
  BrushSlot slot = nullptr;
  for (const bool byPointer : {false, true}) {
    // Words already in the block: from room for both pieces' words to
    // none left.
    for (int used = 110; used <= kBandBlockWords; ++used) {
      SCOPED_TRACE(testing::Message() << (byPointer ? "brush pointer, " : "black, ") << used << " words used");
      DiscardPageBandLists();
      CloseBandPieceGroups(0, kMaxBands - 1);
      CurrentJob().recorder.brushId = byPointer ? kBrushPointer : kBrushBlack;
      CurrentJob().recorder.brushSlot = &slot;
      SelectBand(0);
      for (int i = 0; i < used; ++i) ASSERT_EQ(BandListPutWord(rop), 1);
      CurrentJob().bandLists.heads[0].commandCount = used;
      ASSERT_EQ(BandPutTrapezoid(&first, Fx(5), Fx(9)), 1);
      ASSERT_EQ(BandPutTrapezoid(&second, Fx(12), Fx(13)), 1);
      BandListReader in(CurrentJob().bandLists.heads[0].first);
      in.Skip(static_cast<uint32_t>(used));
      EXPECT_EQ(in.Next(), CommandWord(kOpTrapezoidPieces, (byPointer ? kBrushPointer : kBrushBlack) << 12 | 2));
      if (byPointer) {
        EXPECT_EQ(in.NextPointer<BrushSlot>(), &slot);
      }
      for (uint32_t w : firstWords) EXPECT_EQ(in.Next(), w);
      for (uint32_t w : secondWords) EXPECT_EQ(in.Next(), w);
      EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, used + 1);
      ExpectValidPage();
    }
  }
  CurrentJob().recorder.brushId = kBrushBlack;
  DiscardPageBandLists();
  CloseBandPieceGroups(0, kMaxBands - 1);
  ASSERT_EQ(BandPutRect(Fx(1), Fx(2), Fx(3), Fx(4)), 1);
  ASSERT_EQ(BandPutTrapezoid(&first, Fx(5), Fx(9)), 1);
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC);
  ASSERT_EQ(BandPutTrapezoid(&first, Fx(5), Fx(9)), 1);
  ASSERT_EQ(BandPutTrapezoid(&second, Fx(12), Fx(13)), 1);
  const std::string pieces = "TRAPS b=4095 n=1\n  piece 6-9 x 10..20 / 10..20\n";
  EXPECT_EQ(Dump(0), "RECT b=4095 (1,2) (3,4)\n" + pieces +
                         "ROP FC\nTRAPS b=4095 n=2\n  piece 6-9 x 10..20 / 10..20\n  piece 13-13 x 30..40 / 30..40\n");
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 4);
  ExpectValidPage();
}

// A piece joins the band's open group only while the group's head and the
// band's ROP and mode words are those it is written under: each change
// made between the second and the third piece of a band starts a new group
// there, after the ROP or mode word it needs; with no change all three go
// into one group.
TEST_F(RecorderTest, OpenGroupTakesPiecesOnlyUnderItsOwnWords) {
  static BrushSlot slots[2] = {nullptr, nullptr};
  struct Case {
    const char* what;
    uint32_t brushId;
    uint32_t ropWord;
    void (*change)();
    const char* expected;
  };
  const std::string p6 = "  piece 6-6 x 10..20 / 10..20\n", p8 = "  piece 8-8 x 10..20 / 10..20\n",
                    p10 = "  piece 10-10 x 10..20 / 10..20\n";
  const Case cases[] = {
      {"no change", kBrushBlack, kRopWordDefault, [] {}, "TRAPS b=4095 n=3\n#6#8#10"},
      {"ROP", kBrushBlack, kRopWordDefault, [] { CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC); },
       "TRAPS b=4095 n=2\n#6#8ROP FC\nTRAPS b=4095 n=1\n#10"},
      {"black to white", kBrushBlack, kRopWordDefault, [] { CurrentJob().recorder.brushId = kBrushWhite; },
       "TRAPS b=4095 n=2\n#6#8TRAPS b=0 n=1\n#10"},
      {"another brush slot", kBrushPointer, kRopWordDefault, [] { CurrentJob().recorder.brushSlot = &slots[1]; },
       "TRAPS b=4094@ n=2\n#6#8TRAPS b=4094@ n=1\n#10"},
      {"mode word under a patterned brush", 100, kRopWordDefault,
       [] { CurrentJob().recorder.modeWord = CommandWord(kOpMode, 5 << 8 | 3); },
       "TRAPS b=100 n=2\n#6#8MODE 0503\nTRAPS b=100 n=1\n#10"},
      {"the band's caches reset", kBrushBlack, CommandWord(kOpRop, 0xFC), [] { ResetBandCaches(0); },
       "ROP FC\nTRAPS b=4095 n=2\n#6#8ROP FC\nTRAPS b=4095 n=1\n#10"},
  };
  const Trapezoid tz{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardPageBandLists();
    CloseBandPieceGroups(0, kMaxBands - 1);
    ResetBandCaches(0);
    CurrentJob().recorder.brushId = c.brushId;
    CurrentJob().recorder.brushSlot = &slots[0];
    CurrentJob().recorder.ropWord = c.ropWord;
    CurrentJob().recorder.modeWord = kModeWordDefault;
    ASSERT_EQ(BandPutTrapezoid(&tz, Fx(5), Fx(6)), 1);
    ASSERT_EQ(BandPutTrapezoid(&tz, Fx(7), Fx(8)), 1);
    c.change();
    ASSERT_EQ(BandPutTrapezoid(&tz, Fx(9), Fx(10)), 1);
    std::string expected = c.expected;
    for (const auto& [mark, piece] : {std::pair{"#10", p10}, std::pair{"#6", p6}, std::pair{"#8", p8}})
      expected.replace(expected.find(mark), std::string(mark).size(), piece);
    EXPECT_EQ(Dump(0), expected);
    ExpectValidPage();
  }
  CurrentJob().recorder.brushId = kBrushBlack;
  CurrentJob().recorder.ropWord = kRopWordDefault;
  CurrentJob().recorder.modeWord = kModeWordDefault;
}

TEST_F(RecorderTest, TrianglesAreOrderedTopRightLeft) {
  struct Case {
    double xa, ya, xb, yb, xc, yc;
    const char* dump;
  };
  const Case cases[] = {
      {50, 10, 80, 60, 20, 50, "TRIANGLE b=4095 c=4095 (50,10) (80,60) (20,50)\n"},
      {50, 10, 20, 50, 80, 60, "TRIANGLE b=4095 c=4095 (50,10) (80,60) (20,50)\n"},
      {50, 10, 50, 10, 80, 60, "TRIANGLE b=4095 c=4095 (50,10) (80,60) (50,10)\n"},
      {50, 10, 60, 10.5, 40, 10.75, "TRIANGLE b=4095 c=4095 (50,10) (60,10) (40,10)\n"},  // flat: the top's y
  };
  for (const Case& c : cases) {
    DiscardPageBandLists();
    ASSERT_EQ(BandPutTriangle(Fx(c.xa), Fx(c.ya), Fx(c.xb), Fx(c.yb), Fx(c.xc), Fx(c.yc)), 1);
    EXPECT_EQ(Dump(0), c.dump);
  }
}

TEST_F(RecorderTest, ParallelogramsOutsideOrFlatAreNotRecorded) {
  fakes.ClipTo(100, 100, 200, 200);
  ASSERT_EQ(fakes.PrepareClip(), 1);
  EXPECT_EQ(BandPutParallelogram(Fx(120), Fx(120), Fx(10), Fx(5), Fx(3), 0), 0);
  EXPECT_EQ(BandPutParallelogram(Fx(300), Fx(120), Fx(10), Fx(5), Fx(3), Fx(10)), 0);
  EXPECT_EQ(BandPutParallelogram(Fx(120), Fx(120), Fx(10), Fx(5), Fx(3), Fx(10)), 1);
  EXPECT_EQ(BandPutParallelogram(Fx(190), Fx(120), Fx(20), Fx(5), Fx(3), Fx(10)), 1);
  EXPECT_EQ(Dump(0),
            "PARALLELOGRAM b=4095 c=4095 00780000 00780000 000A0000 00050000 00030000 000A0000\n"
            "PARALLELOGRAM b=4095 c=1 00BE0000 00780000 00140000 00050000 00030000 000A0000\n");
  ExpectValidPage();
}

TEST_F(RecorderTest, BrushSelection) {
  struct Case {
    uint8_t rop;
    int gray;
    uint32_t id;
  };
  const Case cases[] = {{0xC0, 0, kBrushBlack}, {0xC0, 255, kBrushWhite}, {0x00, 100, kBrushWhite},
                        {0xFF, 100, kBrushBlack}, {0xC0, 100, 100},        {0xC0, 1, 1}};
  for (const Case& c : cases) {
    fakes.rop = c.rop;
    ASSERT_EQ(SetBandBrush(kBrushGray, c.gray, nullptr, 0), 1);
    EXPECT_EQ(CurrentJob().recorder.brushId, c.id) << "rop " << int(c.rop) << " gray " << c.gray;
  }
  EXPECT_EQ(CurrentJob().bandTables.brushCount, 254);  // the built-in cells serve the device halftone

  // A device halftone with an origin: the mode word carries it.
  fakes.rop = 0xC0;
  fakes.originSet = 1;
  ASSERT_EQ(SetBandBrush(kBrushGray, 100, nullptr, 0), 1);
  EXPECT_EQ(CurrentJob().recorder.modeWord, kModeWordDefault);  // the default cell table has origin 0
  ASSERT_EQ(BandPutRect(Fx(0), Fx(0), Fx(10), Fx(10)), 1);
  EXPECT_EQ(Dump(0), "RECT b=100 (0,0) (10,10)\n");

  // A downloaded matrix: its cell is added to the table once, and its
  // origin goes into the mode word.
  fakes.downloaded = true;
  ASSERT_EQ(SetBandBrush(kBrushGray, 100, nullptr, 2), 1);
  EXPECT_EQ(CurrentJob().recorder.brushId, 255u);
  EXPECT_EQ(CurrentJob().recorder.modeWord, CommandWord(kOpMode, 5 << 8 | 3));
  ASSERT_EQ(SetBandBrush(kBrushGray, 100, nullptr, 2), 1);
  EXPECT_EQ(CurrentJob().bandTables.brushCount, 255);
  ASSERT_EQ(fakes.storedReferences.size(), 1u);
  EXPECT_EQ(fakes.storedReferences[0].second, 255u);
  ASSERT_EQ(BandPutRect(Fx(0), Fx(0), Fx(10), Fx(10)), 1);
  EXPECT_EQ(Dump(0), "RECT b=100 (0,0) (10,10)\nMODE 0503\nRECT b=255 (0,0) (10,10)\n");
  EXPECT_EQ(*BrushTableSlot(CurrentJob().bandTables.brushTable, 255), fakes.downloadedCell);

  // From id 4094 on the brush goes by its table slot.
  while (CurrentJob().bandTables.brushCount < 4093) ASSERT_NE(AddBrushPattern(fakes.downloadedCell, nullptr), 0);
  fakes.downloadedReference = 0;
  ASSERT_EQ(SetBandBrush(kBrushGray, 100, nullptr, 2), 1);
  EXPECT_EQ(CurrentJob().recorder.brushId, kBrushPointer);
  EXPECT_EQ(CurrentJob().recorder.brushSlot, BrushTableSlot(CurrentJob().bandTables.brushTable, 4094));
  EXPECT_EQ(fakes.downloadedReference, reinterpret_cast<uintptr_t>(CurrentJob().recorder.brushSlot));
  ASSERT_EQ(SetBandBrush(kBrushGray, 100, nullptr, 2), 1);  // the slot is cached
  EXPECT_EQ(CurrentJob().bandTables.brushCount, 4094);
  EXPECT_EQ(CurrentJob().recorder.brushSlot, BrushTableSlot(CurrentJob().bandTables.brushTable, 4094));
  ExpectValidPage();
}

TEST_F(RecorderTest, BrushTableStartsWithThePagePhasesAndTheBuiltInCells) {
  CurrentJob().page.PatternPhaseY = 7;
  CurrentJob().page.HalftonePhaseX = 9;
  CurrentJob().page.HalftonePhaseY = 11;
  ASSERT_EQ(InitBrushTable(), 1);
  EXPECT_EQ(CurrentJob().bandTables.brushTable->patternPhaseY, 7);
  EXPECT_EQ(CurrentJob().bandTables.brushTable->halftonePhaseX, 9);
  EXPECT_EQ(CurrentJob().bandTables.brushTable->halftonePhaseY, 11);
  EXPECT_EQ(CurrentJob().bandTables.brushTable->halftonePhaseX2, 9);
  EXPECT_EQ(CurrentJob().bandTables.brushTable->halftonePhaseX3, 9u);
  for (int id : {1, 128, 254})
    EXPECT_EQ(*BrushTableSlot(CurrentJob().bandTables.brushTable, id), CurrentJob().recorderInputs.builtInPattern(id - 1));
  CurrentJob().page.PatternPhaseY = CurrentJob().page.HalftonePhaseX = CurrentJob().page.HalftonePhaseY = 0;
}

TEST_F(RecorderTest, BrushPointerStraddlingABlockReadsBackIntact) {
  const uint32_t rop = CommandWord(kOpRop, 0xC0);
  SelectBand(0);
  for (int i = 0; i < 124; ++i) ASSERT_EQ(BandListPutWord(rop), 1);
  CurrentJob().bandLists.heads[0].commandCount = 124;
  BrushSlot slot = nullptr;
  CurrentJob().recorder.brushId = kBrushPointer;
  CurrentJob().recorder.brushSlot = &slot;
  ASSERT_EQ(BandPutRect(Fx(1), Fx(2), Fx(3), Fx(4)), 1);  // command word in slot 125, pointer in 126 and the next block
  BandListReader in(CurrentJob().bandLists.heads[0].first);
  in.Skip(124);
  EXPECT_EQ(in.Next(), CommandWord(kOpRectangle, kBrushPointer));
  EXPECT_EQ(in.NextPointer<BrushSlot>(), &slot);
  EXPECT_EQ(in.Next(), PointWord(1, 2));
  EXPECT_EQ(in.Next(), PointWord(3, 4));
  ExpectValidPage();
}

TEST_F(RecorderTest, ImageFillFlushesItsBandAfter2001Rectangles) {
  ASSERT_EQ(BeginImageBands(Fx(0), Fx(0), Fx(100), Fx(10)), 1);
  CurrentJob().recorder.imageFill = 1;
  for (int i = 0; i < 2001; ++i) ASSERT_EQ(BandPutRect(Fx(i % 100), Fx(1), Fx(i % 100), Fx(1)), 1);
  EXPECT_EQ(fakes.renderCalls, 1);
  ASSERT_EQ(fakes.rendered[0].size(), 1u);
  EXPECT_EQ(fakes.rendered[0][0].substr(0, 16), "FILL b=4095 n=20");
  ASSERT_EQ(BandPutRect(Fx(7), Fx(2), Fx(8), Fx(3)), 1);
  EXPECT_EQ(Dump(0), "STORED-BAND @\nFILL b=4095 n=1\n  RECT b=4095 (7,2) (8,3)\n");
  EXPECT_EQ(CurrentJob().recorder.imageFill, 1);
  ExpectValidPage();
}

// The fill a flush opens again after the stored band carries the fill's own
// brush, the one remembered when the image began, in its command word and
// in the brush pointer that follows a brush id of 4094: never the brush of
// the rectangle recorded last. Words that disagree make the player read a
// pointer that is not there, or a pointer as the entry count.
TEST_F(RecorderTest, ResumedImageFillCarriesItsOwnBrushWords) {
  BrushSlot fillSlot = nullptr, rectSlot = nullptr;
  struct Case {
    const char* what;
    uint32_t fillBrush, rectBrush;
  } cases[] = {
      {"fill by pointer, rectangles by id", kBrushPointer, 40},
      {"fill by id, rectangles by pointer", 17, kBrushPointer},
      {"both by pointer, other slots", kBrushPointer, kBrushPointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiscardPageBandLists();
    fakes.renderCalls = 0;
    CurrentJob().recorder.brushId = c.fillBrush;
    CurrentJob().recorder.brushSlot = &fillSlot;
    ASSERT_EQ(BeginImageBands(Fx(0), Fx(0), Fx(100), Fx(10)), 1);
    CurrentJob().recorder.imageFill = 1;
    CurrentJob().recorder.brushId = c.rectBrush;
    CurrentJob().recorder.brushSlot = &rectSlot;
    for (int i = 0; i < 2001; ++i) ASSERT_EQ(BandPutRect(Fx(i % 100), Fx(1), Fx(i % 100), Fx(1)), 1);
    ASSERT_EQ(fakes.renderCalls, 1);
    ASSERT_EQ(BandPutRect(Fx(7), Fx(2), Fx(8), Fx(3)), 1);
    ExpectValidPage();
    BandListReader in(CurrentJob().bandLists.heads[0].first);
    ASSERT_EQ(OpcodeOf(in.Next()), kOpStoredBand);
    in.Skip(2);
    EXPECT_EQ(in.Next(), CommandWord(kOpImageFill, c.fillBrush));
    if (c.fillBrush == kBrushPointer) EXPECT_EQ(in.NextPointer<BrushSlot>(), &fillSlot);
    EXPECT_EQ(in.NextU64(), 1u) << "the entry count";
    EXPECT_EQ(in.Next(), CommandWord(kOpRectangle, c.rectBrush));
    if (c.rectBrush == kBrushPointer) EXPECT_EQ(in.NextPointer<BrushSlot>(), &rectSlot);
    EXPECT_EQ(in.Next(), PointWord(7, 2));
    CurrentJob().recorder.imageFill = 0;
  }
}

TEST_F(RecorderTest, ImageFillTakesRectanglesAndPiecesAsEntries) {
  CurrentJob().recorder.brushId = 17;
  ASSERT_EQ(InitBrushTable(), 1);
  ASSERT_EQ(BeginImageBands(Fx(0), Fx(250), Fx(100), Fx(260)), 1);
  CurrentJob().recorder.imageFill = 1;
  CurrentJob().recorder.brushId = 40;
  ASSERT_EQ(BandPutRect(Fx(3), Fx(252), Fx(5), Fx(253)), 1);
  Trapezoid tz{Fx(10), Fx(20), Fx(10), Fx(20), 0, 0, 0, 0};
  ASSERT_EQ(BandPutTrapezoid(&tz, Fx(252), Fx(254)), 1);
  ASSERT_EQ(BandPutTrapezoid(&tz, Fx(252), Fx(254)), 1);
  ASSERT_EQ(BandPutRect(Fx(3), Fx(258), Fx(5), Fx(258)), 1);
  EXPECT_EQ(Dump(0),
            "FILL b=17 n=2\n"
            "  RECT b=40 (3,252) (5,253)\n"
            "  TRAPS b=40 n=2\n"
            "    piece 253-254 x 10..20 / 10..20\n"
            "    piece 253-254 x 10..20 / 10..20\n");
  EXPECT_EQ(Dump(1), "FILL b=17 n=1\n  RECT b=40 (3,258) (5,258)\n");
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 1);
  ExpectValidPage();
}

// Under a raster pattern an image fill opens in a group of its own, whose
// word count covers the fill's command word only; later commands of the
// pattern brush follow in the group body.
TEST_F(RecorderTest, ImageFillUnderARasterPattern) {
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(BeginImageBands(Fx(0), Fx(10), Fx(100), Fx(20)), 1);
  CurrentJob().recorder.imageFill = 1;
  CurrentJob().recorder.brushId = kBrushPointer;  // no pointers inside groups
  ASSERT_EQ(BandPutRect(Fx(3), Fx(12), Fx(5), Fx(13)), 1);
  ASSERT_EQ(BandPutRect(Fx(3), Fx(14), Fx(5), Fx(15)), 1);
  CurrentJob().recorder.imageFill = 0;
  ASSERT_EQ(BandPutRect(Fx(30), Fx(12), Fx(50), Fx(13)), 1);
  EXPECT_EQ(Dump(0),
            "GROUP words=4 (0,10) (100,20) @\n"
            "  FILL b=4095 n=2\n"
            "    RECT b=4094 (3,12) (5,13)\n"
            "    RECT b=4094 (3,14) (5,15)\n"
            "  RECT b=4094 (30,12) (50,13)\n");
  ExpectValidPage();
}

TEST_F(RecorderTest, ScanLineRunsUnderARasterPatternShareOneGroupPerBand) {
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(CurrentJob().recorder.groupRecording, 1);
  for (int i = 0; i < 3; ++i) {
    const double x = 100 + 10 * i, y = 200 + 40 * i;
    ASSERT_EQ(OpenGroupInBands(Fx(x), Fx(y), Fx(x + 5), Fx(y + 20)), 1);
    ASSERT_EQ(BandPutRect(Fx(x), Fx(y), Fx(x + 5), Fx(y + 20)), 1);
  }
  // Band 0 ends at line 255: the second run lies in both bands, the third
  // in band 1 alone.
  EXPECT_EQ(Dump(0),
            "GROUP words=6 (100,200) (115,260) @\n"
            "  RECT b=4095 (100,200) (105,220)\n"
            "  RECT b=4095 (110,240) (115,260)\n");
  EXPECT_EQ(Dump(1),
            "GROUP words=6 (110,240) (125,300) @\n"
            "  RECT b=4095 (110,240) (115,260)\n"
            "  RECT b=4095 (120,280) (125,300)\n");
  EXPECT_EQ(fakes.pattern.use.lowestBand, 0);
  EXPECT_EQ(fakes.pattern.use.highestBand, 1);
  EXPECT_EQ(fakes.pattern.use.bandsLeft, 2);
  ExpectValidPage();

  // A brush that cannot be realized fails and records no group.
  fakes.realizeResult = 0;
  EXPECT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 0);
  EXPECT_EQ(CurrentJob().recorder.groupRecording, 0);
}

// One realization serves every fill of the same pattern placement: its
// count must cover each group header any of them wrote, or it would be freed
// while groups still wait to play.
TEST_F(RecorderTest, SharedRealizationCountsTheGroupsOfEveryFill) {
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(PutGroupHeader(Fx(10), Fx(20), Fx(300), Fx(600)), 1);  // bands 0-2
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(PutGroupHeader(Fx(10), Fx(300), Fx(40), Fx(310)), 1);  // band 1
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(OpenGroupInBands(Fx(100), Fx(200), Fx(105), Fx(260)), 1);  // bands 0-1
  ASSERT_EQ(OpenGroupInBands(Fx(100), Fx(210), Fx(105), Fx(230)), 1);  // widens band 0's group
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(BeginImageBands(Fx(0), Fx(10), Fx(100), Fx(20)), 1);  // band 0
  int headers = 0;
  for (int b = 0; b < 4; ++b) {
    const std::string d = Dump(b);
    for (size_t at = d.find("GROUP"); at != std::string::npos; at = d.find("GROUP", at + 1)) ++headers;
  }
  EXPECT_EQ(headers, 7);
  EXPECT_EQ(fakes.pattern.use.bandsLeft, headers);
  ExpectValidPage();
}

TEST_F(RecorderTest, PathGroupsCarryTheBoxAndCountTheirBody) {
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xF0);
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(PutGroupHeader(Fx(10), Fx(20), Fx(300), Fx(600)), 1);
  EXPECT_EQ(fakes.pattern.use.bandsLeft, 3);
  Trapezoid tz{Fx(10), Fx(300), Fx(10), Fx(300), 0, 0, 0, 0};
  ASSERT_EQ(BandPutTrapezoid(&tz, Fx(20), Fx(30)), 1);
  ASSERT_EQ(BandPutTrapezoid(&tz, Fx(30), Fx(40)), 1);
  EXPECT_EQ(Dump(0),
            "ROP F0\n"
            "GROUP words=11 (10,20) (300,600) @\n"
            "  TRAPS b=4095 n=2\n"
            "    piece 21-30 x 10..300 / 10..300\n"
            "    piece 31-40 x 10..300 / 10..300\n");
  EXPECT_EQ(Dump(2), "ROP F0\nGROUP words=0 (10,20) (300,600) @\n");
  ExpectValidPage();
}

// An image band recorded while a pattern group is open in its band joins
// the group: a changed ROP goes into the group body, no mode word is
// written, and the group stays open for what the pattern brush paints next.
// A ROP word at the top level would end the group there, and the band would
// drop every later command of the brush.
TEST_F(RecorderTest, ImageBandInsideAnOpenGroupKeepsTheGroupOpen) {
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(PutGroupHeader(Fx(10), Fx(20), Fx(300), Fx(100)), 1);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  fakes.rop = 0xCC;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xCC);
  CurrentJob().recorder.modeWord = CommandWord(kOpMode, 0x0305);
  CurrentJob().recorder.brushId = 17;
  ImageNode node{};
  node.kind = 1;
  ASSERT_EQ(BandPutImageNode(0, &node, 6), 1);
  ASSERT_EQ(BandPutRect(Fx(50), Fx(20), Fx(60), Fx(40)), 1);
  EXPECT_EQ(Dump(0),
            "GROUP words=10 (10,20) (300,100) @\n"
            "  RECT b=4095 (10,20) (30,40)\n"
            "  ROP CC\n"
            "  IMAGE-BAND b=17 @\n"
            "  RECT b=17 (50,20) (60,40)\n");
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 1);
  EXPECT_EQ(node.references, 1u);
  ExpectValidPage();

  // Outside a group both words go to the top level as before.
  ASSERT_EQ(SetBandBrush(kBrushGray, 128, nullptr, 2), 1);
  fakes.rop = 0xFC;
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC);
  ASSERT_EQ(BandPutImageNode(1, &node, 6), 1);
  EXPECT_EQ(Dump(1).substr(0, 7), "ROP FC\n") << Dump(1);
  EXPECT_NE(Dump(1).find("IMAGE-BAND"), std::string::npos) << Dump(1);
}

// A group body about to pass the 24 bits of its operand is closed and a
// fresh group with the same box and pattern takes the command.
TEST_F(RecorderTest, GroupBodyNeverSpillsIntoTheOpcode) {
  ASSERT_EQ(SetBandBrush(kBrushRasterPattern, 0, &fakes, 0), 1);
  ASSERT_EQ(PutGroupHeader(Fx(10), Fx(20), Fx(300), Fx(100)), 1);
  uint32_t* header = CurrentJob().recorder.bands[0].groupHeader;
  *header = CommandWord(kOpGroup, kMaxGroupBodyWords - 2);  // as if that much had been recorded
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  EXPECT_EQ(*header, CommandWord(kOpGroup, kMaxGroupBodyWords - 2));
  EXPECT_NE(CurrentJob().recorder.bands[0].groupHeader, header);
  EXPECT_EQ(*CurrentJob().recorder.bands[0].groupHeader, CommandWord(kOpGroup, 3));
  EXPECT_EQ(CurrentJob().bandLists.heads[0].commandCount, 2);
  EXPECT_EQ(fakes.pattern.use.bandsLeft, 2);
}

TEST_F(RecorderTest, BandRenderedEarlyStartsAgainFromTheDefaultCaches) {
  CurrentJob().recorder.ropWord = CommandWord(kOpRop, 0xFC);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  ASSERT_EQ(FlushBands(0, 0), 1);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  EXPECT_EQ(Dump(0), "STORED-BAND @\nROP FC\nRECT b=4095 (10,20) (30,40)\n");
  EXPECT_EQ(CurrentJob().bandLists.heads[0].cost, 3);
  ExpectValidPage();
}

TEST_F(RecorderTest, ClosedPageHandsOverOnlyTheBandsWithLists) {
  ASSERT_EQ(BandPutRect(Fx(10), Fx(20), Fx(30), Fx(40)), 1);
  ASSERT_EQ(BandPutRect(Fx(10), Fx(1300), Fx(30), Fx(1310)), 1);
  ASSERT_EQ(InitBrushTable(), 1);
  PageBandLists record;
  TakePageBandLists(&record);
  for (int b = 0; b < kMaxBands; ++b) {
    const bool has = b == 0 || b == 5;
    EXPECT_EQ(record.firstBlock[b] != nullptr, has) << b;
    EXPECT_EQ(record.commandCount[b], has ? 1 : 0) << b;
    EXPECT_EQ(CurrentJob().bandLists.heads[b].first, nullptr);
  }
  EXPECT_NE(record.brushTable, nullptr);
  EXPECT_EQ(record.pageCounter, CurrentJob().recorder.pageCounter);
  EXPECT_EQ(CurrentJob().bandTables.brushTable, nullptr);
  FreePageBandLists(&record);

  // A blank page frees its tables at once.
  ASSERT_EQ(InitBrushTable(), 1);
  TakePageBandLists(&record);
  EXPECT_EQ(record.brushTable, nullptr);
  EXPECT_EQ(record.pageCounter, 0);
  EXPECT_EQ(MemoryBudget, kMemoryBudgetStart);
}

}  // namespace
}  // namespace rm
