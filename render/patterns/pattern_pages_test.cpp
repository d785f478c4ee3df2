// The hand-written comparison pages of raster patterns and scan lines
// (render/testing/pages/patterns.*): the job and the PostScript that draws
// the same pixels are both made here, from one description. The checked-in
// files must be what the builders make; VX_WRITE_PAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "comparison_pages.h"
#include "pattern_jobs.h"

namespace rmtest {
namespace {

// Where device pixel (0, 0) of the module's page falls on the sheet.
constexpr int kSheetX = 0, kSheetY = 0;

struct PatternFill {
  int16_t id;
  PatternPicture picture;
  uint8_t persistence;
  uint16_t destW, destH;
  bool origin;
  int16_t ox, oy;
  int16_t x0, y0, x1, y1;  // the rectangle, user units = device pixels
};

std::vector<PatternFill> Fills() {
  return {
      {1, MarkedPicture(8, 8), 1, 8, 8, false, 0, 0, 600, 600, 1800, 1800},
      {2, MarkedPicture(5, 3), 2, 20, 12, true, 7, 3, 2400, 600, 3600, 1800},
      {3, MarkedPicture(37, 11), 0, 37, 11, true, -5, -2, 600, 2400, 1800, 3600},   // no tile: rendered per band
      {4, MarkedPicture(16, 16), 2, 64, 64, true, 13, 29, 2400, 2400, 3600, 3600},  // 64 x 64 device pixels
  };
}

std::vector<ScanLine> Lines() {
  std::vector<ScanLine> lines;
  for (int i = 0; i < 150; ++i) {
    ScanLine l{600, static_cast<int16_t>(4200 + i), {}};
    for (int k = 0; k < 30; ++k) l.pairs.push_back({static_cast<int16_t>(k == 0 ? i % 17 : 60), static_cast<int16_t>(10 + (i + k) % 37)});
    lines.push_back(l);
  }
  return lines;
}

std::vector<uint8_t> Job() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  GraySpace(s);
  NullPen(s);
  for (const PatternFill& f : Fills()) {
    DefinePattern(s, f.id, f.picture, f.persistence, f.destW, f.destH);
    PatternBrush(s, f.id, f.origin, f.ox, f.oy);
    Rectangle(s, f.x0, f.y0, f.x1, f.y1);
  }
  GrayBrush(s, 0);
  const std::vector<ScanLine> lines = Lines();
  for (size_t i = 0; i < lines.size(); i += 50)
    ScanLines(s, std::vector<ScanLine>(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + 50)));
  s.endPage().closeDataSource().endSession();
  return WrapJob(s);
}

// PostScript in device pixels, y down from the sheet's top-left corner.
std::string PostScript() {
  std::ostringstream ps;
  ps << "%!PS\n% Raster patterns and scan lines, drawn pixel for pixel.\n"
     << "72 600 div dup scale 0 6600 translate 1 -1 scale " << kSheetX << " " << kSheetY << " translate\n";
  for (const PatternFill& f : Fills()) {
    ps << "% pattern " << f.id << "\n";
    PatternFillPostScript(ps, f.picture, f.destW, f.destH, f.origin ? f.ox : 0, f.origin ? f.oy : 0, f.x0, f.y0, f.x1,
                          f.y1);
  }
  ps << "% scan lines\n0 setgray\n";
  ScanLinePostScript(ps, Lines());
  ps << "showpage\n";
  return ps.str();
}

// Patterns under raster operations of every kind of operand use: none
// (blackness, whiteness), source, pattern or destination alone, and
// combinations of two and of all three. Each box is filled with a pattern
// brush over a background of vertical stripes. The expected pixels follow
// from the operation's truth table with 1 meaning white, the source black
// inside the box.
const uint8_t kRops[] = {0, 255, 204, 240, 170, 90, 102, 5, 250, 136, 238, 150, 184, 226};
constexpr int kBoxW = 240, kBoxH = 160, kRopLeft = 600, kRopTop = 600, kRopColumns = 4;
constexpr int kStripeW = 12;

