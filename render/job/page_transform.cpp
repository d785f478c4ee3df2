/*
 * Builds and changes the matrix that takes user coordinates to device dots. The default transform
 * combines dots per user unit with the page's orientation and feed; the scale, rotation and origin
 * operators then each work on the matrix the previous one left, so their order matters.
 * PageTextMatrix follows scales and turns beside it, and NonSquareUnits decides whether a quarter
 * turn goes into that matrix or is only counted in QuarterTurns. SetPageDefaultCTM drops these
 * changes and starts again from the default.
 */
#include "job/page_transform.h"

#include <algorithm>
#include <cmath>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/job_info.h"
#include "base/page_state.h"
#include "graphics/graphics_state.h"
#include "job/media_tables.h"
#include "job/operators.h"
#include "job/page_rules.h"

namespace rm {
namespace {


// Units per measure given in `from` expressed in the session's measure `to`.
double ConvertUnits(double units, uint8_t from, uint8_t to) {
  // Measure 0 is the inch, 1 the millimetre and 2 a tenth of a millimetre: 10 units per millimetre
  // become 254 per inch (10 x 25.4) or 1 per tenth.
  if (from == to) return units;
  switch (to) {
    case 0: return from == 1 ? units * 25.4 : units * 254;
    case 1: return from == 2 ? units * 10 : units / 25.4;
    default: return from == 1 ? units / 10 : units / 254;
  }
}

// Leaves out tx and ty, which a page scale does not touch.
bool Finite(const Transform& t) {
  return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d);
}

// The printable rectangle with a 196-dot margin, for pages printed in pairs.
void PairedPagePrintableRect(uint32_t xDpi, uint32_t yDpi) {
  // Only when all three conditions hold do the dpi trade places, the y dpi then measuring the
  // media's width and the x dpi its length.
  const bool turnedDpi = JobByte(job::kRotatedFeedRequest) == 1 && JobByte(job::kResolutionChoice) == 1 &&
                         LandscapeType(CurrentJob().page.CurrentOrientation);
  double d, e;
  // A custom size is already in device dots; table sizes are in 600-dpi dots and need scaling. A
  // code past the table's end takes entry 0.
  if (CurrentJob().page.MediaCode == kCustomMedia) {
    d = CurrentJob().device.PageWidthDots;
    e = CurrentJob().device.PageLengthDots;
  } else {
    const MediaInfo& m = kMediaInfo[CurrentJob().page.MediaCode < kMediaCount ? CurrentJob().page.MediaCode : 0];
    d = m.width * static_cast<double>(turnedDpi ? yDpi : xDpi) / 600;
    e = m.length * static_cast<double>(turnedDpi ? xDpi : yDpi) / 600;
  }
  const double my = 196.0 * yDpi / 600, mx = 196.0 * xDpi / 600;
  double right, bottom;
  // On a rotated feed the longer side lies across, so the right edge comes from the larger size
  // and the bottom from the smaller, whichever way round the media gives them.
  if (JobByte(job::kRotatedFeedRequest) == 1) {
    const bool swap = JobByte(job::kResolutionChoice) == 1 && LandscapeType(CurrentJob().page.CurrentOrientation);
    right = std::max(d, e) - (swap ? mx : my);
    bottom = std::min(d, e) - (swap ? my : mx);
  } else {
    right = d - mx;
    bottom = e - my;
  }
  CurrentJob().device.PageClipLeft = CurrentJob().device.PageClipTop = 0;
  CurrentJob().device.PageClipRight = static_cast<int32_t>(right);
  CurrentJob().device.PageClipBottom = static_cast<int32_t>(bottom);
  ClampPageClip();
}

// The 98-dot shifts of a device-adjusted origin.
void ShiftOrigin(double* ox, double* oy) {
  // Indexed by page orientation. SetPageOrigin takes the shifted operand through the current
  // transform, so these shifts are scaled and turned with it.
  static constexpr int kUpright[4][2] = {{-98, -98}, {0, -98}, {0, 0}, {-98, 0}};
  static constexpr int kFedRotated[4][2] = {{-98, 98}, {-98, -98}, {98, -98}, {98, 98}};
  const int o = CurrentJob().page.PageOrientation & 3;
  const int(&shift)[2] = CurrentJob().page.RotatedFeed ? kFedRotated[o] : kUpright[o];
  *ox += shift[0];
  *oy += shift[1];
  if (JobByte(job::kOrientationRule) != 2 || JobByte(job::kAlternatePages) != 2) return;
  // While no page has ended the count is 0, so that page is even.
  const bool even = CurrentJob().session.PagesEnded % 2 == 0;
  const uint8_t r = CurrentJob().page.RawOrientation;
  // Below mode 2, raw orientations above 1 shift on odd and even pages alike, 1 on even pages only
  // and 0 not at all. From mode 2 on, only even pages shift. For example, orientation and raw
  // orientation 1 on an even page, not fed rotated, in mode 0: (0, -98) plus (98, -98) gives (98,
  // -196).
  if (JobByte(job::kOrientationMode) < 2) {
    if (r > 1) *ox += 98, *oy += 98;
    else if (r == 1 && even) *ox += 98, *oy -= 98;
  } else if (even) {
    if (r > 1) *ox -= 98, *oy += 98;
    else if (r == 1) *ox += 98, *oy -= 98;
    else *ox -= 98, *oy -= 98;
  }
}

}  // namespace

