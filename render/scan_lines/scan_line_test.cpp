// Scan lines through whole jobs: the runs land where their x-pairs put
// them, quarter-turned lines merge into rectangles, and bad data is refused.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "base/error_state.h"
#include "comparison_pages.h"
#include "fake_output.h"
#include "heap_faults.h"
#include "job/render_exports.h"
#include "painting_page.h"
#include "scan_lines/scan_line_operators.h"
#include "scan_lines/scan_lines.h"
#include "pattern_jobs.h"
#include "recorded_page.h"

namespace rm {
namespace {

using rmtest::ScanLine;

struct Outcome {
  uint32_t result;
  XlJobError error;
  std::vector<std::pair<int, int>> black;  // device pixels of the probe box, at the pause before EndPage
  size_t blackCount = 0;
};

// Runs one page with the scan lines given as raw ScanLineRel data, with a
// rotation of the page; probes device pixels x0..x1-1 x y0..y1-1.
// `setup` runs after the page origin is set (a scale, a clip).
Outcome RunScan(const std::vector<uint8_t>& data, uint16_t lines, float rotation = 0, bool nullBrush = false,
                const std::function<void(rmtest::XlStream&)>& setup = {}) {
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  if (nullBrush) s.ubyte(0).attr(4).op(0x63);
  else rmtest::GrayBrush(s, 0);
  s.sint16_xy(1000, 1000).attr(42).op(0x75);  // SetPageOrigin
  if (rotation != 0) s.sint16(static_cast<int16_t>(rotation)).attr(41).op(0x76);  // SetPageRotation
  if (setup) setup(s);
  s.op(0xB6).uint16(lines).attr(115).op(0xB9).data(data);
  s.op(0xB8);
  const size_t pause = s.size();
  s.endPage().closeDataSource().endSession();
  Outcome o{};
  rmtest::FakeOutput out;
  out.pauses = {pause};
  out.onPause = [&](size_t) {
    const rmtest::PagePixels page = rmtest::RecordedPage();
    o.blackCount = page.BlackCount();
    for (int y = 0; y < page.lines; ++y)
      for (int x = 0; x < static_cast<int>(page.rowWords * 32); ++x)
        if (page.Black(x, y) && o.black.size() < 4096) o.black.push_back({x, y});
  };
  o.result = out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20);
  GetJobError(&o.error);
  return o;
}

TEST(ScanLines, RunsLandWhereTheirPairsPutThem) {
  // Two lines: x-pairs of 16-bit values and of bytes, offsets from the
  // start of the previous run; a negative offset steps back.
  const std::vector<ScanLine> lines = {{10, 5, {{0, 3}, {5, 2}, {-1, 1}}}, {-4, 6, {{4, 2}, {250, 1}}, true}};
  const Outcome o = RunScan(rmtest::ScanLineData(lines), 2);
  ASSERT_EQ(o.result, kJobCompleted) << o.error.name;
  // The page origin is at device (1000 + t.tx ...): find the first run's left end.
  ASSERT_FALSE(o.black.empty());
  const int x0 = o.black.front().first - 10, y0 = o.black.front().second - 5;
  std::vector<std::pair<int, int>> want;
  for (int x : {10, 11, 12, 14, 15, 16}) want.push_back({x0 + x, y0 + 5});
  for (int x : {0, 1, 250}) want.push_back({x0 + x, y0 + 6});
  std::sort(want.begin(), want.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  EXPECT_EQ(o.black, want);
}

TEST(ScanLines, QuarterTurnedLinesMakeColumns) {
  std::vector<ScanLine> lines;
  for (int i = 0; i < 20; ++i) lines.push_back({0, static_cast<int16_t>(i), {{0, 30}}});
  const Outcome o = RunScan(rmtest::ScanLineData(lines), 20, 90);
  ASSERT_EQ(o.result, kJobCompleted) << o.error.name;
  EXPECT_EQ(o.blackCount, 600u);  // 20 columns of 30 lines
}

TEST(ScanLines, FarPairsAreCutAndNothingWraps) {
  // 65535 pairs would be too long; 300 pairs of 32767 units run far past the page.
  ScanLine l{100, 10, {}};
  for (int i = 0; i < 300; ++i) l.pairs.push_back({32767, 32767});
  const Outcome o = RunScan(rmtest::ScanLineData({l}), 1);
  EXPECT_EQ(o.result, kJobCompleted) << o.error.name;
  EXPECT_LT(o.blackCount, 20000u);
}

TEST(ScanLines, RefusedData) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint16_t lines;
    const char* error;
  };
  std::vector<uint8_t> pairType1 = rmtest::ScanLineData({{0, 0, {{1, 1}}}});
  pairType1[7] = 1;
  std::vector<uint8_t> longer = rmtest::ScanLineData({{0, 0, {{1, 1}}}});
  longer.insert(longer.end(), {0, 0, 0});
  std::vector<uint8_t> format = rmtest::ScanLineData({{0, 0, {{1, 1}}}});
  format[0] = 2;
  const Case cases[] = {
      {"x-pair type 1", pairType1, 1, "IllegalDataValue"},
      {"three bytes too many", longer, 1, "ExtraData"},
      {"format 2", format, 1, "IllegalDataValue"},
      {"two lines declared, one sent", rmtest::ScanLineData({{0, 0, {{1, 1}}}}), 2, "MissingData"},
  };
  for (const Case& c : cases) {
    const Outcome o = RunScan(c.data, c.lines);
    EXPECT_NE(o.result, kJobCompleted) << c.what;
    EXPECT_EQ(std::string(o.error.name).substr(0, std::strlen(c.error)), c.error) << c.what;
  }
}

