// The band player on hand-built lists, in a band of 64 pixels (lines 256 to
// 511), against the pixels each list must paint.
#include "raster/band_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "band_lists.h"
#include "band_page.h"
#include "base/allocator.h"
#include "base/job_context.h"
#include "codecs/packed_band.h"
#include "codecs/small_bitmap.h"
#include "job/layer_inputs.h"
#include "raster/glyph_record.h"
#include "row_bits.h"

namespace rm {
namespace {

using rmtest::Cmd;
using rmtest::Pt;
using rmtest::PixelRun;
using rmtest::TestList;

constexpr int kTop = 256, kBottom = 511;
// Words of 32 pixels, so 2 words make the 64 columns that Play passes as the band's width. The two
// must change together.
constexpr uint32_t kRowWords = 2;

// A list gets the address of the whole struct, and the head is given no pointer to the rows, so
// `rows` must stay directly behind `head`.
struct TestGlyph {
  GlyphRecord head{};
  uint32_t rows[3] = {0xF0000000u, 0x90000000u, 0xF0000000u};  // a 4 x 3 box, 8 pixels wide
  TestGlyph() {
    head.width = 8;
    head.height = 3;
  }
};

// Plays a hand-built list and turns the band into a set of {line, column} pixels, so that a test
// states its result as runs of black pixels. A test that needs patterns points `brushes` at its
// own table, and frees it and puts null back before it ends.
class BandPlayer : public rmtest::BandPage {
 protected:
  // The group tests put a function of their own into the job's rendererInputs, which belong to the
  // job and not to the test, so they are reset before the base class tears down.
  void TearDown() override {
    ResetRendererInputs();
    BandPage::TearDown();
  }
  // Plays the list into a clear 64-pixel band (or over `start`) and returns
  // the black pixels.
  std::set<rmtest::Pixel> Play(TestList& list, BandRenderer& r = CurrentJob().renderers.store, int expectResult = 1,
                               const std::vector<uint32_t>* start = nullptr) {
    // Clearing first keeps the pixels of an earlier playback out of the result, as several tests
    // call Play more than once. A `start` band replaces the cleared one whole, so it must have the
    // same kRowWords * kBandLines words.
    bitmap.assign(kRowWords * kBandLines, 0);
    if (start) bitmap = *start;
    const int result = r.PlayBandList(kTop, kBottom, 0, 64, kRowWords, list.count(), list.Blocks(), bitmap.data(),
                                      brushes, clips);
    // A wrong result is recorded but the pixels are still returned, so a test can also check what
    // a list painted before it stopped.
    EXPECT_EQ(result, expectResult);
    return rmtest::BlackPixels(bitmap, kRowWords, kTop);
  }
  // Kept after Play returns, for tests that compare whole words with the band instead of pixels.
  std::vector<uint32_t> bitmap;
  BrushTableBlock* brushes = nullptr;
  // Null in every playback here: a glyph with a clip box of its own names it by address in the
  // list.
  ClipBoxBlock* clips = nullptr;
};

// One table of lists and the pixels they paint (black brush, ROP 0xC0 unless
// the list says otherwise).
TEST_F(BandPlayer, ListsPaintTheirPixels) {
  static TestGlyph glyph;
  static ClipBox farBox{40, 300, 63, 310};
  static ClipBox cutBox{32, 0, 33, 511};
  const uint32_t rect = Cmd(kOpRectangle, kBrushBlack), run = Cmd(kOpRun, kBrushBlack);
  // The brush sits above the low 12 bits of the command word, which hold the number of pieces; the
  // cases therefore write traps | 1 or traps | 2.
  const uint32_t traps = Cmd(kOpTrapezoidPieces, kBrushBlack << 12);
  // Packs a trapezoid piece into its five words. Bit 31 of the first word says whether the right
  // column is painted, which leaves 15 bits for the top right x; the casts to uint16_t keep the
  // sign bits of a negative left x out of the upper half. piece(10, 15, 10, 15, 320, 320, true)
  // begins with 0x800F000A, and with `include` false its last column is 14.
  auto piece = [](int lt, int rt, int lb, int rb, int top, int bottom, bool include) {
    return std::vector<uint32_t>{(include ? 0x80000000u : 0) | static_cast<uint32_t>(rt & 0x7FFF) << 16 | static_cast<uint16_t>(lt),
                                 static_cast<uint32_t>(static_cast<uint16_t>(rb)) << 16 | static_cast<uint16_t>(lb),
                                 Pt(top, bottom), 0, 0};
  };
  // `pixels` holds runs {line, first column, last column} with both columns included. `build`
  // fills an empty list, so no case sees words of another.
  struct Case {
    const char* name;
    std::function<void(TestList&)> build;
    std::vector<PixelRun> pixels;
  };
  const Case cases[] = {
      {"a count of 0 paints nothing", [](TestList&) {}, {}},
      {"rectangle with x1 = x0 + 1 paints one column", [&](TestList& l) { l.Add({rect, Pt(5, 266), Pt(6, 268)}); },
       {{266, 5, 5}, {267, 5, 5}}},
      {"rectangle with x1 = x0 paints column x0", [&](TestList& l) { l.Add({rect, Pt(7, 266), Pt(7, 267)}); }, {{266, 7, 7}}},
      {"rectangle with y1 = y0 paints line y0", [&](TestList& l) { l.Add({rect, Pt(3, 276), Pt(9, 276)}); }, {{276, 3, 8}}},
      {"rectangle reaching below the band paints through its last line",
       [&](TestList& l) { l.Add({rect, Pt(0, 506), Pt(2, 556)}); },
       {{506, 0, 1}, {507, 0, 1}, {508, 0, 1}, {509, 0, 1}, {510, 0, 1}, {511, 0, 1}}},
      {"rectangle starting above the band starts at its first line",
       [&](TestList& l) { l.Add({rect, Pt(0, 246), Pt(2, 258)}); }, {{256, 0, 1}, {257, 0, 1}}},
      {"rectangle wider than the row is cut to it", [&](TestList& l) { l.Add({rect, Pt(-20, 261), Pt(200, 262)}); },
       {{261, 0, 63}}},
      {"rectangle whose right lies left of its left paints nothing",
       [&](TestList& l) { l.Add({rect, Pt(10, 256), Pt(5, 259)}); }, {}},
      {"run on one line paints between its x values in either order",
       [&](TestList& l) { l.Add({run, Pt(20, 286), Pt(10, 286)}); }, {{286, 10, 20}}},
      {"slanted run", [&](TestList& l) { l.Add({run, Pt(0, 296), Pt(4, 300)}); },
       {{296, 0, 1}, {297, 1, 2}, {298, 2, 3}, {299, 3, 4}, {300, 4, 4}}},
      {"slanted run given bottom point first", [&](TestList& l) { l.Add({run, Pt(4, 300), Pt(0, 296)}); },
       {{296, 0, 1}, {297, 1, 2}, {298, 2, 3}, {299, 3, 4}, {300, 4, 4}}},
      {"slanted run from above the band continues where it crosses the top",
       [&](TestList& l) { l.Add({run, Pt(0, 252), Pt(8, 260)}); },
       {{256, 4, 5}, {257, 5, 6}, {258, 6, 7}, {259, 7, 8}, {260, 8, 8}}},
      {"steep run", [&](TestList& l) { l.Add({run, Pt(10, 306), Pt(11, 309)}); },
       {{306, 10, 10}, {307, 10, 10}, {308, 10, 10}, {309, 10, 11}}},
      {"run far outside the row is cut to it", [&](TestList& l) { l.Add({run, Pt(-3000, 310), Pt(3000, 310)}); },
       {{310, 0, 63}}},
      {"vertical piece of zero width without the right column paints nothing",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(12, 12, 12, 12, 316, 318, false)) l.Words({w}); }, {}},
      {"vertical piece of zero width with the right column paints it",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(12, 12, 12, 12, 316, 318, true)) l.Words({w}); },
       {{316, 12, 12}, {317, 12, 12}, {318, 12, 12}}},
      {"vertical piece leaves out its right column",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(10, 15, 10, 15, 320, 320, false)) l.Words({w}); },
       {{320, 10, 14}}},
      {"slanted line of zero width paints one column",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(20, 20, 23, 23, 326, 329, false)) l.Words({w}); },
       {{326, 20, 20}, {327, 21, 21}, {328, 22, 22}, {329, 23, 23}}},
      {"slanted lines whose left lies left of the row are not painted",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(-3, 5, -1, 5, 336, 337, false)) l.Words({w}); }, {}},
      {"slanted piece running past the row's right end is cut to it",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(50, 60, 50, 70, 380, 382, true)) l.Words({w}); },
       {{380, 50, 60}, {381, 50, 63}, {382, 50, 63}}},
      {"slanted piece whose left crosses into the row paints from the first line inside",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(-2, 5, 2, 5, 386, 390, true)) l.Words({w}); },
       {{388, 0, 5}, {389, 1, 5}, {390, 2, 5}}},
      {"piece lines outside the band are dropped",
       [&](TestList& l) { l.Add({traps | 1}); for (uint32_t w : piece(1, 3, 1, 3, 506, 600, false)) l.Words({w}); },
       {{506, 1, 2}, {507, 1, 2}, {508, 1, 2}, {509, 1, 2}, {510, 1, 2}, {511, 1, 2}}},
      {"two pieces in one group",
       [&](TestList& l) {
         // The command's count of 2 must match the pieces added, whose five words each follow one
         // another without a gap.
         l.Add({traps | 2});
         for (uint32_t w : piece(0, 2, 0, 2, 340, 340, false)) l.Words({w});
         for (uint32_t w : piece(4, 6, 4, 6, 341, 341, false)) l.Words({w});
       },
       {{340, 0, 1}, {341, 4, 5}}},
      {"glyph inside the page clip",
       [&](TestList& l) { l.Add({Cmd(kOpGlyph, kBrushBlack << 12 | kClipInside), Pt(30, 346)}).Pointer(&glyph); },
       {{346, 30, 33}, {347, 30, 30}, {347, 33, 33}, {348, 30, 33}}},
      {"glyph wholly outside its clip box paints nothing",
       [&](TestList& l) { l.Add({Cmd(kOpGlyph, kBrushBlack << 12 | kClipPointer)}).Pointer(&farBox).Words({Pt(30, 346)}).Pointer(&glyph); },
       {}},
      {"glyph cut by its clip box",
       [&](TestList& l) { l.Add({Cmd(kOpGlyph, kBrushBlack << 12 | kClipPointer)}).Pointer(&cutBox).Words({Pt(30, 346)}).Pointer(&glyph); },
       {{346, 32, 33}, {347, 33, 33}, {348, 32, 33}}},
      {"glyph reaching into the band from above",
       [&](TestList& l) { l.Add({Cmd(kOpGlyph, kBrushBlack << 12 | kClipInside), Pt(60, 254)}).Pointer(&glyph); },
       {{256, 60, 63}}},
      {"ROP word: only its low byte counts",
       [&](TestList& l) { l.Add({rect, Pt(0, 350), Pt(8, 351)}).Add({Cmd(kOpRop, 0xFFFF00)}).Add({rect, Pt(2, 350), Pt(4, 351)}); },
       {{350, 0, 1}, {350, 4, 7}}},
      {"white brush under 0xC0 clears", [&](TestList& l) {
         // Under 0xC0 the white brush writes zeros, so columns 3 and 4 lose the black painted just
         // before, and columns 0..2 and 5..7 stay.
         l.Add({rect, Pt(0, 356), Pt(8, 357)}).Add({Cmd(kOpRectangle, kBrushWhite), Pt(3, 356), Pt(5, 357)});
       },
       {{356, 0, 2}, {356, 5, 7}}},
      {"a group paints with its tile and its ROP word holds after it", [&](TestList& l) {
         // Body: ROP 0x66 (XOR) and a rectangle, 4 words.
         l.Add({Cmd(kOpGroup, 4), Pt(0, 360), Pt(20, 370)}).Pointer(nullptr);
         l.Words({Cmd(kOpRop, 0x66), Cmd(kOpRectangle, 0), Pt(0, 360), Pt(10, 361)});
         // The group has left columns 0..9 black. XOR over 5..14 clears 5..9 and blackens 10..14;
         // had the ROP gone back to 0xC0 after the group, 0..14 would be black.
         l.Add({rect, Pt(5, 360), Pt(15, 361)});  // XOR under a black brush
       },
       {{360, 0, 4}, {360, 10, 14}}},
  };
  for (const Case& c : cases) {
    TestList list;
    c.build(list);
    // The same list is played by both renderers, which must agree on every case. Play clears the
    // band in between, so the second result owes nothing to the first.
    for (BandRenderer* r : {&CurrentJob().renderers.store, &CurrentJob().renderers.print}) {
      const auto got = Play(list, *r);
      const auto want = rmtest::PixelsOf(c.pixels);
      // EXPECT and not ASSERT: a failing case prints its name and both pixel sets, and the cases
      // after it still run.
      EXPECT_EQ(got, want) << c.name << (r == &CurrentJob().renderers.print ? " (print-time)" : "")
                           << "\n got:" << rmtest::Describe(got) << "\nwant:" << rmtest::Describe(want);
    }
  }
}

