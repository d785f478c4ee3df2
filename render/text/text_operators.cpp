// Text and TextPath: a string drawn at the current point in the current
// font, each character placed by the spacing arrays.
//
// Both build the character matrix once per operator (character size,
// angle, scale and shear in the order they were set, the page text matrix
// and the page's quarter turns), so every character of a string shares one
// glyph cache key. Text records the glyphs into the band lists; TextPath
// adds the outlines to the current path. Both leave the current point after
// the last character.
#include "text/text_operators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/clip_region.h"
#include "graphics/color_state.h"
#include "graphics/graphics_state.h"
#include "graphics/path_store.h"
#include "raster/band_command.h"
#include "raster/band_list.h"
#include "raster/recorder.h"
#include "raster/recorder_inputs.h"
#include "stream/attributes.h"
#include "text/font_store.h"
#include "text/glyph_production.h"
#include "text/glyph_scalable.h"
#include "text/text_lifecycle.h"
#include "text/text_record.h"

namespace rm {

namespace {

constexpr int64_t kBandFlushBytes = 0x150000;

struct TextAttributes {
  const AttributeEntry* text;
  const AttributeEntry* xSpacing;
  const AttributeEntry* ySpacing;
};

struct Matrix2 {
  double m0, m1, m2, m3;  // rows (m0, m1) and (m2, m3); row vectors
};

Matrix2 Multiply(const Matrix2& a, const Matrix2& b) {
  return {a.m0 * b.m0 + a.m1 * b.m2, a.m0 * b.m1 + a.m1 * b.m3, a.m2 * b.m0 + a.m3 * b.m2,
          a.m2 * b.m1 + a.m3 * b.m3};
}

bool IsScalable(uint16_t kind) { return (kind & (kFontTrueType | kFontSecondOutline)) != 0; }

// The page's quarter turns: its orientation, and three more on media fed
// rotated.
int PageTurns() { return CurrentJob().page.PageOrientation + (PageFedRotated() ? 3 : 0); }

int CollectTextAttributes(TextAttributes* a) {
  const AttributeEntry* f[3] = {};
  if (!CollectAttributes({{aTextData, {kUByteArray, kUInt16Array}, KERNEL},
                          {aXSpacingData, {kUByteArray, kUInt16Array, kSInt16Array}, KERNEL},
                          {aYSpacingData, {kUByteArray, kUInt16Array, kSInt16Array}, KERNEL}},
                         f))
    return 0;
  if (!f[0]) return SetXlError(MissingAttribute, KERNEL);
  if ((f[1] && f[1]->count != f[0]->count) || (f[2] && f[2]->count != f[0]->count))
    return SetXlError(IllegalArraySize, TEXT);
  *a = {f[0], f[1], f[2]};
  return 1;
}

// The character transform T from the identity, in the order the attributes
// were set.
Matrix2 CharTransform() {
  const GraphicsState& gs = CurrentJob().graphicsState;
  Matrix2 t{1, 0, 0, 1};
  if (gs.charTransformOrder[0] == 0) return t;
  for (int i = 0; i < 3; ++i) {
    Matrix2 m{1, 0, 0, 1};
    switch (gs.charTransformOrder[i]) {
      case kCharAngleCode: {
        double c, s;
        const float angle = gs.charAngle;
        if (angle == 0) c = 1, s = 0;
        else if (angle == 90) c = 0, s = 1;
        else if (angle == 180) c = -1, s = 0;
        else if (angle == 270) c = 0, s = -1;
        else {
          const double r = static_cast<double>(angle) * 3.1415926 / 180;
          c = std::cos(r), s = std::sin(r);
        }
        m = {c, s, -s, c};
        break;
      }
      case kCharScaleCode: m = {gs.charScaleX, 0, 0, gs.charScaleY}; break;
      case kCharShearCode: m = {1, gs.charShearY, gs.charShearX, 1}; break;
      default: continue;
    }
    t = Multiply(t, m);
  }
  return t;
}

}  // namespace

// Steps 4 to 8 of both operators: the key F = K x G x T turned by the
// page's quarter turns.
int TextCharMatrix(float key[4]) {
  const GraphicsState& gs = CurrentJob().graphicsState;
  const uint32_t flags = gs.fontKindWord;
  // The size is quantised to steps of 600/1152 in doubles; n saturates, so
  // a huge size gives a huge key rather than an overflowing conversion.
  const double size = gs.charSize;
  const double n = std::trunc(std::clamp(size * 1152.0 / 600.0, -2147483647.0, 2147483647.0));
  const double q = n == 0 ? size : n * 600.0 / 1152.0;
  double k = 1;
  if (flags & kFontTrueType) k = 8 * q;
  else if (flags & kFontSecondOutline) k = q * 65536.0 / 8782.0;
  const TextMatrix& g = gs.PageTextMatrix;
  const Matrix2 w{k * g.m0, k * g.m1, k * g.m2, k * g.m3};
  const Matrix2 wt = Multiply(w, CharTransform());
  const int r = (gs.QuarterTurns + PageTurns()) & 3;
  const double u = wt.m0, v = wt.m1, x = wt.m2, z = wt.m3;
  double f[4];
  switch (r) {
    case 1: f[0] = -v, f[1] = u, f[2] = -z, f[3] = x; break;
    case 2: f[0] = -u, f[1] = -v, f[2] = -x, f[3] = -z; break;
    case 3: f[0] = v, f[1] = -u, f[2] = z, f[3] = -x; break;
    default: f[0] = u, f[1] = v, f[2] = x, f[3] = z; break;
  }
  // A key the scaler could not take (a character size or attribute far
  // beyond any page) is refused rather than passed on as infinities. Bitmap
  // fonts use no key.
  const bool scalable = IsScalable(gs.fontKindWord);
  for (int i = 0; i < 4; ++i) {
    if (scalable && !(std::fabs(f[i]) <= kLargestCharKey)) return SetXlError(IllegalAttributeValue, TEXT);
    key[i] = static_cast<float>(f[i]);
  }
  return 1;
}

int BitmapGlyphRotation() {
  const GraphicsState& gs = CurrentJob().graphicsState;
  const TextMatrix& g = gs.PageTextMatrix;
  const int turn = g.m0 == 0 ? (g.m1 > 0 ? 1 : 3) : (g.m0 > 0 ? 0 : 2);
  int rotation = PageTurns() + gs.QuarterTurns + turn;
  const FontRecord* font = gs.currentFont;
  if (font && (font->flags & kFontDownloaded) && font->fontData) {
    const auto* header = reinterpret_cast<const uint8_t*>(static_cast<const FontHeaderBlock*>(font->fontData) + 1);
    rotation -= header[1];
  }
  return ((rotation % 4) + 4) % 4;
}

TextPosition AdvanceTextPosition(TextPosition p, int mode, int32_t dx, int32_t dy) {
  auto clampInt = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -kTextPositionLimit, kTextPositionLimit)); };
  auto clampFloat = [](double v) {
    if (v != v) return 0.0f;
    return static_cast<float>(std::clamp<double>(v, -kTextPositionLimit, kTextPositionLimit));
  };
  int64_t ddx = 0, ddy = 0;
  switch (mode) {
    case 0: ddx = dx, ddy = dy; break;
    case 1: ddx = dy, ddy = -static_cast<int64_t>(dx); break;
    case 2: ddx = -static_cast<int64_t>(dx), ddy = -static_cast<int64_t>(dy); break;
    case 3: ddx = -static_cast<int64_t>(dy), ddy = dx; break;
    default: {
      const Transform& t = CurrentJob().graphicsState.CurrentTransform;
      p.fx = clampFloat(static_cast<double>(p.fx) + static_cast<double>(dy) * t.c + static_cast<double>(dx) * t.a);
      p.fy = clampFloat(static_cast<double>(p.fy) + static_cast<double>(dy) * t.d + static_cast<double>(dx) * t.b);
      p.x = static_cast<int32_t>(p.fx);
      p.y = static_cast<int32_t>(p.fy);
      return p;
    }
  }
  p.x = clampInt(p.x + ddx);
  p.y = clampInt(p.y + ddy);
  p.fx = clampFloat(static_cast<double>(p.fx) + static_cast<double>(ddx));
  p.fy = clampFloat(static_cast<double>(p.fy) + static_cast<double>(ddy));
  return p;
}

