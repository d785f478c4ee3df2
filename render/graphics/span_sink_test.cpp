#include "graphics/span_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "band_page.h"
#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "fake_output.h"
#include "graphics/clip_region.h"
#include "graphics/paint_path.h"
#include "graphics/scan_convert.h"
#include "heap_faults.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "raster/band_list_dump.h"
#include "raster/band_store.h"
#include "raster/band_tables.h"
#include "stream/attributes.h"
#include "trapezoid_oracle.h"

namespace rm {
namespace {

using rmtest::Collect;
using rmtest::Collected;

constexpr Fixed16 F(int v) { return static_cast<Fixed16>(v) * 65536; }

// Clip sinks wrap the sink they feed, so they stack: each cuts what the
// outer one passes on. Rectangles reach a sink without a rectangle
// operation of its own as trapezoids of vertical edges.
TEST(SpanSinks, ClippingWrapsAnotherSink) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;   // a rectangle
    size_t pieces;
    int left, top, right, bottom;  // the one piece, when there is one
  };
  const Case cases[] = {
      {"inside both boxes", 20, 20, 30, 30, 1, 20, 20, 30, 30},
      {"cut by both boxes", 0, 0, 100, 100, 1, 15, 15, 40, 50},
      {"clear of the inner box", 45, 0, 60, 100, 0},
      {"clear of the outer box", 0, 60, 100, 90, 0},
  };
  BoxClipSink inner(F(15), F(15), F(40), F(80), Collect);
  BoxClipSink outer(F(10), F(10), F(60), F(50), inner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected().clear();
    ASSERT_EQ(outer.RectangleCallback(F(c.x0), F(c.y0), F(c.x1), F(c.y1)), 1);
    ASSERT_EQ(Collected().size(), c.pieces);
    if (!c.pieces) continue;
    const rmtest::Piece& p = Collected()[0];
    EXPECT_EQ(p.t.leftTopX, F(c.left));
    EXPECT_EQ(p.t.leftBottomX, p.t.leftTopX);
    EXPECT_EQ(p.t.rightTopX, F(c.right));
    EXPECT_EQ(p.top, F(c.top));
    EXPECT_EQ(p.bottom, F(c.bottom));
  }
}

// A sink stops the work it is fed by: a scan conversion into a refusing
// sink behind a clip returns 0 at the first piece.
TEST(SpanSinks, ARefusalTravelsBackThroughTheWrappers) {
  JobContext job;  // a fill alone, in the phase a job starts in
  JobScope scope(job);
  ResetModuleAllocator();
  int calls = 0;
  rmtest::TrapezoidSink refuse([&calls](Fixed16, Fixed16, const Trapezoid*) { return ++calls, 0; });
  BoxClipSink clip(F(0), F(0), F(100), F(100), refuse);
  rmtest::TestPath path;
  path.Polygon({{10, 10}, {90, 10}, {50, 20}, {90, 90}, {10, 90}});
  EXPECT_EQ(FillPathArea(path.rec, kNonZeroRule, clip), 0);
  EXPECT_EQ(calls, 1);
}

// Hairlines: refused by a sink that has no segment operation, taken by the
// path builder as a figure of CurrentJob().scan.clipWorkPath.
TEST(SpanSinks, SegmentsGoOnlyWhereTheyAreTaken) {
  ClearXlError();
  const Segment s{F(1), F(2), F(5), F(9), 0};
  BoxClipSink clip(F(0), F(0), F(100), F(100), Collect);
  EXPECT_EQ(clip.SegmentCallback(&s), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalTag);
  EXPECT_EQ(CurrentJob().error.subsystem, VECTOR);
  ClearXlError();

  JobContext job;
  JobScope scope(job);
  ResetModuleAllocator();
  PathSink path;
  ASSERT_EQ(path.SegmentCallback(&s), 1);
  ASSERT_EQ(path.RectangleCallback(F(0), F(0), F(4), F(4)), 1);
  EXPECT_EQ(CurrentJob().scan.clipWorkPath.pointCount, 10u);  // two closed figures of five points
  EXPECT_EQ(CurrentJob().scan.clipWorkPath.maxY, 9.0f);
}

