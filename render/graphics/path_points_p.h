// Between the path and paint operators: the current point, the move after a
// close, the embedded point data and the BoundingBox figure they share.
#pragma once
#include <cstdint>

#include "base/error_state.h"
#include "graphics/path_store.h"
#include "stream/attributes.h"

namespace rm {

// Point data types of PointType: eUByte, eSByte, eUInt16, eSInt16.
constexpr int kMaxPointType = 3;
constexpr uint32_t PointValueBytes(int pointType) { return pointType < 2 ? 1u : 2u; }

// The first `count` points of a block of x, y pairs of the given type;
// 16-bit values in the open data source's byte order.
void DecodeDataPoints(const uint8_t* data, uint32_t count, int pointType, UserPoint* points);

// An xy attribute value as floats.
UserPoint AttrPoint(const AttributeEntry& e);

// Appends to the current path; 0 with InsufficientMemory set when memory ran
// out.
[[gnu::always_inline]] inline int AppendCurrent(DevicePoint p, int32_t type) {
  if (!AppendPathPoint(&CurrentJob().pathState.currentPath, p, type)) return SetXlError(InsufficientMemory, KERNEL);
  return 1;
}

// Makes the current path, which has a point, writable and, when its last
// point is a close, starts a new figure there. 0 with InsufficientMemory set
// when memory ran out. Inline: every line and curve operator starts with it.
[[gnu::always_inline]] inline int PrepareToExtendPath() {
  PathRecord& path = CurrentJob().pathState.currentPath;
  if (!UnsharePath(&path)) return SetXlError(InsufficientMemory, KERNEL);
  const PathPoint& last = LastPathPoint(path);
  if (last.type == PointClose) return AppendCurrent({last.x, last.y}, PointMove);
  return 1;
}

// Appends the figure of a BoundingBox value (x1, y1, x2, y2) through the
// CurrentTransform: (x1, y1), (x1, y2), (x2, y2), (x2, y1), closed. 0 at the
// first append that ran out of memory (the caller reports it). `start`, when
// given, receives the device point of (x1, y1).
int AppendBoxFigure(PathRecord* path, const AttributeEntry& box, DevicePoint* start = nullptr);

inline DevicePoint Add(DevicePoint a, DevicePoint b) { return {a.x + b.x, a.y + b.y}; }
inline DevicePoint LastDevicePoint() {
  const PathPoint& p = LastPathPoint(CurrentJob().pathState.currentPath);
  return {p.x, p.y};
}

}  // namespace rm