TEST_F(BandPlayer, EveryBandStartsUnderRopC0) {
  TestList first;
  // ROP 0x00 gives zero whatever the brush and the band hold, so this rectangle leaves nothing.
  first.Add({Cmd(kOpRop, 0x00)}).Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 256), Pt(4, 257)});
  EXPECT_TRUE(Play(first).empty());
  TestList second;
  second.Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 256), Pt(4, 257)});
  // The same renderer plays the second list, which has no ROP word. Were the ROP 0x00 of the first
  // playback still in force, the set would be empty.
  EXPECT_EQ(Play(second), rmtest::PixelsOf({{256, 0, 3}}));
}

TEST_F(BandPlayer, MalformedListsStopWithResultZero) {
  TestList unknown;
  // 0x12 stands where a command is expected and is refused. The rectangle before it stays painted,
  // and the one at column 8 after it is not reached.
  unknown.Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 256), Pt(4, 257)}).Add({Cmd(0x12, 0)}).Add({Cmd(kOpRectangle, kBrushBlack), Pt(8, 256), Pt(9, 257)});
  EXPECT_EQ(Play(unknown, CurrentJob().renderers.store, 0), rmtest::PixelsOf({{256, 0, 3}}));
  TestList pastTheChain;  // a command word whose words lie past the last block
  // 41 rectangles of 3 words make 123 words, so the trapezoid command is the 124th. It announces
  // one piece, but none of the piece's five words is added.
  for (int i = 0; i < 41; ++i) pastTheChain.Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 256), Pt(4, 257)});
  pastTheChain.Add({Cmd(kOpTrapezoidPieces, kBrushBlack << 12 | 1)});  // 124 words: the piece runs off the block
  Play(pastTheChain, CurrentJob().renderers.store, 0);
  TestList badGroup;  // a body count that ends inside a command
  // A count of 2 takes in the rectangle's command word and its first point, and leaves its second
  // point outside the body.
  badGroup.Add({Cmd(kOpGroup, 2), Pt(0, 256), Pt(9, 260)}).Pointer(nullptr).Words({Cmd(kOpRectangle, 0), Pt(0, 256), Pt(4, 257)});
  Play(badGroup, CurrentJob().renderers.store, 0);
}

