// The hand-written comparison job of a form kept as a user stream
// (render/testing/pages/form.*): the stream draws a frame, a header bar, two
// pattern fills (one of a session pattern, one of a pattern the stream
// defines for its page) and scan lines, and every page executes it before
// its own marks. The job and the PostScript drawing the same pixels come
// from one description.
#include <gtest/gtest.h>

#include <sstream>

#include "comparison_pages.h"
#include "pattern_jobs.h"
#include "stream_jobs.h"

namespace rmtest {
namespace {

constexpr int kPages = 3;

struct Box {
  int16_t x0, y0, x1, y1;
};

// The form's solid parts: frame and header bar.
std::vector<Box> FormBoxes() {
  return {{600, 600, 4500, 640}, {600, 5900, 4500, 5940}, {600, 600, 640, 5940}, {4460, 600, 4500, 5940},
          {800, 800, 4300, 1000}};
}

struct FormPattern {
  int16_t id;
  PatternPicture picture;
  uint8_t persistence;
  uint16_t size;
  Box box;
};

std::vector<FormPattern> FormPatterns() {
  return {{7, MarkedPicture(8, 8), 2, 16, {800, 1200, 2400, 2000}},
          {8, MarkedPicture(12, 6), 1, 24, {2600, 1200, 4300, 2000}}};
}

std::vector<ScanLine> FormLines() {
  std::vector<ScanLine> lines;
  for (int i = 0; i < 40; ++i) {
    ScanLine l{800, static_cast<int16_t>(2300 + 3 * i), {}};
    for (int k = 0; k < 12; ++k) l.pairs.push_back({static_cast<int16_t>(k == 0 ? 0 : 280), static_cast<int16_t>(40 + (i * 7 + k * 13) % 200)});
    lines.push_back(l);
  }
  return lines;
}

// What each page adds: page n has n bars.
std::vector<Box> PageBoxes(int page) {
  std::vector<Box> boxes;
  for (int k = 0; k <= page; ++k)
    boxes.push_back({static_cast<int16_t>(800 + 300 * k), 3000, static_cast<int16_t>(1000 + 300 * k), 5500});
  return boxes;
}

std::vector<uint8_t> FormBody() {
  XlStream f;
  GrayBrush(f, 0);
  for (const Box& b : FormBoxes()) Rectangle(f, b.x0, b.y0, b.x1, b.y1);
  for (const FormPattern& p : FormPatterns()) {
    if (p.persistence != 2) DefinePattern(f, p.id, p.picture, p.persistence, p.size, p.size);
    PatternBrush(f, p.id);
    Rectangle(f, p.box.x0, p.box.y0, p.box.x1, p.box.y1);
  }
  GrayBrush(f, 0);
  ScanLines(f, FormLines());
  return f.bytes();
}

std::vector<uint8_t> Job() {
  XlStream s;
  s.beginSession().openDataSource();
  // Recorded in blocks that cut operators and data apart.
  DefineStream(s, "form", FormBody(), {7, 100, 1000, 33});
  for (int page = 0; page < kPages; ++page) {
    s.beginPage();
    GraySpace(s);
    NullPen(s);
    if (page == 0)  // the session pattern lives on for the later pages
      for (const FormPattern& p : FormPatterns())
        if (p.persistence == 2) DefinePattern(s, p.id, p.picture, p.persistence, p.size, p.size);
    ExecStream(s, "form");
    GrayBrush(s, 0);
    for (const Box& b : PageBoxes(page)) Rectangle(s, b.x0, b.y0, b.x1, b.y1);
    s.endPage();
  }
  s.closeDataSource().endSession();
  return WrapJob(s);
}

std::string PostScript() {
  std::ostringstream ps;
  ps << "%!PS\n% A form executed on every page, drawn pixel for pixel.\n";
  for (int page = 0; page < kPages; ++page) {
    ps << "% page " << page + 1 << "\ngsave 72 600 div dup scale 0 6600 translate 1 -1 scale 0 setgray\n";
    std::vector<Box> boxes = FormBoxes();
    for (const Box& b : PageBoxes(page)) boxes.push_back(b);
    // Rectangles inset by a quarter pixel: Ghostscript fills every pixel a shape touches.
    for (const Box& b : boxes)
      ps << b.x0 << ".25 " << b.y0 << ".25 " << b.x1 - b.x0 - 1 << ".5 " << b.y1 - b.y0 - 1 << ".5 rectfill\n";
    for (const FormPattern& p : FormPatterns())
      PatternFillPostScript(ps, p.picture, p.size, p.size, 0, 0, p.box.x0, p.box.y0, p.box.x1, p.box.y1);
    ScanLinePostScript(ps, FormLines());
    ps << "grestore showpage\n";
  }
  return ps.str();
}

TEST(ComparisonPages, CheckedInFormPagesAreWhatTheBuilderMakes) { CheckComparisonPage("form", Job(), PostScript()); }

}  // namespace
}  // namespace rmtest
