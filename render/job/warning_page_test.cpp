// The warning page, printed after a page whose job collected warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/error_state.h"
#include "base/host_interface.h"
#include "fake_output.h"
#include "heap_faults.h"
#include "job/job_driver.h"
#include "job/job_lists.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "stream/attributes.h"
#include "test_paths.h"
#include "text/resident_data.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::FakePage;
using rmtest::JobRecord;
using rmtest::XlStream;

// One page that asks for fonts the module lacks: each request is a
// "substituted for" warning.
std::vector<uint8_t> SubstitutingJob(uint8_t errorReport, const std::vector<std::string>& names) {
  XlStream s;
  s.uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(errorReport).attr(aErrorReport).op(0x41);
  s.openDataSource().beginPage();
  for (const std::string& name : names)
    s.real32(12).attr(aCharSize).ubyte_array(name).attr(aFontName).uint16(277).attr(aSymbolSet).op(0x6F);
  s.endPage().closeDataSource().endSession();
  return s.bytes();
}

// Rows that hold black, grouped into lines of text (gaps of 20 empty rows
// or more between them): first row, last row, leftmost and rightmost black
// column.
struct TextLine {
  uint32_t top, bottom, left, right;
};
std::vector<TextLine> TextLines(const FakePage& page) {
  std::vector<TextLine> lines;
  uint32_t empty = 1000;
  for (uint32_t y = 0; y < page.length; ++y) {
    int64_t left = -1, right = -1;
    for (uint32_t x = 0; x < page.width; ++x)
      if (page.Black(x, y)) {
        if (left < 0) left = x;
        right = x;
      }
    if (right < 0) {
      ++empty;
      continue;
    }
    if (empty >= 20) lines.push_back({y, y, page.width, 0});
    empty = 0;
    lines.back().bottom = y;
    lines.back().left = std::min(lines.back().left, static_cast<uint32_t>(left));
    lines.back().right = std::max(lines.back().right, static_cast<uint32_t>(right));
  }
  return lines;
}

// The module's fonts from the build's own folder (the fake output library
// puts the module elsewhere).
class WarningPage : public ::testing::Test {
 protected:
  void SetUp() override { SetResidentFontFolder(vxtest::BinDir() + "/fonts"); }
  void TearDown() override { SetResidentFontFolder(""); }
};

uint16_t JobErrorCode() {
  XlJobError e;
  return GetJobError(&e) ? e.code : 0;
}

TEST_F(WarningPage, PrintedAfterThePageInReportModesTwoAndThree) {
  for (uint8_t mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(mode));
    FakeOutput out;
    EXPECT_EQ(out.RunHostJob(SubstitutingJob(mode, {"NoSuchFont"}), JobRecord(), 1 << 20), kJobCompleted);
    EXPECT_EQ(JobErrorCode(), 0);
    const bool warned = mode == 2 || mode == 3;
    ASSERT_EQ(out.pages.size(), warned ? 2u : 1u);
    EXPECT_EQ(out.pages[0].BlackCount(), 0u);
    if (warned) {
      // The heading and one warning line, in the module's own font.
      const std::vector<TextLine> lines = TextLines(out.pages[1]);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_NEAR(static_cast<double>(lines[1].top) - lines[0].top, 152, 12);
      // "PCL XL error" fills its twelve 36-dot cells: the font is drawn for
      // the page's resolution (capitals some 40 dots high), not at half size.
      EXPECT_GE(lines[0].bottom - lines[0].top, 34u);
      EXPECT_LT(lines[0].bottom - lines[0].top, 80u);
      EXPECT_NEAR(static_cast<double>(lines[0].right) - lines[0].left, 11 * 36 + 28, 12);
    }
  }
}