bool PositivePairValid(const AttributeEntry& e) {
  for (int i = 0; i < 2; ++i) {
    const double v = AttrNumber(e, i);
    // The real test is written negated so that NaN fails it too. Zero is refused for either type
    // because SetPageScale divides by these values.
    if (e.type == kReal32Xy ? !(v > 0 && v <= 65535) : v == 0) return false;
  }
  return true;
}

namespace {

// Device dots per user unit of `units` per `measure` at `dpi`.
float DotsPerUnit(uint32_t dpi, float units, uint8_t measure) {
  // At 600 dpi, 300 units per inch give 2 dots per unit, and 10 units per millimetre give 600 /
  // 254, about 2.36.
  switch (measure) {
    case 0: return static_cast<float>(dpi) / units;
    case 1: return static_cast<float>(dpi / (units * 25.4));
    default: return static_cast<float>(dpi) / (units * 254.0f);
  }
}

}  // namespace

// Refuses units that are zero or so small that the scale overflows a float: 1e-36 units per inch
// would need 1.2e39 dots per unit.
bool UnitsGiveFiniteScale(uint8_t measure, float ux, float uy) {
  // The highest dpi is 1200, and the default transformation of a landscape
  // page in the 1200-dot mode doubles a scale.
  return std::isfinite(2.0f * DotsPerUnit(1200, ux, measure)) && std::isfinite(2.0f * DotsPerUnit(1200, uy, measure));
}

// Each axis keeps its own dpi: 1200 x 600 dpi with 600 units per inch gives 2 by 1. Only unequal
// units set NonSquareUnits; unequal dpi do not.
void ComputeUnitScale(uint32_t xDpi, uint32_t yDpi) {
  GraphicsState& gs = CurrentJob().graphicsState;
  const float ux = CurrentJob().session.UnitsPerMeasure[0], uy = CurrentJob().session.UnitsPerMeasure[1];
  const uint8_t measure = CurrentJob().session.Measure;
  gs.unitScale = {DotsPerUnit(xDpi, ux, measure), 0, 0, DotsPerUnit(yDpi, uy, measure), 0, 0};
  gs.NonSquareUnits = ux != uy ? 1 : 0;
  gs.QuarterTurns = 0;
}

