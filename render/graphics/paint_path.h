// Path painting: PaintPath and Rectangle fill the current path with the
// brush and then stroke it with the pen.
//
// Filled rectangles never reach the scan converter: they become one band
// rectangle per clip box, or pieces cut from the clip region's pieces. Any
// other path is scan-converted and its trapezoids cut to the clip. When a
// path is both filled and stroked, the stroker walks it once inside the
// fill: the outline's edges go to the fill, the stroke's pieces into the
// paint recorder, which is played after the fill.
#pragma once
#include <cstdint>

namespace rm {

// Where path painting stands, which tells the scan converter and the stroker
// whose points they walk.
enum class PaintPhase : int32_t {
  kStroke = 0,          // the stroke phase
  kFillWithStroke = 1,  // a pen has been set up: a fill made now runs the stroker's walk with recording
  kFillOnly = 2,        // the fill converts the path's own points
};
// The job's phase is CurrentJob().scan.paintPhase.

// Boxes in device pixels.
struct PixelBox {
  float x0, y0, x1, y1;
};
enum ClipRelation : int16_t { kClipInvisible = 1, kClipContained = 2, kClipPartly = 3 };
// How a path's box lies against the clip path's box and the page's
// printable rectangle: nothing visible, the path inside a clip box that lies
// within the page, or partly.
int16_t PathClipRelation(const PixelBox& path, const PixelBox& clip);

// The painting forms of the shape operators (and Rectangle): paints the
// current path with an empty attribute list, then leaves a current path of
// one move to `at`. PaintPath's result, or 0 (InsufficientMemory) when the
// move cannot be appended.
struct DevicePoint;
int PaintShapePath(DevicePoint at);

}  // namespace rm
