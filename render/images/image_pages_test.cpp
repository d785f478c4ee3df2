// The hand-written comparison page of images under a raster-pattern brush
// (render/testing/pages/image-pattern-rops.*): the job and the PostScript
// that draws the same pixels are both made here, from one description. The
// checked-in files must be what the builder makes; VX_WRITE_PAGES=1
// rewrites them.
#include <gtest/gtest.h>

#include "comparison_pages.h"
#include "pattern_jobs.h"
#include "rop_pages.h"

namespace rmtest {
namespace {

// Each box holds a 1-bit image, one sample a dot, drawn under a raster
// operation with a pattern brush over the stripes: no operand (blackness,
// whiteness), source, pattern or destination alone, and combinations of two
// and of all three.
const uint8_t kRops[] = {0, 255, 204, 240, 170, 90, 102, 5, 250, 136, 238, 150, 184, 226, 252, 192};

// The image's sample at (x, y) of the box: a checker of 16 x 12 with a
// diagonal line through it.
bool SampleBlack(int x, int y) { return ((x / 16 + y / 12) % 2 == 0) != (x == y + 40); }

bool Black(const RopBox& b, int x, int y) { return RopBlack(b.rop, SampleBlack(x - b.x0, y - b.y0), x, y); }

std::vector<uint8_t> Job() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  RopBackground(s);
  const size_t rowBytes = (kRopBoxW / 8 + 3) / 4 * 4;
  std::vector<uint8_t> rows(rowBytes * kRopBoxH, 0);
  for (int y = 0; y < kRopBoxH; ++y)
    for (int x = 0; x < kRopBoxW; ++x)
      if (!SampleBlack(x, y)) rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  for (const RopBox& b : RopBoxes(kRops)) {
    Rop(s, b.rop);
    PatternBrush(s, 1);
    s.sint16_xy(static_cast<int16_t>(b.x0), static_cast<int16_t>(b.y0)).attr(76).op(0x6B);  // SetCursor
    s.ubyte(0).attr(100).ubyte(0).attr(98).uint16(kRopBoxW).attr(108).uint16(kRopBoxH).attr(107);
    s.uint16_xy(kRopBoxW, kRopBoxH).attr(103).op(0xB0);                                       // BeginImage
    s.uint16(0).attr(109).uint16(kRopBoxH).attr(99).ubyte(0).attr(101).op(0xB1).data(rows);  // ReadImage
    s.op(0xB2);                                                                                // EndImage
  }
  s.endPage().closeDataSource().endSession();
  return WrapJob(s);
}

std::string PostScript() {
  return RopPostScript("Images under a raster pattern and raster operations", RopBoxes(kRops), Black);
}

TEST(ComparisonPages, CheckedInImagePatternPageIsWhatTheBuilderMakes) {
  CheckComparisonPage("image-pattern-rops", Job(), PostScript());
}

}  // namespace
}  // namespace rmtest