int TextAdvanceMode() {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1) return 0;
  if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0) return 1;
  if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1) return 2;
  if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0) return 3;
  return 4;
}

namespace {

// The start position: the current point, clamped as every later position.
TextPosition StartPosition() {
  const PathPoint& p = LastPathPoint(CurrentJob().pathState.currentPath);
  auto clamp = [](float v) {
    return v != v ? 0.0f : std::clamp(v, -static_cast<float>(kTextPositionLimit), static_cast<float>(kTextPositionLimit));
  };
  const float fx = clamp(p.x), fy = clamp(p.y);
  return {static_cast<int32_t>(fx), static_cast<int32_t>(fy), fx, fy};
}

// Sets the characters' key, the common front part of both operators.
// `bitmapKeyFollows`: Text on a bitmap font, which sets the key of its own
// right after (the matrix key, which refuses nothing for a bitmap font, is
// not worked out for it).
int TextFrontPart(TextAttributes* a, bool bitmapKeyFollows = false) {
  if (!CollectTextAttributes(a)) return 0;
  if (!CurrentJob().graphicsState.currentFont) return SetXlError(NoCurrentFont, TEXT);
  // An array without storage cannot be walked; the failure is reported.
  if (a->text->count == 0 || !AttrBytes(*a->text)) return SetXlError(IllegalArraySize, TEXT);
  if (bitmapKeyFollows && !IsScalable(CurrentJob().graphicsState.fontKindWord)) return 1;
  return TextCharMatrix(CurrentJob().text.charMatrixKey);
}

int32_t Spacing(const AttributeEntry* e, int i) { return e ? AttrInt(*e, i) : 0; }

// The move point the next operator starts from.
int EndAt(const TextPosition& p) {
  if (!AppendPathPoint(&CurrentJob().pathState.currentPath, {p.fx, p.fy}, PointMove)) return SetXlError(InsufficientMemory, TEXT);
  return 1;
}

// The recorder's paint kind for the operator's glyphs, put back afterwards.
class GlyphPaintScope {
 public:
  GlyphPaintScope() : kind_(CurrentJob().recorder.paintKind) { CurrentJob().recorder.paintKind = kPaintText; }
  ~GlyphPaintScope() { CurrentJob().recorder.paintKind = kind_; }

