#include "raster/shape_spans.h"

#include <algorithm>

#include "raster/band_renderer.h"

namespace rm {

namespace {

// The integer part (floor) of a 64-bit sum of Fixed16 values.
constexpr int64_t Int(int64_t v) { return v >> 16; }

// FixedMul of a 64-bit first factor (a distance to a line, in Fixed16 units,
// that may lie beyond the Fixed16 range), rounded as FixedMul rounds; equal
// to FixedMul wherever a fits a Fixed16. |a| is held to 2^40 first (no line
// lies that far), then |a| x |b| >> 16 is formed from the two halves of a so
// that neither product passes 2^55.
int64_t FixedMul64(int64_t a, Fixed16 b) {
  constexpr int64_t kLimit = int64_t{1} << 40;
  a = std::clamp(a, -kLimit, kLimit);
  const uint64_t m = static_cast<uint64_t>(a < 0 ? -a : a);
  const uint64_t n = b < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
  const uint64_t magnitude = (m >> 16) * n + (((m & 0xFFFF) * n + 0x8000) >> 16);
  const auto v = static_cast<int64_t>(magnitude);
  return (a < 0) != (b < 0) ? -v : v;
}

// The lines first..last of the shape that lie in the band (and in the clip
// box's rows when `clipped`), as 64-bit bounds; none when last < first.
void BandLines(const ShapeBand& band, bool clipped, int64_t first, int64_t last, int64_t* from, int64_t* to) {
  *from = std::max<int64_t>(first, band.top);
  *to = std::min<int64_t>(last, band.bottom);
  if (clipped) *from = std::max<int64_t>(*from, band.clipY0), *to = std::min<int64_t>(*to, band.clipY1);
}

// A span of a clipped shape: cut to the clip box's columns.
void PutCut(ShapeBand& band, bool clipped, int64_t line, int64_t a, int64_t b) {
  if (clipped) a = std::max<int64_t>(a, band.clipX0), b = std::min<int64_t>(b, band.clipX1);
  band.Put(static_cast<int32_t>(line), a, b);
}

// ---- parallelograms ----

struct Parallelogram {
  int64_t x, y, ax, ay, bx, by;  // Fixed16 values, held in 64 bits for their sums
  explicit Parallelogram(const Fixed16 v[6]) : x(v[0]), y(v[1]), ax(v[2]), ay(v[3]), bx(v[4]), by(v[5]) {}
  int64_t topLine() const { return Int(y); }
  int64_t bottomLine() const { return Int(y + ay + by); }
};

// The thin form's bounds: a column beyond the corners' columns on each side
// (the left one not below column 0).
struct ThinBounds {
  int64_t x3, lb, rb;
  explicit ThinBounds(const Parallelogram& p) {
    const int64_t x0 = Int(p.x), x1 = Int(p.x + p.ax), x2 = Int(p.x + p.bx);
    x3 = Int(p.x + p.ax + p.bx);
    lb = std::max<int64_t>(std::min({x0, x1, x2, x3}) - 1, 0);
    rb = std::max({x0, x1, x2, x3}) + 1;
  }
};

// The thin form's two long sides, parallel to B, at the height of P0: Ls
// and Rs, and F (P0 lies on the left side).
struct ThinSides {
  Fixed16 s;
  int64_t ls, rs;
  bool f;
  explicit ThinSides(const Parallelogram& p) {
    s = FixedDiv(static_cast<Fixed16>(p.bx), static_cast<Fixed16>(p.by));
    // Where the long side through P0 + A crosses the height of P0.
    const int64_t xa = (p.x + p.ax) - FixedMul(static_cast<Fixed16>(p.ay), s);
    ls = std::min(p.x, xa);
    rs = std::max(p.x, xa);
    f = xa > p.x;
  }
};

// The two-line memory: each line reaches at least to the far end of the
// line two above it (rightward strokes: the right end; leftward: the left).
struct TwoLineMemory {
  bool rightward;
  int64_t m1, m2;
  explicit TwoLineMemory(Fixed16 s) : rightward(s > 0), m1(s > 0 ? 0x8000 : 0), m2(m1) {}
  // The bounds, the empty-span rule, then the memory.
  void Apply(int64_t lb, int64_t rb, int64_t& left, int64_t& right) {
    left = std::max(left, lb), right = std::min(right, rb);
    if (left > right) {
      if (right >= lb)
        left = right;
      else
        right = left;
    }
    if (rightward) {
      left = std::min(left, m2);
      m2 = m1, m1 = right;
    } else {
      right = std::max(right, m2);
      m2 = m1, m1 = left;
    }
  }
};

// The next line's ends from its sides, linked to the line just painted
// (left, right; replaced by the next line's): a rightward stroke's line
// starts no further right than the end of the line above. A leftward
// stroke's line likewise reaches at least to the start of the line above:
// the link toward the stroke's direction on its own (left = min(int(Ls),
// right above) whatever the slope) lets a leftward stroke whose slope
// passes its width step clear of the line above, so that its first line
// stood apart from the rest and each band seam broke it (a dash printed in
// pieces); the two-line memory reaches only the line two above.
void LinkToLineAbove(Fixed16 s, int64_t ls, int64_t rs, int64_t& left, int64_t& right) {
  const int64_t leftAbove = left, rightAbove = right;
  left = std::min(ls, rightAbove);
  right = rs;
  if (s < 0) right = std::max(right, leftAbove);
}

void ThinInBand(ShapeBand& band, const Parallelogram& p) {
  const ThinBounds bounds(p);
  const int64_t lb = bounds.lb, rb = bounds.rb, x3 = bounds.x3;
  const int64_t yT = p.topLine(), yB = p.bottomLine(), n = yB - yT;
  // A short shape: half spans on its first and last lines.
  if (n < 3) {
    const int64_t middle = (lb + rb) >> 1;
    band.Put(static_cast<int32_t>(yT), lb, middle);
    for (int64_t line = yT + 1; line < yB; ++line) band.Put(static_cast<int32_t>(line), lb, rb);
    if (n >= 1) band.Put(static_cast<int32_t>(yB), middle, rb);
    return;
  }
  ThinSides t(p);
  const Fixed16 s = t.s;
  // Both sides moved to the top line.
  const int64_t back = FixedMul(FixedFrac(static_cast<Fixed16>(p.y)), s);
  t.ls -= back, t.rs -= back;
  // The first line: from the side P0 lies on to the middle between the end
  // of A and that side, in whole columns.
  const int64_t endOfA = p.x + p.ax;
  int64_t left, right;
  if (t.f) {
    left = Int(t.ls);
    right = std::max(left, (endOfA + t.ls) >> 17);
  } else {
    right = Int(t.rs);
    left = std::min(right, (endOfA + t.rs) >> 17);
  }
  TwoLineMemory memory(s);
  // A single band's shape has at most 511 lines (yT / 256 = yB / 256).
  for (int64_t line = yT; line <= yB; ++line) {
    memory.Apply(lb, rb, left, right);
    band.Put(static_cast<int32_t>(line), left, right);
    t.ls += s, t.rs += s;
    const int64_t next = line + 1;
    if (next > yB) break;
    if (next == yB) {
      // The last line, toward the bottom vertex.
      if (t.f) {
        right = (right + x3) >> 1;
        left = s < 0 && x3 > memory.m1 ? (x3 + memory.m1) >> 1 : x3;
        right = std::max(right, left);
      } else {
        left = (left + x3) >> 1;
        right = x3;
        left = std::min(left, right);
      }
      continue;
    }
    LinkToLineAbove(s, Int(t.ls), Int(t.rs), left, right);
    if (next == yB - 1) {
      // The last line but one reaches out to the bounds where it falls far
      // short of them.
      if (s > 0 && rb - right > 5) right = rb;
      if (s <= 0 && left - lb > 5) left = lb;
      if (n == 3) {
        if (s > 0 && left - lb > 5) left = lb;
        if (s <= 0 && rb - right > 5) right = rb;
      }
    }
  }
}

// Each line from its two sides within the bounds, with the empty-span rule
// and the two-line memory; no first-line, end-line or short-shape rules.
// Each line is also linked to the line above it (LinkToLineAbove), and the
// lines are walked from two lines above the band's top (within the shape),
// unpainted, so that the band's first lines link to and remember the lines
// of the band above: a line at the band top taken on its own steps clear
// of the band above wherever the stroke's slope passes its width, and a
// thin slanted stroke broke at every band seam.
void ThinAcrossBands(ShapeBand& band, const Parallelogram& p) {
  const ThinBounds bounds(p);
  int64_t from, to;
  BandLines(band, false, p.topLine(), p.bottomLine(), &from, &to);
  if (to - from + 1 < 1) return;
  const int64_t walkFrom = std::max(p.topLine(), from - 2);
  ThinSides t(p);
  const Fixed16 s = t.s;
  // Both sides moved to the walk's first line (back by frac(Y) s when that
  // is the top line).
  const int64_t advance = FixedMul64(walkFrom * 65536 - p.y, s);
  t.ls += advance, t.rs += advance;
  TwoLineMemory memory(s);
  int64_t left = Int(t.ls), right = Int(t.rs);
  for (int64_t line = walkFrom; line <= to; ++line) {
    if (line > walkFrom) LinkToLineAbove(s, Int(t.ls), Int(t.rs), left, right);
    memory.Apply(bounds.lb, bounds.rb, left, right);
    if (line >= from) band.Put(static_cast<int32_t>(line), left, right);
    t.ls += s, t.rs += s;
  }
}

// One side of the general form: a line from a vertex (vx, vy) with slope s
// (x per line), held at the top of the current line. Its reach within a
// line is its x at the line's bottom when the slope points outward (left
// for the left side, right for the right side), else at the line's top;
// on the vertex's own line it starts at the vertex.
struct Side {
  int64_t x = 0, vx = 0, vertexLine = 0, reach = 0;
  Fixed16 s = 0;
  bool started = false;