TEST(ScanLines, NullBrushReadsTheDataAndDrawsNothing) {
  const Outcome o = RunScan(rmtest::ScanLineData({{10, 10, {{0, 50}}}}), 1, 0, true);
  EXPECT_EQ(o.result, kJobCompleted) << o.error.name;
  EXPECT_EQ(o.blackCount, 0u);
}

// The columns of the black pixels, less `shift`.
std::vector<int> Columns(const Outcome& o, int shift) {
  std::vector<int> xs;
  for (const auto& p : o.black) xs.push_back(p.first - shift);
  return xs;
}

std::vector<int> Span(int x0, int x1);

// Each x-pair's run starts `offset` units after the start of the run
// before and covers `length` units from there, either way: its rectangle is
// put in order, so a negative length runs back from the start, and a pair
// of no length marks the pixel its start falls in (such pairs were once
// dropped). Run starts are moved by offset times the scale cut to 1/65536
// of a pixel, and a run covers the pixels from its one end's to its other
// end's (with rounding to the nearest pixel, starts in the right half of a
// pixel moved a column right). A reference line at user (0, 0), one pair
// (0, 8), shows where user x 0 falls; columns are counted from there.
TEST(ScanLines, PairsRunFromTheirStartByTheirLengthEitherWay) {
  struct Case {
    const char* what;
    float scale;
    ScanLine line;  // drawn on `lines` lines from its y
    int lines;
    std::vector<int> columns;
  };
  auto plus = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"16-bit pairs (1000, -300), (800, 200): 500 dots a line", 1, {0, 10, {{1000, -300}, {800, 200}}}, 54,
       plus(Span(700, 1000), Span(1800, 2000))},
      {"pairs of no length mark their start; a length of -1 the pixel before", 1,
       {0, 10, {{10, 0}, {5, 0}, {5, -1}}}, 3, {10, 15, 19}},
      {"byte pairs, one of no length", 1, {0, 10, {{10, 0}, {5, 3}}, true}, 2, {10, 15, 16, 17}},
      {"byte pairs of 255", 1, {0, 10, {{255, 2}, {255, 255}}, true}, 1, plus(Span(255, 257), Span(510, 765))},
      {"a start at 2.5 dots falls in pixel 2", 1.25f, {0, 10, {{2, 2}}}, 1, {2, 3, 4}},
      {"a negative length from 5 dots back to 2.5", 1.25f, {0, 10, {{4, -2}}}, 1, {2, 3, 4}},
      {"a negative offset moves the start back to 3.75 dots", 1.25f, {4, 10, {{-1, 1}}}, 1, {3, 4}},
      {"half a dot a unit: runs from 0.5, 1, 1.5 and 2 dots", 0.5f, {0, 10, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}}, 1,
       {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScanLine> lines = {{0, 0, {{0, 8}}}};
    for (int k = 0; k < c.lines; ++k) {
      ScanLine l = c.line;
      l.y = static_cast<int16_t>(l.y + k);
      lines.push_back(l);
    }
    const Outcome o = RunScan(rmtest::ScanLineData(lines), static_cast<uint16_t>(lines.size()), 0, false,
                              [&c](rmtest::XlStream& s) { s.real32_xy(c.scale, c.scale).attr(43).op(0x77); });
    ASSERT_EQ(o.result, kJobCompleted) << o.error.name;
    ASSERT_FALSE(o.black.empty());
    // User (0, 0) lies on whole device pixels: the reference line's first pixel.
    const auto [x0, y0] = o.black.front();
    std::vector<std::pair<int, int>> want;
    for (int x = 0; x < static_cast<int>(8 * c.scale); ++x) want.push_back({x0 + x, y0});
    std::vector<int> columns = c.columns;
    std::sort(columns.begin(), columns.end());
    for (int k = 0; k < c.lines; ++k)
      for (int x : columns)
        want.push_back({x0 + x, y0 + static_cast<int>(std::floor(c.scale * static_cast<float>(c.line.y + k)))});
    EXPECT_EQ(o.blackCount, want.size());
    want.resize(std::min<size_t>(want.size(), 4096));  // the pixels the probe keeps, line by line
    EXPECT_EQ(o.black, want);
  }
}

