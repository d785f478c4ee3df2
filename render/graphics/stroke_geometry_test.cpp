// The stroker's direction tables and dash phases.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/stroker_p.h"

namespace rm {
namespace {

constexpr double kHalfTurnRadians = 3.14159265358979323846;

using namespace stroke;

constexpr double kFixed = 65536.0;

// Every direction, at 0.01 degree steps and at several lengths, against
// atan2: the angle to the table's precision and the offset perpendicular to
// the vector with the table's radius.
TEST(StrokeDirections, SweepAgreesWithAtan2) {
  double worstAngle = 0, worstOffset = 0;
  for (int step = 0; step < 36000; ++step) {
    const double a = (step - 18000) * kHalfTurnRadians / 18000;
    for (double length : {3.0, 250.0, 17000.0}) {
      const Fixed16 dx = static_cast<Fixed16>(std::lround(length * std::cos(a) * kFixed));
      const Fixed16 dy = static_cast<Fixed16>(std::lround(length * std::sin(a) * kFixed));
      if (dx == 0 && dy == 0) continue;
      const Direction d = SegmentDirection(dx, dy, 0x10000);
      const double want = std::atan2(double(dy), double(dx));
      ASSERT_GT(d.angle, -kPi) << step;
      ASSERT_LE(d.angle, kPi) << step;
      double diff = std::fabs(d.angle / kFixed - want);
      if (diff > kHalfTurnRadians) diff = 2 * kHalfTurnRadians - diff;
      worstAngle = std::max(worstAngle, diff);
      // (px, py) = r (-sin, cos)
      const double r = kTableRadius / kFixed;
      worstOffset = std::max({worstOffset, std::fabs(d.px / kFixed + r * std::sin(want)),
                              std::fabs(d.py / kFixed - r * std::cos(want))});
    }
  }
  EXPECT_LT(worstAngle, 0.0003);  // radians
  EXPECT_LT(worstOffset, 0.02);   // pixels of a 2.08-pixel offset (the table's steps)
}

TEST(StrokeDirections, OffsetsScaleWithTheFactor) {
  const Fixed16 factor = 0x30000;  // three times the table's radius
  const Direction d = SegmentDirection(0, 10 * 65536, factor);  // straight down
  EXPECT_NEAR(d.angle / kFixed, kHalfTurnRadians / 2, 0.0002);
  EXPECT_NEAR(d.px / kFixed, -3 * kTableRadius / kFixed, 0.01);
  EXPECT_NEAR(d.py / kFixed, 0, 0.01);
}

TEST(StrokeDirections, TablesHoldTheirEndValues) {
  EXPECT_EQ(ArcTangentTable()[0], 511);
  EXPECT_EQ(ArcTangentTable()[1], 1023);
  EXPECT_EQ(ArcTangentTable()[127], 51471);
  EXPECT_EQ(PenOffsetTable()[0][0], 136533);
  EXPECT_EQ(PenOffsetTable()[0][1], 0);
  EXPECT_NEAR(PenOffsetTable()[128][0], 96543, 1);
  EXPECT_NEAR(PenOffsetTable()[128][1], 96543, 1);
}

// The phase every figure starts with, in Fixed16 units.
TEST(DashPatterns, StartingPhase) {
  struct Case {
    const char* what;
    std::vector<float> elements;
    float offset, scale;
    bool drawsNothing;
    int index;
    double left;  // units of the scaled pattern
    bool on;
  };
  const Case cases[] = {
      {"no offset", {4, 2}, 0, 1, false, 0, 4, true},
      {"offset inside the first element", {4, 2}, 1, 1, false, 0, 3, true},
      {"offset into the gap", {4, 2}, 5, 1, false, 1, 1, false},
      {"4 on 2 off, offset -1: one unit of gap first", {4, 2}, -1, 1, false, 1, 1, false},
      {"a single element, offset -1: the start flips to off", {4}, -1, 1, false, 0, 1, false},
      {"an odd count alternates from one period to the next", {3, 2, 1}, 7, 1, false, 0, 2, false},
      {"an offset of many periods", {4, 2}, 6e6f + 1, 1, false, 0, 3, true},
      {"a negative offset of many periods", {4, 2}, -6e6f - 1, 1, false, 1, 1, false},
      {"scaled to device pixels", {4, 2}, 1, 2.5f, false, 0, 7.5, true},
      {"elements all 0", {0, 0}, 0, 1, true, 0, 0, true},
      {"a negative element", {4, -2}, 0, 1, true, 0, 0, true},
      // Each element is a few millionths of a unit: its stored length is 0
      // although the float sum is positive. Used to loop for ever.
      {"lengths that store as 0", {1, 1}, 3, 1e-7f, true, 0, 0, true},
      {"an element above 32767 pixels", {40000, 10}, 40005, 1, false, 1, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DashPattern d;
    SetupDashPattern(c.elements.data(), static_cast<int>(c.elements.size()), c.offset, c.scale, &d);
    EXPECT_EQ(d.drawsNothing, c.drawsNothing);
    if (c.drawsNothing) continue;
    EXPECT_EQ(d.start.index, c.index);
    EXPECT_NEAR(d.start.left / kFixed, c.left, 0.001);
    EXPECT_EQ(d.start.on, c.on);
  }
}

TEST(DashPatterns, AdvancingWalksThePattern) {
  const float elements[] = {4, 2, 1};
  DashPattern d;
  SetupDashPattern(elements, 3, 0, 1, &d);
  DashPhase p = d.start;
  // Through two whole periods (the odd count flips the state once per
  // period) and then half a unit into the next element.
  AdvanceDash(d, &p, static_cast<int64_t>(14 * kFixed));
  EXPECT_EQ(p.index, 0);
  EXPECT_TRUE(p.on);
  AdvanceDash(d, &p, static_cast<int64_t>(4.5 * kFixed));
  EXPECT_EQ(p.index, 1);
  EXPECT_FALSE(p.on);
  EXPECT_NEAR(p.left / kFixed, 1.5, 1e-4);
}

}  // namespace
}  // namespace rm
