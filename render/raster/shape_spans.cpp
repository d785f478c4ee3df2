#include "raster/shape_spans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/band_command.h"
#include "raster/band_renderer.h"

namespace rm {

namespace {

struct Pt {
  double x, y;
};

// Where the horizontal at height y crosses the convex polygon's edges: the
// leftmost and rightmost crossing. Edges are taken half-open in y, except
// that `closed` takes both ends (for the whole-pixel triangles).
bool Crossings(const Pt* p, int n, double y, bool closed, double* left, double* right) {
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < n; ++i) {
    const Pt a = p[i], b = p[(i + 1) % n];
    if (a.y == b.y) {
      if (closed && a.y == y) lo = std::min({lo, a.x, b.x}), hi = std::max({hi, a.x, b.x});
      continue;
    }
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (y < y0 || y > y1 || (!closed && y == y1)) continue;
    const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
    lo = std::min(lo, x), hi = std::max(hi, x);
  }
  if (lo > hi) return false;
  *left = lo, *right = hi;
  return true;
}

int32_t Clamp32(double v) { return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0)); }

// Clamp32(std::ceil(v)): inside the 32-bit range the truncation, raised by
// one where it lies below v.
inline int32_t CeilClamp32(double v) {
  if (v > -2147483648.0 && v < 2147483647.0) {
    const int32_t t = static_cast<int32_t>(v);
    return t + (static_cast<double>(t) < v ? 1 : 0);
  }
  return Clamp32(std::ceil(v));
}

void ParallelogramCorners(const Fixed16 v[6], Pt out[4]) {
  const double k = 1.0 / 65536;
  const double x = v[0] * k, y = v[1] * k, ax = v[2] * k, ay = v[3] * k, bx = v[4] * k, by = v[5] * k;
  out[0] = {x, y}, out[1] = {x + ax, y + ay}, out[2] = {x + ax + bx, y + ay + by}, out[3] = {x + bx, y + by};
}

void TriangleCorners(const int16_t p[6], Pt out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = {double(p[2 * i]), double(p[2 * i + 1])};
}

// A parallelogram's lines one after another: what does not depend on the
// line (corners, extent, edges) is worked out once, and each line's
// crossings are computed exactly as Crossings computes them.
class ParallelogramWalk {
 public:
  explicit ParallelogramWalk(const Fixed16 v[6]) {
    Pt p[4];
    ParallelogramCorners(v, p);
    double top = p[0].y, bottom = p[0].y;
    for (const Pt& q : p) top = std::min(top, q.y), bottom = std::max(bottom, q.y);
    first_ = Clamp32(std::floor(top));
    last_ = Clamp32(std::floor(bottom));
    // A shape that holds no line centre at all is painted on the line of
    // its middle.
    centreLine_ = std::floor((top + bottom) / 2);
    middle_ = (top + bottom) / 2;
    thin_ = std::ceil(top - 0.5) > std::ceil(bottom - 0.5) - 1;
    for (int i = 0; i < 4; ++i) {
      const Pt a = p[i], b = p[(i + 1) % 4];
      if (a.y == b.y) continue;  // a horizontal edge crosses no line (edges are half-open)
      edges_[edgeCount_++] = Edge{a.x, a.y, b.x - a.x, b.y - a.y, std::min(a.y, b.y), std::max(a.y, b.y)};
    }
  }
  int32_t first() const { return first_; }
  int32_t last() const { return last_; }

