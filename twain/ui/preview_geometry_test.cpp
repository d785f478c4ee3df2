// The preview's zoom, scrolling, drawing rectangles and histograms.
#include "ui/preview_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PreviewZoom, StepsLimitsAndTheLimitCursor) {
  PreviewZoom z;
  z.SetTool(ToolZoomIn);
  // Six steps take the zoom from 1 to 7, one short of the limit; the seventh, below, reaches 8 and
  // still returns true.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(z.ZoomIn());
  EXPECT_FALSE(z.limitReached);
  EXPECT_EQ(ZoomToolCursor(z, true), 10333);
  EXPECT_TRUE(z.ZoomIn());
  EXPECT_FLOAT_EQ(z.zoom, 8);
  EXPECT_TRUE(z.limitReached);
  EXPECT_FALSE(z.ZoomInEnabled());
  EXPECT_EQ(ZoomToolCursor(z, true), 10353);
  EXPECT_FALSE(z.ZoomIn()) << "beyond 8 is ignored";
  EXPECT_FLOAT_EQ(z.zoom, 8);
  EXPECT_EQ(ZoomToolCursor(z, false), 0) << "the arrow outside the image area";
  z.SetTool(ToolZoomIn);
  EXPECT_TRUE(z.limitReached) << "the same tool again changes nothing";
  z.SetTool(ToolZoomOut);
  EXPECT_FALSE(z.limitReached) << "switching the tool clears the limit cursor";
  EXPECT_EQ(ZoomToolCursor(z, true), 10334);
  // Seven steps lead from 8 down to 1; the eighth call returns false and ends the loop.
  while (z.ZoomOut()) {
  }
  EXPECT_FLOAT_EQ(z.zoom, 1);
  EXPECT_TRUE(z.limitReached);
  EXPECT_FALSE(z.ZoomOutEnabled());
  // Moves the zoom off 1, so that Reset has both a zoom and a tool to put back.
  z.ZoomIn();
  z.Reset();
  EXPECT_FLOAT_EQ(z.zoom, 1);
  EXPECT_EQ(z.tool, ToolMarquee);
  EXPECT_FALSE(z.limitReached);
}

TEST(PreviewZoom, AnchorStaysInPlaceAndZoomOneScrollsNothing) {
  // The glass: page = area = 231 pixels; the bar starts at 0 .. 231.
  ZoomAxis in = ZoomAboutAnchor(0, 116, 231, 0, 231, 231, 2);
  EXPECT_EQ(in.maximum, 462);
  EXPECT_FLOAT_EQ(in.scroll, -116);  // the content point 116 stays under 116
  EXPECT_EQ(in.position, 116);
  // Feeds the first result back in as the old scroll and range. Zoom 1 sets the scroll to 0
  // without the anchor formula, which would agree here: (-116 - 116) / 2 + 116 = 0.
  ZoomAxis out = ZoomAboutAnchor(in.scroll, 116, in.maximum, 0, 231, 231, 1);
  EXPECT_FLOAT_EQ(out.scroll, 0);
  EXPECT_EQ(out.maximum, 231);
  EXPECT_EQ(out.position, 0);

  struct Case {
    float scroll;
    int anchor, oldMax, page, area;
    float zoom;
    float scrollOut;
    int maxOut;
  };
  // The bar's minimum is 0 in each case, so the scroll is held between page - maximum and 0. For
  // the anchor at 500 the formula gives -500, which is held at 231 - 462 = -231. The feeder row
  // gives (0 - 96) x 345 / 192 + 96 = -76.5.
  const Case cases[] = {
      {0, 0, 231, 231, 231, 2, 0, 462},            // anchored at the corner
      {0, 231, 231, 231, 231, 2, -231, 462},       // at the far edge: the end of the range
      {-231, 231, 462, 231, 231, 3, -462, 693},
      {0, 500, 231, 231, 231, 2, -231, 462},       // an anchor beyond the area is held at the end
      {-50, 100, 0, 231, 231, 2, 0, 462},          // no range yet: from 0
      {0, 96, 192, 192, 231, 2, -76.5f, 345},      // the feeder: 192 x 2 - (231 - 192)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor << " zoom " << c.zoom);
    ZoomAxis a = ZoomAboutAnchor(c.scroll, c.anchor, c.oldMax, 0, c.page, c.area, c.zoom);
    EXPECT_FLOAT_EQ(a.scroll, c.scrollOut);
    EXPECT_EQ(a.maximum, c.maxOut);
  }
}

