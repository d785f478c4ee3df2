// Images under a raster-pattern brush and under the null brush: the raster
// operation combines the image (S) with the brush's own dots (P) and the
// page (D), and what the image puts on the page does not depend on what was
// painted before it in its bands.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/error_state.h"
#include "fake_output.h"
#include "job/job_driver.h"
#include "job/render_exports.h"
#include "pattern_jobs.h"
#include "xl_stream.h"

namespace rm {
namespace {

using rmtest::XlStream;

// A 64 x 64 1-bit image at (600, 200): stripes of 8 columns, bit 0 black.
XlStream& StripedImage(XlStream& s) {
  s.sint16_xy(600, 200).attr(76).op(0x6B);  // SetCursor
  s.ubyte(0).attr(98).ubyte(0).attr(100).uint16(64).attr(108).uint16(64).attr(107);
  s.uint16_xy(64, 64).attr(103).op(0xB0);
  std::vector<uint8_t> rows(64 * 8, 0);
  for (int y = 0; y < 64; ++y)
    for (int b = 0; b < 8; ++b) rows[y * 8 + b] = b % 2 ? 0xFF : 0x00;
  return s.uint16(0).attr(109).uint16(64).attr(99).ubyte(0).attr(101).op(0xB1).data(rows).op(0xB2);
}

std::vector<bool> ImageDots(bool fillFirst) {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  // The pattern stays the brush for the image.
  rmtest::DefinePattern(s, 3, rmtest::MarkedPicture(7, 5), 1, 14, 5);
  rmtest::PatternBrush(s, 3);
  if (fillFirst) rmtest::Rectangle(s, 100, 150, 300, 300);  // the image's band, away from the image
  StripedImage(s);
  if (!fillFirst) rmtest::Rectangle(s, 100, 150, 300, 300);
  s.endPage().closeDataSource().endSession();
  rmtest::FakeOutput out;
  EXPECT_EQ(out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1 << 20), kJobCompleted);
  std::vector<bool> dots;
  if (out.pages.size() != 1) {
    ADD_FAILURE() << out.pages.size() << " pages";
    return dots;
  }
  for (uint32_t y = 0; y < 800; ++y)
    for (uint32_t x = 0; x < 1200; ++x) dots.push_back(out.pages[0].Black(x, y));
  return dots;
}

// The pattern fill leaves its group open in the band; the image, whose
// band command has the brush of its own selection, must not land in that
// group (painted through the fill's tile) because the ROP did not change.
TEST(ImageAfterPattern, PrintsAsWithoutTheFillBeforeIt) {
  const std::vector<bool> after = ImageDots(true), before = ImageDots(false);
  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0, black = 0;
  for (size_t i = 0; i < after.size(); ++i) {
    differ += after[i] != before[i];
    black += after[i];
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(black, 64u * 32u);  // the image's black stripes, and the fill
}

// The window of the page the jobs below draw into.
constexpr uint32_t kLeft = 540, kTop = 150, kRight = 720, kBottom = 330;

std::vector<bool> Window(const std::vector<uint8_t>& job) {
  rmtest::FakeOutput out;
  EXPECT_EQ(out.RunHostJob(job, rmtest::JobRecord(), 1 << 20), kJobCompleted);
  std::vector<bool> dots;
  if (out.pages.size() != 1) {
    ADD_FAILURE() << out.pages.size() << " pages";
    return std::vector<bool>((kRight - kLeft) * (kBottom - kTop), false);
  }
  for (uint32_t y = kTop; y < kBottom; ++y)
    for (uint32_t x = kLeft; x < kRight; ++x) dots.push_back(out.pages[0].Black(x, y));
  return dots;
}

enum class Brush { kPattern, kNull, kBlack };
enum class Clip { kNone, kTriangle };

struct BrushJob {
  uint8_t rop = 252;
  uint8_t sourceTx = 0, paintTx = 0;
  Brush brush = Brush::kPattern;
  int16_t pattern = 3;  // 3: small enough for a tile of its own; 4: rendered over each group's box
  int depth = 1;      // 1: a 1-bit image copied dot for dot; 8: gray samples drawn by runs
  bool allBlack = false;  // every sample black (the image's own area)
  bool background = true;
  bool image = true;
  bool patternRectangle = false;  // the brush alone over the window (ROP 0xF0)
  Clip clip = Clip::kNone;
};

// A page with, by the job's parts: a black background rectangle under the
// left half of the image (so that D is black and white in it), a triangle
// clip path across the image, and a 64 x 64 image at (600, 200) of stripes
// 8 columns wide and 4 rows high, drawn with the job's ROP, transparency
// modes and brush. The image's lines 200..263 cross the band boundary at 256.
std::vector<uint8_t> Job(const BrushJob& j) {
  XlStream s;
  s.beginSession().openDataSource().beginPage();
  rmtest::GraySpace(s);
  rmtest::NullPen(s);
  rmtest::DefinePattern(s, 3, rmtest::MarkedPicture(7, 5), 1, 14, 5);
  rmtest::DefinePattern(s, 4, rmtest::MarkedPicture(7, 5), 1, 70, 50);
  if (j.background) {
    rmtest::GrayBrush(s, 0);
    rmtest::Rectangle(s, 560, 180, 633, 300);
  }
  if (j.patternRectangle) {
    rmtest::Rop(s, 0xF0);
    rmtest::PatternBrush(s, j.pattern);
    rmtest::Rectangle(s, 560, 180, 700, 300);
  }
  if (j.clip == Clip::kTriangle) {
    s.sint16_xy(590, 190).attr(76).op(0x6B);               // SetCursor
    s.sint16_xy(680, 215).attr(69).op(0x9B);               // LinePath
    s.sint16_xy(610, 280).attr(69).op(0x9B);
    s.op(0x84).ubyte(0).attr(83).op(0x62);                 // CloseSubPath, SetClipReplace
  }
  if (j.image) {
    rmtest::Rop(s, j.rop);
    s.ubyte(j.sourceTx).attr(45).op(0x7C);  // SetSourceTxMode
    s.ubyte(j.paintTx).attr(45).op(0x78);   // SetPaintTxMode
    if (j.brush == Brush::kPattern) rmtest::PatternBrush(s, j.pattern);
    if (j.brush == Brush::kBlack) rmtest::GrayBrush(s, 0);
    if (j.brush == Brush::kNull) s.ubyte(0).attr(4).op(0x63);  // NullBrush
    s.sint16_xy(600, 200).attr(76).op(0x6B);
    s.ubyte(0).attr(100).ubyte(j.depth == 8 ? 2 : 0).attr(98).uint16(64).attr(108).uint16(64).attr(107);
    s.uint16_xy(64, 64).attr(103).op(0xB0);
    const size_t rowBytes = j.depth == 8 ? 64 : 8;
    std::vector<uint8_t> rows(64 * rowBytes, 0);
    for (size_t y = 0; y < 64; ++y)
      for (size_t x = 0; x < 64; ++x) {
        const bool black = j.allBlack || ((x / 8 + y / 4) % 2 == 0);
        if (j.depth == 8)
          rows[y * rowBytes + x] = black ? 0 : 255;
        else if (!black)
          rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    s.uint16(0).attr(109).uint16(64).attr(99).ubyte(0).attr(101).op(0xB1).data(rows).op(0xB2);
  }
  s.endPage().closeDataSource().endSession();
  return s.bytes();
}

// Each dot the image covers is the raster operation of the brush's dot P,
// the image's dot S and the page's dot D (1 black) as the ROP3 code and the
// transparency modes give it; every other dot is the page's. P comes from the
// brush alone over the window, S from the image under ROP 0xCC, D from the
// background alone and the covered dots from an all-black image in the same
// clip on the white page.
TEST(ImageUnderPatternBrush, CombinesTheBrushTheImageAndThePage) {
  using F = std::function<bool(bool p, bool s, bool d)>;
  struct Case {
    const char* what;
    BrushJob job;
    F f;
  };
  auto job = [](uint8_t rop, uint8_t sourceTx, uint8_t paintTx) {
    BrushJob j;
    j.rop = rop;
    j.sourceTx = sourceTx;
    j.paintTx = paintTx;
    return j;
  };
  auto with = [](BrushJob j, auto change) {
    change(j);
    return j;
  };
  const std::vector<Case> cases = {
      {"ROP 0xF0: the brush over the image's rectangle", job(0xF0, 0, 0), [](bool p, bool, bool) { return p; }},
      // 0xF0 does not depend on the source: source transparency leaves it.
      {"ROP 0xF0, transparent source", job(0xF0, 1, 0), [](bool p, bool, bool) { return p; }},
      {"ROP 0xF0, transparent paint: the page where the brush is white and the image black", job(0xF0, 0, 1),
       [](bool p, bool s, bool d) { return !p && s ? d : p; }},
      {"ROP 0xCC: the image alone", job(0xCC, 0, 0), [](bool, bool s, bool) { return s; }},
      {"ROP 252: black where brush and image are", job(252, 0, 0), [](bool p, bool s, bool) { return p && s; }},
      {"ROP 252, transparent source: the brush where the image is black", job(252, 1, 0),
       [](bool p, bool s, bool d) { return s ? p : d; }},
      {"ROP 0x5A: brush and page", job(0x5A, 0, 0), [](bool p, bool, bool d) { return p == d; }},
      {"runs of gray samples, ROP 252, transparent source", with(job(252, 1, 0), [](BrushJob& j) { j.depth = 8; }),
       [](bool p, bool s, bool d) { return s ? p : d; }},
      {"clip region, ROP 252, transparent source",
       with(job(252, 1, 0), [](BrushJob& j) { j.clip = Clip::kTriangle; }),
       [](bool p, bool s, bool d) { return s ? p : d; }},
      {"clip region, ROP 0xF0", with(job(0xF0, 0, 0), [](BrushJob& j) { j.clip = Clip::kTriangle; }),
       [](bool p, bool, bool) { return p; }},
      {"a pattern too large for a tile, ROP 252, transparent source",
       with(job(252, 1, 0), [](BrushJob& j) { j.pattern = 4; }), [](bool p, bool s, bool d) { return s ? p : d; }},
      {"a pattern too large for a tile, clip region, ROP 0xF0", with(job(0xF0, 0, 0), [](BrushJob& j) {
         j.pattern = 4;
         j.clip = Clip::kTriangle;
       }),
       [](bool p, bool, bool) { return p; }},
      // The null brush is white: ROP 0xA0 (brush and page) keeps the page.
      {"null brush, ROP 0xA0", with(job(0xA0, 0, 0), [](BrushJob& j) { j.brush = Brush::kNull; }),
       [](bool, bool, bool d) { return d; }},
      {"null brush, ROP 0xCC", with(job(0xCC, 0, 0), [](BrushJob& j) { j.brush = Brush::kNull; }),
       [](bool, bool s, bool) { return s; }},
  };
  std::vector<bool> brushes[2];
  for (int16_t pattern : {3, 4}) {
    BrushJob brushOnly;
    brushOnly.background = brushOnly.image = false;
    brushOnly.patternRectangle = true;
    brushOnly.pattern = pattern;
    brushes[pattern - 3] = Window(Job(brushOnly));
    size_t brushDots = 0;
    for (const bool b : brushes[pattern - 3]) brushDots += b;
    ASSERT_GT(brushDots, 1000u);
  }
  BrushJob sourceOnly = job(0xCC, 0, 0);
  sourceOnly.background = false;
  BrushJob pageOnly;
  pageOnly.image = false;
  const std::vector<bool> S = Window(Job(sourceOnly)), D = Window(Job(pageOnly));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<bool>& P = brushes[c.job.pattern - 3];
    // ROP 0x88 (black where S or D is) on the white page: image pieces
    // under ROP 0xCC reach a line further, under any other ROP they do not.
    BrushJob area = with(c.job, [](BrushJob& j) {
      j.rop = 0x88;
      j.sourceTx = j.paintTx = 0;
      j.brush = Brush::kBlack;
      j.background = false;
      j.allBlack = true;
    });
    const std::vector<bool> covered = Window(Job(area)), got = Window(Job(c.job));
    ASSERT_EQ(got.size(), P.size());
    size_t wrong = 0, inside = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const bool want = covered[i] ? c.f(P[i], S[i], D[i]) : D[i];
      inside += covered[i];
      if (got[i] != want && wrong++ < 5)
        ADD_FAILURE() << "dot " << kLeft + i % (kRight - kLeft) << "," << kTop + i / (kRight - kLeft) << " is "
                      << got[i] << " (P " << P[i] << " S " << S[i] << " D " << D[i] << ")";
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, c.job.clip == Clip::kNone ? 64u * 64u - 1 : 1000u);
  }
}

}  // namespace
}  // namespace rm
