// A real Ghostscript job through the module, as the rendering host would hand
// it over: the bare PCL XL stream after the job record. The job,
// render/testing/ghostscript_letter.pxl, is what Ghostscript's pxlmono device
// writes for three Letter pages, the second in landscape, each carrying only
// the page clip and an empty path that Ghostscript writes on every page. Made
// with
//   gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlmono -sPAPERSIZE=letter -r600
//      -sOutputFile=ghostscript_letter.pxl pages.ps
// from a PostScript file of three empty pages, the second after
// "<< /PageSize [792 612] >> setpagedevice". The job starts with PJL and the
// stream header line, as Ghostscript writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "test_paths.h"
#include "xl_scan.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::JobRecord;

std::vector<uint8_t> LetterJob() {
  return rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/ghostscript_letter.pxl");
}

// The stream with only its session, page and data-source operators (and
// their attributes) left: the page structure Ghostscript writes, without
// its drawing.
std::vector<uint8_t> SessionAndPageOperators(const std::vector<uint8_t>& s) {
  return rmtest::KeepOperators(s, [](uint8_t op) { return op >= 0x41 && op <= 0x49; });
}

TEST(GhostscriptJob, LetterPagesOneInLandscape) {
  const std::vector<uint8_t> bare = LetterJob();
  ASSERT_FALSE(bare.empty());
  const std::vector<uint8_t> pages = SessionAndPageOperators(bare);
  ASSERT_LT(pages.size(), bare.size());
  // Its second page is the landscape one: Orientation 1 on one BeginPage.
  const std::string text(pages.begin(), pages.end());
  EXPECT_EQ(text.find("\xC0\x01\xF8\x28"), text.rfind("\xC0\x01\xF8\x28"));
  EXPECT_NE(text.find("\xC0\x01\xF8\x28"), std::string::npos);
  FakeOutput out;
  EXPECT_EQ(out.RunHostJob(pages, JobRecord(), 4096), kJobCompleted);
  ASSERT_EQ(out.pages.size(), 3u);
  for (const auto& page : out.pages) {
    EXPECT_EQ(page.width, 5120u);  // 5100 dots in whole band rows
    EXPECT_EQ(page.length, 6600u);
    EXPECT_EQ(page.BlackCount(), 0u);
  }
  EXPECT_EQ(out.Count("ZStartJob"), 1u);
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
  EXPECT_EQ(out.Count("ZOutputStrip"), 3 * 26u);
}

// The whole job, drawing and all, prints its three Letter pages.
TEST(GhostscriptJob, WholeJobPrints) {
  FakeOutput out;
  const uint32_t result = out.RunHostJob(LetterJob(), JobRecord(), 1 << 20);
  XlJobError e;
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name << " at operator " << e.operatorPosition;
  EXPECT_EQ(e.code, 0);
  ASSERT_EQ(out.pages.size(), 3u);
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
  for (const auto& page : out.pages) {
    EXPECT_EQ(page.width, 5120u);
    EXPECT_EQ(page.length, 6600u);
  }
}

}  // namespace
}  // namespace rm