// Patterns: built-in cells take their rows from PatternPhaseY, patterns
// added to the page from the mode word's phases; slanted runs by line alone.
TEST_F(BandPlayer, PatternRowsAndPhases) {
  // A cell of 4 rows, one word wide: row r has column r set in each 8 columns.
  uint32_t cell[4 + 4] = {1, 1, 4, 32, 0x80808080u, 0x40404040u, 0x20202020u, 0x10101010u};
  // ModuleAlloc is followed by ClearBytes, so that the slots not set here, the link to a next
  // block and the phases start as zero.
  auto* table = static_cast<BrushTableBlock*>(ModuleAlloc(sizeof(BrushTableBlock)));
  ClearBytes(table, sizeof(BrushTableBlock));
  // Slot i of the first block is id i + 1. The second block begins with id 255, so the first one
  // serves ids 1 to 254.
  table->slots[4] = cell;    // id 5: a built-in cell
  auto* second = static_cast<BrushTableBlock*>(ModuleAlloc(sizeof(BrushTableBlock)));
  ClearBytes(second, sizeof(BrushTableBlock));
  table->next = second;
  second->slots[0] = cell;   // id 255: a page pattern
  // Differs from the y phases set by the mode words below, so a brush that followed the wrong one
  // of the two rules would show other rows.
  table->patternPhaseY = 1;
  brushes = table;
  // Column c of line y shows cell row r iff c mod 8 == r.
  auto rowAt = [](int line, int columnsFrom, int xa, int xb, int r) {
    std::vector<PixelRun> out;
    // Adds a pixel for each column of xa..xb where cell row r is set once the cell starts at
    // `columnsFrom`. The second modulo keeps the remainder positive left of the start: column 0
    // with a start of 3 gives -3, then 5. Row 3 with that start shows at columns 6 and 14.
    for (int c = xa; c <= xb; ++c)
      if (((c - columnsFrom) % 8 + 8) % 8 == r) out.push_back({line, c, c});
    return out;
  };
  auto join = [](std::vector<PixelRun> a, const std::vector<PixelRun>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  {
    SCOPED_TRACE("built-in cell: row (PatternPhaseY + y) mod H, columns by the mode word's x phase");
    TestList l;
    l.Add({Cmd(kOpMode, 0x0203)}).Add({Cmd(kOpRectangle, 5), Pt(0, 258), Pt(16, 260)});
    // Line 258: row (1 + 258) mod 4 = 3; line 259: row 0. x phase 3.
    EXPECT_EQ(Play(l), rmtest::PixelsOf(join(rowAt(258, 3, 0, 15, 3), rowAt(259, 3, 0, 15, 0))));
  }
  {
    SCOPED_TRACE("page pattern: row (H - y phase + y) mod H");
    TestList l;
    l.Add({Cmd(kOpMode, 0x0100)}).Add({Cmd(kOpRectangle, 255), Pt(0, 258), Pt(16, 260)});
    // y phase 1: line 258 row (4 - 1 + 258) mod 4 = 1; line 259 row 2.
    EXPECT_EQ(Play(l), rmtest::PixelsOf(join(rowAt(258, 0, 0, 15, 1), rowAt(259, 0, 0, 15, 2))));
  }
  {
    SCOPED_TRACE("slanted run from above the band: its first row is the band top mod H");
    TestList l;
    l.Add({Cmd(kOpRun, 5), Pt(0, 252), Pt(40, 262)});
    const auto got = Play(l);
    // s = 4: line 256 spans x 16..20, row 256 mod 4 = 0: column 16 only.
    EXPECT_TRUE(got.count({256, 16}));
    EXPECT_FALSE(got.count({256, 17}));
    EXPECT_TRUE(got.count({258, 26}));  // line 258: x 24..28, row 2
  }
  {
    SCOPED_TRACE("after a group the brush selected before it is selected again");
    TestList l;
    l.Add({Cmd(kOpRectangle, 5), Pt(0, 258), Pt(16, 259)});
    // A body of 0 words paints nothing, yet the group still comes between two rectangles with the
    // same brush number. The second must show the cell's rows again, not the group's tile.
    l.Add({Cmd(kOpGroup, 0), Pt(0, 300), Pt(1, 300)}).Pointer(nullptr);
    l.Add({Cmd(kOpRectangle, 5), Pt(0, 259), Pt(16, 260)});
    EXPECT_EQ(Play(l), rmtest::PixelsOf(join(rowAt(258, 0, 0, 15, 3), rowAt(259, 0, 0, 15, 0))));
  }
  {
    SCOPED_TRACE("brush 4094: a new slot reference selects again");
    uint32_t solid[5] = {1, 1, 1, 32, 0xFFFFFFFFu};
    // The list holds the address of a slot, and the slot the address of a cell, so both must
    // outlive the playback.
    BrushSlot slotA = cell, slotB = solid;
    TestList l;
    l.Add({Cmd(kOpRectangle, kBrushPointer)}).Pointer(&slotA).Words({Pt(0, 260), Pt(16, 261)});
    l.Add({Cmd(kOpRectangle, kBrushPointer)}).Pointer(&slotB).Words({Pt(0, 261), Pt(16, 262)});
    // Slot A is a page pattern (anchored): row (4 - 0 + 260) mod 4 = 0.
    EXPECT_EQ(Play(l), rmtest::PixelsOf(join(rowAt(260, 0, 0, 15, 0), {{261, 0, 15}})));
  }
  // Play hands `brushes` to the renderer, so the member must not go on pointing at a table that is
  // about to be freed.
  brushes = nullptr;
  FreeBrushTable(table);
}

// Every list played with the vector loops and with the per-word reference
// gives the same band.
TEST_F(BandPlayer, VectorLoopsMatchTheReferenceOnWholeLists) {
  // The fixed seed gives the same list on each run. Every draw shifts the ones after it, so adding
  // or removing one changes the rest of the list.
  std::mt19937 rng(42);
  uint32_t cell3[4 + 3 * 24];
  // A cell starts with its kind, words a row, rows and pixels a row; the rows follow from word 4.
  // This one is 3 words wide, so it repeats on whole words.
  cell3[0] = 1, cell3[1] = 3, cell3[2] = 24, cell3[3] = 96;
  for (int i = 0; i < 72; ++i) cell3[4 + i] = rng();
  uint32_t cellPx[4 + 2 * 5];
  // 40 pixels a row in 2 words: the cell repeats after a word and a quarter, so its copies start
  // at changing bit positions, and 24 bits of each row's second word lie past its width.
  cellPx[0] = 2, cellPx[1] = 2, cellPx[2] = 5, cellPx[3] = 40;
  for (int i = 0; i < 10; ++i) cellPx[4 + i] = rng();
  auto* table = static_cast<BrushTableBlock*>(ModuleAlloc(sizeof(BrushTableBlock)));
  ClearBytes(table, sizeof(BrushTableBlock));
  table->slots[0] = cell3;
  table->slots[1] = cellPx;
  struct BigGlyph {
    GlyphRecord head{};
    uint32_t rows[9 * 40];
  };
  static BigGlyph big;
  // 283 pixels in 9 words, so the last word of a row carries 5 random bits past the glyph's width,
  // which both kinds of loop must treat alike.
  big.head.width = 9 * 32 - 5;
  big.head.height = 40;
  for (uint32_t& w : big.rows) w = rng();

  const uint32_t rowWords = 64;
  TestList list;
  for (int i = 0; i < 300; ++i) {
    // Ids 1 and 2 are the two cells put into slots 0 and 1 above; 0 and 4095 name no filled slot
    // of the table.
    const uint32_t brush = std::vector<uint32_t>{0, 4095, 1, 2}[rng() % 4];
    if (rng() % 5 == 0) list.Add({Cmd(kOpRop, rng() & 0xFF)});
    if (rng() % 7 == 0) list.Add({Cmd(kOpMode, rng() & 0xFFFF)});
    // x1 can reach 2047 + 1799 = 3846 in a row of 2048 pixels, and y1 can reach 530 in a band that
    // ends at 511, so cutting at the right and at the bottom is exercised. Equal corners also
    // occur.
    const int x0 = static_cast<int>(rng() % 2048), x1 = x0 + static_cast<int>(rng() % 1800);
    const int y0 = 256 + static_cast<int>(rng() % 256), y1 = y0 + static_cast<int>(rng() % 20);
    switch (rng() % 4) {
      case 0: list.Add({Cmd(kOpRectangle, brush), Pt(x0, y0), Pt(x1, y1)}); break;
      case 1: list.Add({Cmd(kOpRun, brush), Pt(x0, y0), Pt(x1, y1)}); break;
      case 2: list.Add({Cmd(kOpGlyph, brush << 12 | kClipInside), Pt(x0, y0)}).Pointer(&big); break;
      case 3: {
        // Trapezoid pieces, upright and slanted, some reaching past the
        // band's lines or the row's columns.
        const uint32_t count = 1 + rng() % 5;
        list.Add({Cmd(kOpTrapezoidPieces, brush << 12 | count)});
        for (uint32_t k = 0; k < count; ++k) {
          const int lt = x0 - 50 + static_cast<int>(rng() % 100), rt = lt + static_cast<int>(rng() % 1500);
          // An upright piece keeps the x of both edges and has zeros in its last two words;
          // otherwise each bottom x moves by -60..59 and those words are random.
          const bool upright = rng() % 2 == 0;
          const int lb = upright ? lt : lt - 60 + static_cast<int>(rng() % 120);
          const int rb = upright ? rt : rt - 60 + static_cast<int>(rng() % 120);
          // Tops run from 250 to 511 and a piece adds up to 11 lines, so some pieces begin above
          // the band and some end below it.
          const int top = 250 + static_cast<int>(rng() % 262), bottom = top + static_cast<int>(rng() % 12);
          const uint32_t fractions = upright ? 0 : static_cast<uint32_t>(rng());
          list.Words({(rng() % 2 ? 0x80000000u : 0) | static_cast<uint32_t>(rt & 0x7FFF) << 16 | static_cast<uint16_t>(lt),
                      static_cast<uint32_t>(static_cast<uint16_t>(rb)) << 16 | static_cast<uint16_t>(lb), Pt(top, bottom),
                      fractions, upright ? 0 : static_cast<uint32_t>(rng())});
        }
        break;
      }
    }
  }
  std::vector<uint32_t> reference, fast;
  for (bool ref : {true, false}) {
    std::vector<uint32_t>& out = ref ? reference : fast;
    out.assign(rowWords * kBandLines, 0);
    // Both passes begin with the same uneven words. ROPs that read the band would hide differences
    // if it began all white or all black.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint32_t>(i * 2654435761u);
    CurrentJob().renderers.store.referenceSpans = ref;
    EXPECT_EQ(CurrentJob().renderers.store.PlayBandList(kTop, kBottom, 0, 2048, rowWords, list.count(), list.Blocks(),
                                                        out.data(), table, nullptr),
              1);
  }
  // The renderer belongs to the job and keeps this switch between playbacks, so it is put back for
  // whatever plays next.
  CurrentJob().renderers.store.referenceSpans = false;
  // This shows that the two ways agree, not that either is right; the tests with written-out
  // pixels cover the latter.
  EXPECT_EQ(reference, fast);
  FreeBrushTable(table);
}

// An image band node of six black rows (lines 256..261), 31 columns wide,
// over `rows`.
ImageNode BlackPiecesNode(uint32_t (&rows)[6]) {
  for (uint32_t& r : rows) r = ~0u;
  ImageNode node{};
  node.kind = 1;
  // The last column is leftX + width, so with a leftX of 0 this reaches column 31 and takes in the
  // whole word.
  node.width = 31;
  node.rows = 6;
  node.firstLine = 256;
  // The node just points at the caller's array, which must live as long as the node is played.
  node.data = rows;
  return node;
}

TEST_F(BandPlayer, ImageExecutors) {
  DeviceRecord device{};
  DeviceRecord* saved = CurrentJob().deviceRecord;
  // The blocks below change resolutionMode on this local record between playbacks, and the job's
  // own record is put back at the end.
  CurrentJob().deviceRecord = &device;
  {
    SCOPED_TRACE("image band: the node's columns of its lines, words aligned");
    uint32_t rows[6] = {0x12345678u, 0x9ABCDEF0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xA5A5A5A5u, 0x5A5A5A5Au};
    ImageNode node{};
    node.kind = 1;
    node.leftX = 10;
    node.width = 50;  // columns 10..60
    // Word columns count from the page's left edge, so the data is not shifted by leftX: column c
    // is bit c of the row, and columns 0..9 of the stored rows are simply not painted.
    node.firstWordColumn = 0;
    node.lastWordColumn = 1;
    node.rows = 3;
    node.firstLine = 261;
    node.data = rows;
    TestList l;
    l.Add({Cmd(kOpImageBand, kBrushBlack)}).Pointer(&node);
    std::set<rmtest::Pixel> want;
    for (int line = 261; line <= 263; ++line)
      for (int c = 10; c <= 60; ++c)
        if (rmtest::RowBit(rows + 2 * (line - 261), c)) want.insert({line, c});
    EXPECT_EQ(Play(l), want);
  }
  for (int mode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "image pieces under ROP 0xCC, resolution mode " << mode);
    device.resolutionMode = static_cast<uint8_t>(mode);
    uint32_t rows[6];
    ImageNode node = BlackPiecesNode(rows);
    TestList l;
    // 0xCC is the ROP under which the bottom of a piece is extended, by as many lines as the
    // resolution mode says.
    l.Add({Cmd(kOpRop, 0xCC)});
    l.Add({Cmd(kOpImagePieces, kBrushBlack << 12 | 2)}).Pointer(&node);
    l.Words({Pt(0, 7), Pt(0, 7), Pt(256, 258)});    // lines 256..258, one or two more
    l.Words({Pt(8, 9), Pt(8, 9), Pt(259, 260)});    // never past the node's last row
    std::vector<PixelRun> runs;
    for (int line = 256; line <= 258 + mode; ++line) runs.push_back({line, 0, 7});
    for (int line = 259; line <= std::min(260 + mode, 261); ++line) runs.push_back({line, 8, 9});
    EXPECT_EQ(Play(l), rmtest::PixelsOf(runs));
    TestList plain;  // other ROPs: no extension
    plain.Add({Cmd(kOpImagePieces, kBrushBlack << 12 | 1)}).Pointer(&node).Words({Pt(0, 7), Pt(0, 7), Pt(256, 258)});
    EXPECT_EQ(Play(plain), rmtest::PixelsOf({{256, 0, 7}, {257, 0, 7}, {258, 0, 7}}));
  }
  // With a black brush the upper four bits of the code decide. 0xCC copies the source, 0x66 is
  // XOR, and 0x8E, whose upper half is 1000, leaves black where source and band are both black.
  for (uint8_t code : {0xCC, 0x66, 0x8E}) {
    SCOPED_TRACE(testing::Message() << "image pieces over a black band under ROP " << int(code)
                                    << ": the node's columns of its own words and rows, piece by piece");
    // Rows of one word, the node's word 1 (columns 32..63), the node itself
    // columns 20..60 on lines 257..260.
    uint32_t rows[4] = {0x12345678u, 0x9ABCDEF0u, 0xF00FA55Au, 0x0F0F3C3Cu};
    ImageNode node{};
    node.kind = 1;
    node.leftX = 20;
    node.width = 40;
    // The one word stored for a row is the page's word 1, so although the node begins at column
    // 20, it has dots for columns 32..60 alone, and column c is bit c - 32.
    node.firstWordColumn = 1;
    node.lastWordColumn = 1;
    node.rows = 4;
    node.firstLine = 257;
    node.data = rows;
    struct Piece {
      int l, r, top, bottom;
    };
    // The first piece is larger than the node on all sides, the next two lie inside it and overlap
    // the first, and the last ends at column 31, left of the stored word, so it must change
    // nothing.
    const Piece pieces[] = {{10, 63, 250, 266}, {40, 45, 260, 260}, {33, 34, 258, 260}, {0, 31, 257, 260}};
    TestList l;
    l.Add({Cmd(kOpRop, code)});
    l.Add({Cmd(kOpImagePieces, kBrushBlack << 12 | 4)}).Pointer(&node);
    for (const Piece& p : pieces) l.Words({Pt(p.l, p.r), Pt(p.l, p.r), Pt(p.top, p.bottom)});
    // Each pixel the pieces reach, in order: bit 4 + 2 S + D of the code
    // (every piece ends on or past the node's last row, so no ROP reaches
    // further).
    std::vector<uint32_t> ones(kRowWords * kBandLines, ~0u), want = ones;
    for (const Piece& p : pieces)
      for (int line = std::max(p.top, 257); line <= std::min(p.bottom, 260); ++line)
        for (int c = std::max({p.l, 20, 32}); c <= std::min(p.r, 60); ++c) {
          const int s = rmtest::RowBit(rows + (line - 257), c - 32);
          const int d = rmtest::RowBit(want.data() + (line - kTop) * kRowWords, c);
          // For 0x66 with s = 1 and d = 1 the bit number is 4 + 2 + 1 = 7, which is 0 in 0x66, so
          // the pixel turns white.
          rmtest::SetRowBit(want.data() + (line - kTop) * kRowWords, c, (code >> (4 + 2 * s + d)) & 1);
        }
    EXPECT_EQ(Play(l, CurrentJob().renderers.store, 1, &ones), rmtest::BlackPixels(want, kRowWords, kTop));
  }
  {
    SCOPED_TRACE("stored rows replace what lies below them whatever the ROP; a narrow node fills its own width");
    // For stored bands and strips the width counts words, not columns as in the image nodes above.
    auto rawNode = [](uint16_t width, uint16_t rows, uint16_t firstLine, uint32_t* data) {
      ImageNode n{};
      n.width = width;
      n.rows = rows;
      n.firstLine = firstLine;
      n.data = data;
      return n;
    };
    uint32_t narrow[2] = {0x80000001u, 0x00000000u};
    uint32_t strip[2] = {0xF0000000u, 0x0000000Fu};
    ImageNode stored = rawNode(1, 2, 300, narrow), strips = rawNode(2, 1, 400, strip);
    TestList l;
    l.Add({Cmd(kOpRop, 0x66)}).Add({Cmd(kOpStoredBand, 0)}).Pointer(&stored).Add({Cmd(kOpImageStrip, 0)}).Pointer(&strips);
    const std::vector<uint32_t> ones(kRowWords * kBandLines, ~0u);
    const auto got = Play(l, CurrentJob().renderers.store, 1, &ones);
    // 0x80000001 sets columns 0 and 31. Under the XOR in force a black band would show the
    // opposite, with those two columns white and column 1 black.
    EXPECT_TRUE(got.count({300, 0}) && got.count({300, 31}) && !got.count({300, 1}));
    EXPECT_TRUE(!got.count({301, 0}) && got.count({301, 32}));  // word 1 is left alone
    EXPECT_TRUE(got.count({400, 0}) && !got.count({400, 4}) && got.count({400, 63}) && !got.count({400, 59}));
    EXPECT_TRUE(got.count({399, 5}) && got.count({401, 5}));
  }
  {
    SCOPED_TRACE("a packed stored band decodes into the band");
    device.resolutionMode = 2;
    std::vector<uint32_t> band(kRowWords * kBandLines);
    std::mt19937 rng(4);
    // Random words with two zero words between them, so the band holds both noise and blank
    // stretches.
    for (size_t i = 0; i < band.size(); i += 3) band[i] = rng();
    std::vector<uint8_t> packed(PackedBandBound(band.size() * 4));
    const size_t size = PackBandBitmap(packed.data(), packed.size(), reinterpret_cast<const uint8_t*>(band.data()),
                                       band.size() * 4, 1);
    ASSERT_GT(size, 0u);
    ImageNode node{};
    node.width = kRowWords;
    node.rows = kBandLines;
    node.firstLine = kTop;
    // The true packed size, not the bound the buffer was given: the decoder is told where the data
    // ends, which is what the cut-short playback below relies on.
    node.packedSize = static_cast<uint32_t>(size);
    node.packFormat = kPackedBandFormat;
    node.data = packed.data();
    TestList l;
    l.Add({Cmd(kOpStoredBand, 0)}).Pointer(&node);
    Play(l);
    EXPECT_EQ(bitmap, band);
    node.packedSize = static_cast<uint32_t>(size - 1);  // data cut short: reported
    Play(l, CurrentJob().renderers.store, 0);
  }
  CurrentJob().deviceRecord = saved;
}

