/*
 * Checks the page transformation through the operators that set it up and change it, by looking at
 * what they leave in the current job. A test writes job bytes and session units, opens a page with
 * Begin, runs operators from attribute lists, then reads the transform, orientation, clip limits
 * and error state. Session and job settings have to come before Begin, since the page's starting
 * transformation is built from them. Map and QuarterDirection supply the expected geometry
 * independently of the operators. Tests that go through many combinations call SetUp again in the
 * loop so that one page's state does not reach the next.
 */
#include "job/page_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "attr_list.h"
#include "page_fixture.h"
#include "base/job_context.h"
#include "job/operators.h"

namespace rm {
namespace {

using rmtest::AttrList;

struct Point {
  double x, y;
};

// Row-vector convention: (a, b) is the device step for one user unit along x, (c, d) the step
// along y, and (tx, ty) the place where user (0, 0) lands. The expectations on single matrix
// fields below depend on this layout.
Point Map(const Transform& t, double x, double y) { return {x * t.a + y * t.c + t.tx, x * t.b + y * t.d + t.ty}; }

// The device direction of a page turned by q quarters: where its user x axis runs.
Point QuarterDirection(int q) {
  // The mask lets callers add the feed's three quarters to an orientation without reducing the
  // sum: orientation 3 fed rotated gives 6, and 6 & 3 picks entry 2, (-1, 0).
  static const Point kDirections[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  return kDirections[q & 3];
}

// One sheet to open. The upright inches are the reference for the expected corners, so they do not
// change with orientation or feed; the test itself swaps them for landscape.
struct PageCase {
  const char* media;
  uint8_t code;      // media code given to BeginPage
  bool custom;       // 5 x 8 inches
  bool fedRotated;   // the job asks for rotated feed
  double widthIn, lengthIn;  // the sheet as it stands upright
};

using PageTransform = PageFixture;

// For every orientation, feed, resolution mode and unit, the user page (the
// sheet in the session's units, turned for landscape) lands exactly on the
// device page, unmirrored, with its x axis turned a quarter per orientation.
TEST_F(PageTransform, UserPageCornersLandOnTheDevicePage) {
  // The named sizes are written as dots over 600 because their pixel sizes are whole at 600 dpi,
  // while rounded inches would add an error to the corner check.
  const PageCase media[] = {
      {"Letter", 0, false, false, 8.5, 11},
      {"A4", 1, false, false, 4960 / 600.0, 7016 / 600.0},
      {"A5LEF fed rotated", 8, false, true, 3496 / 600.0, 4960 / 600.0},
      {"B6LEF fed rotated", 9, false, true, 3024 / 600.0, 4299 / 600.0},
      {"custom", 0, true, false, 5, 8},
      {"custom fed rotated", 0, true, true, 5, 8},
  };
  // The unit pairs cover equal and unequal axes. User units per inch are perInch times the axis
  // value: 10 per millimetre gives 254, and so does 1 per tenth of a millimetre.
  struct Units {
    uint8_t measure;
    float x, y;
    double perInch;  // measure units per inch
  } units[] = {{0, 600, 600, 1}, {0, 300, 720, 1}, {1, 10, 10, 25.4}, {2, 1, 1, 254}};
  int checked = 0;
  for (const auto& m : media)
    for (const auto& u : units)
      for (int mode = 1; mode <= 2; ++mode)
        for (int option = 0; option <= 1; ++option)
          for (uint8_t o = 0; o < 4; ++o) {
            const bool landscape = o == 1 || o == 3;
            SCOPED_TRACE(std::string(m.media) + " measure " + std::to_string(u.measure) + " x " +
                         std::to_string(u.x) + " mode " + std::to_string(mode) + " option " +
                         std::to_string(option) + " orientation " + std::to_string(o));
            SetUp();
            Session(u.measure, u.x, u.y);
            SetJobByte(job::kResolutionMode, mode == 2 ? 1 : 0);
            SetJobByte(job::kResolutionChoice, static_cast<uint8_t>(option));
            SetJobByte(job::kRotatedFeedRequest, m.fedRotated ? 1 : 0);
            AttrList page = AttrList().ubyte(aOrientation, o);
            if (m.custom) page.uint16_xy(aCustomMediaSize, 5, 8).ubyte(aCustomMediaSizeUnits, 0);
            else page.ubyte(aMediaSize, m.code);
            ASSERT_EQ(Begin(page), 1);
            // The expected direction further down adds quarters from the request, so the feed must
            // really have been granted or that check would compare against the wrong axis.
            ASSERT_EQ(CurrentJob().page.RotatedFeed, m.fedRotated ? 1 : 0);
            const Transform& t = CurrentJob().graphicsState.CurrentTransform;
            // The sheet in user units, turned for a landscape page.
            const double wu = (landscape ? m.lengthIn : m.widthIn) * u.perInch * u.x;
            // A landscape page swaps the inches but not the units, which stay with their user
            // axis. Letter at 300 x 720 units per inch in orientation 1 is 11 * 300 = 3300 wide
            // and 8.5 * 720 = 6120 high.
            const double hu = (landscape ? m.widthIn : m.lengthIn) * u.perInch * u.y;
            const Point user[4] = {Map(t, 0, 0), Map(t, wu, 0), Map(t, 0, hu), Map(t, wu, hu)};
            bool hit[4] = {};
            for (const Point& p : user) {
              // Sorts a coordinate to the near edge (0), the far edge (1) or neither (-1). The
              // 1.5-dot margin is needed because a turned page starts on the last dot, such as
              // 4799 of 4800, and because metric sizes round.
              const int cx = std::fabs(p.x) < 1.5 ? 0 : std::fabs(p.x - CurrentJob().device.PageWidthDots) < 1.5 ? 1 : -1;
              const int cy = std::fabs(p.y) < 1.5 ? 0 : std::fabs(p.y - CurrentJob().device.PageLengthDots) < 1.5 ? 1 : -1;
              ASSERT_TRUE(cx >= 0 && cy >= 0) << p.x << ", " << p.y << " on " << CurrentJob().device.PageWidthDots << " x "
                                              << CurrentJob().device.PageLengthDots;
              // Corners are numbered 0 to 3 by edge pair. Four user corners can fill all four
              // entries only if no two share a device corner, so a collapsed page fails.
              hit[cy * 2 + cx] = true;
            }
            EXPECT_TRUE(hit[0] && hit[1] && hit[2] && hit[3]);
            // A reflection would also send corners to corners, so the determinant's sign is what
            // tells a turn from a mirror image.
            EXPECT_GT(t.a * t.d - t.b * t.c, 0) << "mirrored";
            // Rotated feed counts as three more quarters: orientation 1 fed rotated gives 4, which
            // wraps to 0, so its user x axis runs along device x.
            const Point x = QuarterDirection(o + (m.fedRotated ? 3 : 0));
            // The dot product must be positive and the cross product exactly zero, so the user x
            // axis points the expected way with no residue in the other matrix entry.
            EXPECT_GT(t.a * x.x + t.b * x.y, 0);
            EXPECT_EQ(t.a * x.y - t.b * x.x, 0);
            ++checked;
          }
  // Guards against loops that silently cover less: 6 media, 4 units, 2 modes, 2 options and 4
  // orientations make 384 pages.
  EXPECT_EQ(checked, 6 * 4 * 2 * 2 * 4);
}

TEST_F(PageTransform, QuarterTurnsFollowTheOrientation) {
  for (int rotated = 0; rotated < 2; ++rotated)
    for (uint8_t o = 0; o < 4; ++o) {
      SetUp();
      SetJobByte(job::kRotatedFeedRequest, static_cast<uint8_t>(rotated));
      ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, o).ubyte(aMediaSize, 8)), 1);
      // Copied by value, because the rotations below change the live transform and the reset is
      // compared with this starting state.
      const Transform start = CurrentJob().graphicsState.CurrentTransform;
      int turns = 0;
      for (int16_t angle : {90, 180, -90, 270, 360, -180}) {
        ASSERT_EQ(AttrList().sint16(aPageAngle, angle).Run(SetPageRotation), 1);
        // Brings negative and full-turn angles into 0 to 3 quarters: -90 becomes 270 and counts 3,
        // 360 counts 0. The whole sequence adds 1, 2, 3, 3, 0 and 2, making 11.
        turns += ((angle % 360) + 360) % 360 / 90;
        EXPECT_EQ(CurrentJob().page.CurrentOrientation, (o + turns) % 4);
        const Point x = QuarterDirection(CurrentJob().page.CurrentOrientation + (rotated ? 3 : 0));
        const Transform& t = CurrentJob().graphicsState.CurrentTransform;
        EXPECT_GT(t.a * x.x + t.b * x.y, 0) << angle;
        EXPECT_GT(t.a * t.d - t.b * t.c, 0);
      }
      // QuarterTurns accumulates and is not reduced to a single turn: it ends at 11 here, while
      // CurrentOrientation holds the same sum modulo 4.
      EXPECT_EQ(CurrentJob().graphicsState.QuarterTurns, turns % 256);
      // The reset must give back the starting matrix bit for bit, hence the exact comparisons, and
      // return the orientation to the page's own value rather than to 0.
      ASSERT_EQ(AttrList().Run(SetPageDefaultCTM), 1);
      const Transform& t = CurrentJob().graphicsState.CurrentTransform;
      EXPECT_EQ(t.a, start.a);
      EXPECT_EQ(t.b, start.b);
      EXPECT_EQ(t.c, start.c);
      EXPECT_EQ(t.d, start.d);
      EXPECT_EQ(t.tx, start.tx);
      EXPECT_EQ(t.ty, start.ty);
      EXPECT_EQ(CurrentJob().page.CurrentOrientation, o);
      EXPECT_EQ(CurrentJob().graphicsState.QuarterTurns, 0);
    }
}

