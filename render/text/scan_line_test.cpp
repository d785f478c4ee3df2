// Scan lines through whole jobs: the runs land where their x-pairs put
// them, quarter-turned lines merge into rectangles, and bad data is refused.
#include <gtest/gtest.h>

#include "core/error_state.h"
#include "core/render_exports.h"
#include "fake_output.h"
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
Outcome RunScan(const std::vector<uint8_t>& data, uint16_t lines, float rotation = 0, bool nullBrush = false) {
  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  if (nullBrush) s.ubyte(0).attr(4).op(0x63);
  else rmtest::GrayBrush(s, 0);
  s.sint16_xy(1000, 1000).attr(42).op(0x75);  // SetPageOrigin
  if (rotation != 0) s.sint16(static_cast<int16_t>(rotation)).attr(41).op(0x76);  // SetPageRotation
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

}  // namespace
}  // namespace rm
