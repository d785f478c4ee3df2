// The hand-written comparison page of images under a raster-pattern brush
// (render/testing/pages/image-pattern-rops.*): the job and the PostScript
// that draws the same pixels are both made here, from one description. The
// checked-in files must be what the builder makes; VX_WRITE_PAGES=1
// rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "comparison_pages.h"
#include "pattern_jobs.h"

namespace rmtest {
namespace {

// Each box holds a 1-bit image, one sample a dot, drawn under a raster
// operation with a pattern brush over a background of vertical stripes: no
// operand (blackness, whiteness), source, pattern or destination alone, and
// combinations of two and of all three. The expected pixels follow from the
// operation's truth table with 1 meaning white.
const uint8_t kRops[] = {0, 255, 204, 240, 170, 90, 102, 5, 250, 136, 238, 150, 184, 226, 252, 192};
constexpr int kBoxW = 240, kBoxH = 160, kLeft = 600, kTop = 600, kColumns = 4;
constexpr int kStripeW = 12;
constexpr int kStripesRight = kLeft + kColumns * (kBoxW + 60), kStripesBottom = kTop + 4 * (kBoxH + 60);
constexpr int kPatternSize = 24;  // device pixels of one repetition

struct Box {
  uint8_t rop;
  int x0, y0;
};

std::vector<Box> Boxes() {
  std::vector<Box> boxes;
  int i = 0;
  for (uint8_t rop : kRops) {
    boxes.push_back({rop, kLeft + (i % kColumns) * (kBoxW + 60), kTop + (i / kColumns) * (kBoxH + 60)});
    ++i;
  }
  return boxes;
}

const PatternPicture& Picture() {
  static const PatternPicture p = MarkedPicture(8, 8);
  return p;
}

bool StripeBlack(int x) { return (x / kStripeW) % 2 == 0; }
// The image's sample at (x, y) of the box: a checker of 16 x 12 with a
// diagonal line through it.
bool SampleBlack(int x, int y) { return ((x / 16 + y / 12) % 2 == 0) != (x == y + 40); }

bool Black(const Box& b, int x, int y) {
  const bool patternBlack = Picture().black((x % kPatternSize) * Picture().width() / kPatternSize,
                                            (y % kPatternSize) * Picture().height() / kPatternSize);
  const int p = patternBlack ? 0 : 1, s = SampleBlack(x - b.x0, y - b.y0) ? 0 : 1, d = StripeBlack(x) ? 0 : 1;
  return ((b.rop >> (4 * p + 2 * s + d)) & 1) == 0;
}

std::vector<uint8_t> Job() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  GraySpace(s);
  NullPen(s);
  GrayBrush(s, 0);
  for (int x = kLeft; x < kStripesRight; x += 2 * kStripeW)
    Rectangle(s, static_cast<int16_t>(x), kTop, static_cast<int16_t>(x + kStripeW), kStripesBottom);
  DefinePattern(s, 1, Picture(), 1, kPatternSize, kPatternSize);
  const size_t rowBytes = (kBoxW / 8 + 3) / 4 * 4;
  std::vector<uint8_t> rows(rowBytes * kBoxH, 0);
  for (int y = 0; y < kBoxH; ++y)
    for (int x = 0; x < kBoxW; ++x)
      if (!SampleBlack(x, y)) rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  for (const Box& b : Boxes()) {
    Rop(s, b.rop);
    PatternBrush(s, 1);
    s.sint16_xy(static_cast<int16_t>(b.x0), static_cast<int16_t>(b.y0)).attr(76).op(0x6B);  // SetCursor
    s.ubyte(0).attr(100).ubyte(0).attr(98).uint16(kBoxW).attr(108).uint16(kBoxH).attr(107);
    s.uint16_xy(kBoxW, kBoxH).attr(103).op(0xB0);                                             // BeginImage
    s.uint16(0).attr(109).uint16(kBoxH).attr(99).ubyte(0).attr(101).op(0xB1).data(rows);     // ReadImage
    s.op(0xB2);                                                                                // EndImage
  }
  s.endPage().closeDataSource().endSession();
  return WrapJob(s);
}

std::string PostScript() {
  std::ostringstream ps;
  ps << "%!PS\n% Images under a raster pattern and raster operations, drawn pixel for pixel.\n"
     << "72 600 div dup scale 0 6600 translate 1 -1 scale\n0 setgray\n";
  // Rectangles inset by a quarter pixel: Ghostscript fills every pixel a shape touches.
  for (int x = kLeft; x < kStripesRight; x += 2 * kStripeW)
    ps << x << ".25 " << kTop << ".25 " << kStripeW - 1 << ".5 " << kStripesBottom - kTop - 1 << ".5 rectfill\n";
  for (const Box& b : Boxes()) {
    ps << "% rop " << static_cast<int>(b.rop) << "\n1 setgray " << b.x0 << ".25 " << b.y0 << ".25 " << kBoxW - 1
       << ".5 " << kBoxH - 1 << ".5 rectfill 0 setgray\n/bits <";
    for (int y = b.y0; y < b.y0 + kBoxH; ++y)
      for (int x = b.x0; x < b.x0 + kBoxW; x += 8) {
        unsigned v = 0;
        for (int k = 0; k < 8; ++k)
          if (Black(b, x + k, y)) v |= 0x80u >> k;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", v);
        ps << hex;
      }
    ps << "> def\ngsave " << b.x0 << " " << b.y0 << " translate " << kBoxW << " " << kBoxH << " scale " << kBoxW << " "
       << kBoxH << " true [" << kBoxW << " 0 0 " << kBoxH << " 0 0] bits imagemask grestore\n";
  }
  ps << "showpage\n";
  return ps.str();
}

TEST(ComparisonPages, CheckedInImagePatternPageIsWhatTheBuilderMakes) {
  CheckComparisonPage("image-pattern-rops", Job(), PostScript());
}

}  // namespace
}  // namespace rmtest