TEST_F(PageTransform, PageRotation) {
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  const TextMatrix text = CurrentJob().graphicsState.PageTextMatrix;
  // Both ends of the accepted range, -360 and 720, are whole turns, so they must succeed and leave
  // the matrix unturned.
  for (int16_t angle : {-360, 720, 0, 360}) {
    EXPECT_EQ(AttrList().sint16(aPageAngle, angle).Run(SetPageRotation), 1) << angle;
    EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.a, 1);
  }
  // One degree past either end is refused as a bad value under STATE. Faults in the attribute list
  // itself, tested at the end, come under KERNEL.
  for (int16_t angle : {-361, 721}) {
    ClearXlError();
    EXPECT_EQ(AttrList().sint16(aPageAngle, angle).Run(SetPageRotation), 0);
    EXPECT_EQ(CurrentJob().error.code, IllegalAttributeValue);
    EXPECT_EQ(CurrentJob().error.subsystem, STATE);
  }
  ClearXlError();
  // Square units: a quarter turn counts in QuarterTurns, the text matrix stays.
  ASSERT_EQ(AttrList().uint16(aPageAngle, 90).Run(SetPageRotation), 1);
  EXPECT_EQ(CurrentJob().graphicsState.QuarterTurns, 1);
  EXPECT_EQ(CurrentJob().graphicsState.PageTextMatrix.m0, text.m0);
  EXPECT_EQ(CurrentJob().graphicsState.PageTextMatrix.m1, text.m1);
  EXPECT_EQ(CurrentJob().page.CurrentOrientation, 1);
  ASSERT_EQ(AttrList().uint16(aPageAngle, 270).Run(SetPageRotation), 1);
  // 90 and 270 add up to a full turn, which brings the orientation back to 0 while QuarterTurns
  // stands at 4.
  EXPECT_EQ(CurrentJob().page.CurrentOrientation, 0);
  // Any other angle turns the matrix by that angle and the text matrix back.
  ASSERT_EQ(AttrList().sint16(aPageAngle, 30).Run(SetPageRotation), 1);
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  const double c = std::cos(30 * 3.1415926 / 180), s = std::sin(30 * 3.1415926 / 180);
  // The user x axis goes to (0.866, -0.5), turning towards device (0, -1), the same sense as
  // orientation 1. The text matrix below has the opposite signs on its off-diagonal entries, which
  // undoes the turn.
  EXPECT_NEAR(t.a, c, 1e-6);
  EXPECT_NEAR(t.b, -s, 1e-6);
  EXPECT_NEAR(t.c, s, 1e-6);
  EXPECT_NEAR(t.d, c, 1e-6);
  const TextMatrix& m = CurrentJob().graphicsState.PageTextMatrix;
  EXPECT_NEAR(m.m0, c, 1e-6);
  EXPECT_NEAR(m.m1, s, 1e-6);
  EXPECT_NEAR(m.m2, -s, 1e-6);
  EXPECT_NEAR(m.m3, c, 1e-6);
  // An angle that is not a multiple of 90 sets NonSquareUnits and leaves the orientation alone.
  // The flag changes how the next quarter turn is handled.
  EXPECT_EQ(CurrentJob().graphicsState.NonSquareUnits, 1);
  EXPECT_EQ(CurrentJob().page.CurrentOrientation, 0);
  // With units no longer square a quarter turn turns the text matrix the other way.
  ASSERT_EQ(AttrList().sint16(aPageAngle, 90).Run(SetPageRotation), 1);
  // The 30 and 90 degrees add up to 120 in the text matrix: m0 is cos 120 = -0.5 and m2 is -sin
  // 120 = -0.866.
  EXPECT_NEAR(CurrentJob().graphicsState.PageTextMatrix.m0, -s, 1e-6);
  EXPECT_NEAR(CurrentJob().graphicsState.PageTextMatrix.m2, -c, 1e-6);
  // The last quarter turn went into the text matrix, so it is not counted here.
  EXPECT_EQ(CurrentJob().graphicsState.QuarterTurns, 4);  // the 90 and the 270 before
  struct Refused {
    AttrList attrs;
    uint16_t code;
  } refused[] = {{AttrList(), MissingAttribute},
                 {AttrList().ubyte(aPageAngle, 90), IllegalAttributeDataType},
                 {AttrList().sint16(aPageScale, 90), IllegalAttribute}};
  for (auto& r : refused) {
    ClearXlError();
    EXPECT_EQ(r.attrs.Run(SetPageRotation), 0);
    EXPECT_EQ(CurrentJob().error.code, r.code);
    EXPECT_EQ(CurrentJob().error.subsystem, KERNEL);
  }
}

