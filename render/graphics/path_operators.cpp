// NewPath, CloseSubPath, SetCursor, SetCursorRel, LinePath, LineRelPath and
// RectanglePath: the operators that start, move, extend and close the current
// path with straight lines.
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/path_points_p.h"
#include "graphics/path_store.h"
#include "stream/attributes.h"

namespace rm {

namespace {

// Half of -32767, exact in a float.
constexpr float kHalvedCoordinate = -16383.5f;

// In the 1200-dot mode the most negative coordinate the stream uses for "far
// off the page" is halved, so that it stays off the page after the doubled
// transform.
float Halved(float v) { return v == -32767.0f && ResolutionMode() == 2 ? kHalvedCoordinate : v; }

bool CurrentPathEmpty() { return CurrentJob().pathState.currentPath.pointCount == 0; }

// Fetches the required Point of the two cursor operators. A null entry after a successful collect
// means that the attribute was absent, which is an error of its own.
int CollectPoint(const AttributeEntry** point) {
  if (!CollectAttributes({{aPoint, {kUByteXy, kUInt16Xy, kSInt16Xy}, KERNEL}}, point)) return 0;
  if (!*point) return SetXlError(MissingAttribute, KERNEL);
  return 1;
}

// Where LineRelPath's points go: in user space from CurrentJob().pathStore.userCursor, or in device
// space from the last point.
class LineTarget {
 public:
  // Reads the path's last point at construction, so it must be built after PrepareToExtendPath,
  // which may add a move.
  explicit LineTarget(bool relative) : relative_(relative), previous_(LastDevicePoint()) {
    if (relative) {
      const DevicePoint cursor = TransformPoint(CurrentJob().pathStore.userCursor.x, CurrentJob().pathStore.userCursor.y);
      // In step means that the user cursor still maps exactly to the last device point. SetCursor
      // leaves it so; SetCursorRel and absolute lines move the path without the user cursor, after
      // which relative lines go by device vectors.
      inStep_ = cursor.x == previous_.x && cursor.y == previous_.y;
    }
  }
  int Add(UserPoint v) {
    DevicePoint p;
    if (!relative_) {
      p = TransformPoint(Halved(v.x), v.y);
    } else if (inStep_) {
      // Kept as a whole 16-bit number, so 32767 + 1 goes on at -32768.
      CurrentJob().pathStore.userCursor.x = Whole(CurrentJob().pathStore.userCursor.x + v.x);
      CurrentJob().pathStore.userCursor.y = Whole(CurrentJob().pathStore.userCursor.y + v.y);
      p = TransformPoint(CurrentJob().pathStore.userCursor.x, CurrentJob().pathStore.userCursor.y);
    } else {
      // Qualified because the member Add hides the free function. The user cursor stays as it was
      // in this case.
      p = rm::Add(previous_, TransformVector(v.x, v.y));
    }
    // Makes the next vector of an embedded list start where this one ended.
    previous_ = p;
    return AppendCurrent(p, PointLine);
  }

 private:
  // Truncated toward zero and wrapped to a signed 16-bit value.
  static float Whole(float v) { return static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(std::trunc(v)))); }

  bool relative_;
  // Decided once for the operator and not again for each point; it stays false for absolute lines.
  bool inStep_ = false;
  DevicePoint previous_;
};