// Warnings of one code print the latest first; a line holds the first text,
// a blank, the code's text and the second text.
TEST_F(WarningPage, LinesInCodeOrderLatestFirst) {
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(SubstitutingJob(2, {"Ab", "A much longer name"}), JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(JobErrorCode(), 0);
  ASSERT_EQ(out.pages.size(), 2u);
  const std::vector<TextLine> lines = TextLines(out.pages[1]);
  ASSERT_EQ(lines.size(), 3u);
  // 16 more characters of 36 dots in the first line: the later request.
  EXPECT_NEAR(static_cast<double>(lines[1].right) - lines[2].right, 16 * 36, 36);
  EXPECT_NEAR(static_cast<double>(lines[2].top) - lines[1].top, 152, 12);
}

// The page after a warning page starts with an empty list.
TEST_F(WarningPage, ListEmptyAfterwards) {
  XlStream s;
  s.uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(3).attr(aErrorReport).op(0x41);
  s.openDataSource().beginPage();
  s.real32(12).attr(aCharSize).ubyte_array("NoSuchFont").attr(aFontName).uint16(277).attr(aSymbolSet).op(0x6F);
  s.endPage().beginPage().endPage().closeDataSource().endSession();
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(out.pages.size(), 3u);  // page, warnings, page
}

// Page 1 asks for media size 20 (warning 53) and prints no copy, so the list
// waits; page 2 asks for media source 12 (warning 51). Both warnings have no
// first text.
std::vector<uint8_t> MediaWarningsJob(uint8_t errorReport) {
  XlStream s;
  s.uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(errorReport).attr(aErrorReport).op(0x41);
  s.openDataSource().beginPage(20);
  s.uint16(0).attr(aPageCopies).op(0x44);
  s.ubyte(12).attr(aMediaSource).beginPage();
  s.endPage().closeDataSource().endSession();
  return s.bytes();
}

// The smallest code first, whatever the order the warnings came in; a
// warning without a first text is "warning:" and the code's text alone:
// "IllegalMediaSource" (18 characters) from x 980, 380 units right of the
// label, and "IllegalMediaSize" two characters shorter.
TEST_F(WarningPage, SmallestCodeFirstAndNoBlankWithoutAFirstText) {
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(MediaWarningsJob(2), JobRecord(), 1 << 20), kJobCompleted);
  EXPECT_EQ(JobErrorCode(), 0);
  ASSERT_EQ(out.pages.size(), 2u);  // page 2 and the warnings
  const std::vector<TextLine> lines = TextLines(out.pages[1]);
  ASSERT_EQ(lines.size(), 3u);
  const double heading = static_cast<double>(lines[0].right) - lines[0].left;  // 11 cells and a capital
  const double glyph = heading - 11 * 36;
  EXPECT_NEAR(static_cast<double>(lines[1].right) - lines[1].left, 380 + 17 * 36 + glyph, 12);
  EXPECT_NEAR(static_cast<double>(lines[2].right) - lines[2].left, 380 + 15 * 36 + glyph, 12);
  EXPECT_NEAR(static_cast<double>(lines[1].left), lines[2].left, 2);
}

// In the 1200-dot mode the page is 1200 dots wide per inch: every advance
// and every glyph is twice as wide, the lines keep their 600-dpi spacing.
TEST_F(WarningPage, LaidOutInPageUnitsInThe1200DotMode) {
  FakeOutput out;
  std::vector<uint8_t> record = JobRecord();
  record[job::kResolutionMode] = 1;
  EXPECT_EQ(out.RunHostJob(SubstitutingJob(2, {"NoSuchFont"}), record, 1 << 20), kJobCompleted);
  ASSERT_EQ(out.pages.size(), 2u);
  EXPECT_GT(out.pages[1].width, 9000u);
  const std::vector<TextLine> lines = TextLines(out.pages[1]);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(static_cast<double>(lines[1].top) - lines[0].top, 152, 12);
  EXPECT_GE(lines[0].bottom - lines[0].top, 34u);
  EXPECT_LT(lines[0].bottom - lines[0].top, 80u);
  EXPECT_NEAR(static_cast<double>(lines[0].right) - lines[0].left, 2 * (11 * 36 + 28), 24);
  EXPECT_NEAR(static_cast<double>(lines[1].left), 2 * 600.0 + lines[0].left - 2 * 235.0, 8);
}

