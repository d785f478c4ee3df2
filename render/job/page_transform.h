// The page default transformation and the page transform operators
// (SetPageScale, SetPageRotation, SetPageOrigin, SetPageDefaultCTM).
//
// The transformation maps user coordinates, in the session's units of
// measure, to device dots of the band bitmaps. It lives in the graphics state
// (CurrentTransform, the unit scale, PageTextMatrix, QuarterTurns,
// NonSquareUnits), so PushGS and PopGS save and restore it.
#pragma once
#include <cstdint>

#include "stream/attributes.h"

namespace rm {

// Unit scale for the session's Measure and UnitsPerMeasure at the given dpi:
// device dots per user unit on each axis; NonSquareUnits and QuarterTurns.
void ComputeUnitScale(uint32_t xDpi, uint32_t yDpi);
// Whether units per measure this small still give a finite unit scale at
// every resolution. A real32 just above zero passes the range check, but
// then one user unit is more device dots than a float holds and the page's
// transformation is infinite.
bool UnitsGiveFiniteScale(uint8_t measure, float ux, float uy);
// CurrentTransform of a page of width x length device dots for
// PageOrientation, the page's feed and the resolution mode, with the present
// unit scale.
void BuildPageDefaultTransform(int32_t width, int32_t length);

// 1 when a units-per-measure or custom-size value is usable: uint16 pairs
// without a zero component, real32 pairs with both components in (0, 65535]
// (NaN and infinities refused).
bool PositivePairValid(const AttributeEntry& e);

// The size in device dots of a custom page of (x, y) in `units` (0 inch,
// 1 millimetre, 2 tenth of a millimetre) at dpi (a, b) along its width and
// length.
void CustomPageDots(float x, float y, uint8_t units, uint32_t a, uint32_t b, int32_t* width, int32_t* length);
// The limits of a custom page: at most 20480 dots long and x dpi x 7014 / 600
// dots wide; each cut adds the IllegalMediaSize warning.
void LimitCustomPage(int32_t* width, int32_t* length, uint32_t xDpi);

}  // namespace rm