// Into the band lists, the box clips drop a slanted trapezoid that holds no
// line before cutting it: the lists come out as they do when every piece of
// the cut reaches the band sink. Lines are sampled at their centres for
// painted paths, and taken whole in the stroker's right-edge mode.
class BandClipSinks : public rmtest::BandPage {};

TEST_F(BandClipSinks, ATrapezoidWithoutALineRecordsNothingWhetherCutOrNot) {
  using rmtest::Fx;
  struct Case {
    const char* what;
    double top, bottom;
    int rightEdgeMode;
    bool holdsNoLine;
  };
  const Case cases[] = {
      {"between two centres", 5.6, 6.4, 0, true},
      {"down to a centre", 5.6, 6.5, 0, false},
      {"over a centre", 5.4, 5.6, 0, false},
      {"across a band's last centre", 255.4, 256.0, 0, false},
      {"inside a line, right-edge mode", 5.2, 5.9, 1, true},
      {"to the next line, right-edge mode", 5.2, 6.0, 1, false},
      {"many lines", 3.0, 300.0, 0, false},
  };
  auto record = [&](const Case& c, bool asBands) {
    // Leaning right, partly outside the clip boxes on both sides.
    const double lean = (c.bottom - c.top) / 4;
    const Trapezoid t = MakeTrapezoid(Fx(8), Fx(8 + lean), Fx(60), Fx(60 + lean), Fx(0.25), Fx(0.25));
    DiscardPageBandLists();
    CloseBandPieceGroups(0, kMaxBands - 1);
    CurrentJob().recorder.rightEdgeMode = c.rightEdgeMode;
    BandSink band;
    const int ok = asBands ? ClipListSink(CurrentJob().recorder.clip, band).TrapezoidCallback(Fx(c.top), Fx(c.bottom), &t)
                           : ClipListSink(CurrentJob().recorder.clip, static_cast<SpanSink&>(band))
                                 .TrapezoidCallback(Fx(c.top), Fx(c.bottom), &t);
    EXPECT_EQ(ok, 1);
    CurrentJob().recorder.rightEdgeMode = 0;
    return DumpBandList(CurrentJob().bandLists.heads[0]) + "|" + DumpBandList(CurrentJob().bandLists.heads[1]);
  };
  for (int boxes = 0; boxes < 2; ++boxes) {
    BandClip& clip = CurrentJob().recorder.clip;
    clip.left = Fx(20), clip.top = Fx(0), clip.right = Fx(70), clip.bottom = Fx(400);
    clip.kind = boxes ? kBandClipBoxes : kBandClipRectangle;
    const Fixed16 list[2][4] = {{Fx(0), Fx(0), Fx(30), Fx(400)}, {Fx(50), Fx(0), Fx(100), Fx(400)}};
    clip.boxCount = 2;
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 4; ++k) clip.boxes[i][k] = list[i][k];
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (boxes ? ", box list" : ", one box"));
      CurrentJob().recorder.rightEdgeMode = c.rightEdgeMode;
      EXPECT_EQ(HoldsNoPathLine(Fx(c.top), Fx(c.bottom)), c.holdsNoLine);
      CurrentJob().recorder.rightEdgeMode = 0;
      const std::string cut = record(c, false);
      EXPECT_EQ(record(c, true), cut);
      EXPECT_EQ(cut == "|", c.holdsNoLine) << cut;
    }
  }
}

// The same sink without its claim to drop line-less trapezoids: the sweep
// hands it every one.
class KeepsEverything final : public SpanSink {
 public:
  explicit KeepsEverything(SpanSink& out) : out_(out) {}
  int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) override {
    return out_.TrapezoidCallback(yTop, yBottom, t);
  }
  int RectangleCallback(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1) override {
    return out_.RectangleCallback(x0, y0, x1, y1);
  }

 private:
  SpanSink& out_;
};

