/*
 * Checks the frame arithmetic that cuts a scan area to the bed and turns it into inches and
 * pixels. One table runs FitFrameToBed over frames in several units and compares both the verdict
 * and the frame it leaves behind. A second test follows the conversions: FrameToInches from
 * centimetres and pixels, then AreaPixelSize from inches to pixel counts. The tests share no
 * state; they call free functions on local values.
 */
#include "core/image_frame.h"

#include <gtest/gtest.h>

#include "core/twain.h"

namespace {

TEST(ImageFrame, FitToBed) {
  struct Case {
    const char* name;
    ScanRect frame;  // top, left, right, bottom
    int32_t units;
    float dpi;
    FrameFit fit;
    // The bed in these rows is 8.5 x 14 inches, so at 300 dpi the right limit is 8.5 * 300 = 2550
    // pixels. A rejected row repeats its input here, because a refusal must leave the frame as
    // sent.
    ScanRect fitted;
  } cases[] = {
      {"letter in inches", {0, 0, 8.5f, 11}, TWUN_INCHES, 300, FrameFit::Accepted, {0, 0, 8.5f, 11}},
      {"4 x 6 inside", {1, 1, 5, 7}, TWUN_INCHES, 300, FrameFit::Accepted, {1, 1, 5, 7}},
      {"legal length", {0, 0, 8.5f, 14}, TWUN_INCHES, 300, FrameFit::Accepted, {0, 0, 8.5f, 14}},
      {"letter in centimetres", {0, 0, 21.59f, 27.94f}, TWUN_CENTIMETERS, 300, FrameFit::Accepted, {0, 0, 21.59f, 27.94f}},
      {"letter in pixels", {0, 0, 2550, 3300}, TWUN_PIXELS, 300, FrameFit::Accepted, {0, 0, 2550, 3300}},
      {"a hair past the edge", {0, 0, 8.5005f, 11}, TWUN_INCHES, 300, FrameFit::Accepted, {0, 0, 8.5005f, 11}},
      {"wider than the bed", {0, 0, 10, 11}, TWUN_INCHES, 300, FrameFit::Adjusted, {0, 0, 8.5f, 11}},
      {"longer than the bed", {0, 0, 8, 20}, TWUN_INCHES, 300, FrameFit::Adjusted, {0, 0, 8, 14}},
      {"above and left of it", {-1, -2, 4, 6}, TWUN_INCHES, 300, FrameFit::Adjusted, {0, 0, 4, 6}},
      {"too wide in pixels", {0, 0, 3000, 100}, TWUN_PIXELS, 300, FrameFit::Adjusted, {0, 0, 2550, 100}},
      {"too long in centimetres", {0, 0, 10, 40}, TWUN_CENTIMETERS, 300, FrameFit::Adjusted, {0, 0, 10, 35.56f}},
      {"empty", {1, 1, 1, 5}, TWUN_INCHES, 300, FrameFit::Rejected, {1, 1, 1, 5}},
      {"inverted", {5, 4, 1, 1}, TWUN_INCHES, 300, FrameFit::Rejected, {5, 4, 1, 1}},
      {"beside the bed", {0, 9, 12, 5}, TWUN_INCHES, 300, FrameFit::Rejected, {0, 9, 12, 5}},
      {"pixels without a dpi", {0, 0, 100, 100}, TWUN_PIXELS, 0, FrameFit::Rejected, {0, 0, 100, 100}},
      {"points count as inches", {0, 0, 72, 72}, TWUN_POINTS, 300, FrameFit::Adjusted, {0, 0, 8.5f, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, since FitFrameToBed writes the cut frame back through the pointer.
    ScanRect frame = c.frame;
    EXPECT_EQ(FitFrameToBed(&frame, c.units, c.dpi), c.fit);
    EXPECT_FLOAT_EQ(frame.top, c.fitted.top);
    EXPECT_FLOAT_EQ(frame.left, c.fitted.left);
    EXPECT_FLOAT_EQ(frame.right, c.fitted.right);
    EXPECT_FLOAT_EQ(frame.bottom, c.fitted.bottom);
  }
}

TEST(ImageFrame, ToInchesAndPixels) {
  ScanRect cm = FrameToInches({0, 0, 21.59f, 27.94f}, TWUN_CENTIMETERS, 300);
  EXPECT_FLOAT_EQ(cm.right, 8.5f);
  EXPECT_FLOAT_EQ(cm.bottom, 11.0f);
  ScanRect px = FrameToInches({300, 150, 750, 1200}, TWUN_PIXELS, 150);
  EXPECT_FLOAT_EQ(px.top, 2.0f);
  EXPECT_FLOAT_EQ(px.left, 1.0f);
  EXPECT_FLOAT_EQ(px.right, 5.0f);
  EXPECT_FLOAT_EQ(px.bottom, 8.0f);

  PixelSize letter = AreaPixelSize({0, 0, 8.5f, 11}, 300);
  EXPECT_EQ(letter.pixels, 2550u);
  EXPECT_EQ(letter.lines, 3300u);
  // 14 inches at 4800 dpi, and an area far beyond 32 bits of pixels.
  EXPECT_EQ(AreaPixelSize({0, 0, 8.5f, 14}, 4800).lines, 67200u);
  // 30000 inches * 1e6 dpi is 3e10 in each direction, past what a 32-bit count can hold.
  PixelSize huge = AreaPixelSize({0, 0, 30000, 30000}, 1e6f);
  EXPECT_EQ(huge.pixels, 30000000000ull);
  // The factor 1.0 moves the product into double; 3e10 * 3e10 = 9e20 would overflow a 64-bit
  // integer.
  EXPECT_GT(huge.pixels * 1.0 * huge.lines, 4294967296.0);
  EXPECT_EQ(AreaPixelSize({5, 5, 1, 1}, 300).pixels, 0u);  // inverted
  EXPECT_EQ(AreaPixelSize({0, 0, 1, 1}, 0).lines, 0u);
}

}  // namespace