void BuildPageDefaultTransform(int32_t width, int32_t length) {
  const float sx = UnitScaleX(), sy = UnitScaleY();
  // User 0 on a reversed axis must land on the last dot, not one past it: a width of 4900 gives
  // 4899.
  const float right = static_cast<float>(width - 1), bottom = static_cast<float>(length - 1);
  // In the 1200-dot mode an upright landscape page's user x runs along the
  // device's 600-dpi axis and its user y along the 1200-dpi one.
  const float landscapeX = ResolutionMode() == 2 ? 0.5f * sx : sx;
  // With scales of 2 and 1 in this mode, landscapeX is 1 and landscapeY is 2, so orientation 1
  // gets b = -1 and c = 2.
  const float landscapeY = ResolutionMode() == 2 ? 2.0f * sy : sy;
  const bool rotated = PageFedRotated();
  // A page fed rotated takes its dpi across the sheet. A landscape one runs
  // its user x along the device's 1200-dpi axis all the same, so unless the
  // job's resolution option gave it the device's dpi, the two scales trade
  // their factors as on an upright landscape page.
  const bool traded = rotated && ResolutionMode() == 2 &&
                      (CurrentJob().page.PageOrientation == 1 || CurrentJob().page.PageOrientation == 3) &&
                      JobByte(job::kResolutionChoice) == 0;
  const float rotatedX = traded ? 2.0f * sx : sx;
  const float rotatedY = traded ? 0.5f * sy : sy;
  Transform t = {0, 0, 0, 0, 0, 0};
  // Device x is a x + c y + tx and device y is b x + d y + ty. A rotated feed gives each
  // orientation the matrix form of the one before it on an upright feed: 1 is the unturned case,
  // and 0 takes the form of 3.
  switch (CurrentJob().page.PageOrientation) {
    case 0:
      if (rotated) t.b = sx, t.c = -sy, t.tx = right;
      else t.a = sx, t.d = sy;
      break;
    case 1:
      if (rotated) t.a = rotatedX, t.d = rotatedY;
      else t.b = -landscapeX, t.c = landscapeY, t.ty = bottom;
      break;
    case 2:
      if (rotated) t.b = -sx, t.c = sy, t.ty = bottom;
      else t.a = -sx, t.d = -sy, t.tx = right, t.ty = bottom;
      break;
    default:
      if (rotated) t.a = -rotatedX, t.d = -rotatedY, t.tx = right, t.ty = bottom;
      else t.b = landscapeX, t.c = -landscapeY, t.tx = right;
      break;
  }
  CurrentJob().graphicsState.CurrentTransform = t;
}

// `a` and `b` are the dpi across and along. Fractions of a dot are dropped: 210 mm at 600 dpi is
// 4960.6, stored as 4960.
void CustomPageDots(float x, float y, uint8_t units, uint32_t a, uint32_t b, int32_t* width, int32_t* length) {
  switch (units) {
    case 0:
      *width = static_cast<int32_t>(static_cast<float>(a) * x);
      *length = static_cast<int32_t>(static_cast<float>(b) * y);
      break;
    case 1:
      *width = static_cast<int32_t>((static_cast<double>(a) * x) / 25.4);
      *length = static_cast<int32_t>((static_cast<double>(b) * y) / 25.4);
      break;
    default:
      *width = static_cast<int32_t>(static_cast<double>(x) * a / 254);
      *length = static_cast<int32_t>(static_cast<double>(y) * b / 254);
      break;
  }
}

void LimitCustomPage(int32_t* width, int32_t* length, uint32_t xDpi) {
  // The width limit grows with the dpi, 7014 dots at 600 and 14028 at 1200, while the length limit
  // is fixed. A page over both limits is cut in both directions and warned about twice.
  const int32_t maxWidth = static_cast<int32_t>(xDpi * 7014 / 600);
  if (*length > kMaxPageLengthDots) {
    *length = kMaxPageLengthDots;
    AddXlWarning(IllegalMediaSize, nullptr, 0, nullptr, 0);
  }
  if (*width > maxWidth) {
    *width = maxWidth;
    AddXlWarning(IllegalMediaSize, nullptr, 0, nullptr, 0);
  }
}

