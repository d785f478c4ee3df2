// Jobs that select fonts, run through the job driver.
#include <gtest/gtest.h>

#include <string>

#include "base/error_state.h"
#include "comparison_pages.h"
#include "fake_output.h"
#include "job/job_driver.h"
#include "job/render_exports.h"
#include "stream/attributes.h"
#include "test_paths.h"
#include "text/font_store.h"
#include "text/resident_data.h"
#include "xl_scan.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::kJobFailed;
using rmtest::JobRecord;
using rmtest::XlStream;

XlStream& SelectFont(XlStream& s, const std::string& name, uint16_t symbolSet) {
  return s.real32(12).attr(aCharSize).ubyte_array(name).attr(aFontName).uint16(symbolSet).attr(aSymbolSet).op(0x6F);
}

void RunEveryFontJob() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  for (const ResidentFontRow& row : ResidentFontTable) SelectFont(s, row.name, row.exact ? row.symbolSet : 277);
  // Removing a resident font only warns.
  s.ubyte_array("Courier         ").attr(aFontName).op(0x55);
  s.endPage().closeDataSource().endSession();
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), 1 << 20), kJobCompleted);
  XlJobError e;
  EXPECT_EQ(GetJobError(&e), 0) << e.name;
  EXPECT_EQ(out.pages.size(), 1u);
}

// Each resident font once, with a symbol set it serves; with the font data
// beside the module and without it (selection needs none of it).
TEST(FontJob, SelectsEveryResidentFont) {
  for (const char* folder : {"", "/nonexistent/fonts"}) {
    SCOPED_TRACE(folder);
    SetResidentFontFolder(folder);
    RunEveryFontJob();
  }
  SetResidentFontFolder("");
}

TEST(FontJob, UnknownFontWithoutSubstituteEndsTheJob) {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  SelectFont(s, "NoSuchFont", 460);
  s.endPage().closeDataSource().endSession();
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(s.bytes(), JobRecord(), 1 << 20), kJobFailed);
  XlJobError e;
  ASSERT_EQ(GetJobError(&e), 1);
  EXPECT_EQ(e.code, FontUndefinedNoSubstituteFound);
}

// A header that never ends: BeginFontHeader "Unfinished" and one
// ReadFontHeader block of the 8-byte TrueType font header (symbol set 0),
// then, by `way`, 0: SetFont of it with SymbolSet 0 at once, 1: EndPage and
// BeginPage first, 2: EndFontHeader (no null segment) first; then a line of
// text on the page.
XlStream UnfinishedFontHeaderJob(int way) {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  s.ubyte_array("Unfinished").attr(aFontName).ubyte(0).attr(aFontFormat).op(0x4F);
  s.uint16(8).attr(aFontHeaderLength).op(0x50).data({0, 0, 0, 0, 1, 0, 1, 0});
  if (way == 1) s.endPage().beginPage();
  if (way == 2) s.op(0x51);
  s.real32(100).attr(aCharSize).ubyte_array("Unfinished").attr(aFontName).uint16(0).attr(aSymbolSet).op(0x6F);
  s.sint16_xy(300, 640).attr(aPoint).op(0x6B);
  s.uint16_array({'A', 'B', 'C'}).attr(aTextData).op(0xA8);
  s.endPage().closeDataSource().endSession();
  return s;
}

// A job never gets to select a font whose header is still coming: after
// BeginFontHeader only ReadFontHeader and EndFontHeader may follow (a page
// end and start between them change nothing), and a header without its
// null segment ends the job at EndFontHeader. No text is printed. SetFont
// itself does not take such a font either (FontDownload tests).
TEST(FontJob, AHeaderThatNeverEndsGivesNoFontToSelect) {
  const struct {
    int way;
    uint16_t error;
  } cases[] = {{0, IllegalOperatorSequence}, {1, IllegalOperatorSequence}, {2, MissingRequiredSegment}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    FakeOutput out;
    EXPECT_EQ(out.RunHostJob(UnfinishedFontHeaderJob(c.way).bytes(), JobRecord(), 1 << 20), kJobFailed);
    XlJobError e;
    ASSERT_EQ(GetJobError(&e), 1);
    EXPECT_EQ(e.code, c.error) << e.name;
    for (const rmtest::FakePage& p : out.pages) EXPECT_EQ(p.BlackCount(), 0u);
  }
}

// The bad-input sweep's job (render/testing/unfinished_font_header.pxl, the
// way through a page end) and the job fuzzer's seeds of all three ways.
TEST(FontJob, SweepJobAndFuzzSeedsOfAHeaderThatNeverEndsAreWhatTheBuilderMakes) {
  rmtest::CheckMadeFile("render/testing/unfinished_font_header.pxl", rmtest::WrapJob(UnfinishedFontHeaderJob(1)));
  for (int way = 0; way < 3; ++way) {
    std::vector<uint8_t> seed{0};  // one copy
    const std::vector<uint8_t> stream = UnfinishedFontHeaderJob(way).bytes();
    seed.insert(seed.end(), stream.begin(), stream.end());
    rmtest::CheckMadeFile("render/testing/corpus/job_fuzz/unfinished_font_header_" + std::to_string(way), seed);
  }
}

// Ghostscript's text job (render/testing/ghostscript_text.ps through
// pxlmono, see ghostscript_job_test.cpp): a downloaded bitmap font, one
// ReadChar per character, and the Text operators that print them.
TEST(FontJob, GhostscriptBitmapText) {
  const std::vector<uint8_t> bare = rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/ghostscript_text.pxl");
  ASSERT_FALSE(bare.empty());
  int headers = 0, chars = 0, texts = 0;
  const std::vector<uint8_t> job = rmtest::KeepOperators(bare, [&](uint8_t op) {
    headers += op == 0x4F;
    chars += op == 0x53;
    texts += op == 0xA8;
    return true;
  });
  EXPECT_GE(headers, 1);
  EXPECT_GE(chars, 20);
  EXPECT_GE(texts, 1);
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(job, JobRecord(), 4096), kJobCompleted);
  XlJobError e;
  EXPECT_EQ(GetJobError(&e), 0) << e.name;
  ASSERT_EQ(out.pages.size(), 1u);
  // Two lines of text: a few thousand black dots, not a blank page.
  EXPECT_GT(out.pages[0].BlackCount(), 2000u);
}

}  // namespace
}  // namespace rm