struct RopBox {
  uint8_t rop;
  int x0, y0;
};

std::vector<RopBox> RopBoxes() {
  std::vector<RopBox> boxes;
  int i = 0;
  for (uint8_t rop : kRops) {
    boxes.push_back({rop, kRopLeft + (i % kRopColumns) * (kBoxW + 60), kRopTop + (i / kRopColumns) * (kBoxH + 60)});
    ++i;
  }
  return boxes;
}

const PatternPicture& RopPicture() {
  static const PatternPicture p = MarkedPicture(8, 8);
  return p;
}
constexpr int kRopPatternSize = 24;  // device pixels of one repetition

bool StripeBlack(int x) { return (x / kStripeW) % 2 == 0; }
// The area the stripes cover.
constexpr int kStripesRight = kRopLeft + kRopColumns * (kBoxW + 60), kStripesBottom = kRopTop + 4 * (kBoxH + 60);

bool RopBlack(uint8_t rop, int x, int y) {
  const bool patternBlack = RopPicture().black((x % kRopPatternSize) * RopPicture().width() / kRopPatternSize,
                                               (y % kRopPatternSize) * RopPicture().height() / kRopPatternSize);
  const int t = patternBlack ? 0 : 1, src = 0, d = StripeBlack(x) ? 0 : 1;
  return ((rop >> (4 * t + 2 * src + d)) & 1) == 0;
}

std::vector<uint8_t> RopJob() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  GraySpace(s);
  NullPen(s);
  GrayBrush(s, 0);
  for (int x = kRopLeft; x < kStripesRight; x += 2 * kStripeW)
    Rectangle(s, static_cast<int16_t>(x), kRopTop, static_cast<int16_t>(x + kStripeW), kStripesBottom);
  DefinePattern(s, 1, RopPicture(), 1, kRopPatternSize, kRopPatternSize);
  for (const RopBox& b : RopBoxes()) {
    Rop(s, b.rop);
    PatternBrush(s, 1);
    Rectangle(s, static_cast<int16_t>(b.x0), static_cast<int16_t>(b.y0), static_cast<int16_t>(b.x0 + kBoxW),
              static_cast<int16_t>(b.y0 + kBoxH));
  }
  s.endPage().closeDataSource().endSession();
  return WrapJob(s);
}

std::string RopPostScript() {
  std::ostringstream ps;
  ps << "%!PS\n% A raster pattern under raster operations, drawn pixel for pixel.\n"
     << "72 600 div dup scale 0 6600 translate 1 -1 scale\n0 setgray\n";
  // Rectangles inset by a quarter pixel: Ghostscript fills every pixel a shape touches.
  for (int x = kRopLeft; x < kStripesRight; x += 2 * kStripeW)
    ps << x << ".25 " << kRopTop << ".25 " << kStripeW - 1 << ".5 " << kStripesBottom - kRopTop - 1 << ".5 rectfill\n";
  for (const RopBox& b : RopBoxes()) {
    ps << "% rop " << static_cast<int>(b.rop) << "\n1 setgray " << b.x0 << ".25 " << b.y0 << ".25 " << kBoxW - 1
       << ".5 " << kBoxH - 1 << ".5 rectfill 0 setgray\n/bits <";
    for (int y = b.y0; y < b.y0 + kBoxH; ++y)
      for (int x = b.x0; x < b.x0 + kBoxW; x += 8) {
        unsigned v = 0;
        for (int k = 0; k < 8; ++k)
          if (RopBlack(b.rop, x + k, y)) v |= 0x80u >> k;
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

TEST(ComparisonPages, CheckedInPatternPagesAreWhatTheBuildersMake) {
  CheckComparisonPage("patterns", Job(), PostScript());
  CheckComparisonPage("pattern-rops", RopJob(), RopPostScript());
}

}  // namespace
}  // namespace rmtest
