// PaintPath and Rectangle.
#include "graphics/paint_path.h"

#include <algorithm>
#include <cmath>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/device_cut.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "graphics/paint_recorder.h"
#include "graphics/path_points_p.h"
#include "graphics/path_store.h"
#include "graphics/scan_convert.h"
#include "graphics/scan_edges_p.h"
#include "graphics/stroker.h"
#include "raster/band_command.h"
#include "raster/recorder.h"
#include "stream/attributes.h"

namespace rm {


int16_t PathClipRelation(const PixelBox& p, const PixelBox& c) {
  const float l = static_cast<float>(CurrentJob().device.PageClipLeft), t = static_cast<float>(CurrentJob().device.PageClipTop);
  const float r = static_cast<float>(CurrentJob().device.PageClipRight), b = static_cast<float>(CurrentJob().device.PageClipBottom);
  if (c.x0 > r || c.y0 > b || c.x1 < l || c.y1 < t) return kClipInvisible;
  if ((p.x0 < l && p.x1 < l) || (p.x0 > r && p.x1 > r) || (p.y0 < t && p.y1 < t) || (p.y0 > b && p.y1 > b))
    return kClipInvisible;
  if (c.x1 > r || c.y1 > b || c.x0 < l || c.y0 < t) return kClipPartly;
  if (c.x0 <= p.x0 && c.y0 <= p.y0 && c.x1 >= p.x1 && c.y1 >= p.y1) return kClipContained;
  if (c.x1 < p.x0 || c.y1 < p.y0 || c.x0 > p.x1 || c.y0 > p.y1) return kClipInvisible;
  return kClipPartly;
}

namespace {

constexpr uint32_t kFilledRectangle = PathFlagRectangle | PathFlagSingleFigure;

int OutOfMemory() { return SetXlError(InsufficientMemory, KERNEL); }
int Failed() { return XlErrorSet() ? 0 : OutOfMemory(); }

// The path's box, limited to what Fixed16 holds.
PixelBox ClampedBox(const PathRecord& path) {
  PixelBox b{path.minX, path.minY, path.maxX, path.maxY};
  if (b.x0 <= -32767.0f) b.x0 = -32766.0f;
  if (b.y0 < -32767.0f) b.y0 = -32766.0f;
  if (b.x1 > 32767.0f) b.x1 = 32767.0f;
  if (b.y1 > 32767.0f) b.y1 = 32767.0f;
  return b;
}

// The recorder counts the cost of what PaintPath records (the flag is the
// stroker's while it stamps).
class CostScope {
 public:
  CostScope() { CurrentJob().recorder.costElsewhere = 0; }
  ~CostScope() { CurrentJob().recorder.costElsewhere = 0; }
};

// Whatever a failed paint left in the paint recorder goes.
class RecorderScope {
 public:
  ~RecorderScope() { DiscardPaintCommands(); }
};

// The extent of a path along one device axis in user units: the device
// extent divided by the transform's entry for that axis (the other entry
// when it is 0).
float UserExtent(float device, float entry, float other) {
  const float d = entry != 0 ? std::fabs(entry) : std::fabs(other);
  return d == 0 ? INFINITY : device / d;
}

// Raster-pattern groups cover the box, limited to the clip box for an
// interior clip or, with their integer parts, to the page edges for an
// exterior one.
int OpenPatternGroup(Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, bool interior) {
  if (interior) {
    x0 = std::max(x0, CurrentJob().recorder.clip.left), y0 = std::max(y0, CurrentJob().recorder.clip.top);
    x1 = std::min(x1, CurrentJob().recorder.clip.right), y1 = std::min(y1, CurrentJob().recorder.clip.bottom);
  } else {
    auto page = [](Fixed16 v, int32_t lo, int32_t hi) {
      const int32_t i = std::clamp(FixedInt(v), lo, hi);
      return static_cast<Fixed16>(i * kFixedOne + FixedFrac(v));
    };
    x0 = page(x0, CurrentJob().device.PageClipLeft, CurrentJob().device.PageClipRight),
    x1 = page(x1, CurrentJob().device.PageClipLeft, CurrentJob().device.PageClipRight);
    y0 = page(y0, CurrentJob().device.PageClipTop, CurrentJob().device.PageClipBottom),
    y1 = page(y1, CurrentJob().device.PageClipTop, CurrentJob().device.PageClipBottom);
  }
  return PutGroupHeader(x0, y0, x1, y1);
}

// How far a stroke reaches beyond the path.
float PenReach(bool filledRectangle) {
  float reach = StrokerPenWidth() * StrokerPenScale();
  if (CurrentJob().graphicsState.lineJoin == 0 && !filledRectangle) reach *= CurrentJob().graphicsState.miterLimit + 1.0f;
  return reach;
}

int SelectPen(const PixelBox& box, bool filledRectangle, bool interior) {
  const ColorState& cs = CurrentJob().colorState;
  if (!SetBandBrush(cs.penKind, cs.penGray, &cs.penPattern, 1)) return Failed();
  if (cs.penKind != kPatternColor) return 1;
  const float reach = PenReach(filledRectangle);
  auto grown = [](float v) { return FixedFromDouble(std::clamp(v, -32000.0f, 32000.0f)); };
  if (!OpenPatternGroup(grown(box.x0 - reach), grown(box.y0 - reach), grown(box.x1 + reach), grown(box.y1 + reach),
                        interior))
    return Failed();
  return 1;
}

uint32_t StrokeRopWord() {
  const GraphicsState& gs = CurrentJob().graphicsState;
  const bool keepPage = (gs.rop3 == 0xA0 || gs.rop3 == 0xF0) && gs.effectiveRop == 0xEA;
  return CommandWord(kOpRop, keepPage ? 0xEA : 0xE2);
}

// The stroke after the fill (or without one): the pen's pattern where the
// pen shape is set, the page elsewhere.
int Stroke(const PixelBox& box, bool filledRectangle, bool interior, bool replay) {
  PathRecord& path = CurrentJob().pathState.currentPath;
  CurrentJob().recorder.ropWord = StrokeRopWord();
  CurrentJob().scan.paintPhase = PaintPhase::kStroke;
  CloseBandPieceGroups(0, kMaxBands - 1);
  if (!SelectPen(box, filledRectangle, interior)) return 0;
  BandSink band;
  int ok;
  if (replay)
    ok = ReplayPaintCommands(band);
  else if (filledRectangle && CurrentJob().dashState.count == 0)
    ok = StrokeRectangle(band);
  else
    ok = StrokeCurrentPath(path, band);
  return ok ? 1 : Failed();
}

// A filled rectangle without scan conversion, by clip kind.
int FillRectangle(BandSink& band, Fixed16 x0, Fixed16 y0, Fixed16 x1, Fixed16 y1, int16_t relation) {
  const BandClip& clip = CurrentJob().recorder.clip;
  switch (clip.kind) {
    case kBandClipRectangle: {
      int64_t l = x0, t = y0, r = x1, b = y1;
      if (relation != kClipContained ? CutToClipBox(clip, &l, &t, &r, &b) : r > l && b > t)
        band.PutRect(Saturate32(l), Saturate32(t), Saturate32(r), Saturate32(b));
      break;
    }
    case kBandClipBoxes:
      if (relation == kClipInvisible) {
        // Clear of the clip rectangle, but still only on the page: the
        // clip limits are the page's under an exterior clip.
        const Fixed16 l = std::max(x0, clip.left), t = std::max(y0, clip.top);
        const Fixed16 rt = std::min(x1, clip.right), b = std::min(y1, clip.bottom);
        if (rt >= l && b >= t) band.PutRect(l, t, rt, b);
        break;
      }
      for (int i = 0; i < clip.boxCount; ++i) {
        const Fixed16* box = clip.boxes[i];
        const Fixed16 l = std::max(x0, box[0]), t = std::max(y0, box[1]);
        const Fixed16 rt = std::min(x1, box[2]), b = std::min(y1, box[3]);
        if (rt >= l && b >= t) band.PutRect(l, t, rt, b);
      }
      break;
    default: {
      ClipRegionSink region(band);
      if (!region.RectangleCallback(x0, y0, x1, y1)) return 0;
      break;
    }
  }
  return CurrentJob().page.PageOutOfMemory ? OutOfMemory() : 1;
}

}  // namespace

int PaintPath() {
  if (!CheckKnownAttributes({})) return 0;
  PathState& s = CurrentJob().pathState;
  PathRecord& path = s.currentPath;
  if (path.pointCount < 2 || s.clipPath.pointCount == 0) return 1;
  const GraphicsState& gs = CurrentJob().graphicsState;
  const ColorState& cs = CurrentJob().colorState;
  if (gs.rop3 == 0xAA && gs.effectiveRop == 0xAA) return 1;
  const bool fillInvisible = gs.effectiveRop == 0xAA || (cs.brushKind == kNullColor && gs.effectiveRop == 0xEA);
  const bool penNull = cs.penKind == kNullColor;
  if (fillInvisible && penNull) return 1;

  CurrentJob().scan.curveFlatness = 1.0f;
  if (!(path.flags & PathFlagRectangle) && PathBeyondDevice(path)) {
    if (!ClipPathToDevice()) return 0;
    if (path.pointCount < 2) return 1;
  }
  if (!(path.flags & PathFlagRectangle)) IsRectanglePath(&path);
  const PixelBox box = ClampedBox(path);
  const PixelBox clipBox{s.clipPath.minX, s.clipPath.minY, s.clipPath.maxX, s.clipPath.maxY};
  const int16_t relation = PathClipRelation(box, clipBox);
  const bool interior = (s.clipKind & 2) == 0;
  if (interior && relation == kClipInvisible) return 1;
  if (!PrepareBandClip()) return OutOfMemory();

  CostScope cost;
  RecorderScope recorder;
  if (!penNull) {
    if (!SetupPenTransform()) return 0;
  } else {
    CurrentJob().scan.paintPhase = PaintPhase::kFillOnly;
  }
  CurrentJob().recorder.paintKind = kPaintPath;
  const bool filledRectangle = (path.flags & kFilledRectangle) == kFilledRectangle;
  if (fillInvisible) return Stroke(box, filledRectangle, interior, false);

  // A path thinner than a pixel but at least two user units wide fills the
  // pixel column (row) it lies in; one that still spans no pixel boundary
  // in x and in y is not filled.
  Fixed16 x0 = FixedFromDouble(box.x0), y0 = FixedFromDouble(box.y0), x1 = FixedFromDouble(box.x1), y1 = FixedFromDouble(box.y1);
  const Transform& t = gs.CurrentTransform;
  if (x0 < x1 && FixedInt(x0) == FixedInt(x1) && UserExtent(box.x1 - box.x0, t.a, t.b) > 1.999f)
    x1 = Saturate32((static_cast<int64_t>(FixedInt(x0)) + 1) << 16);
  if (y0 < y1 && FixedInt(y0) == FixedInt(y1) && UserExtent(box.y1 - box.y0, t.c, t.d) > 1.999f)
    y1 = Saturate32((static_cast<int64_t>(FixedInt(y0)) + 1) << 16);
  if (!(FixedInt(x0) < FixedInt(x1) && FixedInt(y0) < FixedInt(y1)))
    return CurrentJob().scan.paintPhase == PaintPhase::kFillOnly ? 1 : Stroke(box, false, interior, false);

  CurrentJob().recorder.ropWord = CommandWord(kOpRop, gs.effectiveRop);
  if (cs.brushKind == kNullColor) {
    CurrentJob().recorder.brushId = kBrushBlack;
  } else {
    if (!SetBandBrush(cs.brushKind, cs.brushGray, &cs.brushPattern, 2)) return Failed();
    if (cs.brushKind == kPatternColor && !OpenPatternGroup(x0 + kFixedOne, y0, x1, y1 - kFixedOne, interior))
      return Failed();
  }

  BandSink band;
  if (filledRectangle) {
    if (!FillRectangle(band, x0, y0, x1, y1, relation)) return 0;
  } else {
    if (CurrentJob().scan.paintPhase != PaintPhase::kFillOnly && !StartPaintRecording()) CurrentJob().scan.paintPhase = PaintPhase::kFillOnly;  // fill without the stroke; EndPage reports the page
    ClipInForce clip(CurrentJob().recorder.clip, band);
    if (!FillPathArea(path, FillRuleOf(gs.fillMode), clip.sink())) return Failed();
  }
  if (CurrentJob().scan.paintPhase == PaintPhase::kFillOnly) return 1;
  return Stroke(box, filledRectangle, interior, !filledRectangle);
}

int Rectangle() {
  if (CurrentJob().attributes.AttributeCount == 0) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* box;
  if (!CollectAttributes({{aBoundingBox, {kUByteBox, kUInt16Box, kSInt16Box}, KERNEL}}, &box)) return 0;
  if (!box) return SetXlError(MissingAttribute, KERNEL);
  PathRecord& path = CurrentJob().pathState.currentPath;
  ReleasePath(&path);
  DevicePoint corner;
  if (!AppendBoxFigure(&path, *box, &corner)) return OutOfMemory();
  // Every append clears PathFlagRectangle; an axis-aligned box sets it again.
  path.flags |= PathFlagSingleFigure | PathFlagClosed;
  if (TransformIsAxisAligned()) path.flags |= PathFlagRectangle;
  return PaintShapePath(corner);
}

int PaintShapePath(DevicePoint at) {
  PathRecord& path = CurrentJob().pathState.currentPath;
  const int savedCount = CurrentJob().attributes.AttributeCount;
  CurrentJob().attributes.AttributeCount = 0;
  const int painted = PaintPath();
  CurrentJob().attributes.AttributeCount = savedCount;
  ReleasePath(&path);
  if (!painted) return 0;
  return AppendPathPoint(&path, at, PointMove) ? 1 : OutOfMemory();
}

}  // namespace rm