TEST_F(PageTransform, PageScale) {
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 1).ubyte(aMediaSize, 0)), 1);
  const Transform start = CurrentJob().graphicsState.CurrentTransform;
  ASSERT_EQ(AttrList().ubyte_xy(aPageScale, 2, 2).Run(SetPageScale), 1);
  Transform t = CurrentJob().graphicsState.CurrentTransform;
  // In orientation 1 the scale sits in b and c, with a and d zero. The translation stays, because
  // scaling acts on user coordinates before they are moved.
  EXPECT_EQ(t.b, 2 * start.b);
  EXPECT_EQ(t.c, 2 * start.c);
  EXPECT_EQ(t.ty, start.ty);
  // Set by scaling even when both factors are equal, as with 2 and 2 here.
  EXPECT_EQ(CurrentJob().graphicsState.NonSquareUnits, 1);
  EXPECT_EQ(CurrentJob().graphicsState.PageTextMatrix.m0, 2);
  // Millimetre units in an inch session: the factors are 600 / 254.
  SetUp();
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  ASSERT_EQ(AttrList().ubyte(aMeasure, 1).uint16_xy(aUnitsPerMeasure, 10, 10).Run(SetPageScale), 1);
  // Ten units per millimetre are 254 per inch, so one unit becomes 600 / 254, about 2.36 dots.
  EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.a, 600.0f / 254.0f);
  EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.d, 600.0f / 254.0f);
  // A tenth-of-a-millimetre session given inch units.
  SetUp();
  // Ten units per tenth of a millimetre are 2540 per inch. Changing to 254 and 508 per inch makes
  // a unit 10 times larger along x and 5 times larger along y.
  Session(2, 10, 10);
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  const float a = CurrentJob().graphicsState.CurrentTransform.a;
  ASSERT_EQ(AttrList().ubyte(aMeasure, 0).real32_xy(aUnitsPerMeasure, 254, 508).Run(SetPageScale), 1);
  EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.a, a * 10);
  EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.d, a * 5);
  // A scaled d just above 0.33 is stored as 0.33.
  SetUp();
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  ASSERT_EQ(AttrList().real32_xy(aPageScale, 1, 0.335f).Run(SetPageScale), 1);
  EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.d, 0.33f);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Faults in the list's make-up (missing, misplaced, mistyped or foreign attributes) are reported
  // by KERNEL, unusable values by STATE. Units of 1e-38 lie within the permitted range, but 600
  // dots divided by them is about 6e40, beyond a float's 3.4e38.
  rmtest::RefusedAttrs refused[] = {
      {"nothing", AttrList(), MissingAttribute, KERNEL},
      {"measure alone", AttrList().ubyte(aMeasure, 0), MissingAttribute, KERNEL},
      {"scale after measure", AttrList().ubyte(aMeasure, 0).ubyte_xy(aPageScale, 1, 1), IllegalAttributeCombination,
       KERNEL},
      {"units after scale", AttrList().ubyte_xy(aPageScale, 1, 1).uint16_xy(aUnitsPerMeasure, 1, 1),
       IllegalAttributeCombination, KERNEL},
      {"scale as sint16", AttrList().sint16_xy(aPageScale, 1, 1), IllegalAttributeDataType, KERNEL},
      {"another id", AttrList().ubyte(aPageAngle, 1), IllegalAttribute, KERNEL},
      {"uint16 above 32767", AttrList().uint16_xy(aPageScale, 32768, 1), IllegalAttributeValue, STATE},
      {"real32 above 32767", AttrList().real32_xy(aPageScale, 1, 32767.5f), IllegalAttributeValue, STATE},
      {"zero", AttrList().ubyte_xy(aPageScale, 0, 1), IllegalAttributeValue, STATE},
      {"negative", AttrList().real32_xy(aPageScale, -2, 2), IllegalAttributeValue, STATE},
      {"NaN", AttrList().real32_xy(aPageScale, nan, 2), IllegalAttributeValue, STATE},
      {"infinite", AttrList().real32_xy(aPageScale, 2, inf), IllegalAttributeValue, STATE},
      {"measure 3", AttrList().ubyte(aMeasure, 3).uint16_xy(aUnitsPerMeasure, 1, 1), IllegalAttributeValue, STATE},
      {"zero units", AttrList().ubyte(aMeasure, 0).uint16_xy(aUnitsPerMeasure, 0, 1), IllegalAttributeValue, STATE},
      {"NaN units", AttrList().ubyte(aMeasure, 0).real32_xy(aUnitsPerMeasure, 1, nan), IllegalAttributeValue, STATE},
      {"units above 65535", AttrList().ubyte(aMeasure, 0).real32_xy(aUnitsPerMeasure, 65536, 1),
       IllegalAttributeValue, STATE},
      {"units so small the scale overflows", AttrList().ubyte(aMeasure, 0).real32_xy(aUnitsPerMeasure, 1e-38f, 1),
       IllegalAttributeValue, STATE},
  };
  for (auto& r : refused) {
    SCOPED_TRACE(r.what);
    SetUp();
    ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
    // A refused call must leave the transform as it was, so the values are kept for comparison.
    const Transform before = CurrentJob().graphicsState.CurrentTransform;
    EXPECT_EQ(r.attrs.Run(SetPageScale), 0);
    EXPECT_EQ(CurrentJob().error.code, r.code);
    EXPECT_EQ(CurrentJob().error.subsystem, r.subsystem);
    EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.a, before.a);
    EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.d, before.d);
  }
  // Repeated scaling that would leave the float range is refused, not stored.
  SetUp();
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  int accepted = 0;
  while (AttrList().uint16_xy(aPageScale, 30000, 30000).Run(SetPageScale)) ++accepted;
  // The loop ends only on a refusal. Starting from a scale of 1, 30000 to the 8th power is about
  // 6.6e35 and still fits a float, the 9th is about 2e40 and does not, so fewer than 10 calls can
  // succeed.
  EXPECT_LT(accepted, 10);
  // The page and text matrices both take the scale factors, so both must still be finite after the
  // refused call.
  EXPECT_TRUE(std::isfinite(CurrentJob().graphicsState.CurrentTransform.a));
  EXPECT_TRUE(std::isfinite(CurrentJob().graphicsState.PageTextMatrix.m3));
}

