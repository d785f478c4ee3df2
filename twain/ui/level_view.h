// The geometry of the histogram and levels view on the Image Quality page:
// where each of its six markers sits for a value, the rectangles a press
// hits and a drag may use, the value a dragged marker stands for, the tone
// curve, the histogram bars and the threshold step. Pure functions of the
// view's client rectangle and its markers' sizes, tested without windows.
#pragma once
#include <cstdint>
#include <vector>

namespace level_view {

// The values the view shows, in this order.
enum ValueIndex : int { kMaximum = 0, kMinimum, kShadow, kHighlight, kGamma, kThreshold, kValueCount };

struct IRect {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const IRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
struct IPoint {
  int x, y;
  bool operator==(const IPoint& o) const { return x == o.x && y == o.y; }
};
struct Centre {
  double x, y;
};
struct Size {
  int width, height;
};

// A marker's hit rectangle and the bounds of its moving edge: the top edge
// for the two vertical markers (maximum, minimum), the left edge for the
// others.
struct MarkerRange {
  IRect hit;
  int edgeLow, edgeHigh;
};

// The maximum and minimum last placed on any view (process-wide): they keep
// the two vertical markers from crossing.
extern double g_lastMaxValue;  // 255 at start
extern double g_lastMinValue;  // 0 at start

// The marker bitmaps' size when one cannot be loaded.
constexpr int kMissingMarkerSize = 14;

class LevelGeometry {
 public:
  LevelGeometry();

  // Lays the view out for its client rectangle and places every marker on
  // its value.
  void Init(const IRect& client, const Size sizes[kValueCount]);

  // A value from the page: places the marker and the markers that depend on
  // it (the gamma marker follows shadow and highlight).
  void SetValue(int index, double value);
  // A dragged marker's new centre: the value it stands for (also stored),
  // with the markers that follow it moved.
  double MarkerMoved(int index, double x, double y);

  // The marker's top-left corner and its range.
  IPoint MarkerCorner(int index) const;
  const MarkerRange& Range(int index) const { return range_[index]; }
  bool Horizontal(int index) const { return index >= kShadow; }

  const IRect& Plot() const { return plot_; }
  const IRect& Outer() const { return outer_; }
  double Value(int index) const { return value_[index]; }
  const Centre& CentreOf(int index) const { return centre_[index]; }
  const Size& SizeOf(int index) const { return size_[index]; }

 private:
  void PlaceMarker(int index, double value);
  void SetMarkerRange(int index);
  // The ranges that depend on marker `index`'s place.
  void SetRangesAround(int index);
  void CentreOn(int index, double x, double y) { centre_[index] = {x, y}; }

  IRect client_{0, 0, 0, 0};
  IRect plot_{0, 0, 0, 0};
  IRect outer_{0, 0, 0, 0};
  Centre centre_[kValueCount] = {};
  Size size_[kValueCount] = {};
  double value_[kValueCount] = {255, 0, 0, 255, 1.0, 127};
  MarkerRange range_[kValueCount] = {};
};

// The tone curve over plot `p` for the five level values: a polyline from
// the plot's left edge at the minimum's height to its right edge at the
// maximum's. Gamma exactly 1.0 gives a straight middle segment, any other
// gamma 128 points.
std::vector<IPoint> ToneCurve(const IRect& p, double maximum, double minimum, double shadow, double highlight,
                              double gamma);

// The threshold step in black and white: four points.
std::vector<IPoint> ThresholdStep(const IRect& p, double threshold);

// A histogram bar: a vertical line from (x, bottom) up by `height`.
struct Bar {
  int x, height;
};
// The bars of a 256-count table over plot `p` (bins 0 to 254 with a count,
// scaled to the largest count; bin 255 is not drawn). No bars for an empty
// table.
std::vector<Bar> HistogramBars(const IRect& p, const int32_t counts[256]);

}  // namespace level_view