// A page table holding `cell` as id 5 (built-in) with the given phases.
BrushTableBlock* TableWithCell(const uint32_t* cell, uint16_t patternPhaseY, uint16_t phaseX, uint16_t phaseY) {
  auto* table = static_cast<BrushTableBlock*>(ModuleAlloc(sizeof(BrushTableBlock)));
  ClearBytes(table, sizeof(BrushTableBlock));
  table->slots[4] = cell;
  table->patternPhaseY = patternPhaseY;
  // The three x phases get one value, so the tests do not depend on which of them a brush reads.
  table->halftonePhaseX = table->halftonePhaseX2 = phaseX;
  table->halftonePhaseX3 = phaseX;
  table->halftonePhaseY = phaseY;
  return table;
}

// Column 0 is the top bit of the first word: column 33 is bit 30 of words[1]. Both xa and xb are
// included.
std::set<rmtest::Pixel> WordPixels(int line, const uint32_t* words, int xa, int xb) {
  std::set<rmtest::Pixel> out;
  for (int c = xa; c <= xb; ++c)
    if ((words[c / 32] >> (31 - c % 32)) & 1) out.insert({line, c});
  return out;
}

std::set<rmtest::Pixel> Join(std::set<rmtest::Pixel> a, const std::set<rmtest::Pixel>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The test for a multiple of 32 avoids a shift by 32, which is undefined in C++.
// RotateRight(0x0000FFFF, 4) is 0xF0000FFF.
uint32_t RotateRight(uint32_t v, uint32_t r) { return r % 32 ? (v >> r % 32) | (v << (32 - r % 32)) : v; }

// A packed pen stamp: the head, then its small-bitmap code.
struct PackedStamp {
  // The alignment lets the first bytes be read as a StampBitmap; 256 bytes remain for the code.
  alignas(16) uint8_t bytes[sizeof(StampBitmap) + 256] = {};
  const StampBitmap* head() const { return reinterpret_cast<const StampBitmap*>(bytes); }
  // Packs `rows` (one word a row) of width pixels; false when it does not fit.
  bool Set(int width, const std::vector<uint32_t>& rows) {
    StampBitmap h{static_cast<int16_t>(width), static_cast<int16_t>(rows.size()), 1, 0, 0};
    size_t size = 0;
    // The code goes directly behind the room kept for the head. Its size is known only after
    // packing, so the head is copied in last, and a failed call leaves the old head in place.
    if (!PackSmallBitmap(width, static_cast<int>(rows.size()), rows.data(), bytes + sizeof h, sizeof bytes - sizeof h,
                         &size))
      return false;
    h.codeBytes = static_cast<uint32_t>(size);
    std::memcpy(bytes, &h, sizeof h);
    return true;
  }
};

// Looks at all 32 bits of a row without knowing the stamp's width, so `rows` must have no bits set
// past that width.
std::set<rmtest::Pixel> StampPixels(const std::vector<uint32_t>& rows, int x, int y) {
  std::set<rmtest::Pixel> out;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < 32; ++c)
      if ((rows[r] >> (31 - c)) & 1) out.insert({y + static_cast<int>(r), x + c});
  return out;
}

