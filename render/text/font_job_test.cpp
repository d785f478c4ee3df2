// Jobs that select fonts, run through the job driver.
#include <gtest/gtest.h>

#include <string>

#include "base/error_state.h"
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
