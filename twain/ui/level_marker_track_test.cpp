// A level marker's geometry: placing, following the pointer inside the
// limits along one axis, and centring.
#include "ui/level_marker_track.h"

#include <gtest/gtest.h>

namespace {

LevelMarkerTrack Marker(bool horizontal) {
  LevelMarkerTrack t;
  t.rect = {0, 0, 7, 9};  // the image's size
  t.Place(20, 100, horizontal);
  t.limits = {10, 50, 60, 150};
  return t;
}

TEST(LevelMarkerTrack, PlaceTurnsTheImageSizeIntoARectangle) {
  LevelMarkerTrack t = Marker(true);
  EXPECT_EQ(t.rect, (PixelRect{20, 100, 27, 109}));
  EXPECT_TRUE(t.horizontal);
}

TEST(LevelMarkerTrack, FollowsThePointerWithinTheLimits) {
  struct Case {
    bool horizontal;
    int x, y;
    PixelRect expected;
  };
  const Case cases[] = {
      {true, 30, 0, {27, 100, 34, 109}},   // centred: 30 - 7 / 2
      {true, 5, 500, {10, 100, 17, 109}},  // below minX; y ignored
      {true, 200, 0, {53, 100, 60, 109}},  // far edge at maxX
      {true, 13, 0, {10, 100, 17, 109}},   // just inside the limit: 13 - 3 = 10
      {false, 999, 80, {20, 76, 27, 85}},  // along y: 80 - 9 / 2
      {false, 0, -40, {20, 50, 27, 59}},
      {false, 0, 400, {20, 141, 27, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.horizontal << " " << c.x << "," << c.y);
    LevelMarkerTrack t = Marker(c.horizontal);
    t.MoveTo(c.x, c.y);
    EXPECT_EQ(t.rect, c.expected);
  }
}

TEST(LevelMarkerTrack, AtALimitTheCentreIsTheLimitsNotThePointers) {
  LevelMarkerTrack t = Marker(true);
  t.MoveTo(500, 0);
  MarkerCentre c = t.Centre();
  EXPECT_FLOAT_EQ(c.x, 56.5f);
  EXPECT_FLOAT_EQ(c.y, 104.5f);
}

TEST(LevelMarkerTrack, CentreOnIgnoresTheLimits) {
  LevelMarkerTrack t = Marker(true);
  t.CentreOn(200.9f, 3.0f);
  EXPECT_EQ(t.rect, (PixelRect{197, -1, 204, 8}));  // trunc(200.9 - 3), trunc(3 - 4)
}

TEST(LevelMarkerTrack, HitRectangleHoldsLeftAndTopEdgesOnly) {
  PixelRect r{0, 0, 10, 5};
  EXPECT_TRUE(r.Contains(0, 0));
  EXPECT_TRUE(r.Contains(9, 4));
  EXPECT_FALSE(r.Contains(10, 0));
  EXPECT_FALSE(r.Contains(0, 5));
  EXPECT_FALSE(r.Contains(-1, 2));
}

}  // namespace