  void Start(int64_t fromX, int64_t fromY, Fixed16 slope, int64_t line, bool leftSide) {
    vx = fromX, vertexLine = Int(fromY), s = slope, started = true;
    reach = (leftSide ? s < 0 : s > 0) ? s : 0;
    x = vx + FixedMul64(line * 65536 - fromY, s);
  }
  int64_t End(int64_t line) const { return line == vertexLine && reach == 0 ? Int(vx) : Int(x + reach); }
};

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Lines first..last between the sides l and r, written to the band's rows
// (those inside the band; the band's rows from..to are open): each line
// from one side's reach to the other's, then both sides step on a line.
// The sides' vertex rule can only apply on the walk's first line (a side
// starts at its vertex's line or below it).
void Walk(ShapeBand& band, Side& l, Side& r, int64_t first, int64_t last) {
  last = std::min<int64_t>(last, band.bottom);
  if (first > last) return;
  int64_t line = first;
  if (line >= band.top) {
    band.xa[line - band.top] = Clamp32(l.End(line));
    band.xb[line - band.top] = Clamp32(r.End(line));
  }
  l.x += l.s, r.x += r.s;
  ++line;
  if (line < band.top) {
    // Lines above the band (a shape of one band reaching above line 0).
    const int64_t k = std::min<int64_t>(band.top, last + 1) - line;
    l.x += k * l.s, r.x += k * r.s;
    line += k;
  }
  for (int32_t row = static_cast<int32_t>(line - band.top), end = static_cast<int32_t>(last - band.top); row <= end;
       ++row) {
    band.xa[row] = Clamp32(Int(l.x + l.reach));
    band.xb[row] = Clamp32(Int(r.x + r.reach));
    l.x += l.s, r.x += r.s;
  }
}

// The general form on lines from..to (within yT..yB): each side evaluated
// at the first line for the part of the shape that line lies in, then
// stepped line by line; corner replacements at corner lines; line yB ends
// at the bottom corner. Before the corner P0 + A both sides run from P0;
// between the corners the side along A is replaced by the side from P0 + A
// (parallel to B); from the corner P0 + B on the side along B by the side
// from P0 + B (parallel to A).
void General(ShapeBand& band, const Parallelogram& p, int64_t from, int64_t to, bool clipped) {
  const int64_t lo = std::max<int64_t>(from, band.top), hi = std::min<int64_t>(to, band.bottom);
  if (lo > hi) return;
  const Fixed16 sA = p.ay == 0 ? 0 : FixedDiv(static_cast<Fixed16>(p.ax), static_cast<Fixed16>(p.ay));
  const Fixed16 sB = FixedDiv(static_cast<Fixed16>(p.bx), static_cast<Fixed16>(p.by));
  // A is the left side from P0. A flat A (AY = 0, only under a clip box)
  // is the left side when it points left: its slope, taken as 0, would make
  // it the left side whenever B leans right, and then each line would run
  // from the right side to the left and the shape paint nothing.
  const bool g = p.ay == 0 ? p.ax < 0 : sA <= sB;
  const Fixed16 sL = std::min(sA, sB), sR = std::max(sA, sB);
  const int64_t yA = Int(p.y + p.ay), yC = Int(p.y + p.by), yB = p.bottomLine();
  band.Open(static_cast<int32_t>(lo), static_cast<int32_t>(hi));

  Side left, right;
  // Both sides from P0.
  int64_t line = from;
  const int64_t beforeA = std::min(to, yA - 1);
  if (line <= beforeA) {
    left.Start(p.x, p.y, sL, line, true);
    right.Start(p.x, p.y, sR, line, false);
    Walk(band, left, right, line, beforeA);
    line = beforeA + 1;
  }
  // The side from P0 + A in place of A, the side from P0 along B.
  Side& fromA = g ? left : right;
  Side& fromP0 = g ? right : left;
  const int64_t beforeB = std::min(to, yC - 1);
  bool between = false;
  if (line <= to) {
    const int64_t at = std::max(line, yA);
    if (at <= beforeB) {
      fromA.Start(p.x + p.ax, p.y + p.ay, sB, at, g);
      // The side from P0 steps on; it starts here when the walk does, or
      // when a flat A gave it another slope.
      if (!fromP0.started || fromP0.s != sB) fromP0.Start(p.x, p.y, sB, at, !g);
      Walk(band, left, right, at, beforeB);
      line = beforeB + 1;
      between = true;
    } else {
      line = at;
    }
  }
  // The side from P0 + B in place of B; the side from P0 + A steps on, or
  // starts here when the walk starts below the corner P0 + B.
  if (line <= to) {
    const int64_t at = std::max(line, yC);
    fromP0.Start(p.x + p.bx, p.y + p.by, sA, at, !g);
    if (!between) fromA.Start(p.x + p.ax, p.y + p.ay, sB, at, g);
    Walk(band, left, right, at, to);
  }
  // Line yB ends at the bottom corner on the side from P0 + A.
  if (yB >= lo && yB <= hi) (g ? band.xa : band.xb)[yB - band.top] = Clamp32(Int(p.x + p.ax + p.bx));
  if (clipped)
    for (int64_t r = lo - band.top; r <= hi - band.top; ++r)
      band.xa[r] = std::max(band.xa[r], band.clipX0), band.xb[r] = std::min(band.xb[r], band.clipX1);
}

// ---- triangles ----

// A triangle side: vertex x (as Fixed16) plus one slope per line below the
// vertex's line.
struct TriangleSide {
  int64_t x, line;
  Fixed16 s;
  int64_t At(int64_t y) const { return Int(x + (y - line) * s); }
};

Fixed16 TriangleSlope(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
  return FixedDiv64((xb - xa) * 65536, (yb - ya) * 65536);
}

// The triangle's lines from..to (rows of the band, and of the clip box when
// `clipped`); `sorted`: each line from the smaller to the larger of its two
// side values, else from the side toward P2 to the side toward P1.
void TriangleLines(ShapeBand& band, const int16_t p[6], bool sorted, bool clipped) {
  const int64_t x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3], x2 = p[4], y2 = p[5];
  const int64_t bottom = std::max(y1, y2);
  int64_t from, to;
  BandLines(band, clipped, y0, bottom, &from, &to);
  if (from > to) return;
  if (y1 == y0 && y2 == y0) {
    PutCut(band, clipped, y0, std::min(x0, x2), std::max(x0, x1));
    return;
  }
  const Fixed16 s02 = TriangleSlope(x0, y0, x2, y2), s01 = TriangleSlope(x0, y0, x1, y1),
                s12 = TriangleSlope(x1, y1, x2, y2);
  // Up to two pieces of lines [top, end), each with its side toward P2 and
  // its side toward P1.
  struct Piece {
    int64_t top, end;
    TriangleSide toP2, toP1;
  } pieces[2];
  int count = 0;
  if (y2 == y0) {
    pieces[count++] = {y0, y1, {x2 * 65536, y2, s12}, {x0 * 65536, y0, s01}};
  } else if (y1 == y0) {
    pieces[count++] = {y0, y2, {x0 * 65536, y0, s02}, {x1 * 65536, y1, s12}};
  } else {
    const TriangleSide long02 = {x0 * 65536, y0, s02}, long01 = {x0 * 65536, y0, s01};
    pieces[count++] = {y0, std::min(y1, y2), long02, long01};
    if (y1 < y2) pieces[count++] = {y1, y2, long02, {x1 * 65536, y1, s12}};
    if (y2 < y1) pieces[count++] = {y2, y1, {x2 * 65536, y2, s12}, long01};
  }
  for (int i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    for (int64_t line = std::max(piece.top, from); line < piece.end && line <= to; ++line) {
      int64_t a = piece.toP2.At(line), b = piece.toP1.At(line);
      if (sorted && a > b) std::swap(a, b);
      PutCut(band, clipped, line, a, b);
    }
  }
  // The bottom vertex's line.
  if (bottom < from || bottom > to) return;
  if (y1 == y2)
    PutCut(band, clipped, bottom, std::min(x1, x2), std::max(x1, x2));
  else
    PutCut(band, clipped, bottom, y2 < y1 ? x1 : x2, y2 < y1 ? x1 : x2);
}

bool AcrossBands(int64_t firstLine, int64_t lastLine) {
  return static_cast<int32_t>(firstLine) / kBandLines != static_cast<int32_t>(lastLine) / kBandLines;
}

}  // namespace

