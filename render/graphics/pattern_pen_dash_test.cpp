// Thin dashed lines under a raster pattern as the pen, through whole jobs:
// each dash prints as one piece. The pen's pieces are recorded in pattern
// groups, whose player takes the thin form for a thin parallelogram as the
// main executor does; in the general form the dashes of thin shallow lines
// broke apart.
#include <gtest/gtest.h>

#include <string>

#include "fake_output.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "stream/attributes.h"
#include "thin_dashed_lines.h"

namespace rm {
namespace {

// The lines of the black pen's thin-dash test (pens of 0.3 to 1.5 dots,
// butt caps, 30 on and 20 off), the page scaled to tenths of a dot, under
// an all-black raster pattern (so that the pieces show whole), counted the
// same way: one 8-connected piece a dash.
TEST(ThinDashedPatternPen, EachDashPrintsAsOnePiece) {
  rmtest::PatternPicture black;
  black.rows.assign(8, std::string(8, '#'));
  for (const rmtest::ThinLayout& layout : rmtest::kThinLayouts)
    for (int pen = 3; pen <= 15; ++pen) {
      SCOPED_TRACE(testing::Message() << layout.what << ", pen " << pen / 10.0 << " dots");
      rmtest::XlStream s;
      s.beginSession().openDataSource().beginPage();
      rmtest::GraySpace(s);
      s.real32_xy(0.1f, 0.1f).attr(aPageScale).op(0x77);  // SetPageScale
      rmtest::DefinePattern(s, 5, black, 1);
      s.ubyte(0).attr(aNullBrush).op(0x63);
      s.sint16(5).attr(aPatternSelectID).op(0x79);  // SetPenSource
      s.uint16(static_cast<uint16_t>(pen)).attr(aPenWidth).op(0x7A);
      s.ubyte(0).attr(aLineCapStyle).op(0x71);
      s.uint16_array({300, 200}).attr(aLineDashStyle).sint16(0).attr(aDashOffset).op(0x70);  // SetLineDash
      s.op(0x85);                                                                             // NewPath
      for (int i = 0; i < rmtest::kThinLines; ++i) {
        std::pair<int, int> from, to;
        rmtest::ThinLine(layout, i, &from, &to);
        s.sint16_xy(static_cast<int16_t>(from.first), static_cast<int16_t>(from.second)).attr(aPoint).op(0x6B);
        s.sint16_xy(static_cast<int16_t>(to.first), static_cast<int16_t>(to.second)).attr(aEndPoint).op(0x9B);
      }
      s.op(0x86);  // PaintPath
      s.endPage().closeDataSource().endSession();
      rmtest::FakeOutput out;
      ASSERT_EQ(out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20), kJobCompleted);
      ASSERT_EQ(out.pages.size(), 1u);
      const rmtest::FakePage& page = out.pages[0];
      EXPECT_EQ(rmtest::ConnectedPieces(page, 0, 0, static_cast<int>(page.width), static_cast<int>(page.length)),
                rmtest::kThinLines * rmtest::kThinDashesPerLine);
    }
}

}  // namespace
}  // namespace rm