 private:
  int32_t kind_;
};

bool CharactersVisible() {
  BandClipSource clip{};
  if (!BandClipOfPath(&clip)) return false;  // a clip path without points
  return clip.exterior || !clip.rectangular || (clip.x1 - clip.x0 >= 0.5 && clip.y1 - clip.y0 >= 0.5);
}

// One character of Text; 0 when the operator must end (error set).
int DrawTextCharacter(uint16_t code, bool scalable) {
  // A character is drawn once more after running out of memory, with the
  // engine's memory released, unless an error was pending before it or the
  // page's memory was found exhausted.
  const bool mayRetry = !XlErrorSet() && !CurrentJob().page.MemoryExhausted;
  DrawCharacter(code);
  if (mayRetry && CurrentJob().error.code == InsufficientMemory) {
    ClearXlError();
    ReleaseScalerMemory();
    ResetScalerState();
    if (scalable) SelectSymbolSet(0);
    DrawCharacter(code);
  }
  // Whatever the drawing left in the error state ends the operator: a
  // character that could not be drawn is not reported as printed.
  return XlErrorSet() ? 0 : 1;
}

}  // namespace

int Text() {
  TextAttributes a;
  if (!TextFrontPart(&a, true)) return 0;
  // The records the operator and its character loop use, reached once.
  JobContext& job = CurrentJob();
  TextRecord& text = job.text;
  GraphicsState& gs = job.graphicsState;
  const uint16_t kind = gs.fontKindWord;
  const bool scalable = IsScalable(kind);
  if (!scalable) {
    if (gs.charAngle != 0 || gs.charScaleX != 1 || gs.charScaleY != 1 || gs.charShearX != 0 || gs.charShearY != 0)
      return SetXlError(IllegalFontData, TEXT);
    text.glyphRotation = static_cast<uint8_t>(BitmapGlyphRotation());
    static const float kTurns[4][4] = {{1, 0, 0, 1}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}};
    // A 300-dpi font's glyphs are magnified twice over, a 1200-dpi font's
    // halved: keys of their own.
    const int resolution = BitmapFontResolution(*gs.currentFont);
    const float scale = resolution == 300 ? 2.0f : resolution == 1200 ? 0.5f : 1.0f;
    for (int i = 0; i < 4; ++i) text.charMatrixKey[i] = kTurns[text.glyphRotation][i] * scale;
  }
  PathRecord& path = job.pathState.currentPath;
  if (path.pointCount == 0) return SetXlError(CurrentCursorUndefined, IMAGE);
  if (kind != 0 && kind != 1 && kind != 17 && kind != 33) SelectSymbolSet(0);

  const bool visible = CharactersVisible();
  if (visible && !PrepareBandClip()) return SetXlError(InsufficientMemory, KERNEL);
  GlyphPaintScope paint;
  const ColorState& cs = job.colorState;
  const uint8_t rop = TextEffectiveRop();
  job.recorder.ropWord = CommandWord(kOpRop, rop);
  const bool nullBrush = cs.brushKind == kNullColor;
  const bool draw = visible && !(nullBrush && rop == 0xAA);
  if (draw) {
    if (nullBrush) job.recorder.brushId = kBrushBlack;
    else if (!SetBandBrush(cs.brushKind, cs.brushGray, &cs.brushPattern, 2)) return 0;
  }
  if (!UnsharePath(&path)) return SetXlError(InsufficientMemory, KERNEL);

  TextPosition at = StartPosition();
  const int mode = TextAdvanceMode();
  const bool residentSkipsSpace = kind == 0 || kind == 2 || kind == 4;
  for (int i = 0; i < a.text->count; ++i) {
    const uint16_t code = static_cast<uint16_t>(AttrInt(*a.text, i));
    if (draw && !(residentSkipsSpace && code == 0x20)) {
      text.placement.x = at.x, text.placement.y = at.y;
      text.placement.fx = at.fx, text.placement.fy = at.fy;
      if (!DrawTextCharacter(code, scalable)) return 0;
    }
    at = AdvanceTextPosition(at, mode, Spacing(a.xSpacing, i), Spacing(a.ySpacing, i));
  }
  if (job.bandLists.memory > kBandFlushBytes && !FlushBands(0, job.device.BandCount - 1))
    return SetXlError(InsufficientMemory, KERNEL);
  return EndAt(at);
}