void ShapeBand::Open(int32_t from, int32_t to) noexcept {
  const int32_t a = from - top, b = to - top;
  if (first > last) {
    for (int32_t r = a; r <= b; ++r) xa[r] = 0, xb[r] = -1;
    first = a, last = b;
    return;
  }
  for (int32_t r = a; r < first; ++r) xa[r] = 0, xb[r] = -1;
  for (int32_t r = last + 1; r <= b; ++r) xa[r] = 0, xb[r] = -1;
  first = std::min(first, a), last = std::max(last, b);
}

void PlayParallelogramInBand(ShapeBand& band, const Fixed16 v[6]) noexcept {
  const Parallelogram p(v);
  if (p.ay < 0x18000) {
    ThinInBand(band, p);
    return;
  }
  // The whole shape, walked from its top line (the band's lines are kept).
  General(band, p, p.topLine(), p.bottomLine(), false);
}

void PlayParallelogramAcrossBands(ShapeBand& band, const Fixed16 v[6]) noexcept {
  const Parallelogram p(v);
  if (p.ay < 0x18000) {
    ThinAcrossBands(band, p);
    return;
  }
  int64_t from, to;
  BandLines(band, false, p.topLine(), p.bottomLine(), &from, &to);
  General(band, p, from, to, false);
}