// A fill of many slices thinner than a line: a slanted figure with one
// side a zigzag of fractional steps, and a rectangle beside it cut at the
// same heights into upright slices. Into the band lists, directly or
// through the box clips, the lists come out the same whether the sweep
// leaves out the slices that hold no line or hands them all on; in both
// ways of taking lines (centres, or every line touched in right-edge mode).
TEST_F(BandClipSinks, ASweepLeavingOutSlicesWithoutALineRecordsTheSameLists) {
  using rmtest::Fx;
  rmtest::TestPath path;
  path.Move(300, 10).Line(200, 700);
  for (int i = 0; i < 240; ++i) path.Line(i % 2 ? 500 : 520, 700 - 0.37 * (i + 1));
  path.Close();
  const double zigzagTop = 700 - 0.37 * 240;
  path.Move(600, zigzagTop - 3.2).Line(640, zigzagTop - 3.2).Line(640, 700.3).Line(600, 700.3).Close();

  BandClip& clip = CurrentJob().recorder.clip;
  const BandClip kept = clip;
  auto fill = [&](SpanSink& sink) {
    DiscardPageBandLists();
    CloseBandPieceGroups(0, kMaxBands - 1);
    EXPECT_EQ(FillPathArea(path.rec, kNonZeroRule, sink), 1);
    std::string lists;
    for (int b = 0; b < CurrentJob().device.BandCount; ++b)
      lists += DumpBandList(CurrentJob().bandLists.heads[b]) + "|";
    return lists;
  };
  for (int rightEdgeMode = 0; rightEdgeMode < 2; ++rightEdgeMode) {
    CurrentJob().recorder.rightEdgeMode = rightEdgeMode;
    for (int clipping = 0; clipping < 3; ++clipping) {
      SCOPED_TRACE(std::string(rightEdgeMode ? "right-edge mode" : "line centres") +
                   (clipping == 0 ? ", no clip" : clipping == 1 ? ", one box" : ", box list"));
      clip = kept;
      if (clipping) {
        clip.left = Fx(250), clip.top = Fx(40.3), clip.right = Fx(620.5), clip.bottom = Fx(690.6);
        clip.kind = clipping == 1 ? kBandClipRectangle : kBandClipBoxes;
        const Fixed16 list[2][4] = {{Fx(0), Fx(0), Fx(400), Fx(500.2)}, {Fx(350.5), Fx(450.7), Fx(4000), Fx(6000)}};
        clip.boxCount = 2;
        for (int i = 0; i < 2; ++i)
          for (int k = 0; k < 4; ++k) clip.boxes[i][k] = list[i][k];
      }
      BandSink band;
      ClipListSink clipped(clip, band);
      SpanSink& sink = clipping ? static_cast<SpanSink&>(clipped) : band;
      KeepsEverything everything(sink);
      const std::string all = fill(everything);
      EXPECT_EQ(fill(sink), all);
      EXPECT_NE(all.find_first_not_of('|'), std::string::npos);
    }
  }
  clip = kept;
  CurrentJob().recorder.rightEdgeMode = 0;
}

// A sink that answers the sweep's question of which line-less trapezoids
// it drops as it was made to.
struct LinelessSink : SpanSink {
  explicit LinelessSink(Lineless drops) : drops(drops) {}
  Lineless LinelessTrapezoids() const override { return drops; }
  Lineless drops;
};