// A step of the warning page that fails (here: whichever allocation of the
// warning page is refused) leaves its error, but neither the page that asked
// for the warning page nor the job ends: the next page still prints.
TEST_F(WarningPage, FailedStepEndsNeitherThePageNorTheJob) {
  XlStream s;
  s.uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(2).attr(aErrorReport).op(0x41);
  s.openDataSource().beginPage().endPage();  // the band buffer exists from here on
  s.ubyte(12).attr(aMediaSource).beginPage();
  const size_t beforeEndPage = s.size();
  s.endPage();
  const size_t beforeNextPage = s.size();
  s.beginPage();
  rmtest::GraySpace(s);
  rmtest::GrayBrush(s, 0);
  rmtest::Rectangle(s, 100, 100, 400, 400);
  s.endPage().closeDataSource().endSession();

  // How many heap requests the page end and its warning page make.
  int64_t requests = 0;
  {
    rmtest::HeapFaults heap;
    int64_t atEndPage = 0;
    FakeOutput out;
    out.pauses = {beforeEndPage, beforeNextPage};
    out.onPause = [&](size_t at) {
      if (at == beforeEndPage) atEndPage = heap.requests();
      else requests = heap.requests() - atEndPage;
    };
    EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), 1 << 20), kJobCompleted);
    ASSERT_EQ(out.pages.size(), 4u);
  }
  ASSERT_GT(requests, 0);
  int failedInWarningPage = 0;
  for (int64_t k = 1; k <= requests; ++k) {
    SCOPED_TRACE(testing::Message() << "heap request " << k << " of " << requests);
    rmtest::HeapFaults heap;
    FakeOutput out;
    out.pauses = {beforeEndPage};
    out.onPause = [&](size_t) { heap.FailFrom(k); };
    out.RunHostJob(s.bytes(), JobRecord(), 1 << 20);
    if (out.pages.size() < 2) continue;  // the page end itself ran out of memory: the job ends there
    // The second page printed: what failed was the warning page's.
    if (JobErrorCode() != 0) ++failedInWarningPage;
    ASSERT_GE(out.pages.size(), 3u);
    EXPECT_GT(out.pages.back().BlackCount(), 300u * 300u);  // the page after the warnings
  }
  EXPECT_GT(failedInWarningPage, 0);
}

// A file-mode job takes a job record from the host's list at every page;
// the warning page is no page of the job and takes none.
alignas(16) unsigned char g_jobRecordMemory[kManageRecordBytes];

std::vector<std::string> CopiesOfPages(uint8_t errorReport) {
  EXPECT_EQ(SetJobManageHandle(g_jobRecordMemory), 1);
  EXPECT_NE(InitJobManage(), nullptr);
  for (int32_t copies : {2, 3, 4}) EXPECT_EQ(EnterAJobInfo(JobRecord(copies).data()), 1);
  XlStream s;
  s.uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(errorReport).attr(aErrorReport).op(0x41);
  s.openDataSource().beginPage();
  s.real32(12).attr(aCharSize).ubyte_array("NoSuchFont").attr(aFontName).uint16(277).attr(aSymbolSet).op(0x6F);
  s.endPage().beginPage().endPage().closeDataSource().endSession();
  FakeOutput out;
  EXPECT_EQ(out.RunFileJob(s.bytes(), JobRecord()), 0);
  FreeJobList();
  std::vector<std::string> copies;
  for (const std::string& c : out.calls)
    if (c.rfind("ZStartPage", 0) == 0) copies.push_back(c.substr(c.find("copies=")));
  return copies;
}

TEST_F(WarningPage, TakesNoJobRecordInFileMode) {
  const std::vector<std::string> plain = CopiesOfPages(0), warned = CopiesOfPages(2);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(warned.size(), 3u);
  EXPECT_NE(plain[0], plain[1]);
  // The warning page prints under the first page's record; the next page
  // still gets its own.
  EXPECT_EQ(warned[0], plain[0]);
  EXPECT_EQ(warned[1], plain[0]);
  EXPECT_EQ(warned[2], plain[1]);
}

}  // namespace
}  // namespace rm