void PlayParallelogramClipped(ShapeBand& band, const Fixed16 v[6]) noexcept {
  const Parallelogram p(v);
  int64_t from, to;
  BandLines(band, true, p.topLine(), p.bottomLine(), &from, &to);
  General(band, p, from, to, true);
}

void PlayParallelogramSpans(ShapeBand& band, uint32_t command, const Fixed16 v[6]) noexcept {
  const Parallelogram p(v);
  if (ClipIdOf(command) != kClipInside)
    PlayParallelogramClipped(band, v);
  else if (AcrossBands(p.topLine(), p.bottomLine()))
    PlayParallelogramAcrossBands(band, v);
  else
    PlayParallelogramInBand(band, v);
}

void PlayTriangleInBand(ShapeBand& band, const int16_t p[6]) noexcept { TriangleLines(band, p, true, false); }

void PlayTriangleAcrossBands(ShapeBand& band, const int16_t p[6]) noexcept { TriangleLines(band, p, false, false); }

void PlayTriangleClipped(ShapeBand& band, const int16_t p[6]) noexcept { TriangleLines(band, p, false, true); }

void PlayTriangleSpans(ShapeBand& band, uint32_t command, const int16_t p[6]) noexcept {
  if (ClipIdOf(command) != kClipInside)
    PlayTriangleClipped(band, p);
  else if (AcrossBands(p[1], std::max(p[3], p[5])))
    PlayTriangleAcrossBands(band, p);
  else
    PlayTriangleInBand(band, p);
}

namespace {

ShapeBand BandOf(const BandRenderer& r) {
  ShapeBand band;
  band.top = r.bandTop(), band.bottom = r.bandBottom();
  const ClipRect& c = r.clipBox();
  band.clipX0 = c.x0, band.clipY0 = c.y0, band.clipX1 = c.x1, band.clipY1 = c.y1;
  return band;
}

void Paint(BandRenderer& r, ShapeBand& band) {
  if (band.first <= band.last)
    r.PaintLineSpans(band.top + band.first, band.last - band.first + 1, band.xa + band.first, band.xb + band.first);
}

}  // namespace

void PlayParallelogramCommand(BandRenderer& renderer, uint32_t command, const Fixed16 v[6]) {
  ShapeBand band = BandOf(renderer);
  PlayParallelogramSpans(band, command, v);
  Paint(renderer, band);
}

void PlayTriangleCommand(BandRenderer& renderer, uint32_t command, const int16_t p[6]) {
  ShapeBand band = BandOf(renderer);
  PlayTriangleSpans(band, command, p);
  Paint(renderer, band);
}

}  // namespace rm
