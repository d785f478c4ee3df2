// The hand-written comparison pages of raster patterns and scan lines
// (render/testing/pages/patterns.*): the job and the PostScript that draws
// the same pixels are both made here, from one description. The checked-in
// files must be what the builders make; VX_WRITE_PAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "comparison_pages.h"
#include "pattern_jobs.h"
#include "rop_pages.h"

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
// brush over the stripes, the source black inside the box.
const uint8_t kRops[] = {0, 255, 204, 240, 170, 90, 102, 5, 250, 136, 238, 150, 184, 226};

std::vector<uint8_t> RopJob() {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  RopBackground(s);
  for (const RopBox& b : RopBoxes(kRops)) {
    Rop(s, b.rop);
    PatternBrush(s, 1);
    Rectangle(s, static_cast<int16_t>(b.x0), static_cast<int16_t>(b.y0), static_cast<int16_t>(b.x0 + kRopBoxW),
              static_cast<int16_t>(b.y0 + kRopBoxH));
  }
  s.endPage().closeDataSource().endSession();
  return WrapJob(s);
}

std::string RopPostScript() {
  return RopPostScript("A raster pattern under raster operations", RopBoxes(kRops),
                       [](const RopBox& b, int x, int y) { return RopBlack(b.rop, true, x, y); });
}

TEST(ComparisonPages, CheckedInPatternPagesAreWhatTheBuildersMake) {
  CheckComparisonPage("patterns", Job(), PostScript());
  CheckComparisonPage("pattern-rops", RopJob(), RopPostScript());
}

}  // namespace
}  // namespace rmtest