int TextPath() {
  TextAttributes a;
  if (!TextFrontPart(&a)) return 0;
  const uint16_t kind = CurrentJob().graphicsState.fontKindWord;
  if (!IsScalable(kind)) return SetXlError(IllegalFontData, TEXT);
  if (CurrentJob().pathState.currentPath.pointCount == 0) return SetXlError(CurrentCursorUndefined, GE);
  SelectSymbolSet(1);
  if (!UnsharePath(&CurrentJob().pathState.currentPath)) return SetXlError(InsufficientMemory, KERNEL);
  TextPosition at = StartPosition();
  for (int i = 0; i < a.text->count; ++i) {
    const uint16_t code = static_cast<uint16_t>(AttrInt(*a.text, i));
    const bool take = kind == 3 || kind == 11 || ((kind == 2 || kind == 4) && code != 0x20);
    if (take) {
      CurrentJob().text.placement.x = at.x, CurrentJob().text.placement.y = at.y;
      CurrentJob().text.placement.fx = at.fx, CurrentJob().text.placement.fy = at.fy;
      GetScalableGlyph(1, code);
    }
    at = AdvanceTextPosition(at, 4, Spacing(a.xSpacing, i), Spacing(a.ySpacing, i));
  }
  if (!EndAt(at)) return 0;
  // An outline that could not be added does not stop the string, but the
  // operator does not report success over it.
  return XlErrorSet() ? 0 : 1;
}

}  // namespace rm