  // Lines first..last at once (within first()..last()): line first + i
  // from xa[i] to xb[i], xa[i] > xb[i] where Line paints nothing; each line's
  // columns exactly as Line finds them. An edge crosses the centres of the
  // lines L with y0 <= L + 0.5 < y1, that is ceil(y0 - 0.5) <= L <
  // ceil(y1 - 0.5) (y0 and y1 are whole multiples of 2^-16 well inside the
  // double's precision, so the differences are exact); each edge is taken
  // on its own lines only, the line's crossings kept as their least and
  // greatest.
  void Lines(int32_t first, int32_t last, int32_t* xa, int32_t* xb) const {
    const int32_t count = last - first + 1;
    if (thin_) {
      for (int32_t i = 0; i < count; ++i) xa[i] = 0, xb[i] = -1;
      if (centreLine_ >= first && centreLine_ <= last) {
        const int32_t i = static_cast<int32_t>(centreLine_) - first;
        if (!Line(static_cast<int32_t>(centreLine_), &xa[i], &xb[i])) xa[i] = 0, xb[i] = -1;
      }
      return;
    }
    using Doubles = double __attribute__((vector_size(16)));
    using Masks = int64_t __attribute__((vector_size(16)));
    using Ints = int32_t __attribute__((vector_size(8)));
    double lo[kBandLines], hi[kBandLines];
    for (int32_t i = 0; i < count; ++i) lo[i] = INFINITY, hi[i] = -INFINITY;
    for (int i = 0; i < edgeCount_; ++i) {
      const Edge& e = edges_[i];
      const double from = std::max(std::ceil(e.y0 - 0.5), static_cast<double>(first));
      const double to = std::min(std::ceil(e.y1 - 0.5) - 1, static_cast<double>(last));
      if (from > to) continue;
      // The crossing at y: x = e.x + (y - e.y) * e.dx / e.dy, the same
      // operations in the same order on each lane, two lines at a time.
      const auto crossing = [&e](Doubles y) {
        const Doubles ex = {e.x, e.x}, ey = {e.y, e.y}, dx = {e.dx, e.dx}, dy = {e.dy, e.dy};
        return ex + (y - ey) * dx / dy;
      };
      int32_t line = static_cast<int32_t>(from);
      const int32_t end = static_cast<int32_t>(to);
      // The lines' centres (whole numbers and halves: the steps are exact).
      Doubles y = Doubles{from, from + 1} + 0.5;
      for (; line + 1 <= end; line += 2, y += 2.0) {
        const Doubles x = crossing(y);
        Doubles l, h;
        std::memcpy(&l, lo + (line - first), sizeof l);
        std::memcpy(&h, hi + (line - first), sizeof h);
        // std::min(l, x), std::max(h, x) on each lane.
        l = x < l ? x : l;
        h = h < x ? x : h;
        std::memcpy(lo + (line - first), &l, sizeof l);
        std::memcpy(hi + (line - first), &h, sizeof h);
      }
      if (line == end) {
        const double x = crossing(Doubles{line + 0.5, line + 0.5})[0];
        double& l = lo[line - first];
        double& h = hi[line - first];
        l = std::min(l, x), h = std::max(h, x);
      }
    }
    // a = ceil(lo - 0.5), b = ceil(hi - 0.5) - 1 (a > b: none), two lines
    // at a time on vectors, the last of an odd count beside a copy of
    // itself. The corners' x lie within 3 x 2^15 of 0 (sums of three 16.16
    // values) and each crossing between its edge's ends, so the ceilings
    // need no 32-bit range check: the truncation, raised by one where it
    // lies below. A line no edge crosses (lo > hi) takes 0 for both, which
    // gives a = 0, b = -1.
    const auto ceilings = [](Doubles l, Doubles h, Ints* a, Ints* b) {
      const Masks crossed = reinterpret_cast<Masks>(l <= h);
      const Doubles half = {0.5, 0.5};
      const Doubles lv = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(l - half) & crossed);
      const Doubles hv = reinterpret_cast<Doubles>(reinterpret_cast<Masks>(h - half) & crossed);
      const Ints lt = __builtin_convertvector(lv, Ints), ht = __builtin_convertvector(hv, Ints);
      // The comparisons give -1 where the truncation lies below.
      *a = lt - __builtin_convertvector(__builtin_convertvector(lt, Doubles) < lv, Ints);
      *b = ht - __builtin_convertvector(__builtin_convertvector(ht, Doubles) < hv, Ints) - 1;
    };
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
      Doubles l, h;
      std::memcpy(&l, lo + i, sizeof l);
      std::memcpy(&h, hi + i, sizeof h);
      Ints a, b;
      ceilings(l, h, &a, &b);
      std::memcpy(xa + i, &a, sizeof a);
      std::memcpy(xb + i, &b, sizeof b);
    }
    if (i < count) {
      Ints a, b;
      ceilings(Doubles{lo[i], lo[i]}, Doubles{hi[i], hi[i]}, &a, &b);
      xa[i] = a[0], xb[i] = b[0];
    }
  }

  bool Line(int32_t line, int32_t* xa, int32_t* xb) const {
    double y = line + 0.5;
    if (thin_) {
      if (line != centreLine_) return false;
      y = middle_;
    }
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < edgeCount_; ++i) {
      const Edge& e = edges_[i];
      if (y < e.y0 || y >= e.y1) continue;
      const double x = e.x + (y - e.y) * e.dx / e.dy;
      lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (lo > hi) return false;
    const int32_t a = Clamp32(std::ceil(lo - 0.5)), b = Clamp32(std::ceil(hi - 0.5)) - 1;
    if (a > b) return false;
    *xa = a, *xb = b;
    return true;
  }

 private:
  struct Edge {
    double x, y, dx, dy, y0, y1;
  };
  Edge edges_[4];
  int edgeCount_ = 0;
  int32_t first_, last_;
  double centreLine_, middle_;
  bool thin_;
};

