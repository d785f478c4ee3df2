// An image drawn after a raster-pattern fill: what the image puts on the page
// does not depend on what was painted before it in its bands.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rm
