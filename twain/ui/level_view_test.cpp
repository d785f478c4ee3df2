#include "ui/level_view.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace level_view;

namespace {

// The page's view: 280 x 180 pixels, markers of the missing-bitmap size.
class LevelView : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lastMaxValue = 255;
    g_lastMinValue = 0;
    Size sizes[kValueCount];
    for (Size& s : sizes) s = {14, 14};
    view.Init({0, 0, 280, 180}, sizes);
  }
  LevelGeometry view;
};

TEST_F(LevelView, LayoutAndMarkersOfTheDefaults) {
  EXPECT_EQ(view.Plot(), (IRect{22, 8, 252, 150}));
  EXPECT_EQ(view.Outer(), (IRect{0, 0, 258, 158}));
  EXPECT_DOUBLE_EQ(view.CentreOf(kMaximum).y, 8);
  EXPECT_DOUBLE_EQ(view.CentreOf(kMinimum).y, 150);
  EXPECT_DOUBLE_EQ(view.CentreOf(kMaximum).x, 7);
  EXPECT_DOUBLE_EQ(view.CentreOf(kShadow).x, 22);
  EXPECT_DOUBLE_EQ(view.CentreOf(kHighlight).x, 252);
  EXPECT_DOUBLE_EQ(view.CentreOf(kShadow).y, 173 - 7);
  // Gamma 1.0 sits halfway plus one pixel; 0.1 on the shadow marker, 10 one
  // pixel left of the highlight marker.
  EXPECT_DOUBLE_EQ(view.CentreOf(kGamma).x, 22 + 114 + 1);
  view.SetValue(kGamma, 0.1);
  EXPECT_DOUBLE_EQ(view.CentreOf(kGamma).x, 22);
  view.SetValue(kGamma, 10);
  EXPECT_DOUBLE_EQ(view.CentreOf(kGamma).x, 251);
  // Hit rectangles split the space between neighbours at their midpoints.
  view.SetValue(kGamma, 1.0);
  EXPECT_EQ(view.Range(kShadow).hit, (IRect{16, 159, 79, 173}));
  EXPECT_EQ(view.Range(kGamma).hit.left, 79);
  EXPECT_EQ(view.Range(kHighlight).hit.left, 194);
  EXPECT_TRUE(view.Range(kShadow).hit.Contains(30, 165));
  EXPECT_TRUE(view.Range(kGamma).hit.Contains(137, 165));
  EXPECT_TRUE(view.Range(kHighlight).hit.Contains(250, 165));
  for (int i = kMaximum; i <= kGamma; ++i) EXPECT_FALSE(view.Range(i).hit.Contains(140, 60)) << i;  // the plot
  EXPECT_TRUE(view.Range(kThreshold).hit.Contains(30, 165));
  // The moving edges' bounds: shadow up to the gamma marker, highlight
  // from it, the maximum down to the minimum.
  EXPECT_EQ(view.Range(kShadow).edgeLow, 16);
  EXPECT_EQ(view.Range(kShadow).edgeHigh, 137 + 7 - 14);
  EXPECT_EQ(view.Range(kHighlight).edgeLow, 137 - 7 + 1);
  EXPECT_EQ(view.Range(kHighlight).edgeHigh, 258 + 2 - 14);
  EXPECT_EQ(view.Range(kMaximum).edgeHigh, 150 + 7 - 1 - 14);
}