TEST_F(PageTransform, PageOrigin) {
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 1).ubyte(aMediaSize, 0)), 1);
  Transform t = CurrentJob().graphicsState.CurrentTransform;
  ASSERT_EQ(AttrList().uint16_xy(aPageOrigin, 100, 200).Run(SetPageOrigin), 1);
  // The new translation is the old transform's image of the given point. With uint16 values the
  // point is used as given, without the edge shift tested next.
  EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.tx, t.tx + 100 * t.a + 200 * t.c);
  EXPECT_EQ(CurrentJob().graphicsState.CurrentTransform.ty, t.ty + 100 * t.b + 200 * t.d);
  EXPECT_EQ(CurrentJob().page.PageOriginCount, 1);
  // Signed origins are moved by the printer's 98-dot edge first.
  struct Shift {
    // dx and dy are added to the requested origin in user units, which equal dots here because the
    // page has one unit per dot. They depend on both orientation and feed.
    uint8_t orientation;
    int rotated;
    double dx, dy;
  } shifts[] = {{0, 0, -98, -98}, {1, 0, 0, -98}, {2, 0, 0, 0}, {3, 0, -98, 0},
                {0, 1, -98, 98},  {1, 1, -98, -98}, {2, 1, 98, -98}, {3, 1, 98, 98}};
  for (const auto& s : shifts) {
    SetUp();
    SetJobByte(job::kRotatedFeedRequest, static_cast<uint8_t>(s.rotated));
    ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, s.orientation).ubyte(aMediaSize, 8)), 1);
    t = CurrentJob().graphicsState.CurrentTransform;
    ASSERT_EQ(AttrList().sint16_xy(aPageOrigin, 300, -50).Run(SetPageOrigin), 1);
    // For orientation 0 without rotated feed, (300, -50) becomes (202, -148) before it goes
    // through the old transform.
    const double ox = 300 + s.dx, oy = -50 + s.dy;
    EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.tx, static_cast<float>(t.tx + ox * t.a + oy * t.c));
    EXPECT_FLOAT_EQ(CurrentJob().graphicsState.CurrentTransform.ty, static_cast<float>(t.ty + ox * t.b + oy * t.d));
  }
  // A second signed origin on a paired page sets a printable rectangle with a
  // 196-dot edge; it never leaves the page.
  SetUp();
  SetJobByte(job::kPagePairing, 1);
  SetJobByte(job::kOrientationMode, 1);
  SetJobByte(job::kRotatedFeedRequest, 1);
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 0).ubyte(aMediaSize, 0)), 1);
  ASSERT_EQ(AttrList().sint16_xy(aPageOrigin, 0, 0).Run(SetPageOrigin), 1);
  // The first signed origin takes one 98-dot edge off the 5100-dot width: 5100 - 98 = 5002. The
  // same call repeated gives other limits, so the order of these two calls matters.
  EXPECT_EQ(CurrentJob().device.PageClipRight, 5002);
  ASSERT_EQ(AttrList().sint16_xy(aPageOrigin, 0, 0).Run(SetPageOrigin), 1);
  // The long edge of Letter is 6600 dots, and 6600 - 196 = 6404 is held to the width of 5100.
  EXPECT_EQ(CurrentJob().device.PageClipRight, 5100);  // the long edge less 196 would pass the page's width
  EXPECT_EQ(CurrentJob().device.PageClipBottom, 5100 - 196);
  ClearXlError();
  EXPECT_EQ(AttrList().real32_xy(aPageOrigin, 1, 1).Run(SetPageOrigin), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalAttributeDataType);
  // The error is not cleared after the previous refusal, so this also shows that a later error
  // code replaces the earlier one.
  EXPECT_EQ(AttrList().Run(SetPageOrigin), 0);
  EXPECT_EQ(CurrentJob().error.code, MissingAttribute);
}