// Under a quarter turn the same pairs make columns: lines of a negative
// length and one of no length.
TEST(ScanLines, QuarterTurnedPairsOfNegativeAndNoLengthPaint) {
  std::vector<ScanLine> lines;
  for (int i = 0; i < 20; ++i) lines.push_back({0, static_cast<int16_t>(i), {{50, -30}, {80, 0}}});
  const Outcome o = RunScan(rmtest::ScanLineData(lines), 20, 90);
  ASSERT_EQ(o.result, kJobCompleted) << o.error.name;
  EXPECT_EQ(o.blackCount, 20u * 31u);
}

// Exterior clips go with the even-odd clip mode.
rmtest::XlStream& ExteriorClipMode(rmtest::XlStream& s) { return s.ubyte(1).attr(84).op(0x7F); }

std::vector<int> Span(int x0, int x1) {
  std::vector<int> xs;
  for (int x = x0; x < x1; ++x) xs.push_back(x);
  return xs;
}

TEST(ScanLines, StartCoordinateMinus32768KeepsTheLastFraction) {
  // 1.25 device pixels a unit. A start of x = -32768 takes its integer part
  // from the transformation (x0 - 40960, x0 the device x of user 0) and its
  // fraction from the last run start; 32769 units bring it back to x0 + 1.25
  // plus that fraction (the first pair, of no length, marks a pixel left of
  // the page). A run start v lands on pixel floor(v). A last line at user
  // x 0 shows where x0 falls.
  struct Case {
    const char* what;
    std::vector<ScanLine> lines;
    int shift;  // of the first pixel of user line 10 from that of the last line
  };
  const std::vector<std::pair<int16_t, int16_t>> back = {{16384, 0}, {16385, 4}};
  const ScanLine reference{0, 30, {{0, 4}}};
  const Case cases[] = {
      // The run before starts at x0 + 3.75: x0 + 0.75 + 1.25 is x0 + 2.
      {"after a run at three quarters", {{3, 10, {{0, 4}}}, {-32768, 10, back}, reference}, 2},
      // Nothing computed before: the fraction is 0.
      {"first line of the block", {{-32768, 10, back}, reference}, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = RunScan(rmtest::ScanLineData(c.lines), static_cast<uint16_t>(c.lines.size()), 0, false,
                              [](rmtest::XlStream& s) { s.real32_xy(1.25f, 1.25f).attr(43).op(0x77); });
    ASSERT_EQ(o.result, kJobCompleted) << c.what << ": " << o.error.name;
    ASSERT_FALSE(o.black.empty()) << c.what;
    // o.black runs by line, then column.
    const int top = o.black.front().second, bottom = o.black.back().second;
    int topX = 1 << 30, bottomX = 1 << 30;
    for (const auto& p : o.black) {
      if (p.second == top) topX = std::min(topX, p.first);
      if (p.second == bottom) bottomX = std::min(bottomX, p.first);
    }
    EXPECT_GT(bottom, top + 20) << c.what;
    EXPECT_EQ(topX - bottomX, c.shift) << c.what;
  }
}

TEST(ScanLines, ExteriorClipsAndClipRegionsCutTheRuns) {
  // One run from user x 100 to 400 on line 10; columns in user units.
  const std::vector<uint8_t> line = rmtest::ScanLineData({{100, 10, {{0, 300}}}});
  const Outcome whole = RunScan(line, 1);
  ASSERT_EQ(whole.blackCount, 300u);
  const int shift = whole.black.front().first - 100;
  struct Case {
    const char* what;
    std::function<void(rmtest::XlStream&)> clip;
    std::vector<int> columns;
  };
  auto plus = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"interior rectangle",
       [](rmtest::XlStream& s) { s.ubyte(0).attr(83).sint16_box(150, 0, 250, 50).attr(66).op(0x68); },
       Span(150, 250)},
      {"exterior rectangle: what lies outside it shows",
       [](rmtest::XlStream& s) { ExteriorClipMode(s).op(0x85).sint16_box(150, 0, 250, 50).attr(66).op(0xA1).ubyte(1).attr(83).op(0x62); },
       plus(Span(100, 150), Span(250, 400))},
      {"exterior rectangle holding the whole run hides it",
       [](rmtest::XlStream& s) { ExteriorClipMode(s).op(0x85).sint16_box(0, 0, 500, 50).attr(66).op(0xA1).ubyte(1).attr(83).op(0x62); },
       {}},
      {"region of two rectangles",
       [](rmtest::XlStream& s) {
         s.op(0x85).sint16_box(120, 0, 160, 50).attr(66).op(0xA1).sint16_box(300, 5, 350, 50).attr(66).op(0xA1);
         s.ubyte(0).attr(83).op(0x62);  // SetClipReplace
       },
       plus(Span(120, 160), Span(300, 350))},
      {"region of two rectangles, exterior",
       [](rmtest::XlStream& s) {
         s.op(0x85).sint16_box(120, 0, 160, 50).attr(66).op(0xA1).sint16_box(300, 5, 350, 50).attr(66).op(0xA1);
         ExteriorClipMode(s).ubyte(1).attr(83).op(0x62);
       },
       plus(plus(Span(100, 120), Span(160, 300)), Span(350, 400))},
  };
  for (const Case& c : cases) {
    const Outcome o = RunScan(line, 1, 0, false, c.clip);
    ASSERT_EQ(o.result, kJobCompleted) << c.what << ": " << o.error.name;
    EXPECT_EQ(Columns(o, shift), c.columns) << c.what;
    EXPECT_EQ(o.blackCount, c.columns.size()) << c.what;
  }
}