// The factors come straight from aPageScale, or from the session's units divided by the new ones
// in the session's measure: going from 600 to 300 units per inch gives 2, so each user unit covers
// twice the dots.
int SetPageScale() {
  const AttributeEntry* f[3];
  if (!CollectAttributes({{aPageScale, {kUByteXy, kUInt16Xy, kReal32Xy}, KERNEL},
                          {aMeasure, {kUByte}, KERNEL},
                          {aUnitsPerMeasure, {kUInt16Xy, kReal32Xy}, KERNEL}},
                         f, {{aPageScale, aMeasure}, {aPageScale, aUnitsPerMeasure}}))
    return 0;
  double fx, fy;
  if (f[0]) {
    fx = AttrNumber(*f[0], 0);
    fy = AttrNumber(*f[0], 1);
    // A byte pair cannot reach the limit, so only the wider types are tested.
    if (f[0]->type != kUByteXy && (fx > 32767 || fy > 32767)) return SetXlError(IllegalAttributeValue, STATE);
  } else {
    if (!f[1] || !f[2]) return SetXlError(MissingAttribute, KERNEL);
    const int measure = AttrInt(*f[1]);
    if (measure > 2 || !PositivePairValid(*f[2])) return SetXlError(IllegalAttributeValue, STATE);
    const uint8_t from = static_cast<uint8_t>(measure);
    fx = CurrentJob().session.UnitsPerMeasure[0] / ConvertUnits(AttrNumber(*f[2], 0), from, CurrentJob().session.Measure);
    fy = CurrentJob().session.UnitsPerMeasure[1] / ConvertUnits(AttrNumber(*f[2], 1), from, CurrentJob().session.Measure);
  }
  // A scale of zero, below zero or not finite would leave no usable page.
  if (!(fx > 0) || !(fy > 0) || !std::isfinite(static_cast<float>(fx)) || !std::isfinite(static_cast<float>(fy)))
    return SetXlError(IllegalAttributeValue, STATE);
  GraphicsState& gs = CurrentJob().graphicsState;
  // Both matrices are scaled as copies and stored only after the finite test, so a refused scale
  // leaves the page as it was.
  Transform t = gs.CurrentTransform;
  TextMatrix m = gs.PageTextMatrix;
  const float x = static_cast<float>(fx), y = static_cast<float>(fy);
  t.a *= x, t.b *= x, t.c *= y, t.d *= y;
  m.m0 *= x, m.m1 *= x, m.m2 *= y, m.m3 *= y;
  if (!Finite(t) || !std::isfinite(m.m0) || !std::isfinite(m.m1) || !std::isfinite(m.m2) || !std::isfinite(m.m3))
    return SetXlError(IllegalAttributeValue, STATE);
  // A scale of one third on 1 dot per unit, 0.3333, becomes 0.33 here. PageTextMatrix keeps the
  // unrounded value.
  if (t.d > 0.33f && t.d < 0.34f) t.d = 0.33f;
  gs.CurrentTransform = t;
  gs.PageTextMatrix = m;
  // Set even for equal factors, so later quarter turns go into PageTextMatrix itself.
  gs.NonSquareUnits = 1;
  return 1;
}

int SetPageRotation() {
  const AttributeEntry* f = nullptr;
  if (!CollectAttributes({{aPageAngle, {kSInt16, kUInt16}, KERNEL}}, &f)) return 0;
  if (!f) return SetXlError(MissingAttribute, KERNEL);
  int angle = AttrInt(*f);
  if (angle < -360 || angle > 720) return SetXlError(IllegalAttributeValue, STATE);
  // The remainder of a negative angle is negative, hence the added 360: -90 becomes 270, and 720
  // becomes 0.
  angle = ((angle % 360) + 360) % 360;
  if (angle == 0) return 1;
  GraphicsState& gs = CurrentJob().graphicsState;
  Transform& t = gs.CurrentTransform;
  TextMatrix& m = gs.PageTextMatrix;
  // The new entries mix old ones, so they are computed from copies while t and m are overwritten.
  // tx and ty stay, which makes the turn one about the current origin.
  const Transform o = t;
  const TextMatrix n = m;
  // Quarter turns only swap and negate entries, which avoids the rounding of sine and cosine.
  if (angle % 90 == 0) {
    const int quarters = angle / 90;
    if (quarters == 1) t.a = -o.c, t.b = -o.d, t.c = o.a, t.d = o.b;
    else if (quarters == 2) t.a = -o.a, t.b = -o.b, t.c = -o.c, t.d = -o.d;
    else t.a = o.c, t.b = o.d, t.c = -o.a, t.d = -o.b;
    CurrentJob().page.CurrentOrientation = static_cast<uint8_t>((CurrentJob().page.CurrentOrientation + quarters) & 3);
    if (gs.NonSquareUnits) {
      if (quarters == 1) m = {n.m2, n.m3, -n.m0, -n.m1};
      else if (quarters == 2) m = {-n.m0, -n.m1, -n.m2, -n.m3};
      else m = {-n.m2, -n.m3, n.m0, n.m1};
    } else {
      // Not reduced to 0..3. Wrapping at 256 does no harm to the count modulo 4.
      gs.QuarterTurns = static_cast<uint8_t>(gs.QuarterTurns + quarters);
    }
    return 1;
  }
  // With a = d = 1 and b = c = 0, 30 degrees gives a = d = 0.866, b = -0.5 and c = 0.5.
  const double r = angle * 3.1415926 / 180, c = std::cos(r), s = std::sin(r);
  t.a = static_cast<float>(o.a * c - o.c * s);
  t.b = static_cast<float>(o.b * c - o.d * s);
  t.c = static_cast<float>(o.c * c + o.a * s);
  t.d = static_cast<float>(o.d * c + o.b * s);
  // The text matrix turns the opposite way, by 360 minus the angle, just as the quarter turns
  // above do.
  const double rt = (360 - angle) * 3.1415926 / 180, ct = std::cos(rt), st = std::sin(rt);
  m.m0 = static_cast<float>(n.m0 * ct - n.m2 * st);
  m.m1 = static_cast<float>(n.m1 * ct - n.m3 * st);
  m.m2 = static_cast<float>(n.m2 * ct + n.m0 * st);
  m.m3 = static_cast<float>(n.m3 * ct + n.m1 * st);
  gs.NonSquareUnits = 1;
  // A free angle has no quarter-turn equivalent, so the orientation falls back to the page's own.
  CurrentJob().page.CurrentOrientation = CurrentJob().page.PageOrientation;
  return 1;
}