TEST(PreviewScroll, StepsStopAtBothEnds) {
  int applied = 0;
  EXPECT_EQ(StepScroll(10, 1, 0, 462, 231, &applied), 11);
  EXPECT_EQ(applied, 1);
  // The last position is maximum - page = 462 - 231 = 231, so nothing of the step remains.
  EXPECT_EQ(StepScroll(231, 1, 0, 462, 231, &applied), 231);
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(StepScroll(0, -1, 0, 462, 231, &applied), 0);
  EXPECT_EQ(applied, 0);
  // The step is cut short at 0, and the applied delta reports the 5 pixels really moved, not the
  // 30 asked for.
  EXPECT_EQ(StepScroll(5, -30, 0, 462, 231, &applied), 0);
  EXPECT_EQ(applied, -5);
}

TEST(PreviewDrawing, SourceRectangleAndTheFeedersShare) {
  PreviewRect whole = PreviewSourceRect(0, 0, 1, 1020, 1403, 232, 324);
  EXPECT_EQ(whole.left, 0);
  EXPECT_EQ(whole.right, 1020);
  EXPECT_EQ(whole.bottom, 1403);
  // Zoom 2 scrolled to the far end: the second half of the image.
  PreviewRect half = PreviewSourceRect(-231, -323, 2, 1020, 1403, 232, 324);
  // The offset -231 is dw - 1, so 231 / 2 x 1020 / 231 gives 510.
  EXPECT_EQ(half.left, 510);
  EXPECT_EQ(half.right, 1020);
  // 323 / 2 x 1403 / 323 is 701.5, and the conversion drops the fraction.
  EXPECT_EQ(half.top, 701);
  int w = 0, h = 0;
  PreviewDestinationSize(232, 324, 0, &w, &h);
  EXPECT_EQ(w, 232);
  EXPECT_EQ(h, 324);
  PreviewDestinationSize(232, 324, 1, &w, &h);
  EXPECT_EQ(w, 193);  // 232 x 85 / 101.8
  EXPECT_EQ(h, 270);  // 324 x 116.9 / 140
}

TEST(PreviewDrawing, RepaintedLinesOfAPreviewScan) {
  EXPECT_EQ(InvalidatedTop(0, 100, 345), 21);
  // The ruler band of 21 leaves 345 - 21 = 324 lines, and half of them is 162.
  EXPECT_EQ(InvalidatedTop(50, 100, 345), 21 + 162);
  EXPECT_EQ(InvalidatedTop(100, 100, 345), 345);
  EXPECT_EQ(InvalidatedTop(5, 0, 345), -1) << "no lines: nothing to repaint";
  EXPECT_EQ(InvalidatedTop(3000000, 4000000, 345), 21 + 243) << "no overflow on long scans";
}

TEST(PreviewHistograms, GreyAndChannels) {
  const int w = 3, h = 2;
  std::vector<uint8_t> white(w * h * 3, 255), black(w * h * 3, 0);
  int32_t table[kHistogramSize];
  // Images of one colour put all six pixels in a single entry: 6 at 255, but 3 x 6 = 18 at 0.
  for (int channel = 0; channel < 3; ++channel) {
    ChannelHistogram(white.data(), w, h, channel, table);
    EXPECT_EQ(table[255], w * h) << "entry 255 is not weighted";
    ChannelHistogram(black.data(), w, h, channel, table);
    EXPECT_EQ(table[0], 3 * w * h);
  }
  GreyHistogram(white.data(), w, h, table);
  EXPECT_EQ(table[255], w * h);
  // Pure red, green and blue land at 76, 150 and 29.
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  // Each pixel has one full channel, so its grey is that channel's weight: 76 x 255 / 255 = 76.
  GreyHistogram(rgb, 3, 1, table);
  EXPECT_EQ(table[76], 1);
  EXPECT_EQ(table[150], 1);
  EXPECT_EQ(table[29], 1);
  ChannelHistogram(rgb, 3, 1, 1, table);
  EXPECT_EQ(table[255], 1);
  // Red and blue have no green, so two pixels land in entry 0 and weigh three times.
  EXPECT_EQ(table[0], 6);
  // A leftover value shows that the table is cleared before the missing image ends the call.
  table[7] = 99;
  GreyHistogram(nullptr, 3, 1, table);
  EXPECT_EQ(table[7], 0) << "zeroed even without an image";
}

}  // namespace
