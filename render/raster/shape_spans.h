// The band player's parallelograms (opcode 0x0A) and triangles (0x0B): the
// stroker's segment bodies, joins and caps.
//
// Parallelograms are Fixed16: the top vertex P0 = (X, Y) and the edge
// vectors A = (AX, AY), B = (BX, BY), 0 <= AY <= BY; corners P0, P0 + A,
// P0 + B, P0 + A + B; lines yT = int(Y) to yB = int(Y + AY + BY), int() the
// floor of a Fixed16. A shape inside one band takes the thin form when AY is
// below 1.5 lines (the cross-section of a thin stroke: bounds a column wider
// on each side, half spans at the ends of short shapes, end-line rules and a
// two-line memory, so that a thin slanted stroke stays connected from line
// to line), else the general form (each line from the outermost reach of
// its left side to that of its right side). A shape crossing the band's top
// or bottom takes the same forms with its sides evaluated at its first line
// in the band, and without the thin form's first-line, end-line and
// short-shape rules; one under a clip box takes the general form, thin or
// not, cut to the box.
//
// Triangles have whole-pixel vertices: P0 the top one, P1 the lower one on
// the right, P2 the lower one on the left. Each side is the vertex x plus
// one slope per line below it (slopes by FixedDiv); a line runs between the
// integer parts of its two side values, the last line (the bottom vertex's)
// is the flat bottom's span or the bottom vertex's column.
//
// Positions are held in 64 bits: the corners are sums of up to three
// Fixed16 values, and a side stepped over a band's lines by a saturated
// slope (a divisor of 0) stays far inside the 64-bit range. Columns are cut
// to the 32-bit range and then to the band's row by the renderer.
#pragma once
#include <cstdint>

#include "base/page_state.h"
#include "raster/band_command.h"
#include "raster/fixed16.h"

namespace rm {

class BandRenderer;

// The spans of one shape in one band, kept by band row until they are
// painted: what the rasterisers below write, and the tests read.
struct ShapeBand {
  int32_t top = 0, bottom = kBandLines - 1;  // the band's lines
  // With a clip id: the clip box, already cut to the band (inclusive).
  int32_t clipX0 = 0, clipY0 = 0, clipX1 = -1, clipY1 = -1;
  // Rows first..last of xa / xb hold spans; xa > xb: nothing on that row.
  int32_t first = 0, last = -1;
  int32_t xa[kBandLines], xb[kBandLines];

  // Columns [a, b] of device line `line`; lines outside the band are
  // dropped, and so is a span with a > b.
  void Put(int32_t line, int64_t a, int64_t b) noexcept {
    if (line < top || line > bottom || a > b) return;
    const int32_t row = line - top;
    if (row == last + 1 && first <= last)
      last = row;  // the lines come in order
    else if (row < first || row > last)
      Open(line, line);
    xa[row] = static_cast<int32_t>(a < INT32_MIN ? INT32_MIN : a > INT32_MAX ? INT32_MAX : a);
    xb[row] = static_cast<int32_t>(b < INT32_MIN ? INT32_MIN : b > INT32_MAX ? INT32_MAX : b);
  }
  // Rows of lines from..to (inside the band) are held from now on, those
  // new to it without a span until one is written.
  void Open(int32_t from, int32_t to) noexcept;
};

// The executors' dispatch: a clip id other than 4095 takes the clipped
// form; else a shape whose first and last lines lie in different bands
// (line / 256, truncating toward zero) the across-bands form; else the
// single-band form.
void PlayParallelogramSpans(ShapeBand& band, uint32_t command, const Fixed16 v[6]) noexcept;
void PlayTriangleSpans(ShapeBand& band, uint32_t command, const int16_t p[6]) noexcept;

// The forms, each on its own. v: X, Y, AX, AY, BX, BY; p: x0, y0, x1, y1,
// x2, y2. Kept out of line: the job fuzzer's seed check finds each form by
// its name.
[[gnu::noinline]] void PlayParallelogramInBand(ShapeBand& band, const Fixed16 v[6]) noexcept;
[[gnu::noinline]] void PlayParallelogramAcrossBands(ShapeBand& band, const Fixed16 v[6]) noexcept;
[[gnu::noinline]] void PlayParallelogramClipped(ShapeBand& band, const Fixed16 v[6]) noexcept;
[[gnu::noinline]] void PlayTriangleInBand(ShapeBand& band, const int16_t p[6]) noexcept;
[[gnu::noinline]] void PlayTriangleAcrossBands(ShapeBand& band, const int16_t p[6]) noexcept;
[[gnu::noinline]] void PlayTriangleClipped(ShapeBand& band, const int16_t p[6]) noexcept;

// The renderer's executors (installed as its parallelogram and triangle
// inputs): the shape's spans in the renderer's band, painted with the
// command's brush (or the group's tile).
void PlayParallelogramCommand(BandRenderer& renderer, uint32_t command, const Fixed16 values[6]);
void PlayTriangleCommand(BandRenderer& renderer, uint32_t command, const int16_t points[6]);

}  // namespace rm
