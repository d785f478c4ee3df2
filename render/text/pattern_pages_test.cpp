// The hand-written comparison pages of raster patterns and scan lines
// (render/testing/pages/patterns.*): the job and the PostScript that draws
// the same pixels are both made here, from one description. The checked-in
// files must be what the builders make; VX_WRITE_PAGES=1 rewrites them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
  const std::string head = "\x1B%-12345X@PJL ENTER LANGUAGE = PCLXL\r\n) HP-PCL XL;2;0\r\n";
  std::vector<uint8_t> job(head.begin(), head.end());
  job.insert(job.end(), s.bytes().begin(), s.bytes().end());
  const std::string tail = "\x1B%-12345X";
  job.insert(job.end(), tail.begin(), tail.end());
  return job;
}

// PostScript in device pixels, y down from the sheet's top-left corner.
std::string PostScript() {
  std::ostringstream ps;
  ps << "%!PS\n% Raster patterns and scan lines, drawn pixel for pixel.\n"
     << "72 600 div dup scale 0 6600 translate 1 -1 scale " << kSheetX << " " << kSheetY << " translate\n";
  for (const PatternFill& f : Fills()) {
    const PatternPicture& p = f.picture;
    ps << "% pattern " << f.id << "\n/bits <";
    const size_t rowBytes = (p.width() + 7) / 8;
    for (size_t y = 0; y < p.height(); ++y)
      for (size_t b = 0; b < rowBytes; ++b) {
        unsigned v = 0;
        for (size_t k = 0; k < 8; ++k)
          if (b * 8 + k < p.width() && p.black(b * 8 + k, y)) v |= 0x80u >> k;
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", v);
        ps << hex;
      }
    // The pattern starts at its origin (user = device here) and repeats
    // every destination size.
    const int ox = f.origin ? f.ox : 0, oy = f.origin ? f.oy : 0;
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int firstX = ox + floorDiv(f.x0 - ox, f.destW) * f.destW, firstY = oy + floorDiv(f.y0 - oy, f.destH) * f.destH;
    ps << "> def\ngsave " << f.x0 << " " << f.y0 << " " << f.x1 - f.x0 << " " << f.y1 - f.y0 << " rectclip\n"
       << firstY << " " << f.destH << " " << f.y1 << " { /ty exch def " << firstX << " " << f.destW << " " << f.x1
       << " { gsave ty translate " << f.destW << " " << f.destH << " scale " << p.width() << " " << p.height()
       << " true [" << p.width() << " 0 0 " << p.height() << " 0 0] bits imagemask grestore } for } for grestore\n";
  }
  // Runs inset by half a pixel: Ghostscript fills every pixel a shape touches.
  ps << "% scan lines\n0 setgray\n";
  for (const ScanLine& l : Lines()) {
    int at = l.x;
    for (const auto& pr : l.pairs) {
      at += pr.first;
      ps << at << ".5 " << l.y << ".25 " << pr.second - 1 << " 0.5 rectfill\n";
    }
  }
  ps << "showpage\n";
  return ps.str();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ComparisonPages, CheckedInPatternPagesAreWhatTheBuildersMake) {
  const std::string dir = VX_SOURCE_DIR "/render/testing/pages/";
  const std::vector<uint8_t> job = Job();
  const std::string jobText(job.begin(), job.end()), ps = PostScript();
  if (std::getenv("VX_WRITE_PAGES")) {
    std::ofstream(dir + "patterns.job.pxl", std::ios::binary) << jobText;
    std::ofstream(dir + "patterns.ps", std::ios::binary) << ps;
  }
  EXPECT_TRUE(ReadFile(dir + "patterns.job.pxl") == jobText) << "rewrite with VX_WRITE_PAGES=1";
  EXPECT_TRUE(ReadFile(dir + "patterns.ps") == ps) << "rewrite with VX_WRITE_PAGES=1";
}

}  // namespace
}  // namespace rmtest