// The sweep asks its sink once which line-less trapezoids it drops and then
// leaves out those, and only those; every other sink gets them all.
TEST(SpanSinks, ASweepLeavesOutOnlyTheTrapezoidsItsSinkDrops) {
  JobContext job;
  JobScope scope(job);
  ResetModuleAllocator();
  using Lineless = SpanSink::Lineless;
  struct Pieces final : LinelessSink {
    using LinelessSink::LinelessSink;
    int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) override {
      const bool lineless = HoldsNoPathLine(yTop, yBottom);
      const bool slanted = t->leftSlope != 0 || t->rightSlope != 0;
      ++count;
      if (lineless) ++linelessCount;
      if (lineless && (drops == Lineless::kDropped || (drops == Lineless::kSlantedDropped && slanted))) ++dropped;
      return 1;
    }
    int count = 0, linelessCount = 0, dropped = 0;
  };
  rmtest::TestPath path;
  path.Move(300, 10).Line(200, 400);
  for (int i = 0; i < 100; ++i) path.Line(i % 2 ? 500 : 520, 400 - 0.37 * (i + 1));
  path.Close();
  path.Move(600, 360).Line(640, 360).Line(640, 400).Line(600, 400).Close();
  for (int rightEdgeMode = 0; rightEdgeMode < 2; ++rightEdgeMode) {
    CurrentJob().recorder.paintKind = kPaintPath;
    CurrentJob().recorder.rightEdgeMode = rightEdgeMode;
    Pieces kept(Lineless::kKept), slanted(Lineless::kSlantedDropped), all(Lineless::kDropped);
    for (Pieces* p : {&kept, &slanted, &all}) ASSERT_EQ(FillPathArea(path.rec, kNonZeroRule, *p), 1);
    SCOPED_TRACE(rightEdgeMode ? "right-edge mode" : "line centres");
    EXPECT_EQ(kept.dropped, 0);
    EXPECT_GT(kept.linelessCount, 50);
    EXPECT_EQ(slanted.dropped, 0);
    EXPECT_GT(slanted.linelessCount, 0);  // the rectangle's upright slices
    EXPECT_LT(slanted.linelessCount, kept.linelessCount);
    EXPECT_EQ(all.linelessCount, 0);
    EXPECT_EQ(slanted.count - slanted.linelessCount, kept.count - kept.linelessCount);
    EXPECT_EQ(all.count, kept.count - kept.linelessCount);
  }
  CurrentJob().recorder.rightEdgeMode = 0;
}

// A sink that drops slanted line-less trapezoids gets every other trapezoid
// the sweep makes for a sink that keeps all, whatever the edges do in the
// thin bands: many edges crossing there, with none, one or several upright
// edges among them, under both rules, inside and outside the path (there
// also where no edge is, between two triangles above).
TEST(SpanSinks, ASweepForASinkThatDropsSlantedPiecesKeepsEveryOther) {
  JobContext job;
  JobScope scope(job);
  ResetModuleAllocator();
  using Lineless = SpanSink::Lineless;
  struct Pieces final : LinelessSink {
    using LinelessSink::LinelessSink;
    int TrapezoidCallback(Fixed16 yTop, Fixed16 yBottom, const Trapezoid* t) override {
      if (HoldsNoPathLine(yTop, yBottom) && (t->leftSlope != 0 || t->rightSlope != 0)) {
        ++slantedLineless;
        return 1;
      }
      kept.push_back({yTop, yBottom, t->leftTopX, t->rightTopX, t->leftBottomX, t->rightBottomX, t->leftSlope,
                      t->rightSlope});
      return 1;
    }
    std::vector<std::vector<Fixed16>> kept;
    int slantedLineless = 0;
  };
  // A star of 61 points, every 23rd joined: its edges cross everywhere.
  const auto star = [](rmtest::TestPath& path, double cx) {
    constexpr int kPoints = 61;
    for (int i = 0; i < kPoints; ++i) {
      const double a = 2 * 3.14159265358979 * ((i * 23) % kPoints) / kPoints + 0.01;
      i == 0 ? path.Move(cx + 300 * std::cos(a), 400 + 300 * std::sin(a))
             : path.Line(cx + 300 * std::cos(a), 400 + 300 * std::sin(a));
    }
    path.Close();
  };
  for (int upright = 0; upright < 3; ++upright) {
    rmtest::TestPath path;
    star(path, 400);
    path.Move(900, 40).Line(950, 40).Line(925, 60.1).Close();
    path.Move(925, 60.4).Line(950, 80).Line(900, 80).Close();
    // One upright edge across the star (a triangle), or a rectangle beside it.
    if (upright == 1) path.Move(400, 150).Line(400, 650).Line(700, 420).Close();
    if (upright == 2) path.Move(760, 200).Line(800, 200).Line(800, 600).Line(760, 600).Close();
    for (const int16_t rule : {kNonZeroRule, kEvenOddRule})
      for (const int exterior : {0, 1}) {
        SCOPED_TRACE(testing::Message() << upright << " upright, rule " << rule << (exterior ? ", outside" : ""));
        CurrentJob().recorder.paintKind = kPaintPath;
        CurrentJob().scan.exteriorFill = exterior;
        Pieces all(Lineless::kKept), slanted(Lineless::kSlantedDropped);
        ASSERT_EQ(FillPathArea(path.rec, rule, all), 1);
        ASSERT_EQ(FillPathArea(path.rec, rule, slanted), 1);
        CurrentJob().scan.exteriorFill = 0;
        EXPECT_GT(all.slantedLineless, 1000);
        EXPECT_EQ(slanted.kept, all.kept);
      }
  }
}