// A packed stamp's expanded rows serve every command of one playback that
// names it, and no later playback: a stamp changed in place between two
// playbacks paints its new rows. More stamps than the playback keeps still
// paint each its own rows.
TEST_F(BandPlayer, PackedStampsPaintTheirOwnRowsInEveryPlayback) {
  const uint32_t stampCmd = Cmd(kOpBitmap, kBrushBlack << 12 | kClipInside);
  const std::vector<uint32_t> ring = {0x70000000u, 0xF8000000u, 0xD8000000u, 0xF8000000u, 0x70000000u};
  const std::vector<uint32_t> bar = {0xFFF00000u, 0xFFF00000u};
  {
    SCOPED_TRACE("one stamp at three places, then changed in place");
    PackedStamp stamp;
    ASSERT_TRUE(stamp.Set(5, ring));
    TestList l;
    for (int x : {0, 20, 40}) l.Add({stampCmd, Pt(x, 300)}).Pointer(stamp.head());
    std::set<rmtest::Pixel> want;
    for (int x : {0, 20, 40}) want.merge(StampPixels(ring, x, 300));
    EXPECT_EQ(Play(l), want);
    // The list is not rebuilt: it still names the same address, where a stamp of 12 x 2 now
    // replaces one of 5 x 5. Rows kept from the first playback would paint rings again.
    ASSERT_TRUE(stamp.Set(12, bar));
    std::set<rmtest::Pixel> again;
    for (int x : {0, 20, 40}) again.merge(StampPixels(bar, x, 300));
    EXPECT_EQ(Play(l), again);
  }
  {
    SCOPED_TRACE("more stamps than are kept, each played twice");
    constexpr int kStamps = StampRowsCache::kEntries + 3;
    // Sized once and not grown, because the list keeps the addresses of the stamps' heads.
    std::vector<PackedStamp> stamps(kStamps);
    std::vector<std::vector<uint32_t>> rows(kStamps);
    TestList l;
    std::set<rmtest::Pixel> want;
    for (int i = 0; i < kStamps; ++i) {
      // Stamp i has column i on its first line and columns i and i + 1 on its second, so rows
      // taken from another stamp show as shifted pixels. The stamps stand 4 lines apart and do not
      // overlap.
      rows[i] = {0x80000000u >> i, 0xC0000000u >> i};  // a different shape each
      ASSERT_TRUE(stamps[i].Set(32, rows[i]));
      l.Add({stampCmd, Pt(0, 260 + 4 * i)}).Pointer(stamps[i].head());
      want.merge(StampPixels(rows[i], 0, 260 + 4 * i));
    }
    // By now more different stamps have been played than the cache has entries, so at least three
    // have lost their place and must be expanded again.
    for (int i = 0; i < kStamps; ++i) {
      l.Add({stampCmd, Pt(32, 260 + 4 * i)}).Pointer(stamps[i].head());
      want.merge(StampPixels(rows[i], 32, 260 + 4 * i));
    }
    EXPECT_EQ(Play(l), want);
  }
}

