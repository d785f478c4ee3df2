// SetClipReplace, SetClipIntersect, SetClipRectangle, SetClipToPage and
// SetPathToClip: the clip path and the clip kind of the path state. Every
// change of the clip path lets go of the clip region; it is built again on
// the next paint.
#include <algorithm>
#include <cmath>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/device_cut.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/paint_path.h"
#include "graphics/path_points_p.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "graphics/scan_edges_p.h"
#include "raster/recorder.h"
#include "stream/attributes.h"

namespace rm {

namespace {

using scan::Truncated;

// Sets, intersects and copies the clip path, which decides where later painting lands. The
// operators first read their attributes, then move or release point chains between the current
// path and the clip path, and record in clipKind how the clip path is to be read: bit 0 for the
// even-odd rule, bit 1 for the area outside. An interior intersection is built in a separate work
// path by BuildIntersection and replaces the clip path only once complete. Paths own their chains,
// so each handover must leave a single owner or raise the reference count.
constexpr uint8_t kInterior = 0;
constexpr uint8_t kExterior = 1;
constexpr uint32_t kPageClipFlags = PathFlagRectangle | PathFlagSingleFigure | PathFlagClosed | PathFlagPage;

int OutOfMemory() { return SetXlError(InsufficientMemory, KERNEL); }

// Starts at the bottom left corner and runs over the top left and top right to the bottom right.
int AppendPageRectangle(PathRecord* path) {
  const float l = static_cast<float>(CurrentJob().device.PageClipLeft), t = static_cast<float>(CurrentJob().device.PageClipTop);
  const float r = static_cast<float>(CurrentJob().device.PageClipRight), b = static_cast<float>(CurrentJob().device.PageClipBottom);
  return AppendQuadFigure(path, {l, b}, {l, t}, {r, t}, {r, b});
}

// The clip path becomes the page rectangle.
int ClipToPageRectangle() {
  PathState& s = CurrentJob().pathState;
  ReleasePath(&s.clipPath);
  if (!AppendPageRectangle(&s.clipPath)) return OutOfMemory();
  // These flags let IsFilledRectangle recognise the page at once, so later intersections take the
  // rectangle shortcuts.
  s.clipPath.flags |= kPageClipFlags;
  s.clipKind = 0;
  FreeClipRegion();
  return 1;
}

// The ClipRegion attribute: eInterior or eExterior, and the exterior only
// under the even-odd clip mode. With `box`, the BoundingBox is required too.
int ReadClipRegion(uint8_t* region, XlSubsystem valueSubsystem, const AttributeEntry** box = nullptr) {
  if (CurrentJob().attributes.AttributeCount == 0) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* f[2] = {nullptr, nullptr};
  if (box) {
    if (!CollectAttributes({{aClipRegion, {kUByte}, KERNEL}, {aBoundingBox, {kUByteBox, kUInt16Box, kSInt16Box}, KERNEL}}, f))
      return 0;
    if (!f[1]) return SetXlError(MissingAttribute, KERNEL);
    *box = f[1];
  } else if (!CollectAttributes({{aClipRegion, {kUByte}, KERNEL}}, f)) {
    return 0;
  }
  if (!f[0]) return SetXlError(MissingAttribute, KERNEL);
  const int32_t v = AttrInt(*f[0]);
  // The subsystem reported for a bad value depends on the operator: SetClipReplace passes STATE,
  // the others KERNEL.
  if (v > 1) return SetXlError(IllegalAttributeValue, valueSubsystem);
  if (v == kExterior && CurrentJob().graphicsState.clipMode != EvenOdd) return SetXlError(ClipModeMismatch, VECTOR);
  *region = static_cast<uint8_t>(v);
  return 1;
}

// The clip path takes over the current path's chain (never the static
// block). 0 with InsufficientMemory set when the block cannot be moved out.
int ClipTakesCurrentPath() {
  PathState& s = CurrentJob().pathState;
  if (!DetachStaticPathBlock()) return OutOfMemory();
  s.clipPath = s.currentPath;
  s.clipPath.flags &= ~(PathFlagTrapezoids | PathFlagPage);
  // The chain now belongs to the clip path. The current path is emptied without a release, which
  // would free the points just handed over, and the figure start is cleared because it may point
  // into that chain.
  s.currentPath = PathRecord{};
  s.figureStartBlock = nullptr;
  s.figureStartIndex = 0;
  return 1;
}

// No point lies within 10000 pixels of the origin in both x and y.
bool HugePath(const PathRecord& path) {
  PathPointWalker walk(path);
  while (const PathPoint* p = walk.Next()) {
    if (std::fabs(p->x) <= 10000.0f && std::fabs(p->y) <= 10000.0f) return false;
  }
  return true;
}

// A clip path drawn around the whole page far outside it is the page.
int ReplaceHugePathWithPage() {
  PathRecord& path = CurrentJob().pathState.currentPath;
  // A path that is not huge stays as it is and counts as success, so 0 means only that memory ran
  // out.
  if (!HugePath(path)) return 1;
  ReleasePath(&path);
  return AppendPageRectangle(&path) ? 1 : OutOfMemory();
}

bool IsFilledRectangle(PathRecord* path) {
  // Called for the flags it leaves on the path; its return value is not used.
  if (!(path->flags & PathFlagRectangle)) IsRectanglePath(path);
  return (path->flags & (PathFlagRectangle | PathFlagSingleFigure)) == (PathFlagRectangle | PathFlagSingleFigure);
}

// Gives the recorder one clip box. BuildIntersection uses it for whichever of the two paths is a
// rectangle, so that the other can be cut against it.
void SetSingleClipBox(Fixed16 left, Fixed16 top, Fixed16 right, Fixed16 bottom) {
  CurrentJob().recorder.clip.kind = kBandClipRectangle;
  CurrentJob().recorder.clip.left = left;
  CurrentJob().recorder.clip.top = top;
  CurrentJob().recorder.clip.right = right;
  CurrentJob().recorder.clip.bottom = bottom;
}

// A full-width rectangle band through the clip list.
int RectangleBand(ClipListSink& list, Fixed16 top, Fixed16 bottom) {
  // An empty band is success, which lets the caller pass the rows above and below without testing
  // them first.
  if (top >= bottom) return 1;
  const Trapezoid t = MakeTrapezoid(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0);
  return list.TrapezoidCallback(top, bottom, &t);
}

// The area of the current path inside the clip path, as trapezoid figures
// in CurrentJob().scan.clipWorkPath.
int BuildIntersection() {
  PathState& s = CurrentJob().pathState;
  PathRecord& current = s.currentPath;
  PathRecord& clip = s.clipPath;
  const bool currentRect = IsFilledRectangle(&current);
  const bool clipRect = IsFilledRectangle(&clip);
  PathSink result;
  ClipListSink list(CurrentJob().recorder.clip, result);
  CurrentJob().scan.paintPhase = PaintPhase::kFillOnly;
  const int16_t rule = FillRuleOf(CurrentJob().graphicsState.clipMode);
  // The cheapest method is chosen by shape: a rectangular clip path cuts the current path,
  // otherwise a rectangular current path cuts the clip path, and only two irregular paths need a
  // clip region.
  if (clipRect) {
    if (s.clipKind & 2) {
      if (!PrepareBandClip()) return 0;
    } else {
      SetSingleClipBox(Truncated(clip.minX), Truncated(clip.minY), Truncated(clip.maxX), Truncated(clip.maxY));
    }
    if (currentRect && CurrentJob().recorder.clip.kind == kBandClipRectangle) {
      // The larger of the left and top edges and the smaller of the right and bottom ones: 100 to
      // 500 with 300 to 800 leaves 300 to 500. Disjoint rectangles add nothing and still return 1,
      // since an empty result is valid.
      const Fixed16 left = std::max(Truncated(current.minX), CurrentJob().recorder.clip.left);
      const Fixed16 right = std::min(Truncated(current.maxX), CurrentJob().recorder.clip.right);
      const Fixed16 top = std::max(Truncated(current.minY), CurrentJob().recorder.clip.top);
      const Fixed16 bottom = std::min(Truncated(current.maxY), CurrentJob().recorder.clip.bottom);
      return right >= left && bottom >= top ? result.RectangleCallback(left, top, right, bottom) : 1;
    }
    if (currentRect && CurrentJob().recorder.clip.kind == kBandClipBoxes) {
      const Fixed16 left = Truncated(current.minX), right = Truncated(current.maxX);
      // Vertical sides make the current rectangle a single trapezoid, which the list then cuts
      // against the boxes.
      const Trapezoid t = MakeTrapezoid(left, left, right, right, 0, 0);
      return list.TrapezoidCallback(Truncated(current.minY), Truncated(current.maxY), &t);
    }
    return FillPathArea(current, rule, list);
  }
  if (currentRect) {
    const Fixed16 top = Truncated(current.minY), bottom = Truncated(current.maxY);
    SetSingleClipBox(Truncated(current.minX), top, Truncated(current.maxX), bottom);
    const bool exterior = (s.clipKind & 2) != 0;
    CurrentJob().scan.exteriorFill = exterior ? 1 : 0;
    // Both limits start at the bottom edge, the state of a sweep that met no rows. If the fill
    // leaves them so, the first band below covers the whole rectangle and the second is empty.
    CurrentJob().scan.sweepFirstY = CurrentJob().scan.sweepLimitY = bottom;
    // The clip path is filled by the rule stored when it was set, as the clip mode may have
    // changed since.
    int ok = FillPathArea(clip, FillRuleOf(s.clipKind & 1), list);
    // Reset whether or not the fill succeeded, because this is shared state that would turn later
    // fills inside out.
    CurrentJob().scan.exteriorFill = 0;
    // Outside the clip path also lie the rows above and below it.
    if (ok && exterior)
      ok = RectangleBand(list, top, std::min(CurrentJob().scan.sweepFirstY, bottom)) && RectangleBand(list, std::max(CurrentJob().scan.sweepLimitY, top), bottom);
    return ok;
  }
  CurrentJob().recorder.clip.kind = kBandClipRegion;
  if (!BuildClipRegion(0)) return 0;
  ClipRegionSink region(result);
  return FillPathArea(current, rule, region);
}

}  // namespace

int SetClipReplace() {
  uint8_t region = kInterior;
  if (!ReadClipRegion(&region, STATE)) return 0;
  PathState& s = CurrentJob().pathState;
  ReleasePath(&s.clipPath);
  // With no current path the clip path is left empty, and the built region and clipKind are kept.
  if (s.currentPath.pointCount == 0) return 1;
  s.clipKind = CurrentJob().graphicsState.clipMode == EvenOdd ? 1 : 0;
  if (region == kExterior) {
    s.clipKind |= 2;
  } else {
    const PathRecord& p = s.currentPath;
    const float l = DeviceLimit();
    // The bounds are a quick test that the path reaches past the device limit on all four sides;
    // only then are its points walked. A path from -20000 to 30000 both ways becomes the page
    // rectangle.
    if (p.minX < -l && p.minY < -l && p.maxX > l && p.maxY > l && !ReplaceHugePathWithPage()) return 0;
  }
  if (!ClipTakesCurrentPath()) return 0;
  FreeClipRegion();
  return 1;
}

int SetClipIntersect() {
  uint8_t region = kInterior;
  if (!ReadClipRegion(&region, KERNEL)) return 0;
  PathState& s = CurrentJob().pathState;
  if (region == kExterior) {
    // The exterior form replaces the old clip path instead of cutting it. ReadClipRegion admits it
    // only under even-odd, hence the fixed kind 3 below.
    ReleasePath(&s.clipPath);
    if (s.currentPath.pointCount == 0) return ClipToPageRectangle();
    if (!ClipTakesCurrentPath()) return 0;
    s.clipKind = 3;
    FreeClipRegion();
    return 1;
  }
  int result = 1;
  if (s.currentPath.pointCount && s.clipPath.pointCount) {
    ResetClipWorkPath();
    if (!BuildIntersection()) {
      ResetClipWorkPath();
      // An error already set by the build is kept; a failure without one is reported as lack of
      // memory. The old clip path is still in place, since it is released only after a successful
      // build.
      result = XlErrorSet() ? 0 : OutOfMemory();
    } else {
      ReleasePath(&s.clipPath);
      s.clipPath = CurrentJob().scan.clipWorkPath;
      // Five points are one closed quadrilateral, so only then is the result marked as a single
      // figure.
      s.clipPath.flags = PathFlagClosed | PathFlagTrapezoids | (CurrentJob().scan.clipWorkPath.pointCount == 5 ? uint32_t{PathFlagSingleFigure} : 0u);
      s.clipKind = 0;
      // Emptied without a release, because the clip path now owns this chain.
      CurrentJob().scan.clipWorkPath = PathRecord{};
    }
  } else if (s.clipPath.pointCount) {
    // Intersecting with an empty current path leaves an empty clip path.
    ReleasePath(&s.clipPath);
  }
  // The current path is used up even when the intersection failed.
  if (s.currentPath.pointCount) ReleasePath(&s.currentPath);
  FreeClipRegion();
  return result;
}

int SetClipRectangle() {
  uint8_t region = kInterior;
  const AttributeEntry* box = nullptr;
  if (!ReadClipRegion(&region, KERNEL, &box)) return 0;
  PathState& s = CurrentJob().pathState;
  ReleasePath(&s.clipPath);
  ReleasePath(&s.currentPath);
  PathRecord& clip = s.clipPath;
  const int ok = AppendBoxFigure(&clip, *box);
  // Under a rotating or skewing transform the box is no upright rectangle on the device, so it
  // must not carry the rectangle flag.
  clip.flags |= PathFlagSingleFigure | PathFlagClosed | (TransformIsAxisAligned() ? uint32_t{PathFlagRectangle} : 0u);
  // Kind 2 lacks the even-odd bit, as a single box has the same inside under either rule.
  s.clipKind = region == kExterior ? 2 : 0;
  FreeClipRegion();
  return ok ? 1 : OutOfMemory();
}

int SetClipToPage() {
  if (!CheckKnownAttributes({})) return 0;
  ReleasePath(&CurrentJob().pathState.currentPath);
  return ClipToPageRectangle();
}

int SetPathToClip() {
  if (!CheckKnownAttributes({})) return 0;
  PathState& s = CurrentJob().pathState;
  ReleasePath(&s.currentPath);
  // Must precede the share below, which dereferences the first block.
  if (s.clipPath.pointCount == 0) return 1;
  s.currentPath = s.clipPath;
  // Both paths now use one chain. The count holds the additional users, so it is 0 for one path
  // and 1 for two.
  ++s.currentPath.first->refCount;
  // The figure start: the last move of the path.
  for (PathBlock* b = s.currentPath.last; b; b = b->prev) {
    // Searches backwards from the last used point, so the first move found opens the latest
    // figure. Without any move, the figure start falls back to the first point.
    for (uint32_t i = UsedBlockPoints(s.currentPath, b); i-- > 0;)
      if (PathBlockPoints(b)[i].type == PointMove) {
        s.figureStartBlock = b;
        s.figureStartIndex = i;
        return 1;
      }
  }
  s.figureStartBlock = s.currentPath.first;
  s.figureStartIndex = 0;
  return 1;
}

}  // namespace rm
