// Every clip kind against the page's printable limits, through whole jobs:
// whatever is painted, under whatever clip, leaves no ink outside the
// printable rectangle, and the two exterior kinds (an exterior clip region
// and an exterior clip-box list) let the same columns through where both
// lie outside their paths. The exterior of a clip path is the printable
// page minus the path's inside: an exterior region once reached out to the
// band bitmap's full width (5120 dots on a Letter page) beside its path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error_state.h"
#include "base/page_state.h"
#include "fake_output.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::XlStream;

// The first 1536 lines of a Letter page at 600 dpi (the page is cut to six
// bands), one bit a dot.
constexpr int kLines = 1536;

enum class Clip { kNone, kRectangle, kExteriorRectangle, kEllipse, kExteriorEllipse, kTwoRectangles };
enum class Fill { kRectangle, kPath, kGlyphs, kImage };

const char* NameOf(Clip c) {
  switch (c) {
    case Clip::kNone: return "no clip";
    case Clip::kRectangle: return "rectangle";
    case Clip::kExteriorRectangle: return "exterior rectangle";
    case Clip::kEllipse: return "ellipse";
    case Clip::kExteriorEllipse: return "exterior ellipse";
    case Clip::kTwoRectangles: return "two rectangles";
  }
  return "?";
}
const char* NameOf(Fill f) {
  switch (f) {
    case Fill::kRectangle: return "page-wide rectangle";
    case Fill::kPath: return "slanted path";
    case Fill::kGlyphs: return "glyphs";
    case Fill::kImage: return "image";
  }
  return "?";
}

// The interior kinds reach past the page's right edge; the exterior kinds
// hold paths well inside the page, so that beside them (rows 300 to 1200)
// everything right of x = 2400 lies outside both.
XlStream& ClipFor(XlStream& s, Clip c) {
  switch (c) {
    case Clip::kNone: break;
    case Clip::kRectangle:  // SetClipRectangle, interior
      s.ubyte(0).attr(83).sint16_box(2600, 100, 5600, 1400).attr(66).op(0x68);
      break;
    case Clip::kExteriorRectangle:  // even-odd clip mode, SetClipReplace (exterior): a clip-box list
      s.ubyte(1).attr(84).op(0x7F);
      s.op(0x85).sint16_box(800, 400, 2000, 900).attr(66).op(0xA1).ubyte(1).attr(83).op(0x62);
      break;
    case Clip::kEllipse:  // NewPath, EllipsePath, SetClipIntersect (interior): a clip region
      s.op(0x85).sint16_box(2600, 100, 5800, 1400).attr(66).op(0x99).ubyte(0).attr(83).op(0x67);
      break;
    case Clip::kExteriorEllipse:  // even-odd clip mode, SetClipReplace (exterior): an exterior clip region
      s.ubyte(1).attr(84).op(0x7F);
      s.op(0x85).sint16_box(600, 300, 2400, 1200).attr(66).op(0x99).ubyte(1).attr(83).op(0x62);
      break;
    case Clip::kTwoRectangles:  // a clip region of two rectangles, the second past the right edge
      s.op(0x85).sint16_box(300, 200, 1200, 700).attr(66).op(0xA1).sint16_box(3500, 600, 5500, 1300).attr(66).op(0xA1);
      s.ubyte(0).attr(83).op(0x62);
      break;
  }
  return s;
}

XlStream& FillFor(XlStream& s, Fill f) {
  switch (f) {
    case Fill::kRectangle:
      rmtest::Rectangle(s, 0, 0, 5200, kLines);
      break;
    case Fill::kPath:  // NewPath, a four-sided figure with slanted sides past the right edge, PaintPath
      s.op(0x85).sint16_xy(-40, 0).attr(76).op(0x6B);
      s.sint16_xy(5300, 20).attr(69).op(0x9B);
      s.sint16_xy(5500, kLines).attr(69).op(0x9B);
      s.sint16_xy(-60, kLines - 30).attr(69).op(0x9B);
      s.op(0x84).op(0x86);
      break;
    case Fill::kGlyphs: {  // downloaded bitmap characters 300 to 303 dots wide and 600 to 606 rows tall
      rmtest::DownloadBitmapFont(s, "edge", 0x41, 0x45, 300);
      s.real32(12).attr(166).ubyte_array(std::string("edge")).attr(168).uint16(0).attr(170).op(0x6F);
      for (int16_t y : {700, 1400}) {
        s.sint16_xy(3700, y).attr(76).op(0x6B);
        const std::string text = "ABCDA";
        s.ubyte_array(text).attr(171).sint16_array(std::vector<int16_t>(text.size(), 300)).attr(175).op(0xA8);
      }
      break;
    }
    case Fill::kImage: {  // a black 1-bit image, 64 x 64 dots made 900 x 1400, from x = 4400
      s.sint16_xy(4400, 50).attr(76).op(0x6B);
      s.ubyte(0).attr(98).ubyte(0).attr(100).uint16(64).attr(108).uint16(64).attr(107);
      s.uint16_xy(900, 1400).attr(103).op(0xB0);
      const std::vector<uint8_t> rows(64 * 8, 0x00);
      s.uint16(0).attr(109).uint16(64).attr(99).ubyte(0).attr(101).op(0xB1).data(rows).op(0xB2);
      break;
    }
  }
  return s;
}