// Group bodies: the tile is P for every form, by the tile rule.
TEST_F(BandPlayer, GroupsPaintWithTheirTile) {
  static uint32_t tileRows[4] = {0xF0F0F0F0u, 0x12345678u, 0x0F0F0F0Fu, 0x9ABCDEF0u};  // 2 rows of 2 words
  static GroupTile tile;
  // Plays the body with the test's own tile instead of one made from a pattern. The tile is static
  // so that a lambda without captures can reach it, and each block sets it before it plays.
  CurrentJob().rendererInputs.playStoredCommands = [](BandRenderer& r, RealizedPattern*, int32_t, int32_t, int32_t, int32_t,
                                           uint32_t words) { return r.PlayGroupBody(tile, words); };
  static TestGlyph glyph;
  // `words` is the length of the body in words, which the caller appends next. The null pointer
  // stands in the place of the group's pattern.
  auto group = [](TestList& l, uint32_t words) { l.Add({Cmd(kOpGroup, words), Pt(0, 256), Pt(63, 511)}).Pointer(nullptr); };
  {
    SCOPED_TRACE("tiled: word w takes tile word w mod stride, line y tile row y mod height");
    tile = GroupTile{tileRows, 2, 2, 1, 0, 0};
    TestList l;
    group(l, 3);
    l.Words({Cmd(kOpRectangle, 0), Pt(0, 300), Pt(64, 302)});
    EXPECT_EQ(Play(l), Join(WordPixels(300, tileRows, 0, 63), WordPixels(301, tileRows + 2, 0, 63)));
  }
  {
    SCOPED_TRACE("box mode: word w takes tile word w - box left word, line y row y - box top");
    tile = GroupTile{tileRows, 2, 2, 0, 301, 1};
    TestList l;
    group(l, 3);
    l.Words({Cmd(kOpRectangle, 0), Pt(0, 301), Pt(64, 302)});
    const uint32_t swapped[2] = {tileRows[1], tileRows[0]};  // word 0 shows tile word 1 (mod the stride)
    EXPECT_EQ(Play(l), WordPixels(301, swapped, 0, 63));
  }
  {
    SCOPED_TRACE("a glyph in a group: the tile where the glyph has dots, under 0xC0");
    tile = GroupTile{tileRows, 2, 2, 1, 0, 0};
    TestList l;
    // A pointer counts as two words: the command, the point and the glyph's address make 4.
    group(l, 4);
    l.Words({Cmd(kOpGlyph, kClipInside), Pt(30, 300)}).Pointer(&glyph);
    std::set<rmtest::Pixel> want;
    for (int r = 0; r < 3; ++r)
      for (int c = 30; c < 34; ++c) {
        const bool g = (glyph.rows[r] >> (31 - (c - 30))) & 1;
        // The tile is read at the page column and the glyph at its own. The glyph covers columns
        // 30..33, so it also crosses from tile word 0 to word 1.
        const bool p = (tileRows[2 * ((300 + r) % 2) + c / 32] >> (31 - c % 32)) & 1;
        if (g && p) want.insert({300 + r, c});
      }
    EXPECT_EQ(Play(l), want);
  }
  {
    SCOPED_TRACE("image pieces in a group keep their lines under ROP 0xCC");
    static uint32_t ones[2] = {~0u, ~0u};
    tile = GroupTile{ones, 1, 1, 1, 0, 0};
    DeviceRecord device{};
    device.resolutionMode = 2;  // the main executor would reach two lines further
    DeviceRecord* saved = CurrentJob().deviceRecord;
    CurrentJob().deviceRecord = &device;
    uint32_t rows[6];
    ImageNode node = BlackPiecesNode(rows);
    TestList l;
    group(l, 7);  // the ROP word, the command with its node pointer, one piece
    l.Words({Cmd(kOpRop, 0xCC), Cmd(kOpImagePieces, 1)}).Pointer(&node).Words({Pt(0, 7), Pt(0, 7), Pt(256, 258)});
    EXPECT_EQ(Play(l), rmtest::PixelsOf({{256, 0, 7}, {257, 0, 7}, {258, 0, 7}}));
    CurrentJob().deviceRecord = saved;
  }
  {
    SCOPED_TRACE("an image fill in a group: the fill's count and entries lie outside the group's count");
    tile = GroupTile{tileRows, 2, 2, 1, 0, 0};
    TestList l;
    // The body's single word is the fill's command word.
    group(l, 1);
    l.Words({Cmd(kOpImageFill, 0), 2, 0});
    l.Words({Cmd(kOpRectangle, kBrushBlack), Pt(0, 300), Pt(63, 300)});   // S all ones: P
    l.Words({Cmd(kOpRectangle, kBrushWhite), Pt(0, 301), Pt(63, 301)});   // S zero: nothing under 0xC0
    l.Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 310), Pt(2, 311)});        // play continues after the group
    EXPECT_EQ(Play(l), Join(WordPixels(300, tileRows, 0, 63), rmtest::PixelsOf({{310, 0, 1}})));
  }
}

