// BezierPath and BezierRelPath: cubic Bezier segments added to the current
// path, one from three point attributes or any number from embedded data.
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_operators.h"
#include "graphics/path_points_p.h"
#include "graphics/path_store.h"
#include "stream/attributes.h"

namespace rm {

namespace {

// Embedded points are read in pieces of whole segments.
constexpr uint32_t kBezierPieceBytes = 384;
// The three slots not listed are zero; the attribute rule in BezierPoints copies just the first
// three.
constexpr uint8_t kXyTypes[6] = {kUByteXy, kUInt16Xy, kSInt16Xy};

// Appends one segment of three points: user points for BezierPath, vectors
// from the segment's start for BezierRelPath.
int AppendSegment(const UserPoint (&p)[3], bool relative) {
  // Taken once before the loop, because each append moves the last point. From a start at x 100,
  // untransformed vectors of 10, 20 and 30 must give 110, 120 and 130, not a running sum.
  const DevicePoint start = LastDevicePoint();
  for (const UserPoint& u : p) {
    const DevicePoint d = relative ? Add(start, TransformVector(u.x, u.y)) : TransformPoint(u.x, u.y);
    if (!AppendCurrent(d, PointCurve)) return 0;
  }
  return 1;
}

// Checks the announced length against the point count, then reads, decodes and appends piece by
// piece, so the stack buffers stay small for any count. Zero points append nothing and succeed.
int EmbeddedSegments(uint32_t points, int pointType, bool relative) {
  uint32_t length;
  if (!ReadEmbeddedLength(GE, kDryEndsQuietly, &length)) return 0;
  if (!relative && !CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, VECTOR);
  const uint32_t pointBytes = 2 * PointValueBytes(pointType);
  if (!CheckEmbeddedLength(length, points * pointBytes, VECTOR)) return 0;
  const uint32_t segmentBytes = 3 * pointBytes;
  uint8_t piece[kBezierPieceBytes];
  UserPoint decoded[kBezierPieceBytes / 2];  // a piece of UByte points at most
  for (uint32_t left = points / 3; left > 0;) {
    // Each piece holds whole segments, so no segment straddles two reads. With one-byte values a
    // segment is 6 bytes and 64 fit; with two-byte values it is 12 and 32 fit. The 64 segments
    // make 192 points, exactly the size of decoded.
    const uint32_t segments = left < kBezierPieceBytes / segmentBytes ? left : kBezierPieceBytes / segmentBytes;
    if (!ReadEmbeddedBytes(piece, segments * segmentBytes, kDryEndsQuietly)) return 0;
    DecodeDataPoints(piece, 3 * segments, pointType, decoded);
    for (uint32_t s = 0; s < segments; ++s) {
      const UserPoint p[3] = {decoded[3 * s], decoded[3 * s + 1], decoded[3 * s + 2]};
      if (!AppendSegment(p, relative)) return 0;
    }
    left -= segments;
  }
  return 1;
}

// Serves both operators. A curve starts at the current point, so an empty path is refused before
// the attributes are looked at.
int BezierPoints(bool relative) {
  if (CurrentJob().pathState.currentPath.pointCount == 0) return SetXlError(CurrentCursorUndefined, GE);
  const AttributeEntry* f[5];
  const auto xy = [](uint8_t id) { return AttrRule{id, {kXyTypes[0], kXyTypes[1], kXyTypes[2]}, KERNEL}; };
  if (!CollectAttributes({xy(aControlPoint1), xy(aControlPoint2), xy(aEndPoint),
                          {aNumberOfPoints, {kUByte, kUInt16}, KERNEL},
                          {aPointType, {kUByte}, KERNEL}},
                         f,
                         {{aControlPoint1, aNumberOfPoints}, {aControlPoint1, aPointType},
                          {aControlPoint2, aNumberOfPoints}, {aControlPoint2, aPointType},
                          {aEndPoint, aNumberOfPoints}, {aEndPoint, aPointType}}))
    return 0;
  const AttributeEntry *count = f[3], *type = f[4];
  // Each segment takes three points, as its start is already in the path: 6 points make two
  // segments, 7 are refused.
  if (count && AttrInt(*count) % 3 != 0) return SetXlError(IllegalDataLength, VECTOR);
  if (type && AttrInt(*type) > kMaxPointType) return SetXlError(IllegalAttributeValue, VECTOR);
  const bool single = f[0] && f[1] && f[2];
  // An incomplete set of point attributes does not count as a single segment, so it ends here
  // unless both count and type are present.
  if (!single && !(count && type)) return SetXlError(MissingData, KERNEL);
  // Comes after the attribute checks, so an operator refused by them leaves the path as it was.
  if (!PrepareToExtendPath()) return 0;
  if (single) {
    const UserPoint p[3] = {AttrPoint(*f[0]), AttrPoint(*f[1]), AttrPoint(*f[2])};
    return AppendSegment(p, relative);
  }
  return EmbeddedSegments(static_cast<uint32_t>(AttrInt(*count)), AttrInt(*type), relative);
}

}  // namespace

int BezierPath() { return BezierPoints(false); }
int BezierRelPath() { return BezierPoints(true); }

}  // namespace rm
