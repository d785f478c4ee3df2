// A clip path without points lets nothing through: every drawing operator
// draws nothing under it, whichever way the clip lost its points. (Text and
// scan lines once printed under it as if there were no clip at all.)
#include <gtest/gtest.h>

#include "base/error_state.h"
#include "comparison_pages.h"
#include "empty_clip_jobs.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "test_paths.h"
#include "text/resident_data.h"
#include "text/text_lifecycle.h"

namespace rm {
namespace {

using rmtest::EmptyClip;
using rmtest::EmptyClipDrawing;

constexpr EmptyClip kEmptyClips[] = {EmptyClip::kIntersectWithNoPath, EmptyClip::kReplaceWithNoPath,
                                     EmptyClip::kDisjointIntersections};
constexpr EmptyClipDrawing kDrawings[] = {
    EmptyClipDrawing::kStroke,       EmptyClipDrawing::kImage,
    EmptyClipDrawing::kPatternFill,  EmptyClipDrawing::kEllipse,
    EmptyClipDrawing::kPie,          EmptyClipDrawing::kRectangle,
    EmptyClipDrawing::kResidentText, EmptyClipDrawing::kDownloadedBitmapText,
    EmptyClipDrawing::kDownloadedScalableText, EmptyClipDrawing::kScanLines};

// The black dots of the job's one page; -1 when it printed no page or failed.
int64_t BlackDots(const rmtest::XlStream& job) {
  rmtest::FakeOutput out;
  const uint32_t result = out.RunHostJob(job.bytes(), rmtest::JobRecord(), 1 << 20);
  XlJobError e{};
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name;
  if (result != kJobCompleted || out.pages.size() != 1) return -1;
  int64_t n = 0;
  for (uint8_t b : out.pages[0].rows) n += __builtin_popcount(b);
  return n;
}

class EmptyClipTest : public testing::Test {
 protected:
  void SetUp() override { SetResidentFontFolder(vxtest::BinDir() + "/fonts"); }
  void TearDown() override {
    // The engine keeps its memory from page to page (every tenth EndPage
    // gives it back): the tests after these find it as they found it.
    ReleaseScalerMemory();
    ResetScalerState();
    SetResidentFontFolder("");
  }
};

// Strokes, images, pattern fills, shapes, rectangles, text of every source
// and scan lines, each under the three ways of emptying the clip path: the
// page stays white, and the job goes on without an error. Under the page's
// own clip each drawing prints.
TEST_F(EmptyClipTest, NothingIsDrawnUnderAClipPathWithoutPoints) {
  for (EmptyClipDrawing d : kDrawings) {
    SCOPED_TRACE(NameOf(d));
    EXPECT_GT(BlackDots(rmtest::EmptyClipJob(EmptyClip::kNone, d)), 1000) << "printed under the page's clip";
    for (EmptyClip c : kEmptyClips) EXPECT_EQ(BlackDots(rmtest::EmptyClipJob(c, d)), 0) << NameOf(c);
  }
}

// The bad-input sweep's job (render/testing/empty_clip.pxl: a page of every
// drawing under every empty clip) and the job fuzzer's seeds (every drawing
// under one of the empty clips, by turns).
TEST(EmptyClipFiles, SweepJobAndFuzzSeedsAreWhatTheBuildersMake) {
  rmtest::XlStream all;
  all.beginSession().openDataSource();
  int page = 0;
  for (EmptyClip c : kEmptyClips)
    for (EmptyClipDrawing d : kDrawings) rmtest::EmptyClipPage(all, c, d, std::to_string(++page));
  all.closeDataSource().endSession();
  rmtest::CheckMadeFile("render/testing/empty_clip.pxl", rmtest::WrapJob(all));
  const char* clipNames[] = {"after_an_intersection_without_a_path", "after_a_replace_without_a_path",
                             "after_disjoint_intersections"};
  size_t i = 0;
  for (EmptyClipDrawing d : kDrawings) {
    const size_t c = i++ % std::size(kEmptyClips);
    std::string name = std::string("empty_clip_") + NameOf(d) + "_" + clipNames[c];
    for (char& ch : name)
      if (ch == ' ') ch = '_';
    std::vector<uint8_t> seed{0};  // one copy
    const std::vector<uint8_t> stream = rmtest::EmptyClipJob(kEmptyClips[c], d).bytes();
    seed.insert(seed.end(), stream.begin(), stream.end());
    rmtest::CheckMadeFile("render/testing/corpus/job_fuzz/" + name, seed);
  }
}

}  // namespace
}  // namespace rm
