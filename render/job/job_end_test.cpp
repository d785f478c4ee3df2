// Jobs that end early, anywhere: every block a job took is given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/job_context.h"
#include "text/resident_data.h"
#include "base/error_state.h"
#include "fake_output.h"
#include "job/page_output.h"
#include "job/render_exports.h"
#include "stream/attributes.h"
#include "test_paths.h"
#include "text/text_lifecycle.h"
#include "xl_scan.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::kJobFailed;
using rmtest::JobRecord;
using rmtest::XlStream;

// Ghostscript's text job (a downloaded bitmap font, its characters and the
// text that shows them) with lines in resident fonts on its page: two
// scalable faces and a bitmap one, and a line so large that its glyphs are
// made for their one placement and not cached.
std::vector<uint8_t> TextJobOfEveryFontKind() {
  const std::vector<uint8_t> bare = rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/ghostscript_text.pxl");
  const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(bare);
  size_t pageAt = 0;
  for (const rmtest::XlOperator& op : ops)
    if (op.op == 0x43) {
      pageAt = op.end;
      break;
    }
  if (pageAt == 0) return {};
  XlStream s;
  struct Line {
    const char* font;
    uint16_t symbolSet;
    int16_t y;
    float size;
  };
  for (const Line& l : {Line{"Univers       Md", 590, 900, 60}, Line{"CG Times      Bd", 277, 1200, 60},
                        Line{"Line Printer 10U", 341, 1500, 60}, Line{"Univers       Md", 590, 2400, 500}}) {
    s.real32(l.size).attr(aCharSize).ubyte_array(std::string(l.font)).attr(aFontName).uint16(l.symbolSet).attr(aSymbolSet)
        .op(0x6F);
    s.sint16_xy(300, l.y).attr(aPoint).op(0x6B);
    s.ubyte_array(std::string("Quick brown fox 0123")).attr(aTextData).op(0xA8);
  }
  std::vector<uint8_t> job(bare.begin(), bare.begin() + static_cast<long>(pageAt));
  job.insert(job.end(), s.bytes().begin(), s.bytes().end());
  job.insert(job.end(), bare.begin() + static_cast<long>(pageAt), bare.end());
  return job;
}

// The job ended after every one of its operators (the data cut there), at
// every operator by a byte no stream may hold, and by the host cancelling
// at its first write: each gives back every block it took, glyphs of the
// open page among them. The scalable-font engine keeps its faces for the
// next job; released, the budget is where the job started, but for the
// output band buffer: that is taken before the job's budget is reset (with
// the page-descriptor ring) and given back at the job's end.
TEST(JobEnd, EveryEndOfATextJobGivesBackEveryBlock) {
  const int64_t atEnd = kMemoryBudgetStart + ModuleBlockTotal(kBandBufferBytes);
  SetResidentFontFolder(vxtest::BinDir() + "/fonts");
  const std::vector<uint8_t> job = TextJobOfEveryFontKind();
  ASSERT_FALSE(job.empty());
  const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(job);
  int texts = 0;
  for (const rmtest::XlOperator& op : ops) texts += op.op == 0xA8;
  ASSERT_GE(texts, 4);
  auto run = [](const std::vector<uint8_t>& stream, bool cancel) {
    // A context of the job's own, as the module gives every job: what the
    // job left in it is lost when it goes, and LeakSanitizer says so.
    JobContext context;
    JobScope scope(context);
    FakeOutput out;
    out.keepRows = false;
    if (cancel) {
      out.printerWriteFails = true;
      out.freeDiskBytes = 1024;
      out.userAnswersOk = true;
    }
    const uint32_t result = out.RunHostJob(stream, JobRecord(), 1 << 20);
    ReleaseScalerMemory();
    ResetScalerState();
    return result;
  };
  {
    SCOPED_TRACE("whole job");
    EXPECT_EQ(run(job, false), kJobCompleted);
    EXPECT_EQ(MemoryBudget, atEnd);
  }
  {
    SCOPED_TRACE("cancelled at the first write");
    EXPECT_EQ(run(job, true), kJobCancelled);
    EXPECT_EQ(MemoryBudget, atEnd);
  }
  for (size_t k = 0; k < ops.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "operator " << k << " (0x" << std::hex << int(ops[k].op) << ")");
    run(std::vector<uint8_t>(job.begin(), job.begin() + static_cast<long>(ops[k].end)), false);
    EXPECT_EQ(MemoryBudget, atEnd) << "cut after it";
    std::vector<uint8_t> bad = job;
    bad[ops[k].tag] = 0xBF;
    EXPECT_EQ(run(bad, false), kJobFailed);
    EXPECT_EQ(MemoryBudget, atEnd) << "a bad byte in its place";
  }
  SetResidentFontFolder("");
}

// The engine keeps the faces a job opened for the jobs after it, and each
// job's budget starts afresh: the next job is charged them, so that when it
// releases them (at its tenth page) its budget comes back to its start
// instead of rising above it by the faces' size.
TEST(JobEnd, FacesKeptFromAnEarlierJobAreChargedToTheNext) {
  const int64_t atEnd = kMemoryBudgetStart + ModuleBlockTotal(kBandBufferBytes);
  SetResidentFontFolder(vxtest::BinDir() + "/fonts");
  ReleaseScalerMemory();
  XlStream text;
  text.beginSession().openDataSource().beginPage();
  text.real32(60).attr(aCharSize).ubyte_array(std::string("Univers       Md")).attr(aFontName).uint16(590)
      .attr(aSymbolSet).op(0x6F);
  text.sint16_xy(300, 900).attr(aPoint).op(0x6B);
  text.ubyte_array(std::string("Quick brown fox")).attr(aTextData).op(0xA8);
  text.endPage().closeDataSource().endSession();
  XlStream tenPages;
  tenPages.beginSession().openDataSource();
  for (int i = 0; i < 10; ++i) tenPages.beginPage().endPage();
  tenPages.closeDataSource().endSession();
  auto run = [](const XlStream& s) {
    JobContext context;
    JobScope scope(context);
    FakeOutput out;
    out.keepRows = false;
    return out.RunHostJob(s.bytes(), JobRecord(), 1 << 20);
  };
  EXPECT_EQ(run(text), kJobCompleted);
  const int64_t held = ScalerMemoryHeld();
  EXPECT_GT(held, 0) << "the faces stay open";
  EXPECT_EQ(MemoryBudget, atEnd - held);
  EXPECT_EQ(run(tenPages), kJobCompleted);
  EXPECT_EQ(ScalerMemoryHeld(), 0) << "released at the tenth page";
  EXPECT_EQ(MemoryBudget, atEnd);
  SetResidentFontFolder("");
}

}  // namespace
}  // namespace rm