// --- a page under memory pressure ---

// An A6 page of the drawing that reaches the band lists through the band
// sink (an ellipse filled and stroked with round joins, a rectangle, scan
// lines, text of a downloaded bitmap font), then an image and an ellipse
// filled after it. Pauses just after BeginPage and just before EndPage.
struct PressedPage {
  rmtest::XlStream stream;
  size_t afterBeginPage = 0, beforeEndPage = 0;
};
PressedPage MakePressedPage() {
  PressedPage p;
  rmtest::XlStream& s = p.stream;
  s.beginSession().openDataSource().beginPage(3);
  p.afterBeginPage = s.size();
  rmtest::GraySpace(s);
  rmtest::DownloadBitmapFont(s, "f", 0x41, 0x50);
  s.ubyte(0).attr(aGrayLevel).op(0x63);                     // SetBrushSource black
  s.ubyte(0).attr(aGrayLevel).op(0x79);                     // SetPenSource black
  s.uint16(12).attr(aPenWidth).op(0x7A);
  s.ubyte(1).attr(aLineJoinStyle).op(0x72);                 // round joins
  s.sint16_box(200, 200, 1300, 1400).attr(aBoundingBox).op(0x98);  // Ellipse
  s.sint16_box(1500, 300, 2300, 900).attr(aBoundingBox).op(0xA0);  // Rectangle
  rmtest::ScanLines(s, {{300, 1600, {{0, 400}, {50, 300}}}, {300, 1601, {{10, 500}}}});
  s.real32(80).attr(aCharSize).ubyte_array("f").attr(aFontName).uint16(0).attr(aSymbolSet).op(0x6F);
  s.sint16_xy(300, 2000).attr(aPoint).op(0x6B);
  s.ubyte_array(std::string("ABCDEF")).attr(aTextData).op(0xA8);
  s.sint16_xy(600, 2400).attr(aPoint).op(0x6B);
  s.ubyte(0).attr(aColorMapping).ubyte(0).attr(aColorDepth).uint16(256).attr(aSourceWidth).uint16(600).attr(aSourceHeight);
  s.uint16_xy(512, 1200).attr(aDestinationSize).op(0xB0);  // BeginImage
  std::vector<uint8_t> rows(600 * 32);
  for (size_t y = 0; y < 600; ++y)
    for (size_t b = 0; b < 32; ++b) rows[y * 32 + b] = (y / 3 + b) % 5 ? 0xF0 : 0x0F;
  s.uint16(0).attr(aStartLine).uint16(600).attr(aBlockHeight).ubyte(0).attr(aCompressMode).op(0xB1).data(rows).op(0xB2);
  s.sint16_box(1200, 2400, 2300, 3300).attr(aBoundingBox).op(0x98);
  p.beforeEndPage = s.size();
  s.endPage().closeDataSource().endSession();
  return p;
}

struct PressedOutcome {
  uint32_t result = 0;
  XlJobError error{};
  int32_t outOfMemoryAtEndPage = -1;
  std::vector<uint8_t> rows;  // the printed page
  int64_t requests = 0;       // heap requests between the pauses
};

