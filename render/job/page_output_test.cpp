// Pages drawn by the raster engine, closed and printed through the page
// output loop to the output library (the fake library and the stand-in).
#include "job/page_output.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/host_interface.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "drawn_job.h"
#include "fake_output.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"
#include "raster/band_store.h"
#include "raster/recorder.h"
#include "recorded_page.h"

namespace rm {
namespace {

using rmtest::DrawGrayRect;
using rmtest::DrawnJob;
using rmtest::DrawRect;
using rmtest::DrawRun;
using rmtest::FakeOutput;
using rmtest::kJobFailed;
using rmtest::FakePage;
using rmtest::JobRecord;

// The rows of a printed page against the page's lists played as they stand
// (its words as bytes in printer order): equal up to `lines`, white below.
void ExpectRows(const FakePage& printed, const rmtest::PagePixels& played, uint32_t lines) {
  const size_t rowBytes = printed.width / 8;
  ASSERT_GE(played.words.size() * 4, lines * rowBytes);
  auto playedByte = [&](size_t i) { return static_cast<uint8_t>(played.words[i / 4] >> (24 - 8 * (i % 4))); };
  for (uint32_t y = 0; y < printed.length; ++y) {
    const uint8_t* row = printed.rows.data() + y * rowBytes;
    if (y < lines) {
      for (size_t b = 0; b < rowBytes; ++b)
        if (row[b] != playedByte(y * rowBytes + b)) {
          ADD_FAILURE() << "row " << y << " differs";
          return;
        }
    } else if (std::any_of(row, row + rowBytes, [](uint8_t b) { return b != 0; })) {
      ADD_FAILURE() << "row " << y << " below the last band's lines is not white";
      return;
    }
  }
}

std::vector<std::string> StripCalls(const FakeOutput& out) {
  std::vector<std::string> strips;
  for (const auto& c : out.calls)
    if (c.rfind("ZOutputStrip", 0) == 0) strips.push_back(c);
  return strips;
}

// Shapes across band boundaries, a halftone gray, white over black, a run,
// and black down to the paper's end.
void DrawTestPage() {
  DrawRect(100, 100, 2000, 300);
  DrawGrayRect(500, 1000, 4000, 3000, 128);
  DrawRect(600, 1100, 900, 1400, kBrushWhite);
  DrawRun(10, 10, 3000, 5000);
  DrawRect(0, 6390, 5000, 6600);
}

TEST(PageOutput, PrintedPagesAreTheirListsPlayedDirectly) {
  struct Case {
    const char* name;
    uint8_t resolution;   // job byte +1124
    bool early;           // every command renders its band early
    bool standIn;         // the output library stand-in writes PBM sheets
    uint32_t width;
  } cases[] = {
      {"600 dpi", 0, false, false, 5120},
      {"600 dpi, bands stored while drawing, stand-in library", 0, true, true, 5120},
      {"1200-dot mode, stand-in library", 1, false, true, 10240},
      {"1200-dot mode, bands stored while drawing", 1, true, false, 10240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOutput out;
    out.standInLibrary = c.standIn;
    auto record = JobRecord();
    record[job::kResolutionMode] = c.resolution;
    rmtest::PagePixels played;
    DrawnJob job;
    job.Pages(1).End();
    const uint32_t result = job.Run(out, record, [&](int) {
      int64_t& limit = CurrentJob().bandStore.memoryRuleLimit;
      const int64_t usual = limit;
      if (c.early) limit = INT64_MAX;
      DrawTestPage();
      limit = usual;
      played = rmtest::RecordedPage();
    });
    EXPECT_EQ(result, kJobCompleted);
    if (c.standIn) {
      ASSERT_TRUE(out.SheetsFromPrinterData());
    }
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].width, c.width);
    EXPECT_EQ(out.pages[0].length, 6600u);
    // The last band stops 196 lines (at 600 lines per inch) above the paper's end.
    ExpectRows(out.pages[0], played, 6600 - 196);
    EXPECT_TRUE(out.pages[0].Black(100, 6403));
    const auto strips = StripCalls(out);
    ASSERT_EQ(strips.size(), 26u);
    for (size_t i = 0; i < strips.size(); ++i)
      EXPECT_EQ(strips[i], "ZOutputStrip " + std::to_string(256 * i) + (i == 25 ? " 4" : " 256"));
  }
}

TEST(PageOutput, BlankPagesAreSkippedOnlyWhenAsked) {
  // Page 1 has no list, page 2 a white rectangle, page 3 a dot.
  auto draw = [](int page) {
    if (page == 1) DrawRect(100, 100, 200, 200, kBrushWhite);
    if (page == 2) DrawRect(4000, 6000, 4001, 6001);
  };
  for (bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skip blank pages" : "print every page");
    FakeOutput out;
    auto record = JobRecord();
    record[job::kSkipBlankPages] = skip ? 1 : 0;
    DrawnJob job;
    job.Pages(3).End();
    EXPECT_EQ(job.Run(out, record, draw), kJobCompleted);
    ASSERT_EQ(out.pages.size(), skip ? 1u : 3u);
    EXPECT_EQ(out.Count("ZEndPage"), skip ? 1u : 3u);
    EXPECT_EQ(out.pages.back().BlackCount(), 1u);
    EXPECT_TRUE(out.pages.back().Black(4000, 6000));
    EXPECT_EQ(out.Count("ZOutputStrip"), skip ? 26u : 78u);  // a page that prints sends all its bands
  }
}

TEST(PageOutput, BandsWithNothingDrawnPrintWhiteWhateverCameBefore) {
  // The band buffer is shared by every band and page of the job: a blank
  // band after a drawn one, a blank page after a black one, a poster page
  // between them (its strips are drawn into the same buffer).
  struct Case {
    const char* name;
    uint32_t poster;  // sheets across a poster page (2: poster size 0), 0 for none
  } cases[] = {{"strips", 0}, {"poster pages", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOutput out;
    auto record = JobRecord();
    record[job::kPosterMode] = c.poster ? 1 : 0;
    std::vector<rmtest::PagePixels> played;
    DrawnJob job;
    job.Pages(4).End();
    EXPECT_EQ(job.Run(out, record,
                      [&](int page) {
                        if (page == 0) {  // bands 0, 2 and 12, the last reaching a poster's last strip
                          DrawRect(100, 0, 2000, 256);
                          DrawRect(0, 600, 5000, 700);
                          DrawRect(0, 3100, 5120, 3300);
                        }
                        if (page == 2) DrawRect(0, 0, 5120, 6600);
                        played.push_back(rmtest::RecordedPage());
                      }),
              kJobCompleted);
    if (c.poster) {
      ASSERT_EQ(out.pages.size(), 4u * c.poster * c.poster);
      size_t black[4] = {};
      for (size_t i = 0; i < out.pages.size(); ++i) black[i / (c.poster * c.poster)] += out.pages[i].BlackCount();
      EXPECT_GT(black[0], 0u);
      EXPECT_EQ(black[1], 0u);
      EXPECT_GT(black[2], 0u);
      EXPECT_EQ(black[3], 0u);
      continue;
    }
    ASSERT_EQ(out.pages.size(), 4u);
    ASSERT_EQ(played.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ExpectRows(out.pages[i], played[i], 6600 - 196);
    }
    EXPECT_EQ(out.pages[1].BlackCount(), 0u);
    EXPECT_EQ(out.pages[3].BlackCount(), 0u);
    EXPECT_FALSE(out.pages[0].Black(100, 256));
    EXPECT_TRUE(out.pages[0].Black(100, 255));
  }
}

TEST(PageOutput, DotThinningTakesOneDotInFour) {
  FakeOutput out;
  auto record = JobRecord();
  record[job::kDotThinning] = 1;
  DrawnJob job;
  job.Pages(1).End();
  EXPECT_EQ(job.Run(out, record, [](int) { DrawRect(0, 0, 4800, 512); }), kJobCompleted);
  ASSERT_EQ(out.pages.size(), 1u);
  const FakePage& p = out.pages[0];
  const uint8_t masks[4] = {0xEE, 0xDD, 0xBB, 0x77};
  for (uint32_t y : {0u, 1u, 2u, 3u, 4u, 255u, 256u, 257u, 511u})
    for (uint32_t byte : {0u, 1u, 300u, 599u}) EXPECT_EQ(p.rows[y * (p.width / 8) + byte], masks[y % 4]) << y;
  EXPECT_EQ(p.rows[512 * (p.width / 8)], 0);
}

TEST(PageOutput, RefusedPageStartsRestartJobAndDocumentOnce) {
  {
    FakeOutput out;
    out.failStartPage = 1;
    out.standInLibrary = true;
    DrawnJob job;
    job.Pages(1).End();
    EXPECT_EQ(job.Run(out, JobRecord(), [](int) { DrawRect(10, 10, 20, 20); }), kJobCompleted);
    std::vector<std::string> calls;
    for (const auto& c : out.calls)
      if (c.rfind("ZOutputStrip", 0) != 0) calls.push_back(c.substr(0, c.find(' ')));
    EXPECT_EQ(calls, (std::vector<std::string>{"load", "ZStartJob", "ZStartDocEx", "ZStartPage", "ZStartJob",
                                               "ZStartDocEx", "ZStartPage", "ZEndPage", "ZEndDoc", "ZEndJob",
                                               "unload"}));
    ASSERT_TRUE(out.SheetsFromPrinterData());
    ASSERT_EQ(out.pages.size(), 1u);
    EXPECT_EQ(out.pages[0].BlackCount(), 100u);
  }
  {
    // Refused again after the restart: the page cannot print, and the job
    // says so instead of ending as if it had.
    FakeOutput out;
    out.failStartPage = 2;
    DrawnJob job;
    job.Pages(2).End();
    EXPECT_EQ(job.Run(out, JobRecord(), [](int) {}), kJobFailed);
    XlJobError e;
    GetJobError(&e);
    EXPECT_EQ(e.code, 0);  // no PCL XL error: the output library refused
    EXPECT_STREQ(e.name, "output library refused the job");
    EXPECT_EQ(out.Count("ZOutputStrip"), 0u);
    EXPECT_EQ(out.Count("ZEndPage"), 0u);
  }
}

TEST(PageOutput, CollatedJobsStartEachPageForOneCopy) {
  for (int32_t collate : {0, 1}) {
    FakeOutput out;
    DrawnJob job;
    job.Pages(1).End();
    EXPECT_EQ(job.Run(out, JobRecord(3, collate), [](int) { DrawRect(10, 10, 20, 20); }), kJobCompleted);
    EXPECT_EQ(out.Count(collate ? "ZStartPage 5120x6600 paper=0 media=1 copies=1"
                                : "ZStartPage 5120x6600 paper=0 media=1 copies=3"),
              1u);
  }
}

// The band count and row bytes of a descriptor never lead past the page's
// band lists, the 80 bands, or what the band buffer holds.
TEST(PageOutput, DescriptorsStayInsideThePage) {
  JobContext job;
  JobScope scope(job);
  CreateDeviceRecord();
  SetJobByte(job::kResolutionMode, 0);
  struct Case {
    int32_t length, width, rowWords, bands;
    uint32_t expectBands, expectRowBytes;
  } cases[] = {
      {6600, 5100, 160, 26, 26, 640},     // Letter
      {6400 + 196, 5100, 160, 26, 26, 640},
      {30000, 5100, 160, 80, 80, 640},    // longer than 80 bands
      {6600, 5100, 160, 10, 10, 640},     // fewer bands laid out than the length says
      {6600, 9000, 160, 26, 26, 640},     // wider than the bands' rows
      {6600, 40000, 1250, 26, 26, 3000},  // wider than the band buffer
      {150, 5100, 160, 1, 0, 640},        // shorter than the last band's margin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CurrentJob().device.PageLengthDots = c.length;
    CurrentJob().device.PageWidthDots = c.width;
    CurrentJob().device.BandRowWords = c.rowWords;
    CurrentJob().device.BandCount = c.bands;
    FillPageInfo(1);
    EXPECT_EQ(PageBandCount(*CurrentJob().output.currentPageDesc), c.expectBands);
    EXPECT_EQ(PageRowBytes(*CurrentJob().output.currentPageDesc), c.expectRowBytes);
  }
}

TEST(PageOutput, LastBandLinesByTheDpiAlongThePaper) {
  pPageInfo info{};
  pPageDesc desc{};
  desc.info = &info;
  info.paperLength = 6600;
  EXPECT_EQ(BandOutputLines(desc, 24, 196), 256u);
  EXPECT_EQ(BandOutputLines(desc, 25, 196), 4u);
  EXPECT_EQ(BandOutputLines(desc, 25, 392), 0u);
  EXPECT_EQ(BandOutputLines(desc, 24, 392), 6600u - 392 - 24 * 256);
  info.paperLength = 6400 + 196;
  EXPECT_EQ(BandOutputLines(desc, 24, 196), 256u);
  EXPECT_EQ(BandOutputLines(desc, 25, 196), 0u);  // nothing left for the last band: no empty strip

  JobContext job;
  JobScope scope(job);
  EXPECT_EQ(LastBandMargin(1200, 600), 196u);
  CurrentJob().page.RotatedFeed = 1;
  EXPECT_EQ(LastBandMargin(600, 1200), 196u);
  EXPECT_EQ(LastBandMargin(1200, 600), 392u);
}

}  // namespace
}  // namespace rm