// The shape's lines within the band (and the clip box): lines(first, last,
// xa, xb) gives their columns, xa > xb for a line that paints nothing.
template <class Lines>
void PlayLineRange(BandRenderer& r, uint32_t command, int32_t first, int32_t last, Lines lines) {
  first = std::max(first, r.bandTop());
  last = std::min(last, r.bandBottom());
  const bool clipped = ClipIdOf(command) != kClipInside;
  const ClipRect& c = r.clipBox();
  if (clipped) first = std::max(first, c.y0), last = std::min(last, c.y1);
  if (first > last) return;
  // The band's lines at most: all their spans in one call.
  int32_t from[kBandLines], to[kBandLines];
  const int32_t count = last - first + 1;
  lines(first, last, from, to);
  if (clipped)
    for (int32_t i = 0; i < count; ++i)
      if (from[i] <= to[i]) from[i] = std::max(from[i], c.x0), to[i] = std::min(to[i], c.x1);
  r.PaintLineSpans(first, count, from, to);
}

// The same, line(y, &xa, &xb) giving one line's columns (false: none).
template <class Line>
void PlayLines(BandRenderer& r, uint32_t command, int32_t first, int32_t last, Line line) {
  PlayLineRange(r, command, first, last, [&](int32_t from, int32_t to, int32_t* xa, int32_t* xb) {
    for (int32_t y = from; y <= to; ++y)
      if (!line(y, &xa[y - from], &xb[y - from])) xa[y - from] = 0, xb[y - from] = -1;
  });
}

}  // namespace

void ParallelogramLines(const Fixed16 v[6], int32_t* first, int32_t* last) {
  const ParallelogramWalk walk(v);
  *first = walk.first();
  *last = walk.last();
}

bool ParallelogramLine(const Fixed16 v[6], int32_t line, int32_t* xa, int32_t* xb) {
  return ParallelogramWalk(v).Line(line, xa, xb);
}

void TriangleLines(const int16_t p[6], int32_t* first, int32_t* last) {
  *first = std::min({p[1], p[3], p[5]});
  *last = std::max({p[1], p[3], p[5]});
}

bool TriangleLine(const int16_t p[6], int32_t line, int32_t* xa, int32_t* xb) {
  Pt q[3];
  TriangleCorners(p, q);
  double l, r;
  if (!Crossings(q, 3, line, true, &l, &r)) return false;
  const double eps = 1e-9;
  int32_t a = Clamp32(std::ceil(l - eps)), b = Clamp32(std::floor(r + eps));
  if (a > b) a = b = Clamp32(std::floor((l + r) / 2 + 0.5));
  *xa = a, *xb = b;
  return true;
}

void PlayParallelogramCommand(BandRenderer& renderer, uint32_t command, const Fixed16 v[6]) {
  const ParallelogramWalk walk(v);
  PlayLineRange(renderer, command, walk.first(), walk.last(),
                [&](int32_t first, int32_t last, int32_t* xa, int32_t* xb) { walk.Lines(first, last, xa, xb); });
}

void PlayTriangleCommand(BandRenderer& renderer, uint32_t command, const int16_t p[6]) {
  int32_t first, last;
  TriangleLines(p, &first, &last);
  PlayLines(renderer, command, first, last,
            [&](int32_t y, int32_t* xa, int32_t* xb) { return TriangleLine(p, y, xa, xb); });
}

}  // namespace rm
