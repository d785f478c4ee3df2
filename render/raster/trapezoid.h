// The unit of area that scan conversion and clipping hand to the band
// recorder: two edges between a top and a bottom line. The lines travel
// beside the record (the recorder takes them as arguments).
#pragma once
#include "raster/fixed16.h"

namespace rm {

struct Trapezoid {
  Fixed16 leftTopX;
  Fixed16 rightTopX;
  Fixed16 leftBottomX;
  Fixed16 rightBottomX;
  Fixed16 leftSlope;   // dx/dy of the left edge
  Fixed16 rightSlope;  // dx/dy of the right edge
  Fixed16 leftBound;   // the smaller x of the left edge
  Fixed16 rightBound;  // the larger x of the right edge
};

}  // namespace rm
