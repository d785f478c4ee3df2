// Scan conversion under test: paths built by hand, a span sink that
// collects what it is given, and an exact answer to compare with: the
// winding number of polygons at sample points, and how many collected
// trapezoids cover each point.
#pragma once
#include <cmath>
#include <vector>

#include "graphics/path_store.h"
#include "graphics/scan_convert.h"

namespace rmtest {

// A path that is not the current one, freed with the object.
class TestPath {
 public:
  TestPath() = default;
  TestPath(const TestPath&) = delete;
  TestPath& operator=(const TestPath&) = delete;
  ~TestPath() {
    if (rec.pointCount) rm::FreePathBlocks(rec.first);
  }
  TestPath& Move(double x, double y) { return Add(x, y, rm::PointMove); }
  TestPath& Line(double x, double y) { return Add(x, y, rm::PointLine); }
  TestPath& Close() {
    const rm::PathPoint* start = rm::PathPointAt(rec, figureStart_);
    return Add(start->x, start->y, rm::PointClose);
  }
  TestPath& Curve(double x1, double y1, double x2, double y2, double x3, double y3) {
    Add(x1, y1, rm::PointCurve);
    Add(x2, y2, rm::PointCurve);
    return Add(x3, y3, rm::PointCurve);
  }
  // A closed polygon.
  TestPath& Polygon(const std::vector<std::pair<double, double>>& points) {
    Move(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i) Line(points[i].first, points[i].second);
    return Close();
  }
  rm::PathRecord rec{};

 private:
  TestPath& Add(double x, double y, int32_t type) {
    if (type == rm::PointMove) figureStart_ = rec.pointCount;
    EXPECT_EQ(rm::AppendPathPoint(&rec, {static_cast<float>(x), static_cast<float>(y)}, type), 1);
    return *this;
  }
  uint32_t figureStart_ = 0;
};

struct Piece {
  rm::Fixed16 top, bottom;
  rm::Trapezoid t;
};

// What the code under test handed to Collect.
inline std::vector<Piece>& Collected() {
  static std::vector<Piece> pieces;
  return pieces;
}

// A sink whose trapezoids go to `fn` (top, bottom, trapezoid) -> int; its
// rectangles come as trapezoids.
template <class Fn>
class TrapezoidSink final : public rm::SpanSink {
 public:
  explicit TrapezoidSink(Fn fn) : fn_(fn) {}
  int TrapezoidCallback(rm::Fixed16 top, rm::Fixed16 bottom, const rm::Trapezoid* t) override {
    return fn_(top, bottom, t);
  }

 private:
  Fn fn_;
};

inline int CollectPiece(rm::Fixed16 top, rm::Fixed16 bottom, const rm::Trapezoid* t) {
  Collected().push_back({top, bottom, *t});
  return 1;
}
// Keeps every piece in Collected().
inline TrapezoidSink<int (*)(rm::Fixed16, rm::Fixed16, const rm::Trapezoid*)> Collect(CollectPiece);

constexpr double Px(rm::Fixed16 v) { return v / 65536.0; }

// x of a piece's edge at height y, from its end values.
inline double EdgeX(double top, double bottom, double xTop, double xBottom, double y) {
  return bottom == top ? xTop : xTop + (xBottom - xTop) * (y - top) / (bottom - top);
}

inline bool Covers(const Piece& p, double x, double y) {
  const double top = Px(p.top), bottom = Px(p.bottom);
  if (y < top || y >= bottom) return false;
  return x >= EdgeX(top, bottom, Px(p.t.leftTopX), Px(p.t.leftBottomX), y) &&
         x < EdgeX(top, bottom, Px(p.t.rightTopX), Px(p.t.rightBottomX), y);
}

inline int CoverCount(const std::vector<Piece>& pieces, double x, double y) {
  int n = 0;
  for (const Piece& p : pieces) n += Covers(p, x, y);
  return n;
}

using Polygon = std::vector<std::pair<double, double>>;

// The winding number of the closed polygons at (x, y): +1 for each crossing
// of an edge running down, -1 running up, to the right of the point.
inline int Winding(const std::vector<Polygon>& figures, double x, double y) {
  int w = 0;
  for (const Polygon& f : figures)
    for (size_t i = 0; i < f.size(); ++i) {
      const auto [x0, y0] = f[i];
      const auto [x1, y1] = f[(i + 1) % f.size()];
      if ((y0 <= y) == (y1 <= y)) continue;
      const double cx = x0 + (x1 - x0) * (y - y0) / (y1 - y0);
      if (cx > x) w += y1 > y0 ? 1 : -1;
    }
  return w;
}

inline bool Inside(int winding, int16_t rule) { return rule == rm::kEvenOddRule ? (winding & 1) != 0 : winding != 0; }

// Distance from (x, y) to the segment a-b.
inline double SegmentDistance(double x, double y, std::pair<double, double> a, std::pair<double, double> b) {
  const double dx = b.first - a.first, dy = b.second - a.second;
  const double len = dx * dx + dy * dy;
  double t = len > 0 ? ((x - a.first) * dx + (y - a.second) * dy) / len : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(x - a.first - t * dx, y - a.second - t * dy);
}

// Whether samples are far enough from every edge of the figures, and from
// the height of every vertex and every crossing of two edges, for the scan
// converter's rounding (1/65536 of a pixel) and snapping (bands under 1/256
// of a pixel carry nothing) not to decide them. The edges and heights are
// found once for the figures; Clear checks one sample against them.
class EdgeClearance {
 public:
  explicit EdgeClearance(const std::vector<Polygon>& figures, double margin = 0.02) : margin_(margin) {
    for (const Polygon& f : figures)
      for (size_t i = 0; i < f.size(); ++i) edges_.push_back({f[i], f[(i + 1) % f.size()]});
    for (const auto& [a, b] : edges_) heights_.push_back(a.second);
    for (size_t i = 0; i < edges_.size(); ++i)
      for (size_t k = i + 1; k < edges_.size(); ++k) {
        const auto [p, q] = edges_[i];
        const auto [r, s] = edges_[k];
        const double d = (q.first - p.first) * (s.second - r.second) - (q.second - p.second) * (s.first - r.first);
        if (d == 0) continue;
        const double t =
            ((r.first - p.first) * (s.second - r.second) - (r.second - p.second) * (s.first - r.first)) / d;
        const double u =
            ((r.first - p.first) * (q.second - p.second) - (r.second - p.second) * (q.first - p.first)) / d;
        if (t < 0 || t > 1 || u < 0 || u > 1) continue;
        heights_.push_back(p.second + t * (q.second - p.second));
      }
  }

  bool Clear(double x, double y) const {
    for (const auto& [a, b] : edges_)
      if (SegmentDistance(x, y, a, b) < margin_) return false;
    for (double h : heights_)
      if (std::fabs(h - y) < 1.0 / 128) return false;
    return true;
  }

 private:
  double margin_;
  std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> edges_;
  std::vector<double> heights_;  // of the vertices and of the crossings
};

}  // namespace rmtest