// Shared body of LinePath and LineRelPath. Attributes and the current point are checked before the
// path is touched, but the embedded data is read after PrepareToExtendPath, so an error in the
// data can leave a new move behind.
int LinePoints(bool relative) {
  const AttributeEntry* f[3];
  // The pairs at the end are refused together: a single EndPoint excludes both attributes that
  // describe embedded points.
  if (!CollectAttributes({{aEndPoint, {kUByteXy, kUInt16Xy, kSInt16Xy}, KERNEL},
                          {aNumberOfPoints, {kUByte, kUInt16}, KERNEL},
                          {aPointType, {kUByte}, KERNEL}},
                         f, {{aEndPoint, aNumberOfPoints}, {aEndPoint, aPointType}}))
    return 0;
  const AttributeEntry *endPoint = f[0], *count = f[1], *type = f[2];
  if (!endPoint && !(count && type)) return SetXlError(MissingAttribute, KERNEL);
  // Must be refused here, because DecodeDataPoints takes every type other than 0, 1 and 2 as
  // signed 16-bit.
  if (type && AttrInt(*type) > kMaxPointType) return SetXlError(IllegalAttributeValue, VECTOR);
  if (CurrentPathEmpty()) return SetXlError(CurrentCursorUndefined, GE);
  if (!PrepareToExtendPath()) return 0;
  LineTarget target(relative);
  if (endPoint) return target.Add(AttrPoint(*endPoint));

  const uint32_t points = static_cast<uint32_t>(AttrInt(*count));
  const int pointType = AttrInt(*type);
  uint32_t length;
  if (!ReadEmbeddedLength(KERNEL, kDryEndsQuietly, &length)) return 0;
  // The length has to match exactly: three points of 16-bit values need 3 * 2 * 2 = 12 bytes. This
  // also keeps the decoding below inside the data.
  if (!CheckEmbeddedLength(length, points * 2 * PointValueBytes(pointType), VECTOR)) return 0;
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, VECTOR);
  uint8_t* data = CurrentJob().pathStore.PathDataBuffer;
  // Longer data gets a block of its own, which the end of the function frees; an exit added
  // between the two would have to free it as well.
  if (length > kPathDataBufferBytes) {
    data = static_cast<uint8_t*>(ModuleAlloc(length));
    if (!data) data = static_cast<uint8_t*>(ModuleAlloc(length));
    if (!data) return SetXlError(InsufficientMemory, KERNEL);
  }
  int ok = ReadEmbeddedBytes(data, length, kDryEndsQuietly);
  // Decoded a piece at a time.
  constexpr uint32_t kPiecePoints = 64;
  UserPoint piece[kPiecePoints];
  for (uint32_t i = 0; ok && i < points; i += kPiecePoints) {
    // The last piece may be short: 300 points make four pieces of 64 and one of 44.
    const uint32_t n = points - i < kPiecePoints ? points - i : kPiecePoints;
    DecodeDataPoints(data + i * 2 * PointValueBytes(pointType), n, pointType, piece);
    // A failed append stops both loops, but the points already added stay in the path and the
    // buffer is still freed.
    for (uint32_t k = 0; ok && k < n; ++k) ok = target.Add(piece[k]);
  }
  if (data != CurrentJob().pathStore.PathDataBuffer) ModuleFree(data);
  return ok;
}

}  // namespace

UserPoint AttrPoint(const AttributeEntry& e) {
  // An xy value holds its two elements in the entry: their type is looked
  // at once.
  if (e.count >= 2 && !XlIsArray(e.type)) {
    return WithElementType(e.type, UserPoint{0, 0}, [&](auto t) {
      using T = decltype(t);
      return UserPoint{static_cast<float>(static_cast<double>(AttrElement<T>(e.value, 0))),
                       static_cast<float>(static_cast<double>(AttrElement<T>(e.value, 1)))};
    });
  }
  return {static_cast<float>(AttrNumber(e, 0)), static_cast<float>(AttrNumber(e, 1))};
}

namespace {

// The values of one point type, `decode` turning a value's bytes into a float.
template <uint32_t kSize, typename Decode>
void DecodePoints(const uint8_t* data, uint32_t count, UserPoint* points, Decode decode) {
  // Values lie as x, y pairs without padding, so a point takes twice the size of a value.
  for (uint32_t i = 0; i < count; ++i, data += 2 * kSize) points[i] = {decode(data), decode(data + kSize)};
}

}  // namespace

// Does no length check of its own: the caller must have count * 2 values of the type's size at
// `data`.
void DecodeDataPoints(const uint8_t* data, uint32_t count, int pointType, UserPoint* points) {
  // DataOrg 0 is eBinaryHighByteFirst.
  const bool highFirst = CurrentJob().session.DataOrg == 0;
  auto word = [highFirst](const uint8_t* v) {
    // The bytes 01 2C give 300 with the high byte first and 11265 with the low byte first.
    return highFirst ? static_cast<uint16_t>(v[0] << 8 | v[1]) : static_cast<uint16_t>(v[1] << 8 | v[0]);
  };
  switch (pointType) {
    case 0: return DecodePoints<1>(data, count, points, [](const uint8_t* v) { return static_cast<float>(v[0]); });
    case 1:
      // Signed bytes: 200 becomes -56 and 0xFF becomes -1.
      return DecodePoints<1>(data, count, points,
                             [](const uint8_t* v) { return static_cast<float>(static_cast<int8_t>(v[0])); });
    case 2: return DecodePoints<2>(data, count, points, [&](const uint8_t* v) { return static_cast<float>(word(v)); });
    default:
      return DecodePoints<2>(data, count, points,
                             [&](const uint8_t* v) { return static_cast<float>(static_cast<int16_t>(word(v))); });
  }
}

