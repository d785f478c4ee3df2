// The band player's parallelograms (opcode 0x0A) and triangles (0x0B).
//
// Both are convex shapes; a line is painted from the first to the last
// column whose centre lies inside the shape at the line's centre height, the
// same whether the shape lies in one band or crosses band boundaries, so
// that the bands meet without gaps and no pixel is painted twice, and
// parallelograms that share an edge share no pixel. A parallelogram too
// flat to hold any line centre is painted on the line of its middle; a
// triangle line crossing no column centre gets the column nearest its
// middle, so that thin joins stay connected.
//
// Parallelograms are Fixed16: corners P0, P0 + A, P0 + B, P0 + A + B.
// Triangles have whole-pixel vertices: a vertex (x, y) is the centre of
// pixel (x, y), and the columns of a line are those whose centres lie on or
// inside the triangle. They take the parallelograms' rule, not a walk of
// side values truncated to whole columns: truncation would put a line's left
// end up to a column outside the left edge and its right end up to a column
// short of the right edge, so a join triangle would overlap the stroke
// segment on one side (erased again under XOR) and leave a gap to the one on
// the other. With the rule a line's columns do not depend on where a walk
// starts, so one routine serves a triangle in one band, across bands and
// under a clip box.
#pragma once
#include <cstdint>

#include "raster/fixed16.h"

namespace rm {

class BandRenderer;

// The columns [*xa, *xb] of `line`; false when the line does not cross the
// shape.
bool ParallelogramLine(const Fixed16 v[6], int32_t line, int32_t* xa, int32_t* xb);
bool TriangleLine(const int16_t p[6], int32_t line, int32_t* xa, int32_t* xb);
// The lines the shapes may paint (inclusive).
void ParallelogramLines(const Fixed16 v[6], int32_t* first, int32_t* last);
void TriangleLines(const int16_t p[6], int32_t* first, int32_t* last);

// The renderer's executors (installed as its parallelogram and triangle
// inputs): the shape's lines within the band, and within the clip box when
// the command carries a clip id.
void PlayParallelogramCommand(BandRenderer& renderer, uint32_t command, const Fixed16 values[6]);
void PlayTriangleCommand(BandRenderer& renderer, uint32_t command, const int16_t points[6]);

}  // namespace rm