int SetPageOrigin() {
  const AttributeEntry* f = nullptr;
  if (!CollectAttributes({{aPageOrigin, {kUByteXy, kUInt16Xy, kSInt16Xy}, KERNEL}}, &f)) return 0;
  if (!f) return SetXlError(MissingAttribute, KERNEL);
  double ox = AttrNumber(*f, 0), oy = AttrNumber(*f, 1);
  // Only signed origins are device-adjusted; unsigned ones move the origin by exactly the operand.
  if (f->type == kSInt16Xy) {
    uint32_t xDpi, yDpi;
    SelectDeviceResolution(&xDpi, &yDpi);
    // The count is raised below for every operand type, so an earlier unsigned origin also lets a
    // signed one reach the paired rectangle.
    if (CurrentJob().page.PageOriginCount > 0 && CurrentJob().session.PageOpen && JobByte(job::kPagePairing) != 0 &&
        JobByte(job::kOrientationMode) == 1)
      PairedPagePrintableRect(xDpi, yDpi);
    ShiftOrigin(&ox, &oy);
  }
  ++CurrentJob().page.PageOriginCount;
  Transform& t = CurrentJob().graphicsState.CurrentTransform;
  // The move is in current user units: with a = 2 and b = c = 0, an x of 100 shifts tx by 200
  // dots.
  t.tx = static_cast<float>(t.tx + ox * t.a + oy * t.c);
  t.ty = static_cast<float>(t.ty + ox * t.b + oy * t.d);
  return 1;
}

int SetPageDefaultCTM() {
  if (CurrentJob().attributes.AttributeCount) return SetXlError(IllegalAttribute, KERNEL);
  uint32_t xDpi, yDpi;
  // Comes first because the page size and the default transform below depend on the resolution
  // mode it sets.
  SelectDeviceResolution(&xDpi, &yDpi);
  int32_t width, length;
  const bool rotated = PageFedRotated();
  if (CurrentJob().page.MediaCode == kCustomMedia) {
    if (rotated) {
      width = static_cast<int32_t>(CurrentJob().page.CustomWidthDots);
      length = static_cast<int32_t>(CurrentJob().page.CustomLengthDots);
    } else {
      CustomPageDots(CurrentJob().page.CustomMediaSize[0], CurrentJob().page.CustomMediaSize[1], CurrentJob().page.CustomMediaUnits, xDpi,
                     yDpi, &width, &length);
      // The same limits as at BeginPage, so that the page output never sees
      // more than 80 bands or rows wider than its band buffer.
      LimitCustomPage(&width, &length, xDpi);
    }
  } else {
    // Rows from 11 on hold the sizes for pages fed rotated.
    const uint32_t row = rotated ? 11u + CurrentJob().page.MediaCode : CurrentJob().page.MediaCode;
    const uint32_t mode = static_cast<uint32_t>(ResolutionMode());
    width = static_cast<int32_t>(PagePixelsWide(row, mode, 1));
    length = static_cast<int32_t>(PagePixelsLong(row, mode));
  }
  CurrentJob().device.PageWidthDots = width;
  // The transform below takes this budgeted length, not `length`, so that its bottom edge agrees
  // with the device record. The clamp needs both sizes stored first.
  CurrentJob().device.PageLengthDots = BudgetPageLength(length);
  ClampPageClip();
  BuildPageDefaultTransform(width, CurrentJob().device.PageLengthDots);
  GraphicsState& gs = CurrentJob().graphicsState;
  const float sy = UnitScaleY();
  // Text takes the y scale on both axes, so it stays square where the x and y dpi differ.
  gs.PageTextMatrix = {sy, 0, 0, sy};
  CurrentJob().page.CurrentOrientation = CurrentJob().page.PageOrientation;
  gs.NonSquareUnits = 0;
  gs.QuarterTurns = 0;
  return 1;
}

}  // namespace rm
