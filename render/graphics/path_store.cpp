/*
 * Keeps paths as linked blocks of device-space points and manages who owns those blocks. Points
 * the inline append cannot place reach AppendPathPointOutOfLine, which finds or makes a free slot,
 * updates the figure start and flags, and lets PutPathPoint write. Saving a level raises the count
 * in a chain's first block instead of copying points, so a path must go through UnsharePath before
 * it is appended to; restoring hands the saved reference back. The job's static block belongs to
 * the current path alone and is swapped for a heap block before a level is saved. Running out of
 * memory sets PageOutOfMemory and returns 0.
 */
#include "graphics/path_store.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/allocator.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/graphics_lifecycle.h"
#include "graphics/graphics_state.h"

namespace rm {

namespace {

// PathBlockPoints finds the points at block + 1, so padding after the header would make it miss
// this array.
static_assert(offsetof(StaticPathBlockStorage, points) == sizeof(PathBlock));
PathBlock* StaticPathBlock() { return &CurrentJob().pathStore.staticBlock.header; }

// The block comes back unlinked and with refCount 0, meaning one owner and no sharers; its points
// are uninitialised.
PathBlock* NewPathBlock(uint32_t capacity) {
  auto* block = static_cast<PathBlock*>(ModuleAlloc(static_cast<uint32_t>(sizeof(PathBlock) + capacity * sizeof(PathPoint))));
  if (!block) {
    CurrentJob().page.PageOutOfMemory = 1;
    return nullptr;
  }
  block->refCount = 0;
  block->capacity = static_cast<int32_t>(capacity);
  block->prev = block->next = nullptr;
  return block;
}

bool IsCurrentPath(const PathRecord* path) { return path == &CurrentJob().pathState.currentPath; }

// The first block of capacity 30 or less, from the start of the chain.
PathBlock* FirstSmallBlock(const PathRecord& path) {
  for (PathBlock* b = path.first; b; b = b->next)
    if (b->capacity <= kPathBlockPoints) return b;
  return nullptr;
}

// 16.16 fixed point of a device coordinate, saturated well inside 64 bits.
int64_t ToWideFixed(float v) {
  // Only NaN differs from itself; it becomes 0 because converting it to an integer is undefined.
  if (!(v == v)) return 0;
  const double f = static_cast<double>(v) * 65536.0;
  // With both ends held at 9e15, the difference Within takes is at most 1.8e16, which cannot
  // overflow.
  if (f >= 9.0e15) return 9000000000000000LL;
  if (f <= -9.0e15) return -9000000000000000LL;
  return static_cast<int64_t>(f);
}

// 0x8000 is half of 65536, so the limit is half a pixel, inclusive: 10.0 and 10.5 differ by
// exactly 32768 and still match.
bool Within(int64_t a, int64_t b) { return (a > b ? a - b : b - a) <= 0x8000; }

}  // namespace

bool IsStaticPathBlock(const PathBlock* block) { return block == StaticPathBlock(); }

DevicePoint TransformPoint(float x, float y) {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  return {t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

DevicePoint TransformVector(float x, float y) {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  auto clamp = [](float v) { return v > 30000.0f ? 30000.0f : v < -30000.0f ? -30000.0f : v; };
  return {clamp(t.a * x + t.c * y), clamp(t.b * x + t.d * y)};
}

bool TransformIsAxisAligned() {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  // The zeros must be exact: a quarter turn whose a or d was rounded to a tiny non-zero value does
  // not count.
  return (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0);
}

const PathPoint* PathPointAt(const PathRecord& path, uint32_t index) {
  if (index >= path.pointCount) return nullptr;
  for (const PathBlock* b = path.first; b; b = b->next) {
    const uint32_t used = UsedBlockPoints(path, b);
    // With 339 points in the first block, index 345 fails here, drops to 6 and is found as the
    // seventh point of the second block.
    if (index < used) return &PathBlockPoints(b)[index];
    index -= used;
  }
  return nullptr;
}

const PathPoint* FigureStartPoint() {
  if (!CurrentJob().pathState.figureStartBlock || CurrentJob().pathState.currentPath.pointCount == 0) return nullptr;
  return &PathBlockPoints(CurrentJob().pathState.figureStartBlock)[CurrentJob().pathState.figureStartIndex];
}

void FreePathBlocks(PathBlock* first) {
  while (first) {
    PathBlock* next = first->next;
    // The static block is part of the job's own storage, not a ModuleAlloc block, so it is passed
    // over.
    if (first != StaticPathBlock()) ModuleFree(first);
    first = next;
  }
}

void ReleasePathChain(const PathRecord& path) {
  if (path.pointCount == 0 || !path.first) return;
  // A count of 1 means two holders: the first release lowers it to 0 and the second frees the
  // blocks.
  if (path.first->refCount > 0)
    --path.first->refCount;
  else
    FreePathBlocks(path.first);
}

void ReleasePath(PathRecord* path) {
  ReleasePathChain(*path);
  *path = PathRecord{};
  if (IsCurrentPath(path)) {
    CurrentJob().pathState.figureStartBlock = nullptr;
    CurrentJob().pathState.figureStartIndex = 0;
  }
}

int DetachStaticPathBlock() {
  PathRecord& path = CurrentJob().pathState.currentPath;
  // The static block can only be the last of the chain, so checking the last block is enough.
  if (path.pointCount == 0 || path.last != StaticPathBlock()) return 1;
  // The capacity is exactly the points in use, because UsedBlockPoints takes a block as full once
  // another follows it.
  PathBlock* block = NewPathBlock(path.pointsInLast);
  if (!block) return 0;
  std::memcpy(PathBlockPoints(block), PathBlockPoints(StaticPathBlock()), path.pointsInLast * sizeof(PathPoint));
  // The count lives in the chain's first block and must move along when that is the block being
  // replaced.
  block->refCount = StaticPathBlock()->refCount;
  block->prev = StaticPathBlock()->prev;
  if (block->prev)
    block->prev->next = block;
  else
    path.first = block;
  path.last = block;
  // The points keep their positions in the copy, so figureStartIndex stays valid and only the
  // block pointer changes.
  if (CurrentJob().pathState.figureStartBlock == StaticPathBlock()) CurrentJob().pathState.figureStartBlock = block;
  StaticPathBlock()->prev = StaticPathBlock()->next = nullptr;
  StaticPathBlock()->refCount = 0;
  return 1;
}

int ConsolidatePath(PathRecord* path) {
  PathBlock* start = FirstSmallBlock(*path);
  if (!start) return 0;
  uint32_t points = 0;
  for (PathBlock* b = start; b; b = b->next) points += UsedBlockPoints(*path, b);
  // The extra slot takes the point whose append led here, so the caller needs no further
  // allocation.
  PathBlock* merged = NewPathBlock(points + 1);
  if (!merged) return 0;
  uint32_t at = 0;
  for (PathBlock* b = start; b; b = b->next) {
    const uint32_t used = UsedBlockPoints(*path, b);
    std::memcpy(PathBlockPoints(merged) + at, PathBlockPoints(b), used * sizeof(PathPoint));
    at += used;
  }
  merged->prev = start->prev;
  if (merged->prev) {
    merged->prev->next = merged;
  } else {
    // Only a replaced first block hands its count on; otherwise the larger block in front stays
    // first and keeps it.
    merged->refCount = start->refCount;
    path->first = merged;
  }
  start->prev = nullptr;
  FreePathBlocks(start);
  path->last = merged;
  path->pointsInLast = points;
  // From a mark of 30, a path growing in 30-point blocks merges at 330 points, the first full
  // block past 300. The mark is one per job, shared by the non-current paths.
  CurrentJob().pathStore.consolidationMark = static_cast<int32_t>(path->pointCount);
  return 1;
}

// Does not look at refCount, so the caller must have unshared the chain. The block is settled
// first, then the figure state, then the point is written.
int AppendPathPointOutOfLine(PathRecord* path, DevicePoint p, int32_t type) {
  // Called for many of the points a path gets: the context is reached once.
  JobContext& job = CurrentJob();
  const bool current = path == &job.pathState.currentPath;
  if (path->pointCount == 0) {
    PathBlock* block;
    if (current) {
      block = &job.pathStore.staticBlock.header;
      block->capacity = kStaticPathPoints;
    } else {
      block = NewPathBlock(kPathBlockPoints);
      if (!block) return 0;
    }
    // An empty record's links and box are meaningless, so everything is set afresh from this
    // point.
    block->refCount = 0;
    block->prev = block->next = nullptr;
    PathBlockPoints(block)[0] = {type, p.x, p.y};
    path->first = path->last = block;
    path->pointsInLast = 1;
    path->pointCount = 1;
    path->minX = path->maxX = p.x;
    path->minY = path->maxY = p.y;
    if (current) {
      job.pathStore.openFigureSeen = 0;
      job.pathState.figureStartBlock = block;
      job.pathState.figureStartIndex = 0;
      path->flags = (path->flags & ~(PathFlagRectangle | PathFlagClosed)) | PathFlagSingleFigure;
    }
    return 1;
  }

  PathPoint& last = PathBlockPoints(path->last)[path->pointsInLast - 1];
  if (last.type == PointMove && type == PointMove) {
    ReplaceLastMove(path, last, p);
    return 1;
  }
  // Copied now because the block switch below may reuse or free the storage that last refers to.
  const int32_t lastType = last.type;

  // A free slot: in the last block, or in a block made for it.
  if (path->pointsInLast >= static_cast<uint32_t>(path->last->capacity)) {
    if (current) {
      // A full static block moves to the heap as 339 points, then is linked again behind that copy
      // as the empty last block. If the last block is already on the heap, only the linking
      // happens.
      if (!DetachStaticPathBlock()) return 0;
      PathBlock* s = &job.pathStore.staticBlock.header;
      s->capacity = kStaticPathPoints;
      s->refCount = 0;
      s->prev = path->last;
      s->next = nullptr;
      path->last->next = s;
      path->last = s;
      path->pointsInLast = 0;
    } else if (static_cast<int64_t>(path->pointCount) > static_cast<int64_t>(job.pathStore.consolidationMark) + kConsolidationStep &&
               FirstSmallBlock(*path)) {
      if (!ConsolidatePath(path)) return 0;
    } else {
      PathBlock* block = NewPathBlock(kPathBlockPoints);
      if (!block) return 0;
      block->prev = path->last;
      path->last->next = block;
      path->last = block;
      path->pointsInLast = 0;
    }
  }

  if (current) {
    if (type == PointMove) {
      // A move after anything but a close leaves the earlier figure open. openFigureSeen then
      // holds until the path starts anew, so in move, line, move, line, close the final close
      // cannot set PathFlagClosed.
      if (!job.pathStore.openFigureSeen && lastType != PointClose) {
        job.pathStore.openFigureSeen = 1;
        path->flags &= ~PathFlagClosed;
      }
      path->flags &= ~PathFlagSingleFigure;
      // Recorded after the block is chosen and before the point is written, so it names the slot
      // PutPathPoint fills next.
      job.pathState.figureStartBlock = path->last;
      job.pathState.figureStartIndex = path->pointsInLast;
    } else if (type == PointClose && !job.pathStore.openFigureSeen) {
      path->flags |= PathFlagClosed;
    }
  }
  PutPathPoint(path, p, type);
  return 1;
}

int AppendQuadFigure(PathRecord* path, DevicePoint a, DevicePoint b, DevicePoint c, DevicePoint d) {
  return AppendPathPoint(path, a, PointMove) && AppendPathPoint(path, b, PointLine) &&
         AppendPathPoint(path, c, PointLine) && AppendPathPoint(path, d, PointLine) &&
         AppendPathPoint(path, a, PointClose);
}

int CopySharedPath(PathRecord* path) {
  PathBlock* copyFirst = nullptr;
  PathBlock* copyLast = nullptr;
  PathBlock* figureCopy = nullptr;
  for (PathBlock* b = path->first; b; b = b->next) {
    PathBlock* copy = NewPathBlock(static_cast<uint32_t>(b->capacity));
    if (!copy) {
      // The original chain and its count are untouched so far, so dropping the partial copy undoes
      // everything.
      FreePathBlocks(copyFirst);
      return 0;
    }
    std::memcpy(PathBlockPoints(copy), PathBlockPoints(b), UsedBlockPoints(*path, b) * sizeof(PathPoint));
    copy->prev = copyLast;
    if (copyLast)
      copyLast->next = copy;
    else
      copyFirst = copy;
    copyLast = copy;
    // The figure start must follow into the copy, or it would keep pointing into the chain left to
    // the saved levels.
    if (IsCurrentPath(path) && CurrentJob().pathState.figureStartBlock == b) figureCopy = copy;
  }
  // Must come before first is overwritten: the old chain loses this path as a sharer, while the
  // copy starts with a count of 0.
  --path->first->refCount;
  path->first = copyFirst;
  path->last = copyLast;
  if (figureCopy) CurrentJob().pathState.figureStartBlock = figureCopy;
  return 1;
}

int IsRectanglePath(PathRecord* path) {
  if (path->pointCount != 5) return 0;
  static constexpr int32_t kTypes[5] = {PointMove, PointLine, PointLine, PointLine, PointClose};
  int64_t x[4], y[4];
  for (uint32_t i = 0; i < 5; ++i) {
    const PathPoint* p = PathPointAt(*path, i);
    if (!p || p->type != kTypes[i]) return 0;
    if (i < 4) {
      x[i] = ToWideFixed(p->x);
      y[i] = ToWideFixed(p->y);
    }
  }
  // Upright has the first edge along x, turned has it along y: (0,0), (0,10), (20,10), (20,0)
  // matches turned. The closing point is checked by type only.
  const bool upright = Within(x[0], x[3]) && Within(y[0], y[1]) && Within(x[2], x[1]) && Within(y[2], y[3]);
  const bool turned = Within(x[0], x[1]) && Within(y[0], y[3]) && Within(x[2], x[3]) && Within(y[2], y[1]);
  if (!upright && !turned) return 0;
  path->flags |= PathFlagRectangle;
  return 1;
}

// --- lifecycle ---

void InitPathState() {
  // The state is overwritten without releasing anything, so chains it still holds must be let go
  // beforehand.
  CurrentJob().pathStore.consolidationMark = kPathBlockPoints;
  ClearExteriorFill();
  CurrentJob().pathState = PathState{};
}

void FreePagePaths() {
  PathState& s = CurrentJob().pathState;
  // Blocks are freed whatever their counts and the saved slots are not cleared, so no level
  // sharing them may be restored afterwards.
  if (s.currentPath.pointCount) FreePathBlocks(s.currentPath.first);
  // Both records may start at the same block, which must be freed only once.
  if (s.clipPath.pointCount && !(s.currentPath.pointCount && s.clipPath.first == s.currentPath.first))
    FreePathBlocks(s.clipPath.first);
  FreeClipRegion();
  ClearExteriorFill();
  CurrentJob().pathStore.consolidationMark = kPathBlockPoints;
  s = PathState{};
}

int SavePathState(int slot) {
  if (slot < 0 || slot >= kMaxGraphicsStateDepth) return 0;
  PathState& s = CurrentJob().pathState;
  if (s.currentPath.pointCount) {
    // No saved level may hold the static block: it is the current path's alone.
    if (!DetachStaticPathBlock()) return 0;
    // Counted after the detach, which may have replaced the first block. Five static points become
    // a full five-point block with count 1; the next append, once unshared, continues in the
    // static block behind a private copy.
    ++s.currentPath.first->refCount;
  }
  if (s.clipPath.pointCount) ++s.clipPath.first->refCount;
  if (s.clipRegion) RetainClipRegion(s.clipRegion);
  CurrentJob().pathStore.saved[slot] = s;
  return 1;
}

void RestorePathState(int slot) {
  if (slot < 0 || slot >= kMaxGraphicsStateDepth) return;
  PathState& s = CurrentJob().pathState;
  ReleasePathChain(s.currentPath);
  int clipShared = 0;
  if (s.clipPath.pointCount) {
    // Read before the release, which may free the block holding the count.
    clipShared = s.clipPath.first->refCount > 0 ? 1 : 0;
    ReleasePathChain(s.clipPath);
  }
  ClipRegion* region = s.clipRegion;
  // The saved reference passes to the live state, so no count changes, and the slot is emptied to
  // keep it from being released twice.
  s = CurrentJob().pathStore.saved[slot];
  CurrentJob().pathStore.saved[slot] = PathState{};
  if (region) ReleaseClipRegion(region, clipShared);
}

}  // namespace rm
