// A real Ghostscript job through the module, as the rendering host would hand
// it over: the bare PCL XL stream after the job record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/render_exports.h"
#include "fake_output.h"
#include "ghostscript_job.h"

namespace rm {
namespace {

using rmtest::FakeOutput;
using rmtest::JobRecord;

// The stream without Ghostscript's PJL preamble and stream header line.
std::vector<uint8_t> BareStream(const std::vector<uint8_t>& job) {
  const std::string text(job.begin(), job.end());
  const size_t header = text.find(") HP-PCL XL;");
  if (header == std::string::npos) return {};
  const size_t end = text.find('\n', header);
  if (end == std::string::npos) return {};
  return std::vector<uint8_t>(job.begin() + static_cast<long>(end) + 1, job.end());
}

// Bytes of one value starting at a data-type tag; 0 when the tag is none.
size_t ValueSize(const std::vector<uint8_t>& s, size_t at) {
  const uint8_t tag = s[at];
  static const size_t kElement[8] = {1, 2, 4, 2, 4, 4, 0, 0};
  const size_t element = kElement[tag & 7];
  if (tag >= 0xC8 && tag <= 0xCD) {
    const uint8_t lengthTag = s[at + 1];
    const size_t n = lengthTag == 0xC0 ? s[at + 2] : static_cast<size_t>(s[at + 2] | (s[at + 3] << 8));
    return 2 + (lengthTag == 0xC0 ? 1 : 2) + n * element;
  }
  if (tag >= 0xC0 && tag <= 0xC5) return 1 + element;
  if (tag >= 0xD0 && tag <= 0xD5) return 1 + 2 * element;
  if (tag >= 0xE0 && tag <= 0xE5) return 1 + 4 * element;
  return 0;
}

// The stream with only its session, page and data-source operators (and
// their attributes) left: the page structure Ghostscript writes, without
// the drawing the module cannot do yet.
std::vector<uint8_t> SessionAndPageOperators(const std::vector<uint8_t>& s) {
  std::vector<uint8_t> out, pending;
  bool keepData = false;
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = s[i];
    if (b == 0x1B) break;  // the closing UEL
    if (const size_t n = ValueSize(s, i)) {
      pending.insert(pending.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + n));
      i += n;
    } else if (b == 0xF8) {
      pending.insert(pending.end(), {b, s[i + 1]});
      i += 2;
    } else if (b == 0xFA || b == 0xFB) {  // embedded data of the last operator
      size_t n;
      size_t head;
      if (b == 0xFB) {
        n = s[i + 1];
        head = 2;
      } else {
        n = static_cast<size_t>(s[i + 1] | (s[i + 2] << 8) | (s[i + 3] << 16) | (s[i + 4] << 24));
        head = 5;
      }
      if (keepData) out.insert(out.end(), s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + head + n));
      i += head + n;
    } else {
      keepData = b >= 0x41 && b <= 0x49;
      if (keepData) {
        out.insert(out.end(), pending.begin(), pending.end());
        out.push_back(b);
      }
      pending.clear();
      ++i;
    }
  }
  return out;
}

TEST(GhostscriptJob, LetterPagesOneInLandscape) {
  const std::vector<uint8_t> bare = BareStream(rmtest::GhostscriptLetterJob());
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

// The whole job: until every operator Ghostscript writes is in the module the
// job stops at the first missing one; what it printed is still Letter.
TEST(GhostscriptJob, WholeJobStopsOnlyAtOperatorsNotYetThere) {
  FakeOutput out;
  const uint32_t result = out.RunHostJob(BareStream(rmtest::GhostscriptLetterJob()), JobRecord(), 1 << 20);
  XlJobError e;
  GetJobError(&e);
  if (result != kJobCompleted) {
    EXPECT_EQ(result, kJobFailed);
    EXPECT_EQ(e.code, IllegalTag) << e.name;
  } else {
    EXPECT_EQ(out.pages.size(), 3u);
  }
  EXPECT_EQ(out.Count("ZEndDoc"), 1u);
  for (const auto& page : out.pages) {
    EXPECT_EQ(page.width, 5120u);
    EXPECT_EQ(page.length, 6600u);
  }
}

}  // namespace
}  // namespace rm