// Transforms each corner by itself, so a turned box keeps its shape. The corners run (x1, y1),
// (x1, y2), (x2, y2), (x2, y1), and `start`, when given, receives the first.
int AppendBoxFigure(PathRecord* path, const AttributeEntry& box, DevicePoint* start) {
  const float x1 = static_cast<float>(AttrNumber(box, 0)), y1 = static_cast<float>(AttrNumber(box, 1));
  const float x2 = static_cast<float>(AttrNumber(box, 2)), y2 = static_cast<float>(AttrNumber(box, 3));
  const DevicePoint corner = TransformPoint(x1, y1);
  if (start) *start = corner;
  return AppendQuadFigure(path, corner, TransformPoint(x1, y2), TransformPoint(x2, y2), TransformPoint(x2, y1));
}

int NewPath() {
  // An operator that takes no attributes refuses any it is given, before the path is released.
  if (!CheckKnownAttributes({})) return 0;
  ReleasePath(&CurrentJob().pathState.currentPath);
  return 1;
}

int CloseSubPath() {
  if (!CheckKnownAttributes({})) return 0;
  PathRecord& path = CurrentJob().pathState.currentPath;
  // An empty path or one already closed is a success with nothing added, so a repeated close
  // leaves no second close point.
  if (path.pointCount == 0 || LastPathPoint(path).type == PointClose) return 1;
  // Comes before the start point is looked up, so that the pointer isn't taken from storage that
  // this call may replace.
  if (!UnsharePath(&path)) return SetXlError(InsufficientMemory, KERNEL);
  const PathPoint* start = FigureStartPoint();
  if (!start) start = PathPointAt(path, 0);
  return AppendCurrent({start->x, start->y}, PointClose);
}

int SetCursor() {
  const AttributeEntry* point;
  if (!CollectPoint(&point)) return 0;
  UserPoint u = AttrPoint(*point);
  u = {Halved(u.x), Halved(u.y)};
  if (!UnsharePath(&CurrentJob().pathState.currentPath)) return SetXlError(InsufficientMemory, KERNEL);
  if (!AppendCurrent(TransformPoint(u.x, u.y), PointMove)) return 0;
  // Set last, so a failed append leaves the old cursor, and set to the halved value, so that it
  // still maps to the point just added.
  CurrentJob().pathStore.userCursor = u;
  return 1;
}

// Moves by a transformed vector from the last device point and leaves the user cursor alone, which
// puts a following LineRelPath out of step with it.
int SetCursorRel() {
  const AttributeEntry* point;
  if (!CollectPoint(&point)) return 0;
  if (CurrentPathEmpty()) return SetXlError(CurrentCursorUndefined, GE);
  const UserPoint v = AttrPoint(*point);
  const DevicePoint p = Add(LastDevicePoint(), TransformVector(v.x, v.y));
  if (!UnsharePath(&CurrentJob().pathState.currentPath)) return SetXlError(InsufficientMemory, KERNEL);
  return AppendCurrent(p, PointMove);
}

int LinePath() { return LinePoints(false); }
int LineRelPath() { return LinePoints(true); }

int RectanglePath() {
  const AttributeEntry* box;
  if (!CollectAttributes({{aBoundingBox, {kUByteBox, kUInt16Box, kSInt16Box}, KERNEL}}, &box)) return 0;
  if (!box) return SetXlError(MissingAttribute, KERNEL);
  PathRecord& path = CurrentJob().pathState.currentPath;
  if (!UnsharePath(&path)) return SetXlError(InsufficientMemory, KERNEL);
  if (!AppendBoxFigure(&path, *box)) return SetXlError(InsufficientMemory, KERNEL);
  // Five points, four corners and the close, mean that the path holds this box and nothing else;
  // under a turned transform the figure is no upright rectangle and gets no flag.
  if (path.pointCount == 5 && TransformIsAxisAligned()) path.flags |= PathFlagRectangle;
  return 1;
}

}  // namespace rm
