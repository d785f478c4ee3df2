// The path store: the current path, the clip path and the points they hold.
//
// A path is a chain of PathBlocks of typed device-space points (32-bit float
// pixels). The current path writes into one static block of 339 points; once
// that is full its points move into a heap block of exactly that size and the
// static block starts again behind it. Every other path grows in 30-point heap
// blocks and is consolidated into one block after every further 270 points.
//
// PushGS saves the whole PathState with each level. Saved levels share the
// point blocks with the current path: the first block of a chain counts the
// saved levels that share it, and the current path copies a shared chain
// (UnsharePath) before it writes into it.
//
// User coordinates map to the device through the graphics state's
// CurrentTransform: (x, y) -> (a x + c y + tx, b x + d y + ty).
#pragma once
#include <cstdint>

#include "base/job_context.h"
#include "graphics/graphics_state.h"  // kMaxGraphicsStateDepth

namespace rm {

enum PathPointType : int32_t {
  PointMove = 0,      // starts a new figure
  PointLine = 1,      // straight line from the previous point
  PointCurve = 2,     // a control or end point of a cubic Bezier segment (three per segment)
  PointClose = 3,     // closes the figure; carries the coordinates of the figure's start
  PointArcCurve = 4,  // a cubic Bezier point written by the ellipse and arc generators
};

struct PathPoint {
  int32_t type;  // PathPointType
  float x;
  float y;
};

// A block header; `capacity` points follow it (PathBlockPoints).
struct PathBlock {
  int32_t refCount;  // first block only: saved levels sharing the chain besides its owner
  int32_t capacity;
  PathBlock* prev;
  PathBlock* next;
};
inline PathPoint* PathBlockPoints(PathBlock* block) { return reinterpret_cast<PathPoint*>(block + 1); }
inline const PathPoint* PathBlockPoints(const PathBlock* block) {
  return reinterpret_cast<const PathPoint*>(block + 1);
}

enum PathFlags : uint32_t {
  PathFlagRectangle = 0x02,     // one axis-aligned rectangle; device-limit clipping is skipped for it
  PathFlagSingleFigure = 0x04,  // one figure only (cleared by a later move)
  PathFlagClosed = 0x08,        // every figure closed
  PathFlagTrapezoids = 0x10,    // clip path: device-space trapezoid figures made by intersection
  PathFlagPage = 0x20,          // clip path: the page rectangle
};

// One path. pointCount 0 means no path; the other fields are then meaningless.
struct PathRecord {
  PathBlock* first;
  PathBlock* last;         // where points are appended
  uint32_t pointsInLast;
  uint32_t pointCount;
  uint32_t flags;          // PathFlags
  float minX, minY;        // bounding box of every point
  float maxX, maxY;
};

struct ClipRegion;  // the clip-region code's reference-counted record

struct PathState {
  PathRecord currentPath;
  PathRecord clipPath;
  PathBlock* figureStartBlock;  // block holding the current figure's PointMove
  uint32_t figureStartIndex;
  ClipRegion* clipRegion;       // built from the clip path; null = to be built
  uint8_t clipKind;             // bit 0 even-odd clip, bit 1 exterior (visible outside the clip path)
};

// The live state is the job's (CurrentJob().pathState).

constexpr int kStaticPathPoints = 339;
constexpr int kPathBlockPoints = 30;    // first and later blocks of any path but the current one
constexpr int kConsolidationStep = 270;

// The user-space position of the last SetCursor, advanced by LineRelPath.
struct UserPoint {
  float x, y;
};

// Embedded point data of up to this many bytes needs no allocation.
constexpr uint32_t kPathDataBufferBytes = 512;

// The first block of the current path while it is small.
struct StaticPathBlockStorage {
  PathBlock header;
  PathPoint points[kStaticPathPoints];
};

// The job's path records besides the live state.
struct PathStore {
  StaticPathBlockStorage staticBlock;
  PathState saved[kMaxGraphicsStateDepth];  // of the graphics-state levels
  UserPoint userCursor;
  // The current path has a figure that was left open before a later move.
  int openFigureSeen;
  // Point count at which the last consolidation of a non-current path happened.
  int32_t consolidationMark = kPathBlockPoints;
  uint8_t PathDataBuffer[kPathDataBufferBytes];  // embedded point data read by the path operators
};

struct DevicePoint {
  float x, y;
};

// (a x + c y + tx, b x + d y + ty) with the CurrentTransform; no clamping.
DevicePoint TransformPoint(float x, float y);
// (a x + c y, b x + d y), each component clamped to -30000..30000.
DevicePoint TransformVector(float x, float y);
// The CurrentTransform maps axis-aligned rectangles onto axis-aligned ones
// (no rotation other than by quarter turns, no shear).
bool TransformIsAxisAligned();

// The path's box grows to hold a point it gets.
inline void GrowPathBox(PathRecord* path, DevicePoint p) {
  if (path->minX > p.x) path->minX = p.x;
  else if (p.x > path->maxX) path->maxX = p.x;
  if (path->minY > p.y) path->minY = p.y;
  else if (p.y > path->maxY) path->maxY = p.y;
}
// Puts a point in the last block's next slot, which is free.
inline void PutPathPoint(PathRecord* path, DevicePoint p, int32_t type) {
  GrowPathBox(path, p);
  PathBlockPoints(path->last)[path->pointsInLast] = {type, p.x, p.y};
  ++path->pointsInLast;
  ++path->pointCount;
  // A rectangle stays one only until anything is added to it.
  path->flags &= ~PathFlagRectangle;
}
// A move after a move takes the place of the last one; the box still holds
// the point moved from unless it is the path's only point.
inline void ReplaceLastMove(PathRecord* path, PathPoint& last, DevicePoint p) {
  GrowPathBox(path, p);
  last.x = p.x;
  last.y = p.y;
  if (path->pointCount == 1) {
    path->minX = path->maxX = p.x;
    path->minY = path->maxY = p.y;
  }
}
// AppendPathPoint but for a line or curve point that has room in the last
// block and a move after a move.
int AppendPathPointOutOfLine(PathRecord* path, DevicePoint point, int32_t type);
// Appends one point. 0 only when memory ran out (PageOutOfMemory is set; the
// caller reports InsufficientMemory). Inline for the point of a line or a
// curve with room in the last block, which changes no figure (most points),
// and for a move after a move.
[[gnu::always_inline]] inline int AppendPathPoint(PathRecord* path, DevicePoint point, int32_t type) {
  if (type != PointMove && type != PointClose && path->pointCount != 0 &&
      path->pointsInLast < static_cast<uint32_t>(path->last->capacity)) {
    PutPathPoint(path, point, type);
    return 1;
  }
  if (type == PointMove && path->pointCount != 0) {
    PathPoint& last = PathBlockPoints(path->last)[path->pointsInLast - 1];
    if (last.type == PointMove) {
      ReplaceLastMove(path, last, point);
      return 1;
    }
  }
  return AppendPathPointOutOfLine(path, point, type);
}
// Appends the figure move a, line b, line c, line d, close at a; 0 at the
// first append that ran out of memory (nothing more is appended then).
int AppendQuadFigure(PathRecord* path, DevicePoint a, DevicePoint b, DevicePoint c, DevicePoint d);
// Copy-on-write: gives the path a private copy of a shared chain. 1 when the
// path owns its chain (also when it already did); 0, with PageOutOfMemory set
// and the path unchanged, when memory ran out.
int CopySharedPath(PathRecord* path);  // the copy, of a chain known to be shared
inline int UnsharePath(PathRecord* path) {
  if (path->pointCount == 0 || !path->first || path->first->refCount <= 0) return 1;
  return CopySharedPath(path);
}
// 1 for five points move, line, line, line, close whose first four make an
// axis-aligned rectangle to within half a pixel; then PathFlagRectangle is set.
int IsRectanglePath(PathRecord* path);

// The last stored point of a non-empty path.
inline const PathPoint& LastPathPoint(const PathRecord& path) {
  return PathBlockPoints(path.last)[path.pointsInLast - 1];
}
// Point i (0-based, in path order) of a path; null past the end.
const PathPoint* PathPointAt(const PathRecord& path, uint32_t index);

// Points used in a block of a path: every block but the last is full.
inline uint32_t UsedBlockPoints(const PathRecord& path, const PathBlock* block) {
  return block == path.last ? path.pointsInLast : static_cast<uint32_t>(block->capacity);
}

// Reads a path's points once, in path order, block after block.
class PathPointWalker {
 public:
  explicit PathPointWalker(const PathRecord& path)
      : path_(path), block_(path.pointCount ? path.first : nullptr), left_(path.pointCount) {}
  // The next point; null after the last.
  const PathPoint* Next() {
    if (left_ == 0) return nullptr;
    while (block_ && index_ >= UsedBlockPoints(path_, block_)) {
      block_ = block_->next;
      index_ = 0;
    }
    if (!block_) {
      left_ = 0;
      return nullptr;
    }
    --left_;
    return &PathBlockPoints(block_)[index_++];
  }
  // Points not read yet.
  uint32_t Remaining() const { return left_; }

 private:
  const PathRecord& path_;
  const PathBlock* block_;
  uint32_t index_ = 0;
  uint32_t left_;
};

// Frees every block of a chain except the static block, whatever the counts.
void FreePathBlocks(PathBlock* first);
// Lets go of a path's chain: a shared chain loses one sharer, an owned chain
// is freed. The record itself is left as it was.
void ReleasePathChain(const PathRecord& path);
// Lets go of a path's chain and leaves the record empty; the current path
// loses its figure start with it.
void ReleasePath(PathRecord* path);
// Moves the static block's points into a heap block of their exact size when
// the static block is part of the current path; 0 when memory ran out.
int DetachStaticPathBlock();
// Merges the 30-point blocks at the end of a non-current path into one; 0
// when memory ran out.
int ConsolidatePath(PathRecord* path);
// The current path's figure start point; null when there is no figure.
const PathPoint* FigureStartPoint();
// 1 when a block is the static block of the current path.
bool IsStaticPathBlock(const PathBlock* block);

}  // namespace rm
