/*
 * Feeds whole PCL XL streams to the host job entry with a fake output library behind it, and
 * checks how sessions, data sources and page ends behave. A stream is built operator by operator,
 * RunJob runs it and fetches the job's error, and the test then reads the calls and pages the fake
 * recorded. The fixture installs a job context that outlives the run, so the counters and flags
 * the operators left can be read as well. The last test skips the stream and calls BeginPage and
 * EndPage directly, because it has to spoil the state between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "attr_list.h"
#include "base/allocator.h"
#include "base/error_state.h"
#include "base/host_interface.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "fake_output.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"
#include "job/operators.h"
#include "job/printer_writer.h"
#include "job/render_exports.h"
#include "page_fixture.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::AttrList;
using rmtest::FakeOutput;
using rmtest::kJobFailed;
using rmtest::JobRecord;
using rmtest::XlStream;

// Takes a stream that already holds the units value and finishes it as a BeginSession (0x41). In
// the stream a value comes before its attribute id and the operator comes last, so the caller
// supplies the value alone and can give it a wrong type or range. ErrorReport is left out, which
// BeginSession accepts.
XlStream Session(uint8_t measure, XlStream units) {
  return units.attr(aUnitsPerMeasure).ubyte(measure).attr(aMeasure).op(0x41);
}

// The error is kept beside the result because the host entry's answer does not say whether a job
// failed.
struct Outcome {
  uint32_t result;
  XlJobError error;
};

// GetJobError reports the job that ended last, so it has to follow the run directly. It fills or
// clears the whole error, which is why Outcome needs no initial value.
Outcome RunJob(FakeOutput& out, const XlStream& s, const std::vector<uint8_t>& record = JobRecord()) {
  Outcome o;
  o.result = out.RunHostJob(s.bytes(), record, 1 << 20);
  GetJobError(&o.error);
  return o;
}

// Jobs run in a context of the test's own, whose records it reads afterwards.
class SessionOperators : public ::testing::Test {
 protected:
  // Declared before the scope that refers to it: members are built in this order and destroyed in
  // reverse, so the context outlives its scope.
  JobContext job_;
  JobScope jobScope_{job_};
};

// The order of BeginSession's checks decides endDocs. Measure 3, zero or NaN units and error
// report 7 are refused before SessionOpen is set, so no document end follows. The upper bounds
// (65536, 2580 and 258 for measures 0, 1 and 2) are tested after it is set: 3000 exceeds 2580 and
// 300 exceeds 258, the session stays open, and the job's end closes it with one ZEndDoc.
TEST_F(SessionOperators, BeginSessionChecks) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    XlStream stream;
    uint16_t code;
    uint8_t subsystem;
    size_t endDocs;  // 1 when the session was open when the job ended
  } cases[] = {
      {"a second session inside the first", XlStream().beginSession().beginSession(), IllegalOperatorSequence, KERNEL,
       1},
      {"3000 units per millimetre", Session(1, XlStream().uint16_xy(3000, 3000)), IllegalAttributeValue, STATE, 1},
      {"300 units per tenth", Session(2, XlStream().real32_xy(10, 300)), IllegalAttributeValue, STATE, 1},
      {"measure 3", Session(3, XlStream().uint16_xy(600, 600)), IllegalAttributeValue, STATE, 0},
      {"zero units", Session(0, XlStream().uint16_xy(0, 600)), IllegalAttributeValue, STATE, 0},
      {"NaN units", Session(0, XlStream().real32_xy(600, nan)), IllegalAttributeValue, STATE, 0},
      {"infinite units", Session(0, XlStream().real32_xy(std::numeric_limits<float>::infinity(), 600)),
       IllegalAttributeValue, STATE, 0},
      {"units above 65535", Session(0, XlStream().real32_xy(65535.5f, 600)), IllegalAttributeValue, STATE, 0},
      // So few units that a unit is more dots than a float holds.
      {"units a little above zero", Session(1, XlStream().real32_xy(10, 7.5e-39f)), IllegalAttributeValue, STATE, 0},
      {"units a little above zero, in tenths", Session(2, XlStream().real32_xy(1e-38f, 10)), IllegalAttributeValue,
       STATE, 0},
      {"error report 7", XlStream().uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(7).attr(
                             aErrorReport).op(0x41),
       IllegalAttributeValue, STATE, 0},
      {"no units", XlStream().ubyte(0).attr(aMeasure).op(0x41), MissingAttribute, KERNEL, 0},
      {"measure as uint16", XlStream().uint16_xy(600, 600).attr(aUnitsPerMeasure).uint16(0).attr(aMeasure).op(0x41),
       IllegalAttributeDataType, KERNEL, 0},
      {"units as sint16", Session(0, XlStream().sint16_xy(600, 600)), IllegalAttributeDataType, KERNEL, 0},
      {"unknown attribute", XlStream().ubyte(0).attr(aOrientation).op(0x41), IllegalAttribute, KERNEL, 0},
      {"end session with an attribute", XlStream().beginSession().ubyte(1).attr(aPenWidth).op(0x42), IllegalAttribute,
       KERNEL, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake for each case, so the call counts start from zero.
    FakeOutput out;
    const Outcome o = RunJob(out, c.stream);
    EXPECT_EQ(o.result, kJobFailed);
    EXPECT_EQ(o.error.code, c.code);
    EXPECT_EQ(o.error.subsystem, c.subsystem);
    // BeginSession starts the printer job before it reads its attributes, so even a stream with
    // bad attributes counts one start.
    EXPECT_EQ(out.Count("ZStartJob"), 1u);  // never a second printer job for one session
    EXPECT_EQ(out.Count("ZEndDoc"), c.endDocs);
  }
  FakeOutput out;
  // Error report 7 is above the limit of 6. BeginSession then stores mode 0, and EndSession puts
  // back 3 only when no error is set, so the 0 is still there after the job.
  RunJob(out, XlStream().uint16_xy(600, 600).attr(aUnitsPerMeasure).ubyte(0).attr(aMeasure).ubyte(7).attr(aErrorReport).op(
                0x41));
  EXPECT_EQ(CurrentJob().session.ErrorReportMode, 0);
}

TEST_F(SessionOperators, PagesOfASession) {
  FakeOutput out;
  // Ten units per tenth of a millimetre, given as real32, well under the bound of 258 for measure
  // 2.
  XlStream s = Session(2, XlStream().real32_xy(10, 10));
  s.beginPage(1).endPage().beginPage(0, 1).endPage().beginPage(10).endPage().endSession();
  const Outcome o = RunJob(out, s);
  EXPECT_EQ(o.result, kJobCompleted);
  EXPECT_EQ(out.Count("ZStartJob"), 1u);
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
  ASSERT_EQ(out.pages.size(), 3u);
  // The lengths are those of the sheets at 600 dots per inch: 297 mm gives 7015.7, rounded to
  // 7016, 11 inches give 6600 and 14 inches 8400.
  EXPECT_EQ(out.pages[0].length, 7016u);  // A4
  EXPECT_EQ(out.pages[1].length, 6600u);  // Letter in landscape: the same sheet
  EXPECT_EQ(out.pages[1].width, 5120u);
  EXPECT_EQ(out.pages[2].length, 8400u);  // Legal-14
  // EndSession leaves the measure and the page counters alone; the counters go back to zero at the
  // next BeginSession or session reset.
  EXPECT_EQ(CurrentJob().session.Measure, 2);
  EXPECT_EQ(CurrentJob().session.PagesBegun, 3);
  EXPECT_EQ(CurrentJob().session.PagesEnded, 3);
}

// CloseDataSource checks only for stray attributes, so closing a source that was never opened is
// no error. OpenDataSource checks its attributes before the open flag, so the second open must
// carry valid ones to reach DataSourceNotClosed.
TEST_F(SessionOperators, DataSources) {
  struct Case {
    const char* what;
    XlStream stream;
    uint16_t code;
    uint8_t subsystem;
  } cases[] = {
      {"close without open", XlStream().beginSession().closeDataSource().endSession(), NoError, KERNEL},
      {"open twice", XlStream().beginSession().openDataSource().openDataSource(), DataSourceNotClosed, STATE},
      {"source type 1", XlStream().beginSession().ubyte(1).attr(aSourceType).ubyte(0).attr(aDataOrg).op(0x48),
       IllegalAttributeValue, STATE},
      {"data order 2", XlStream().beginSession().ubyte(0).attr(aSourceType).ubyte(2).attr(aDataOrg).op(0x48),
       IllegalAttributeValue, STATE},
      {"no data order", XlStream().beginSession().ubyte(0).attr(aSourceType).op(0x48), MissingAttribute, KERNEL},
      {"close with an attribute", XlStream().beginSession().openDataSource().ubyte(0).attr(aDataOrg).op(0x49),
       IllegalAttribute, KERNEL},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOutput out;
    const Outcome o = RunJob(out, c.stream);
    EXPECT_EQ(o.error.code, c.code);
    // With no error there is no subsystem to compare.
    if (c.code) {
      EXPECT_EQ(o.error.subsystem, c.subsystem);
    }
  }
  FakeOutput out;
  EXPECT_EQ(RunJob(out, XlStream().beginSession().openDataSource().beginPage().endPage().closeDataSource().endSession())
                .result,
            kJobCompleted);
  // Closing the source clears the open flag but keeps the data order it was opened with.
  EXPECT_EQ(CurrentJob().session.DataOrg, 1);
  EXPECT_EQ(CurrentJob().session.DataSourceOpen, 0);
}

TEST_F(SessionOperators, PageCopies) {
  FakeOutput out;
  // With 0 copies EndPage discards the page's lists and neither fills in page info nor checks the
  // page in.
  XlStream s = XlStream().beginSession().beginPage().uint16(0).attr(aPageCopies).op(0x44);
  // The last page's EndPage has no PageCopies attribute, which counts as one copy.
  s.beginPage().uint16(3).attr(aPageCopies).op(0x44).beginPage().op(0x44).endSession();
  EXPECT_EQ(RunJob(out, s).result, kJobCompleted);
  EXPECT_EQ(out.pages.size(), 2u);  // the page of no copies is dropped; 3 copies print once
  EXPECT_EQ(out.Count("ZStartPage 5120x6600 paper=0 media=1 copies=1"), 2u);
  // EndPage counts the page before it looks at the copies, so the dropped page is included.
  EXPECT_EQ(CurrentJob().session.PagesEnded, 3);
  EXPECT_EQ(CurrentJob().session.PagesPending, 0);
  // 1 + 4 = 5: two steps for each of the two printed pages, none for the dropped one, since
  // EndPage raises the serial only when copies is above 0.
  EXPECT_EQ(CurrentJob().session.PageSerial, 1 + 2 * 2);
  EXPECT_EQ(CurrentJob().session.PrintedPageCount, 2 * 2);

  FakeOutput refused;
  // The value 1 would be a valid count; it is refused because PageCopies takes uint16 and this is
  // a ubyte.
  const Outcome o = RunJob(refused, XlStream().beginSession().beginPage().ubyte(1).attr(aPageCopies).op(0x44));
  EXPECT_EQ(o.error.code, IllegalAttributeDataType);
}

// The output library gets the job record's paper code: the host's code as
// mapped at the job's start, whatever medium the stream names, unless the
// stream names its medium by name (that medium's code) or a custom size (0).
TEST_F(SessionOperators, PaperCodeOfTheJobRecordReachesTheOutputLibrary) {
  struct Case {
    const char* what;
    int32_t hostCode;
    XlStream page;
    int paper;
  } cases[] = {
      {"host A5 on a Letter page", 13, XlStream().beginPage(0), 2},
      {"a host code with no medium of the stream", 144, XlStream().beginPage(0), 16},
      {"an unmapped host code", 2, XlStream().beginPage(0), 0},
      {"a medium by name", 13, XlStream().ubyte(0).attr(aOrientation).ubyte_array("A4").attr(aMediaSize).op(0x43), 1},
      {"a custom size", 13,
       XlStream().ubyte(0).attr(aOrientation).uint16_xy(8, 10).attr(aCustomMediaSize).ubyte(0).attr(
           aCustomMediaSizeUnits).op(0x43),
       0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> record = JobRecord();
    // Copied as bytes because the record is a byte vector with no int32 alignment to rely on.
    std::memcpy(record.data() + job::kPaperCode, &c.hostCode, 4);
    XlStream s = XlStream().beginSession();
    // Splices the case's ready-made BeginPage bytes into the open session.
    s.raw(c.page.bytes());
    s.endPage().endSession();
    FakeOutput out;
    EXPECT_EQ(RunJob(out, s, record).result, kJobCompleted);
    std::vector<std::string> starts;
    for (const std::string& call : out.calls)
      if (call.rfind("ZStartPage", 0) == 0) starts.push_back(call);
    // Must stop the test on failure, since starts[0] is read next.
    ASSERT_EQ(starts.size(), 1u);
    // The trailing space ends the number, so an expected paper=1 does not match paper=16.
    EXPECT_NE(starts[0].find(" paper=" + std::to_string(c.paper) + " "), std::string::npos) << starts[0];
  }
}

TEST_F(SessionOperators, GraphicsStatesEndWithTheirPage) {
  XlStream s = XlStream().beginSession().beginPage();
  // These states are never popped by the stream; EndPage has to drop them.
  for (int i = 0; i < 20; ++i) s.op(0x61);
  s.endPage().beginPage();
  // If the first page's 20 states were still there, these would make 50 and the job would fail
  // here.
  for (int i = 0; i < 30; ++i) s.op(0x61);  // a fresh stack
  s.endPage().beginPage();
  // One more than the 30 that the second page was allowed. The error comes before this page's
  // EndPage, so only two pages are printed.
  for (int i = 0; i < 31; ++i) s.op(0x61);
  FakeOutput out;
  const Outcome o = RunJob(out, s);
  EXPECT_EQ(o.result, kJobFailed);
  EXPECT_EQ(o.error.code, MaxGSLevelExceeded);
  EXPECT_EQ(o.error.subsystem, GSMGR);
  EXPECT_EQ(out.pages.size(), 2u);
  EXPECT_EQ(CurrentJob().graphicsStack.depth, 0);  // ending the session emptied it
}

// A refused job or document ends the job with no PCL XL error code; the
// job's outcome names the refusal. Below 4 MiB free the warning, whose one
// button is OK, cancels the job.
TEST_F(SessionOperators, RefusedDocumentAndLowDisk) {
  // Both refusals make BeginSession fail through the same path, before any page begins.
  for (const bool refuseDocument : {false, true}) {
    SCOPED_TRACE(refuseDocument ? "ZStartDocEx refused" : "ZStartJob refused");
    FakeOutput out;
    if (refuseDocument)
      out.failStartDoc = 1;
    else
      out.failStartJob = 1;
    const Outcome o = RunJob(out, XlStream().beginSession().beginPage().endPage().endSession());
    EXPECT_EQ(o.result, kJobFailed);
    EXPECT_EQ(o.error.code, 0);
    EXPECT_STREQ(o.error.name, "output library refused the job");
    EXPECT_EQ(out.warningBoxes, 0);
    EXPECT_TRUE(out.pages.empty());
  }
  {
    FakeOutput out;
    out.failStartJob = 1;
    // Far below the limit, so the refusal raises the warning, and OK turns the outcome from failed
    // into cancelled.
    out.freeDiskBytes = 1000;
    out.userAnswersOk = true;
    const Outcome o = RunJob(out, XlStream().beginSession().beginPage().endPage().endSession());
    EXPECT_EQ(o.result, kJobCancelled);
    EXPECT_EQ(out.warningBoxes, 1);
    EXPECT_EQ(out.deletedJobs, 1);
  }
  {
    // A free-space query that fails counts as enough space: no warning.
    FakeOutput out;
    // EndSession asks for the document's end last, after the page has been printed, so the page is
    // still counted below.
    out.failEndDoc = 1;
    out.diskQueryFails = true;
    const Outcome o = RunJob(out, XlStream().beginSession().beginPage().endPage().endSession());
    EXPECT_EQ(o.result, kJobFailed);
    EXPECT_EQ(o.error.code, 0);
    EXPECT_EQ(out.warningBoxes, 0);
    EXPECT_EQ(out.pages.size(), 1u);
  }
  {
    FakeOutput out;
    out.failEndDoc = 1;
    // One byte short of the limit is already low.
    out.freeDiskBytes = kLowDiskBytes - 1;
    const Outcome o = RunJob(out, XlStream().beginSession().beginPage().endPage().endSession());
    EXPECT_EQ(out.warningBoxes, 1);
    EXPECT_EQ(o.result, kJobFailed);  // the box could not be shown: the job is not cancelled
  }
}

TEST_F(SessionOperators, TheOneThousandTwoHundredDotMode) {
  FakeOutput out;
  auto record = JobRecord();
  // StartJobAndDocument copies this mode into the page resolution before it starts the document.
  record[job::kResolutionMode] = 1;
  EXPECT_EQ(RunJob(out, XlStream().beginSession().beginPage().endPage().beginPage(0, 1).endPage().endSession(), record)
                .result,
            kJobCompleted);
  ASSERT_EQ(out.pages.size(), 2u);
  for (const auto& p : out.pages) {
    // Only the width doubles, from 5120 to 10240; the length stays at 6600, for the landscape page
    // too.
    EXPECT_EQ(p.width, 10240u);
    EXPECT_EQ(p.length, 6600u);
  }
}

using EndPageTest = PageFixture;

TEST_F(EndPageTest, AnAbandonedPageLeavesNothingBehind) {
  const int64_t budget = MemoryBudget;  // the page's tables and record all go back
  ASSERT_EQ(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0).Run(BeginPage), 1);
  // Zeroed so that the count EndPage adds, and must take back for an abandoned page, can be seen
  // by itself.
  CurrentJob().session.PagesPending = 0;
  // Stands in for a page that ran out of memory while it was drawn; EndPage then returns before it
  // checks the page in.
  CurrentJob().page.PageOutOfMemory = 1;
  // Starts from 0, as BeginSession leaves it, so the -1 below can only have been set by EndPage.
  SetKeepAliveState(0);
  EXPECT_EQ(AttrList().Run(EndPage), 0);
  EXPECT_EQ(CurrentJob().error.code, InsufficientMemory);
  EXPECT_EQ(CurrentJob().error.subsystem, KERNEL);
  EXPECT_EQ(CurrentJob().session.PagesPending, 0);
  // EndPage's early return on lack of memory skips its own FreePagePaths, so the paths must go
  // here before the budgets are compared.
  FreePagePaths();  // the page's clip path stays until the job's teardown
  EXPECT_EQ(MemoryBudget, budget);  // the page's record was freed
  EXPECT_EQ(CurrentJob().session.PageOpen, 0);
  EXPECT_EQ(CurrentJob().writer.KeepAliveState, -1);

  // The record itself cannot be had.
  SetUp();
  ASSERT_EQ(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0).Run(BeginPage), 1);
  CurrentJob().session.PagesPending = 0;
  // Installed after BeginPage has its memory, so the allocations that fail are EndPage's.
  g_heap.alloc = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(AttrList().Run(EndPage), 0);
  // Put back before the checks, so that the next SetUp can allocate again.
  ResetHeapOps();
  EXPECT_EQ(CurrentJob().error.code, InsufficientMemory);
  EXPECT_EQ(CurrentJob().session.PagesPending, 0);

  SetUp();
  // No page is open now: EndPage refuses at its first check, yet still sets the keep-alive state
  // to -1.
  SetKeepAliveState(0);
  EXPECT_EQ(AttrList().Run(EndPage), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalOperatorSequence);
  EXPECT_EQ(CurrentJob().writer.KeepAliveState, -1);
}

}  // namespace
}  // namespace rm
