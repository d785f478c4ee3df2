/*
 * Converts between level values and marker centres, and computes the curve, threshold step and
 * bars for the plot. SetValue goes from value to centre; MarkerMoved goes from centre to value,
 * then places the marker again from the corrected value. Both refresh hit rectangles and edge
 * bounds last, because these are derived from the centres. Init has to come first, since
 * MarkerMoved divides by the plot's size, which is zero until then. The last maximum and minimum
 * are shared by all LevelGeometry objects.
 */
#include "ui/level_view.h"

#include <algorithm>
#include <cmath>

namespace level_view {

double g_lastMaxValue = 255;
double g_lastMinValue = 0;

LevelGeometry::LevelGeometry() {
  for (Size& s : size_) s = {kMissingMarkerSize, kMissingMarkerSize};
}

void LevelGeometry::Init(const IRect& client, const Size sizes[kValueCount]) {
  client_ = client;
  outer_ = {client.left, client.top, client.right - 22, client.bottom - 22};
  plot_ = {client.left + 22, client.top + 8, client.right - 28, client.bottom - 30};
  // Index order matters: gamma (4) is placed from the centres of shadow (2) and highlight (3),
  // which must be set by then.
  for (int i = 0; i < kValueCount; ++i) {
    size_[i] = sizes[i];
    PlaceMarker(i, value_[i]);
  }
  // A second pass, since a range also reads the centres of markers with higher indices.
  for (int i = 0; i < kValueCount; ++i) SetMarkerRange(i);
}

// Sets the centre and, for the two vertical markers, the shared last value; storing value_ and
// refreshing the ranges is left to the caller.
void LevelGeometry::PlaceMarker(int i, double v) {
  const double L = plot_.left, T = plot_.top;
  const double W = plot_.right - plot_.left, H = plot_.bottom - plot_.top;
  const int bottom = client_.bottom - 7;
  switch (i) {
    case kMaximum:
    case kMinimum:
      (i == kMaximum ? g_lastMaxValue : g_lastMinValue) = v;
      centre_[i] = {static_cast<double>(size_[i].width / 2 + client_.left), H * (255 - v) / 255 + T};
      break;
    case kShadow:
    case kHighlight:
    case kThreshold:
      centre_[i] = {W * v / 255 + L, static_cast<double>(bottom - size_[i].height / 2)};
      break;
    case kGamma: {
      const double x2 = centre_[kShadow].x;
      const double d = centre_[kHighlight].x - x2 - 2;
      // Two linear scales meet at gamma 1: 0.1 to 1 fills the left half, 1 to 10 the right. With
      // shadow at 22 and highlight at 252, d is 228, so 0.1 lands on 22, 1 on 137 and 10 on 251.
      double x = v < 1 ? x2 + (d / 2) * (v - 0.1) / 0.9 : x2 + (d / 2) * (v - 1) / 9 + d / 2 + 1;
      centre_[i] = {x, static_cast<double>(bottom - size_[i].height / 2)};
      break;
    }
    default:
      break;
  }
}

// The literal subscripts follow ValueIndex: 0 maximum, 1 minimum, 2 shadow, 3 highlight, 4 gamma,
// 5 threshold. Neighbours' hit rectangles meet at the midpoint between their centres.
void LevelGeometry::SetMarkerRange(int i) {
  const Centre* c = centre_;
  const Size* s = size_;
  const IRect& o = outer_;
  MarkerRange& r = range_[i];
  switch (i) {
    case kMaximum:
      r.hit = {0, 0, s[0].width, static_cast<int>((c[1].y - c[0].y) / 2 + c[0].y)};
      r.edgeLow = 0;
      // Stops the maximum's bottom edge one pixel above the minimum's: centre 150 and height 14
      // give 150 + 7 - 1 - 14 = 142 for the top edge.
      r.edgeHigh = static_cast<int>(c[1].y + s[1].height / 2 - 1 - s[0].height);
      break;
    case kMinimum: {
      int left = static_cast<int>(c[1].x - s[1].width / 2);
      r.hit = {left, static_cast<int>((c[1].y - c[0].y) / 2 + c[0].y), left + s[1].width, o.bottom};
      r.edgeLow = static_cast<int>(c[0].y - s[0].height / 2 + 1);
      r.edgeHigh = o.bottom - s[1].height;
      break;
    }
    case kShadow: {
      int top = static_cast<int>(c[2].y - s[2].height / 2);
      r.hit = {o.left + 16, top, static_cast<int>(c[2].x + (c[4].x - c[2].x) / 2), top + s[2].height};
      r.edgeLow = o.left + 16;
      r.edgeHigh = static_cast<int>(c[4].x + s[4].width / 2 - s[2].width);
      break;
    }
    case kHighlight: {
      int top = static_cast<int>(c[3].y - s[3].height / 2);
      r.hit = {static_cast<int>(c[4].x + (c[3].x - c[4].x) / 2), top, o.right, top + s[3].height};
      r.edgeLow = static_cast<int>(c[4].x - s[4].width / 2 + 1);
      r.edgeHigh = o.right + 2 - s[3].width;
      break;
    }
    case kGamma: {
      int left = static_cast<int>(c[2].x + (c[4].x - c[2].x) / 2);
      int top = static_cast<int>(c[4].y - s[4].height / 2);
      // The sum reduces to half the distance from shadow to highlight, so the right side meets the
      // highlight's rectangle: for centres 22, 137 and 252, 79 + 115 = 194.
      r.hit = {left, top, left + static_cast<int>(((c[4].x - c[2].x) + (c[3].x - c[4].x)) / 2), top + s[4].height};
      r.edgeLow = static_cast<int>(c[2].x - s[2].width / 2);
      r.edgeHigh = static_cast<int>(c[3].x + s[3].width / 2 - 1 - s[4].width);
      break;
    }
    case kThreshold: {
      int top = static_cast<int>(c[5].y - s[5].height / 2);
      r.hit = {o.left + 16, top, o.right, top + s[5].height};
      r.edgeLow = o.left + 18;
      r.edgeHigh = o.right - 2 - s[5].width;
      break;
    }
    default:
      break;
  }
}

// The threshold needs no refresh: its range uses only the outer rectangle, its size and its fixed
// height on screen.
void LevelGeometry::SetRangesAround(int i) {
  if (i == kMaximum || i == kMinimum) {
    SetMarkerRange(kMaximum);
    SetMarkerRange(kMinimum);
  } else if (i != kThreshold) {
    // Shadow, gamma and highlight bound each other.
    SetMarkerRange(kShadow);
    SetMarkerRange(kGamma);
    SetMarkerRange(kHighlight);
  }
}

void LevelGeometry::SetValue(int i, double v) {
  if (i < 0 || i >= kValueCount) return;
  value_[i] = v;
  PlaceMarker(i, v);
  // Gamma's value stays, but its position is measured between these two markers and must be worked
  // out again.
  if (i == kShadow || i == kHighlight) PlaceMarker(kGamma, value_[kGamma]);
  SetRangesAround(i);
}

double LevelGeometry::MarkerMoved(int i, double x, double y) {
  if (i < 0 || i >= kValueCount) return 0;
  const double L = plot_.left, T = plot_.top;
  const double W = plot_.right - plot_.left, H = plot_.bottom - plot_.top;
  if (i == kShadow || i == kHighlight) {
    // The gamma marker keeps its proportion between shadow and highlight.
    const double x2 = centre_[kShadow].x, x3 = centre_[kHighlight].x, x4 = centre_[kGamma].x;
    // Has to run before the dragged marker's centre is overwritten, as it needs the old distances.
    // Shadow dragged from 22 to 60, with gamma at 137 and highlight at 252, moves gamma to (115 *
    // 252 + 115 * 60) / 230 = 156.
    const double s1 = x4 - x2, s2 = x3 - x4;
    if (s1 + s2 > 0) {
      double g = i == kShadow ? (s1 * x3 + s2 * x) / (s1 + s2) : (s1 * x + s2 * x2) / (s1 + s2);
      CentreOn(kGamma, g, centre_[kGamma].y);
    }
  }
  CentreOn(i, x, y);
  double v = 0;
  switch (i) {
    case kMaximum:
      // Screen y grows downwards while values grow upwards. The result stays at least one above
      // the last minimum: with minimum 100 and a plot from 8 to 150, y = 149 gives about 1.8, then
      // -0.2, and ends at 101.
      v = 255 - (y - T) * 255 / H;
      if (v < 253) v -= 2;
      if (v > 255) {
        v = 255;
      } else if (v < g_lastMinValue + 1) {
        v = g_lastMinValue + 1;
      }
      break;
    case kMinimum:
      v = 255 - (y - T) * 255 / H;
      if (v > 0) v += 1;
      if (v > g_lastMaxValue - 1) v = g_lastMaxValue - 1;
      // Comes after the cap, so a last maximum below 2 also yields 0 and not a negative value.
      if (v < 1) v = 0;
      break;
    case kShadow:
      v = (x - L) * 255 / W;
      if (v > 254) {
        v = 254;
      } else if (v > 100) {
        v += 1;
      } else if (v < 0) {
        v = 0;
      }
      break;
    case kHighlight:
      v = std::clamp((x - L) * 255 / W, 1.0, 255.0);
      break;
    case kGamma: {
      const double s1 = centre_[kGamma].x - centre_[kShadow].x;
      const double s2 = centre_[kHighlight].x - centre_[kGamma].x - 3;
      const double m = (s1 + s2) / 2;
      // Approximate inverse of PlaceMarker's two scales, with the ends reached through the clamps
      // below. For shadow 22 and highlight 252, x = 252 gives s1 = 230, s2 = -3 and m = 113.5,
      // hence about 10.2, cut to 10.
      v = s2 > s1 ? s1 * 0.9 / m + 0.1 : (s1 - m) * 9 / m + 1;
      if (v > 1.25) v = v + v * 0.01;
      if (v < 1) v -= 0.01;
      if (v < 0.1) v = 0.1;
      if (v > 10) v = 10;
      // Only NaN (0 / 0) is still non-finite here: it fails every comparison above, while
      // infinities were already clamped to 0.1 or 10.
      if (!std::isfinite(v)) v = 1.0;  // shadow and highlight on top of each other
      break;
    }
    default:  // the threshold
      v = (x - L - 2) * 255 / (W - 4) + 1;
      break;
  }
  // Placing from v also restores the coordinate the marker may not change and updates the shared
  // maximum or minimum; the ranges then read the final centre.
  PlaceMarker(i, v);
  SetRangesAround(i);
  value_[i] = v;
  return v;
}

IPoint LevelGeometry::MarkerCorner(int i) const {
  return {static_cast<int>(centre_[i].x - size_[i].width / 2), static_cast<int>(centre_[i].y - size_[i].height / 2)};
}

std::vector<IPoint> ToneCurve(const IRect& p, double maximum, double minimum, double shadow, double highlight,
                              double gamma) {
  const int L = p.left, T = p.top, R = p.right;
  const double W = p.right - p.left, H = p.bottom - p.top;
  const int yMax = static_cast<int>(H * (255 - maximum) / 255 + T);
  const int yMin = static_cast<int>(H * (255 - minimum) / 255 + T);
  const int xS = static_cast<int>(W * shadow / 255 + L);
  const int xH = static_cast<int>(W * highlight / 255 + L);
  std::vector<IPoint> path{{L, yMin}, {xS, yMin}};
  if (gamma == 1.0) {
    path.push_back({xH, yMax});
  } else {
    int g[256];
    for (int l = 0; l < 256; ++l) {
      double v = std::ceil(std::pow(l / 255.0, 1 / gamma) * 255);
      // Tested before the cast, because converting an infinity or NaN to int is undefined. Gamma 2
      // lifts l = 64 to 128.
      g[l] = std::isfinite(v) ? std::clamp(static_cast<int>(v), 0, 255) : 0;
    }
    for (int l = 0; l <= 254; l += 2) {
      int px = static_cast<int>(xS + l * (xH - xS) / 255.0);
      // The first point would fall on xS itself, so it is moved one pixel to the right.
      if (px <= xS) px = xS + 1;
      if (px > xH) px = static_cast<int>(xH - 0.5);
      // Subtracting 0.5 before truncation puts g = 0 one pixel above yMin (150 becomes 149); the
      // next line stops the top end from passing yMax.
      int py = static_cast<int>(yMin - g[l] * (yMin - yMax) / 255.0 - 0.5);
      if (py <= yMax) py = static_cast<int>(yMax + 0.5);
      path.push_back({px, py});
    }
    path.push_back({xH, yMax});
  }
  path.push_back({R, yMax});
  return path;
}

std::vector<IPoint> ThresholdStep(const IRect& p, double threshold) {
  const int W = p.right - p.left;
  // The step runs within a two-pixel inset: threshold 127 on a plot from 22 to 252 gives 226 * 127
  // / 255 + 24, truncated to 136.
  const int xT = static_cast<int>((W - 4) * threshold / 255 + p.left + 2);
  return {{p.left, p.bottom - 15}, {xT, p.bottom - 15}, {xT, p.top + 15}, {p.right, p.top + 15}};
}

std::vector<Bar> HistogramBars(const IRect& p, const int32_t counts[256]) {
  std::vector<Bar> bars;
  int64_t peak = 0;
  // Bin 255 counts towards the peak although it gets no bar, so a large count there shortens the
  // others.
  for (int m = 0; m < 256; ++m) peak = std::max<int64_t>(peak, counts[m]);
  if (peak <= 0) return bars;
  // 64-bit, since height times count exceeds 32 bits for large counts, such as 142 * 2000000000.
  const int64_t W = p.right - p.left, H = p.bottom - p.top;
  for (int m = 0; m < 255; ++m) {
    if (counts[m] <= 0) continue;
    // Measured from the plot's left edge, as p.left is not added: bin 200 at width 230 gives 177 +
    // 2 = 179.
    int x = static_cast<int>((W - 4) * m / 255 + 2);
    int64_t y = std::min<int64_t>(H * counts[m] / peak, H);
    bars.push_back({x, static_cast<int>(y)});
  }
  return bars;
}

}  // namespace level_view
