// ClipTrapezoidToBox: one trapezoid cut to one rectangle.
//
// The cut works on pieces given by their end x values over a y range (the
// edges are straight between them): first the y range is cut to the box,
// then the left and the right side of the box in turn. Where an edge crosses
// a side inside the piece, the piece is split there: the part outside takes
// the side as its edge. Each side splits a piece at most once, so one, two
// or three pieces come out, top to bottom, with slopes recomputed from their
// ends.
#include <algorithm>

#include "graphics/clip_region.h"
#include "graphics/scan_convert.h"
#include "graphics/scan_edges_p.h"

namespace rm {

namespace {

struct CutPiece {
  int64_t y0, y1;  // top, bottom
  int64_t lt, lb;  // left edge x at the top and at the bottom
  int64_t rt, rb;  // right edge
};

// x of the line through (y0, x0) and (y1, x1) at y.
int64_t XAt(int64_t y0, int64_t x0, int64_t y1, int64_t x1, int64_t y) {
  if (y1 == y0) return x0;
  const __int128 num = static_cast<__int128>(x1 - x0) * (y - y0);
  const int64_t den = y1 - y0;
  const __int128 half = den / 2;
  return x0 + static_cast<int64_t>(num >= 0 ? (num + half) / den : (num - half) / den);
}

// y where that line reaches x (x0 != x1).
int64_t YAt(int64_t y0, int64_t x0, int64_t y1, int64_t x1, int64_t x) { return XAt(x0, y0, x1, y1, x); }

bool Thin(const CutPiece& p) {
  return !SnappedBelow(static_cast<Fixed16>(p.y0), static_cast<Fixed16>(p.y1));
}

struct CutPieces {
  CutPiece items[3];
  int count = 0;
  void Add(const CutPiece& p) { items[count++] = p; }
};

// Cuts `p` to the half plane right of x = side (left) or left of it (!left),
// appending what is left, top to bottom.
void CutSide(const CutPiece& in, int64_t side, bool left, CutPieces* out) {
  // Mirroring makes the right side a left side.
  auto m = [&](int64_t x) { return left ? x : -x; };
  CutPiece p{in.y0, in.y1, m(left ? in.lt : in.rt), m(left ? in.lb : in.rb), m(left ? in.rt : in.lt),
          m(left ? in.rb : in.lb)};
  const int64_t s = m(side);
  // Here lt/lb is the edge facing the side, rt/rb the far edge.
  if (p.rt < s && p.rb < s) return;
  if (p.rb < s || p.rt < s) {
    // The far edge leaves the box at one end: the range ends where it meets
    // the side.
    const int64_t y = YAt(p.y0, p.rt, p.y1, p.rb, s);
    const int64_t near = XAt(p.y0, p.lt, p.y1, p.lb, y);
    if (p.rb < s) {
      p.y1 = y, p.lb = near, p.rb = s;
    } else {
      p.y0 = y, p.lt = near, p.rt = s;
    }
    if (Thin(p)) return;
  }
  auto emit = [&](CutPiece q) {
    CutPiece r{q.y0, q.y1, m(left ? q.lt : q.rt), m(left ? q.lb : q.rb), m(left ? q.rt : q.lt), m(left ? q.rb : q.lb)};
    out->Add(r);
  };
  if (p.lt >= s && p.lb >= s) return emit(p);
  if (p.lt <= s && p.lb <= s) {
    p.lt = p.lb = s;
    return emit(p);
  }
  const int64_t yc = YAt(p.y0, p.lt, p.y1, p.lb, s);
  if (SnappedBelow(static_cast<Fixed16>(p.y0), static_cast<Fixed16>(yc)) &&
      SnappedBelow(static_cast<Fixed16>(yc), static_cast<Fixed16>(p.y1))) {
    const int64_t far = XAt(p.y0, p.rt, p.y1, p.rb, yc);
    CutPiece upper{p.y0, yc, p.lt, s, p.rt, far};
    CutPiece lower{yc, p.y1, s, p.lb, far, p.rb};
    if (p.lt < s) upper.lt = s;  // outside above the crossing: the side is the edge
    else lower.lb = s;           // outside below it
    emit(upper);
    emit(lower);
    return;
  }
  // A crossing too near the top or bottom makes no split: the clamped end
  // bends the edge.
  p.lt = std::max(p.lt, s);
  p.lb = std::max(p.lb, s);
  emit(p);
}

Fixed16 SlopeOf(int64_t xt, int64_t xb, int64_t height) {
  return xt == xb || height == 0 ? 0 : FixedDiv64(xb - xt, height);
}

int EmitPiece(const CutPiece& p, SpanSink& out) {
  Trapezoid t;
  t.leftTopX = Saturate32(p.lt);
  t.leftBottomX = Saturate32(p.lb);
  t.rightTopX = Saturate32(p.rt);
  t.rightBottomX = Saturate32(p.rb);
  t.leftSlope = SlopeOf(p.lt, p.lb, p.y1 - p.y0);
  t.rightSlope = SlopeOf(p.rt, p.rb, p.y1 - p.y0);
  t.leftBound = t.leftSlope < 0 ? t.leftBottomX : t.leftTopX;
  t.rightBound = t.rightSlope < 0 ? t.rightTopX : t.rightBottomX;
  return out.TrapezoidCallback(static_cast<Fixed16>(p.y0), static_cast<Fixed16>(p.y1), &t);
}

// The box's own rectangle over [top, bottom].
int EmitBox(int64_t left, int64_t right, Fixed16 top, Fixed16 bottom, SpanSink& out) {
  const Trapezoid box{static_cast<Fixed16>(left), static_cast<Fixed16>(right), static_cast<Fixed16>(left),
                      static_cast<Fixed16>(right), 0, 0, static_cast<Fixed16>(left), static_cast<Fixed16>(right)};
  return out.TrapezoidCallback(top, bottom, &box);
}

// The cut of a trapezoid that is not wholly inside the box (out of line,
// so that the test before it stays small where it is inlined).
[[gnu::noinline]] int CutTrapezoidToBox(const Trapezoid* t, Fixed16 top, Fixed16 bottom, int64_t left, int64_t right, Fixed16 boxTop,
                      Fixed16 boxBottom, SpanSink& out) {
  if (t->leftTopX > right && t->leftBottomX > right) return 1;
  if (t->rightTopX < left && t->rightBottomX < left) return 1;
  if (bottom <= boxTop || top >= boxBottom) return 1;
  if (t->leftTopX <= left && t->leftBottomX <= left && t->rightTopX >= right && t->rightBottomX >= right &&
      boxTop >= top && boxBottom <= bottom)
    return EmitBox(left, right, boxTop, boxBottom, out);

  // The y range first, along the slopes.
  CutPiece p{top, bottom, t->leftTopX, t->leftBottomX, t->rightTopX, t->rightBottomX};
  using scan::AlongEdge;
  if (bottom > boxBottom) {
    p.lb = AlongEdge(t->leftTopX, t->leftSlope, static_cast<int64_t>(boxBottom) - top);
    p.rb = AlongEdge(t->rightTopX, t->rightSlope, static_cast<int64_t>(boxBottom) - top);
    p.y1 = boxBottom;
  }
  if (top < boxTop) {
    p.lt = AlongEdge(t->leftTopX, t->leftSlope, static_cast<int64_t>(boxTop) - top);
    p.rt = AlongEdge(t->rightTopX, t->rightSlope, static_cast<int64_t>(boxTop) - top);
    p.y0 = boxTop;
  }
  if (Thin(p) && !CurrentJob().scan.keepThinClipPieces) return 1;
  if ((p.rt < left && p.rb < left) || (p.lt > right && p.lb > right)) return 1;
  // Edges outside both sides over the range left: the side cuts would give
  // the box's rectangle over it (a clip piece around a glyph's box, say).
  if (p.lt <= left && p.lb <= left && p.rt >= right && p.rb >= right)
    return EmitBox(left, right, static_cast<Fixed16>(p.y0), static_cast<Fixed16>(p.y1), out);

  CutPieces afterLeft;
  CutSide(p, left, true, &afterLeft);
  CutPieces done;
  for (int i = 0; i < afterLeft.count; ++i) {
    CutPieces side;
    CutSide(afterLeft.items[i], right, false, &side);
    for (int k = 0; k < side.count && done.count < 3; ++k) done.Add(side.items[k]);
  }
  int result = 1;
  for (int i = 0; i < done.count; ++i) {
    result = EmitPiece(done.items[i], out);
    if (!result) break;
  }
  return result;
}

}  // namespace

int ClipTrapezoidToBox(const Trapezoid* t, Fixed16 top, Fixed16 bottom, Fixed16 xa, Fixed16 xb, Fixed16 boxTop,
                       Fixed16 boxBottom, SpanSink& out) {
  const Fixed16 left = std::min(xa, xb), right = std::max(xa, xb);
  if (WhollyInsideBox(*t, top, bottom, left, right, boxTop, boxBottom)) return out.TrapezoidCallback(top, bottom, t);
  return CutTrapezoidToBox(t, top, bottom, left, right, boxTop, boxBottom, out);
}

}  // namespace rm