// The page printed with the memory rule forced after every command, or
// with `count` heap requests refused from the `first`-th of the page's
// (none when first is 0), or calm.
PressedOutcome PrintPressed(const PressedPage& p, bool everyCommand, int64_t first, int64_t count) {
  rmtest::FakeOutput out;
  std::unique_ptr<rmtest::HeapFaults> faults;
  PressedOutcome o;
  const int64_t usualLimit = CurrentJob().bandStore.memoryRuleLimit;
  out.pauses = {p.afterBeginPage, p.beforeEndPage};
  out.onPause = [&](size_t at) {
    if (at == p.afterBeginPage) {
      if (everyCommand) CurrentJob().bandStore.memoryRuleLimit = INT64_MAX;
      faults = std::make_unique<rmtest::HeapFaults>();
      if (first) faults->FailFrom(first, count);
      return;
    }
    o.outOfMemoryAtEndPage = CurrentJob().page.PageOutOfMemory;
    o.requests = faults->requests();
    faults.reset();
  };
  o.result = out.RunHostJob(p.stream.bytes(), rmtest::JobRecord(), 1 << 20);
  CurrentJob().bandStore.memoryRuleLimit = usualLimit;
  faults.reset();
  GetJobError(&o.error);
  if (out.pages.size() == 1) o.rows = out.pages[0].rows;
  return o;
}

// The band sink answers failure whenever the page's out-of-memory flag is
// up, which is how a refusal for good reaches the painting operator. A
// flag left up by a low-memory flush that recovered would instead fail the
// drawing after it. None is left up: with the memory rule forced after
// every command (bands rendered early over and over), with each heap
// request of the page refused twice (had after the glyph-cache flush and
// the low-memory handlers), and with each refused for good, the page
// either prints whole with the flag down at EndPage (among those, the
// image's band buffers had once the other bands are packed, the flag up
// while that is pending) or the job reports InsufficientMemory; never a
// page with something missing.
TEST(BandSinkUnderPressure, ARecoveredLowMemoryFlushLetsThePageGoOn) {
  const PressedPage p = MakePressedPage();
  const PressedOutcome calm = PrintPressed(p, false, 0, 0);
  ASSERT_EQ(calm.result, kJobCompleted) << calm.error.name;
  ASSERT_FALSE(calm.rows.empty());
  ASSERT_GT(calm.requests, 20);
  const PressedOutcome rule = PrintPressed(p, true, 0, 0);
  EXPECT_EQ(rule.result, kJobCompleted) << rule.error.name;
  EXPECT_EQ(rule.outOfMemoryAtEndPage, 0);
  EXPECT_TRUE(rule.rows == calm.rows) << "the memory rule after every command";
  for (const int64_t count : {int64_t{2}, rmtest::HeapFaults::kAttemptsPerBlock}) {
    int whole = 0, refused = 0;
    for (int64_t k = 1; k <= calm.requests; ++k) {
      SCOPED_TRACE(testing::Message() << "heap request " << k << " of the page refused " << count << " times");
      const PressedOutcome o = PrintPressed(p, false, k, count);
      if (o.result == kJobCompleted) {
        EXPECT_EQ(o.outOfMemoryAtEndPage, 0);
        EXPECT_TRUE(o.rows == calm.rows) << "the page printed whole";
        ++whole;
      } else {
        EXPECT_EQ(count, rmtest::HeapFaults::kAttemptsPerBlock) << "only a block refused for good fails the page";
        EXPECT_EQ(o.error.code, InsufficientMemory) << o.error.name;
        ++refused;
      }
    }
    if (count < rmtest::HeapFaults::kAttemptsPerBlock) {
      EXPECT_EQ(whole, calm.requests) << "every block had on a retry";
    } else {
      EXPECT_GT(whole, 0) << "blocks the page does without or has on a second try";
      EXPECT_GT(refused, 0);
    }
  }
}

}  // namespace
}  // namespace rm
