// The device cut: paths are cut to the device range before scan conversion,
// so that every coordinate the scan converter and the band lists see fits
// their 16-bit integer parts.
//
// The device range is the square -L..L in x and y: L = 13170 dots, 18170 in
// the 1200-dot resolution mode. A segment that lies wholly beyond one side
// does not vanish: it collapses onto the boundary, which keeps the rebuilt
// figures closed. Curves inside the range are kept as curves; curves that
// leave it are flattened coarsely (100 pixels) and their pieces cut as lines.
#pragma once
#include "graphics/path_store.h"

namespace rm {

float DeviceLimit();
// 1 when the path's bounding box reaches beyond the device range on any
// side.
bool PathBeyondDevice(const PathRecord& path);

// Builds into `out` (an empty record that is not the current path, or the
// current path after it was emptied) the part of `in` inside the device
// range. 0 when a point could not be appended (PageOutOfMemory set; what was
// built so far stays in `out`).
int CutPathToDevice(const PathRecord& in, PathRecord* out);
// Replaces the current path by its part inside the device range. 0, with
// InsufficientMemory set, when memory ran out.
int ClipPathToDevice();
// Moves the ends of the segment p0-p1 onto its visible part; 0 when no part
// of it lies inside the device range.
int ClipSegmentToDevice(DevicePoint* p0, DevicePoint* p1);

}  // namespace rm