// A thin parallelogram inside a group is drawn in the thin form, as outside
// one (the general form would break thin strokes under a raster-pattern
// pen apart): AY just below 1.5 lines, X 30, Y 300, A (1, AY), B (0, 10).
TEST_F(BandPlayer, ThinParallelogramsInGroupsTakeTheThinForm) {
  static uint32_t ones[2] = {~0u, ~0u};
  static GroupTile tile;
  tile = GroupTile{ones, 1, 1, 1, 0, 0};
  CurrentJob().rendererInputs.playStoredCommands = [](BandRenderer& r, RealizedPattern*, int32_t, int32_t, int32_t, int32_t,
                                           uint32_t words) { return r.PlayGroupBody(tile, words); };
  // Coordinates are in 1/65536 of a pixel, so kAY is 98303 / 65536, a little under 1.5. The
  // corners are (30, 300), (31, 301.5), (30, 310) and (31, 311.5).
  constexpr uint32_t kX = 30u << 16, kY = 300u << 16, kAX = 1u << 16, kAY = 0x17FFF, kBX = 0, kBY = 10u << 16;
  // The thin form's first line to the middle of A, its last line at the
  // bottom corner; the general form's last line spans both columns.
  std::vector<PixelRun> thin = {{300, 30, 30}}, general = {{300, 30, 30}};
  for (int y = 301; y <= 310; ++y) thin.push_back({y, 30, 31}), general.push_back({y, 30, 31});
  thin.push_back({311, 31, 31});
  general.push_back({311, 30, 31});
  // Guards the test itself: if the two forms painted the same pixels, the checks below could not
  // tell which was used.
  ASSERT_NE(rmtest::PixelsOf(thin), rmtest::PixelsOf(general));
  TestList grouped;
  // The body is the command word and its six coordinates, 7 words.
  grouped.Add({Cmd(kOpGroup, 7), Pt(0, 256), Pt(63, 511)}).Pointer(nullptr);
  grouped.Words({Cmd(kOpParallelogram, kClipInside), kX, kY, kAX, kAY, kBX, kBY});
  EXPECT_EQ(Play(grouped), rmtest::PixelsOf(thin)) << "in a group";
  TestList plain;
  plain.Add({Cmd(kOpParallelogram, (kBrushBlack << 12) | kClipInside), kX, kY, kAX, kAY, kBX, kBY});
  EXPECT_EQ(Play(plain), rmtest::PixelsOf(thin)) << "outside a group";
}

