// A Ghostscript job of fills through the whole module: the pages of
// render/testing/pages/fill-rules.ps as Ghostscript's pxlmono device writes
// them (fill-rules.pxl, made with
//   gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pxlmono -sPAPERSIZE=letter -r600
//      -sOutputFile=fill-rules.pxl fill-rules.ps),
// checked where the PostScript leaves no doubt: inside shapes, inside holes
// that only one fill rule makes, and between shapes. Every paint of the job
// goes through the page clip Ghostscript sets, a four-point path that is not
// marked as a rectangle, so through a clip region.
#include <gtest/gtest.h>

#include "base/error_state.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "recorded_page.h"
#include "test_paths.h"
#include "xl_scan.h"

namespace rm {
namespace {

std::vector<uint8_t> Job() { return rmtest::BareStreamOfFile(vxtest::SourceDir() + "/render/testing/pages/fill-rules.pxl"); }

struct Spot {
  double x, y;  // PostScript points, y up from the bottom of the sheet
  bool black;
  const char* what;
};

TEST(GhostscriptFills, ShapesAndHolesLandWhereThePostScriptPutThem) {
  const std::vector<uint8_t> job = Job();
  ASSERT_GT(job.size(), 1000u);
  const std::vector<std::vector<Spot>> spots = {
      {{132, 705, true, "rectangle"},
       {490, 705, false, "white rectangle on black"},
       {450, 705, true, "black around it"},
       {115, 470, true, "five-point star, non-zero: centre"},
       {240, 470, false, "five-point star, even-odd: centre"},
       {240, 505, true, "five-point star, even-odd: upper point"},
       {365, 470, true, "seven-point star, non-zero: centre"},
       {80, 340, true, "bow tie, left triangle"},
       {122, 305, false, "bow tie, between the triangles"},
       {142, 190, true, "nested squares, same direction, non-zero"},
       {302, 190, false, "nested squares, same direction, even-odd"},
       {462, 190, false, "nested squares, opposite directions, non-zero"},
       {462, 130, true, "outer square"},
       {420, 370, true, "overlapping figures"},
       {200, 640, false, "between shapes"}},
      {{140, 650, true, "circle"},
       {320, 650, true, "ellipse"},
       {380, 650, true, "ellipse, along its long axis"},
       {320, 700, false, "above the ellipse"},
       {140, 470, false, "ring, even-odd: centre"},
       {202, 470, true, "ring, even-odd: ring"},
       {330, 470, false, "ring of opposite circles, non-zero: centre"},
       {330, 540, true, "ring of opposite circles: ring"},
       {150, 280, true, "curved blob"},
       {440, 300, true, "closed curve"}},
  };
  const std::vector<rmtest::XlOperator> ops = rmtest::SplitOperators(job);
  rmtest::FakeOutput out;
  for (const auto& op : ops)
    if (op.op == 0x44) out.pauses.push_back(op.begin);  // EndPage
  size_t page = 0;
  out.onPause = [&](size_t) {
    ASSERT_LT(page, spots.size());
    const rmtest::PagePixels pixels = rmtest::RecordedPage();
    for (const Spot& s : spots[page]) {
      const int x = static_cast<int>(s.x * 600 / 72), y = static_cast<int>((792 - s.y) * 600 / 72);
      EXPECT_EQ(pixels.Black(x, y), s.black) << "page " << page + 1 << ": " << s.what;
    }
    EXPECT_GT(pixels.BlackCount(), 4000000u);
    ++page;
  };
  const uint32_t result = out.RunHostJob(job, rmtest::JobRecord(), 1 << 20);
  XlJobError e;
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name << " in " << e.subsystemName << " at operator " << e.operatorPosition;
  EXPECT_EQ(page, 2u);
}

}  // namespace
}  // namespace rm