TEST_F(LevelView, DraggedMarkersGiveValues) {
  // Shadow dragged to the right: the gamma marker keeps its proportion, the
  // gamma value stays.
  const double x2 = view.CentreOf(kShadow).x, x3 = view.CentreOf(kHighlight).x, x4 = view.CentreOf(kGamma).x;
  const double proportion = (x4 - x2) / (x3 - x2);
  double v = view.MarkerMoved(kShadow, 60, view.CentreOf(kShadow).y);
  EXPECT_NEAR(v, (60.0 - 22) * 255 / 230, 1e-9);
  EXPECT_NEAR((view.CentreOf(kGamma).x - 60) / (x3 - 60), proportion, 1e-9);
  EXPECT_DOUBLE_EQ(view.Value(kGamma), 1.0);

  // Above 100 a dragged shadow comes out one higher; never above 254.
  EXPECT_NEAR(view.MarkerMoved(kShadow, 150, 166), (150.0 - 22) * 255 / 230 + 1, 1e-9);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kShadow, 260, 166), 254);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kShadow, 0, 166), 0);

  // The maximum never goes below the minimum + 1, the minimum never above
  // the maximum - 1.
  view.SetValue(kMinimum, 100);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kMaximum, 7, 149), 101);
  view.SetValue(kMaximum, 200);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kMinimum, 7, 8), 199);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kMinimum, 7, 150), 0);

  // Gamma at its two ends and in the middle.
  view.SetValue(kShadow, 0);
  view.SetValue(kHighlight, 255);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kGamma, 22, 166), 0.1);
  EXPECT_DOUBLE_EQ(view.MarkerMoved(kGamma, 252, 166), 10);
  EXPECT_NEAR(view.MarkerMoved(kGamma, 136, 166), 1.0, 0.05);

  // The threshold step's marker.
  EXPECT_NEAR(view.MarkerMoved(kThreshold, 24, 166), 1, 1e-9);
}

TEST(LevelCurve, StraightForGammaOneElsePolyline) {
  IRect p{22, 8, 252, 150};
  std::vector<IPoint> line = ToneCurve(p, 255, 0, 0, 255, 1.0);
  EXPECT_EQ(line, (std::vector<IPoint>{{22, 150}, {22, 150}, {252, 8}, {252, 8}}));
  std::vector<IPoint> curve = ToneCurve(p, 200, 20, 30, 220, 2.0);
  ASSERT_EQ(curve.size(), 2u + 128u + 2u);
  // Every curve point stays between shadow and highlight, minimum and
  // maximum, and rises monotonically (screen y falls).
  int yMax = static_cast<int>(142 * 55 / 255.0 + 8), yMin = static_cast<int>(142 * 235 / 255.0 + 8);
  for (size_t i = 2; i + 2 < curve.size(); ++i) {
    EXPECT_GE(curve[i].y, yMax);
    EXPECT_LE(curve[i].y, yMin);
    if (i > 2) {
      EXPECT_LE(curve[i].y, curve[i - 1].y);
    }
  }
  EXPECT_EQ(curve.back(), (IPoint{252, yMax}));
  EXPECT_EQ(ThresholdStep(p, 127),
            (std::vector<IPoint>{{22, 135}, {static_cast<int>(226 * 127 / 255.0 + 24), 135},
                                 {static_cast<int>(226 * 127 / 255.0 + 24), 23}, {252, 23}}));
}

// The bars against a count made here from a small image.
TEST(LevelHistogram, BarsFollowTheCounts) {
  const uint8_t pixels[] = {0, 0, 0, 10, 10, 200, 255, 255, 128, 10};
  int32_t counts[256] = {};
  for (uint8_t p : pixels) ++counts[p];
  IRect plot{22, 8, 252, 150};
  std::vector<Bar> bars = HistogramBars(plot, counts);
  // Bins 0, 10, 128 and 200; 255 has a count but is not drawn.
  ASSERT_EQ(bars.size(), 4u);
  const int H = 142, peak = 3;
  struct Want {
    int bin, count;
  } want[] = {{0, 3}, {10, 3}, {128, 1}, {200, 1}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bars[i].x, 226 * want[i].bin / 255 + 2);
    EXPECT_EQ(bars[i].height, H * want[i].count / peak);
  }
  int32_t empty[256] = {};
  EXPECT_TRUE(HistogramBars(plot, empty).empty());
  // Counts as large as a whole glass at 75 dpi in one bin do not overflow.
  int32_t big[256] = {};
  big[5] = 2000000000;
  big[6] = 1000000000;
  bars = HistogramBars(plot, big);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].height, H);
  EXPECT_EQ(bars[1].height, H / 2);
}

}  // namespace