// Image fills: each rectangle's own brush is the source, the fill's brush the
// pattern; both corners are included.
TEST_F(BandPlayer, ImageFillRectanglesTakeTheirBrushAsSource) {
  uint32_t cell[4 + 2] = {1, 1, 2, 32, 0xFF000000u, 0x0000FFFFu};
  // The phases are a pattern row phase of 0, an x phase of 4 and a y phase of 1. Sources follow
  // the last two and the fill's own brush the first, so mixing them up shows.
  brushes = TableWithCell(cell, 0, 4, 1);
  {
    SCOPED_TRACE("white and black sources under a black fill brush");
    TestList l;
    l.Add({Cmd(kOpRectangle, kBrushBlack), Pt(0, 300), Pt(64, 302)});
    l.Add({Cmd(kOpImageFill, kBrushBlack), 3, 0});
    l.Words({Cmd(kOpRectangle, kBrushWhite), Pt(2, 300), Pt(5, 300)});
    l.Words({Cmd(kOpRectangle, kBrushBlack), Pt(2, 302), Pt(5, 303)});
    l.Words({Cmd(kOpTrapezoidPieces, 1), 40 << 16 | 30, 40 << 16 | 30, Pt(305, 305), 0, 0});  // pieces under the fill's brush
    EXPECT_EQ(Play(l), rmtest::PixelsOf({{300, 0, 1}, {300, 6, 63}, {301, 0, 63}, {302, 2, 5}, {303, 2, 5}, {305, 30, 39}}));
  }
  {
    SCOPED_TRACE("a patterned source under a solid brush: its first word, rotated by the page's x phase");
    TestList l;
    l.Add({Cmd(kOpRop, 0xCC)});
    l.Add({Cmd(kOpImageFill, kBrushBlack), 1, 0});
    l.Words({Cmd(kOpRectangle, 5), Pt(0, 300), Pt(63, 301)});
    // Line y takes cell row (y + halftone phase y 1) mod 2.
    const uint32_t r300[2] = {RotateRight(cell[5], 4), RotateRight(cell[5], 4)};
    const uint32_t r301[2] = {RotateRight(cell[4], 4), RotateRight(cell[4], 4)};
    EXPECT_EQ(Play(l), Join(WordPixels(300, r300, 0, 63), WordPixels(301, r301, 0, 63)));
  }
  {
    SCOPED_TRACE("a patterned source under a patterned brush: P from the brush, S unrotated");
    TestList l;
    l.Add({Cmd(kOpImageFill, 5), 1, 0});  // 0xC0: P and S
    l.Words({Cmd(kOpRectangle, 5), Pt(0, 300), Pt(63, 300)});
    // Brush row (PatternPhaseY 0 + 300) mod 2 = 0; source row (300 + 1) mod 2 = 1.
    const uint32_t both[2] = {cell[4] & cell[5], cell[4] & cell[5]};
    // 0xFF000000 and 0x0000FFFF share no bit, so nothing is expected. A source rotated by 4 would
    // be 0xF0000FFF and would blacken the first four columns of each word.
    EXPECT_EQ(Play(l), WordPixels(300, both, 0, 63));
  }
  FreeBrushTable(brushes);
  brushes = nullptr;
}

// Patterns wider than any fixed buffer: a kind-1 cell of 100 words.
TEST_F(BandPlayer, WidePatternRowsPaintInPlace) {
  std::vector<uint32_t> cell(4 + 100);
  // One row of 3200 pixels, which the 6400 pixel band shows twice.
  cell[0] = 1, cell[1] = 100, cell[2] = 1, cell[3] = 3200;
  std::mt19937 rng(6);
  for (int i = 0; i < 100; ++i) cell[4 + i] = rng();
  brushes = TableWithCell(cell.data(), 0, 0, 0);
  const uint32_t rowWords = 200;
  TestList l;
  // An x phase of 40 is a word and 8 bits, so the pattern does not lie on word boundaries. The
  // rectangle's last column is 6299.
  l.Add({Cmd(kOpMode, 40)}).Add({Cmd(kOpRectangle, 5), Pt(3, 256), Pt(6300, 257)});
  std::vector<uint32_t> out(rowWords * kBandLines, 0);
  // Called directly, as Play is bound to the 64 pixel band.
  ASSERT_EQ(CurrentJob().renderers.store.PlayBandList(kTop, kBottom, 0, 6400, rowWords, l.count(), l.Blocks(),
                                                      out.data(), brushes, nullptr),
            1);
  for (int c = 0; c < 6400; ++c) {
    const bool got = (out[c / 32] >> (31 - c % 32)) & 1;
    // Column 0 lies 40 before the pattern's start and shows its column 3160; the second modulo
    // makes that positive.
    const int pc = ((c - 40) % 3200 + 3200) % 3200;
    const bool want = c >= 3 && c <= 6299 && ((cell[4 + pc / 32] >> (31 - pc % 32)) & 1);
    ASSERT_EQ(got, want) << "column " << c;
  }
  FreeBrushTable(brushes);
  brushes = nullptr;
}

// Upright trapezoid pieces under a pattern brush, most of a single line:
// each paints its lines inside the band (a bottom above the top is the top
// line alone), cut at the band's top and bottom, the right column only where
// the piece includes it. A cell of one black row shows every painted pixel.
TEST_F(BandPlayer, UprightPatternPiecesPaintTheirLinesInTheBand) {
  uint32_t cell[4 + 1] = {1, 1, 1, 32, 0xFFFFFFFFu};
  brushes = TableWithCell(cell, 0, 0, 0);
  struct Piece {
    int l, r, top, bottom;
    bool include;
  };
  const Piece pieces[] = {
      {10, 20, 256, 256, true},  // the band's first line
      {0, 63, 511, 511, true},   // its last, every column
      {5, 9, 255, 255, true},    // above the band
      {5, 9, 512, 512, true},    // below it
      {30, 32, 300, 299, false}, // bottom above top: line 300; 30..31
      {40, 41, 250, 256, true},  // from above: line 256 alone
      {50, 60, 510, 520, false}, // to below: lines 510 and 511, 50..59
      {1, 2, 260, 262, true},    // three lines
      {33, 33, 270, 270, false}, // one column, not included: nothing
  };
  TestList l;
  // The count is taken from the array, so a piece added to the table is played without a change
  // here.
  l.Add({Cmd(kOpTrapezoidPieces, 5u << 12 | static_cast<uint32_t>(std::size(pieces)))});
  for (const Piece& p : pieces) {
    // The x values are not negative, so they need no masking, and the same pair goes into both x
    // words, which makes the edges upright.
    const uint32_t ends = (p.include ? 0x80000000u : 0) | static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.l);
    l.Words({ends, static_cast<uint32_t>(p.r) << 16 | static_cast<uint32_t>(p.l), Pt(p.top, p.bottom), 0, 0});
  }
  // Three pieces add nothing: the one above the band, the one below it, and the one of zero width
  // without its right column.
  EXPECT_EQ(Play(l), rmtest::PixelsOf({{256, 10, 20},
                                       {511, 0, 63},
                                       {300, 30, 31},
                                       {256, 40, 41},
                                       {510, 50, 59},
                                       {260, 1, 2},
                                       {261, 1, 2},
                                       {262, 1, 2}}));
  FreeBrushTable(brushes);
  brushes = nullptr;
}

}  // namespace
}  // namespace rm