struct Sheet {
  uint32_t width = 0;  // dots of a row
  std::vector<uint8_t> rows;
  bool Black(int x, int y) const { return (rows[static_cast<size_t>(y) * (width / 8) + x / 8] >> (7 - x % 8)) & 1; }
  // The rightmost black column of row y, -1 for a white row.
  int RightmostInk(int y) const {
    for (int x = static_cast<int>(width) - 1; x >= 0; --x)
      if (Black(x, y)) return x;
    return -1;
  }
  int RightmostInk() const {
    int r = -1;
    for (int y = 0; y < kLines; ++y) r = std::max(r, RightmostInk(y));
    return r;
  }
};

Sheet Print(Clip c, Fill f) {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::GrayBrush(s, 0);
  rmtest::NullPen(s);
  ClipFor(s, c);
  FillFor(s, f);
  s.endPage().closeDataSource().endSession();
  rmtest::FakeOutput out;
  const uint32_t result = out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20);
  XlJobError e{};
  GetJobError(&e);
  EXPECT_EQ(result, kJobCompleted) << e.name;
  Sheet sheet;
  if (out.pages.size() != 1) {
    ADD_FAILURE() << out.pages.size() << " pages";
    return sheet;
  }
  const rmtest::FakePage& page = out.pages[0];
  EXPECT_GE(page.length, static_cast<uint32_t>(kLines));
  sheet.width = page.width;
  sheet.rows.assign(page.rows.begin(), page.rows.begin() + static_cast<long>(kLines * (page.width / 8)));
  return sheet;
}

class ClipPageEdges : public testing::Test {
 protected:
  void SetUp() override { PageBandBudget = 6; }
  void TearDown() override { PageBandBudget = kMaxBands; }
};

// Every clip kind with every fill kind: no ink right of the printable edge.
// (Glyphs cut into pieces by clip boxes or a clip region may take one
// column more, the printable edge's own, as they do at every edge of such
// clips.)
TEST_F(ClipPageEdges, NoClipKindLetsInkPastThePrintableEdge) {
  // Unclipped, the page-wide rectangle stops at the printable edge in every
  // row, short of the band bitmap's last column.
  const Sheet plain = Print(Clip::kNone, Fill::kRectangle);
  ASSERT_FALSE(plain.rows.empty());
  const int edge = plain.RightmostInk();
  ASSERT_LT(edge, static_cast<int>(plain.width) - 1);
  for (int y = 0; y < 1250; y += 50) EXPECT_EQ(plain.RightmostInk(y), edge) << "row " << y;
  for (Clip c : {Clip::kNone, Clip::kRectangle, Clip::kExteriorRectangle, Clip::kEllipse, Clip::kExteriorEllipse,
                 Clip::kTwoRectangles})
    for (Fill f : {Fill::kRectangle, Fill::kPath, Fill::kGlyphs, Fill::kImage}) {
      SCOPED_TRACE(testing::Message() << NameOf(f) << " under " << NameOf(c));
      const Sheet sheet = Print(c, f);
      ASSERT_FALSE(sheet.rows.empty());
      const int right = sheet.RightmostInk();
      EXPECT_GT(right, 4000) << "the fill reaches the right part of the page";
      EXPECT_LE(right, f == Fill::kGlyphs ? edge + 1 : edge);
    }
}

// Right of both exterior paths (columns 2404 and on) and in column 0, above,
// beside and below the paths, the exterior region and the exterior box list
// let through the same dots, up to the printable edge; for paths, rectangles
// and images that is what the unclipped page shows.
TEST_F(ClipPageEdges, ExteriorRegionAndExteriorBoxesAgreeAtThePageEdges) {
  for (Fill f : {Fill::kRectangle, Fill::kPath, Fill::kGlyphs, Fill::kImage}) {
    SCOPED_TRACE(NameOf(f));
    const Sheet plain = Print(Clip::kNone, f);
    const Sheet region = Print(Clip::kExteriorEllipse, f);
    const Sheet boxes = Print(Clip::kExteriorRectangle, f);
    ASSERT_FALSE(plain.rows.empty() || region.rows.empty() || boxes.rows.empty());
    size_t apart = 0, unlike = 0, black = 0;
    for (int y = 0; y < kLines; ++y) {
      for (int x : std::vector<int>{0}) {
        apart += region.Black(x, y) != boxes.Black(x, y);
        unlike += region.Black(x, y) != plain.Black(x, y);
      }
      for (int x = 2404; x < static_cast<int>(plain.width); ++x) {
        apart += region.Black(x, y) != boxes.Black(x, y);
        unlike += region.Black(x, y) != plain.Black(x, y);
        black += region.Black(x, y);
      }
    }
    EXPECT_GT(black, 100000u);
    EXPECT_EQ(apart, 0u) << "dots where the exterior region and the exterior boxes differ";
    if (f != Fill::kGlyphs) EXPECT_EQ(unlike, 0u) << "dots where the exterior region differs from the unclipped page";
  }
}

}  // namespace
}  // namespace rm
