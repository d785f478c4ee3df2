// Helpers shared by the band player's files.
#pragma once
#include <cstdint>

#include "base/page_state.h"
#include "raster/fixed16.h"

namespace rm {
namespace player {

constexpr int64_t Mod(int64_t v, int64_t m) {
  const int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// The lines of a 3-word piece (bitmap and image pieces) with their columns.
// A piece whose left and right x do not change paints [left, right] on every
// line; otherwise the edges step as Fixed16 values: by half the difference
// when the piece has fewer than 4 lines, else by the difference over its
// height; the last line takes the bottom right x exactly and the bottom left
// x raised to `minLeft`. `extend` lines are added at the bottom. Only lines
// firstLine..lastLine are visited. paint(line, index from the top, l, r).
//
// WalkPieceRuns is the same in runs of lines with the same columns: a piece
// whose x do not change is one run, a stepping one a run per line.
// run(first line, last line, the piece's top line, l, r).
template <class Run>
void WalkPieceRuns(uint32_t w0, uint32_t w1, uint32_t w2, int32_t extend, int32_t minLeft, int32_t firstLine,
                   int32_t lastLine, Run run) {
  const int32_t ltx = static_cast<int16_t>(w0), rtx = static_cast<int16_t>(w0 >> 16);
  const int32_t lbx = static_cast<int16_t>(w1), rbx = static_cast<int16_t>(w1 >> 16);
  const int32_t top = static_cast<int16_t>(w2), bottom = static_cast<int16_t>(w2 >> 16) + extend;
  const int32_t from = top > firstLine ? top : firstLine;
  const int32_t to = bottom < lastLine ? bottom : lastLine;
  if (ltx == lbx && rtx == rbx) {
    if (from <= to) run(from, to, top, ltx, rtx);
    return;
  }
  const int32_t c = bottom - top + 1;
  if (c < 1) return;
  const int64_t lt = static_cast<int64_t>(ltx) << 16, lb = static_cast<int64_t>(lbx) << 16;
  const int64_t rt = static_cast<int64_t>(rtx) << 16, rb = static_cast<int64_t>(rbx) << 16;
  auto step = [&](int64_t t, int64_t b) -> int64_t {
    if (c < 4) return b - (b + t) / 2;
    return FixedDiv(Saturate32(b - t), Saturate32(static_cast<int64_t>(bottom - top) << 16));
  };
  const int64_t ls = step(lt, lb), rs = step(rt, rb);
  for (int32_t y = from; y <= to; ++y) {
    const int32_t k = y - top;
    int64_t l, r;
    if (k == c - 1 && c > 1) {
      r = rb;
      l = lb < (static_cast<int64_t>(minLeft) << 16) ? static_cast<int64_t>(minLeft) << 16 : lb;
    } else {
      l = lt + k * ls;
      r = rt + k * rs;
    }
    run(y, y, top, static_cast<int32_t>(l >> 16), static_cast<int32_t>(r >> 16));
  }
}

template <class Paint>
void WalkPiece(uint32_t w0, uint32_t w1, uint32_t w2, int32_t extend, int32_t minLeft, int32_t firstLine,
               int32_t lastLine, Paint paint) {
  WalkPieceRuns(w0, w1, w2, extend, minLeft, firstLine, lastLine,
                [&](int32_t first, int32_t last, int32_t top, int32_t l, int32_t r) {
                  for (int32_t y = first; y <= last; ++y) paint(y, y - top, l, r);
                });
}

}  // namespace player
}  // namespace rm