// Black pixels of a printed page inside x0..x1-1 x y0..y1-1.
std::set<std::pair<int, int>> BlackIn(const rmtest::FakePage& page, int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = std::max(y0, 0); y < std::min<int>(y1, static_cast<int>(page.length)); ++y)
    for (int x = std::max(x0, 0); x < std::min<int>(x1, static_cast<int>(page.width)); ++x)
      if (page.Black(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) out.insert({x, y});
  return out;
}

// Under a gray brush and under a raster pattern alike: a run inside the
// clip prints as it does without the clip, a run that lies outside the clip
// rectangle or off the page paints nothing, and the job goes on to print
// the page, with a rectangle drawn after the scan lines. (Under the pattern
// a run outside the clip once ended the job at once, with no error and no
// page.) Device pixels are user units here, the page origin at (1000, 1000),
// which the sheet shows at (902, 902): it starts 98 dots into the page.
TEST(ScanLines, RunsOutsideTheClipOrOffThePagePaintNothingAndTheJobGoesOn) {
  constexpr int kAt = 902;  // the page origin on the sheet
  auto print = [&](bool pattern, const ScanLine& line, bool clipped, rmtest::FakePage* page) {
    const rmtest::XlStream s = rmtest::ScanLinesUnderClipJob(pattern, {line}, clipped);
    rmtest::FakeOutput out;
    const uint32_t result = out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20);
    XlJobError e{};
    GetJobError(&e);
    EXPECT_EQ(result, kJobCompleted) << e.name;
    if (out.pages.size() != 1) return false;
    *page = out.pages[0];
    return true;
  };
  for (const bool pattern : {false, true}) {
    for (const rmtest::PlacedScanLine& p : rmtest::ScanLinesInAndOutOfTheClip()) {
      SCOPED_TRACE(testing::Message() << (pattern ? "pattern brush, " : "gray brush, ") << p.what);
      rmtest::FakePage clipped, plain;
      ASSERT_TRUE(print(pattern, p.line, true, &clipped)) << "a page printed";
      ASSERT_TRUE(print(pattern, p.line, false, &plain)) << "a page printed";
      const int w = static_cast<int>(clipped.width), h = static_cast<int>(clipped.length);
      for (const rmtest::FakePage* page : {&clipped, &plain})
        EXPECT_EQ(BlackIn(*page, kAt + 120, kAt + 60, kAt + 180, kAt + 90).size(), 60u * 30u)
            << "the rectangle after the scan lines";
      const int lineY = kAt + p.line.y;
      const auto run = BlackIn(clipped, 0, lineY, w, lineY + 1), plainRun = BlackIn(plain, 0, lineY, w, lineY + 1);
      EXPECT_EQ(!plainRun.empty(), p.onPage);
      if (p.inClip) {
        EXPECT_FALSE(run.empty());
        EXPECT_EQ(run, plainRun);
      } else {
        EXPECT_TRUE(run.empty()) << run.size() << " pixels, the first at x " << run.begin()->first;
      }
      EXPECT_EQ(BlackIn(clipped, 0, 0, w, h).size(), run.size() + 60u * 30u) << "nothing but the run and the rectangle";
      EXPECT_EQ(BlackIn(plain, 0, 0, w, h).size(), plainRun.size() + 60u * 30u) << "nothing but the run and the rectangle";
    }
  }
}