TEST_F(PageTransform, DefaultTransformKeepsThePageWithinItsLimits) {
  ASSERT_EQ(Begin(AttrList().ubyte(aOrientation, 2).uint16_xy(aCustomMediaSize, 8, 70).ubyte(aCustomMediaSizeUnits, 0)),
            1);
  // Kept from page start, since the reset applies the page limits again and must not change the
  // number of bands.
  const int32_t bands = CurrentJob().device.BandCount;
  // Cleared so that the IllegalMediaSize warning checked below can only come from the calls that
  // follow, not from opening the page.
  ClearXlWarnings();
  ASSERT_EQ(AttrList().ubyte_xy(aPageScale, 3, 3).Run(SetPageScale), 1);
  ASSERT_EQ(AttrList().Run(SetPageDefaultCTM), 1);
  // 70 inches are 42000 dots at 600 dpi and are cut to 20480. The width of 8 * 600 = 4800 is under
  // the 7014 limit and stays.
  EXPECT_EQ(CurrentJob().device.PageLengthDots, 20480);
  EXPECT_EQ(CurrentJob().device.PageWidthDots, 4800);
  EXPECT_EQ(CurrentJob().device.BandCount, bands);
  EXPECT_TRUE(Warned(IllegalMediaSize));
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  EXPECT_EQ(t.a, -1);
  EXPECT_EQ(t.d, -1);
  // Orientation 2 turns the page by 180 degrees, so user (0, 0) lands on the last dot of each
  // axis, one less than the cut page size.
  EXPECT_EQ(t.tx, 4799);
  EXPECT_EQ(t.ty, 20479);
  EXPECT_EQ(CurrentJob().graphicsState.NonSquareUnits, 0);
  EXPECT_LE(CurrentJob().device.PageClipRight, CurrentJob().device.PageWidthDots);
  EXPECT_LE(CurrentJob().device.PageClipBottom, CurrentJob().device.PageLengthDots);
  ClearXlError();
  // SetPageDefaultCTM accepts no attributes, so even one that another page operator knows is
  // refused.
  EXPECT_EQ(AttrList().ubyte(aPageScale, 1).Run(SetPageDefaultCTM), 0);
  EXPECT_EQ(CurrentJob().error.code, IllegalAttribute);
}

}  // namespace
}  // namespace rm