using ScanLinesOnPage = PaintingPage;

// A clip region that cannot be built ends BeginScan with InsufficientMemory
// (it once ended it with no error at all), and no block is open.
TEST_F(ScanLinesOnPage, ClipRegionWithoutMemoryFailsBeginScanWithAnError) {
  ASSERT_EQ(rmtest::AttrList().Run(NewPath), 1);
  ASSERT_EQ(Box(EllipsePath, 100, 100, 900, 700), 1);
  ASSERT_EQ(Clip(SetClipReplace, 0), 1);
  ClearXlError();
  int result;
  {
    rmtest::HeapFaults faults;
    faults.FailAlways();
    result = rmtest::AttrList().Run(BeginScan);
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Failed(InsufficientMemory, KERNEL)) << CurrentJob().error.code;
  EXPECT_FALSE(CurrentJob().scanLines.inScan);
}

// The bad-input sweep's job (render/testing/pattern_scan_lines.pxl) and the
// job fuzzer's seed of scan lines in and out of the clip and the page: a
// page of each under black and under a raster pattern, clipped and not.
TEST(ScanLines, SweepJobAndFuzzSeedAreWhatTheBuildersMake) {
  rmtest::XlStream all;
  all.beginSession().openDataSource();
  for (const bool pattern : {false, true})
    for (const bool clipped : {true, false})
      for (const rmtest::PlacedScanLine& p : rmtest::ScanLinesInAndOutOfTheClip())
        rmtest::ScanLinesUnderClipPage(all, pattern, {p.line}, clipped);
  all.closeDataSource().endSession();
  rmtest::CheckMadeFile("render/testing/pattern_scan_lines.pxl", rmtest::WrapJob(all));
  std::vector<uint8_t> seed{0};  // one copy
  seed.insert(seed.end(), all.bytes().begin(), all.bytes().end());
  rmtest::CheckMadeFile("render/testing/corpus/job_fuzz/scan_lines_in_and_out_of_the_clip", seed);
}

}  // namespace
}  // namespace rm
