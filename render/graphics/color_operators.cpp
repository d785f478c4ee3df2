// SetColorSpace, SetPenSource and SetBrushSource.
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/color_state.h"
#include "graphics/color_state_p.h"
#include "graphics/graphics_inputs.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "stream/attributes.h"

namespace rm {

namespace {

// Turns the colour attributes of three operators into gray bytes kept in the job's ColorState.
// SetColorSpace converts a palette to grays in a local buffer, hands them to ReplacePalette and
// stores the space only once that has succeeded. The pen and brush operators share one body, which
// works out a gray, a kind and a pattern, then stores them with a copy of the halftone in force. A
// colour is judged by the space set before it, so the order of the operators matters. Checks and
// allocations come before the first write to the fields, so a refused call leaves them as they
// were.
constexpr uint32_t kMaxPaletteEntries = 256;

// With a palette set, colorSpace reads kIndexedSpace, so colours are checked against the space the
// entries were given in: a gray palette still lets a gray level through.
int BaseSpace() {
  const ColorState& cs = CurrentJob().colorState;
  return cs.colorSpace == kIndexedSpace ? cs.paletteBase : cs.colorSpace;
}

// The palette's gray bytes from PaletteData in the base space.
uint32_t ConvertPalette(const uint8_t* data, uint32_t entries, int base, uint8_t* gray) {
  // The data must hold one byte per entry in the gray space and three in the others; the caller
  // derives the entry count that way.
  for (uint32_t i = 0; i < entries; ++i) {
    if (base == kGraySpace) {
      gray[i] = data[i];
      continue;
    }
    // Percent entries also take three bytes though one is read: 50, 9, 9 gives 255 - 127 = 128.
    // Inverted blue 0, 0, 255 gives 255 - 28 = 227.
    const uint8_t* rgb = data + 3 * i;
    if (base == kInvertedRgbSpace)
      gray[i] = static_cast<uint8_t>(255 - RgbToGray(rgb[0], rgb[1], rgb[2]));
    else if (base == kPercentSpace)
      gray[i] = static_cast<uint8_t>(255 - PercentToGray(rgb[0]));  // as a pen of that first component
    else
      gray[i] = RgbToGray(rgb[0], rgb[1], rgb[2]);
  }
  return entries;
}

// --- pen and brush ---

// A real component: not finite counts as 0, outside 0..1 is refused.
int UnitComponent(const AttributeEntry& e, int index, float* out) {
  float v = static_cast<float>(AttrNumber(e, index));
  // NaN compares false with both bounds and would slip through the range check below. Infinities
  // become 0 here too instead of being refused.
  if (!std::isfinite(v)) v = 0;
  if (v < 0.0f || v > 1.0f) return SetXlError(IllegalAttributeValue, KERNEL);
  *out = v;
  return 1;
}

// Needs a value in 0..1. The fraction is cut, not rounded: 0.5 gives 127.
uint8_t Truncated255(float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f)); }

// Needs exactly one of the two entries to be non-null. The gray is written only on success.
int GrayOfColor(const AttributeEntry* rgb, const AttributeEntry* grayLevel, uint8_t* gray) {
  if (rgb && rgb->count != 3) return SetXlError(IllegalDataLength, KERNEL);
  // RGB colours need exactly kRgbSpace; kSrgbSpace is refused although primaries use the same
  // weights there.
  if (BaseSpace() != (grayLevel ? kGraySpace : kRgbSpace)) return SetXlError(ColorSpaceMismatch, STATE);
  if (grayLevel) {
    if (grayLevel->type == kUByte) {
      *gray = static_cast<uint8_t>(AttrInt(*grayLevel));
      return 1;
    }
    float v = 0;
    if (!UnitComponent(*grayLevel, 0, &v)) return 0;
    *gray = Truncated255(v);
    return 1;
  }
  // The count of 3 was checked above, so the three reads stay inside the array. Bytes are scaled
  // by RgbToGray; reals are already in 0..1.
  if (rgb->type == kUByteArray) {
    const uint8_t* c = AttrBytes(*rgb);
    *gray = RgbToGray(c[0], c[1], c[2]);
    return 1;
  }
  float c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i)
    if (!UnitComponent(*rgb, i, &c[i])) return 0;
  *gray = GrayOfUnitRgb(c[0], c[1], c[2]);
  return 1;
}

// The caller has refused arrays of four or more components, which is what keeps the loop inside
// c[3].
int GrayOfPrimary(const AttributeEntry& array, const AttributeEntry& depth, uint8_t* gray) {
  if (AttrInt(depth) != e8Bit) return SetXlError(IllegalAttributeValue, STATE);
  const int base = BaseSpace();
  if (base == kInvertedRgbSpace) return SetXlError(IllegalAttributeValue, KERNEL);
  const int n = array.count;
  const bool bytes = array.type == kUByteArray;
  // Components as read: bytes as they are, floats checked (only the first in a gray space).
  float c[3] = {0, 0, 0};
  // Further components in a gray space are not even checked: reals 0.5, 7, 9 give 127 rather than
  // a refusal.
  for (int i = 0; i < n && (i == 0 || base != kGraySpace); ++i) {
    if (bytes)
      c[i] = static_cast<float>(AttrBytes(array)[i]);
    else if (!UnitComponent(array, i, &c[i]))
      return 0;
  }
  // An empty array has its own gray per space, not that of a zero component: in the gray space it
  // gives 14, a zero byte gives 0.
  if (n == 0) {
    *gray = base == kGraySpace ? 14 : base == kPercentSpace ? 219 : 6;
    return 1;
  }
  // A lone component in the RGB-like spaces is weighted 0.3 and raised by 8: byte 100 gives 38,
  // real 1 gives 84.5, cut to 84.
  if (base == kGraySpace) {
    *gray = bytes ? static_cast<uint8_t>(c[0]) : Truncated255(c[0]);
  } else if (base == kPercentSpace) {
    // A real is scaled to a byte before the percent rule: 0.2 becomes 51, PercentToGray makes that
    // 130, and the result is 125.
    const uint8_t b = bytes ? static_cast<uint8_t>(c[0]) : Truncated255(c[0]);
    *gray = static_cast<uint8_t>(255 - PercentToGray(b));
  } else if (n == 1) {
    *gray = bytes ? static_cast<uint8_t>(static_cast<int>((0.3f * c[0] + 8.0f) / 255.0f * 255.0f))
                  : Truncated255(0.3f * c[0] + 8.0f / 255.0f);
  } else {
    // Two components: the missing blue counts as 0.
    *gray = bytes ? RgbToGray(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[2]))
                  : GrayOfUnitRgb(c[0], c[1], c[2]);
  }
  return 1;
}

// One of the two coefficient pairs must vanish: b and c for an upright or half-turned page, a and
// d for a quarter turn. The tolerance absorbs rounding.
bool AxisAligned() {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  return (std::fabs(t.a) <= 1e-4f && std::fabs(t.d) <= 1e-4f) || (std::fabs(t.b) <= 1e-4f && std::fabs(t.c) <= 1e-4f);
}

// References into the live ColorState let StoreSource write either pen or brush. They are filled
// by position, so the member order must match both initialisers below.
struct SourceFields {
  uint8_t& gray;
  int32_t& kind;
  PatternReference& pattern;
  DitherSelection*& selection;
  int32_t& deviceHalftone;
  DitherMatrix& matrix;
  DitherDescriptor& descriptor;
};

// Stores the new pen or brush with the halftone in force now.
int StoreSource(SourceFields f, uint8_t gray, int32_t kind, const PatternReference& pattern) {
  ColorState& cs = CurrentJob().colorState;
  DitherMatrix matrix = cs.matrix;
  // The copy starts with no sharers; SaveColorState counts them later.
  matrix.refCount = 0;
  // The data is duplicated because the three matrices are released separately; a shared pointer
  // would be freed twice.
  if (!cs.deviceHalftone && cs.matrix.data) {
    const uint32_t bytes = cs.matrix.width * cs.matrix.height;
    matrix.data = static_cast<uint8_t*>(ModuleAlloc(bytes));
    if (!matrix.data) return SetXlError(InsufficientMemory, KERNEL);
    std::memcpy(matrix.data, cs.matrix.data, bytes);
  }
  f.gray = gray;
  f.kind = kind;
  f.pattern = pattern;
  // The old selection and matrix are released under the old device flag, so both steps must
  // precede its overwrite.
  if (!f.deviceHalftone) ReleaseDitherSelection(f.selection);
  ReleaseMatrix(f.matrix, f.deviceHalftone != 0);
  f.deviceHalftone = cs.deviceHalftone;
  f.selection = cs.deviceHalftone ? nullptr : cs.selection;
  // A count of 0 already means one holder, so the pen or brush adds itself to the one in
  // cs.selection.
  if (f.selection) ++f.selection->refCount;
  f.matrix = matrix;
  f.descriptor = cs.descriptor0;
  return 1;
}

int SetPenOrBrushSource(bool pen) {
  const uint8_t nullId = pen ? aNullPen : aNullBrush;
  // Slots follow the order of the list below, and the bits of present follow the same order.
  const AttributeEntry* f[8];
  if (!CollectAttributes({{aRGBColor, {kUByteArray, kReal32Array}, KERNEL},
                          {aGrayLevel, {kUByte, kReal32}, KERNEL},
                          {nullId, {kUByte}, KERNEL},
                          {aPatternSelectID, {kSInt16}, KERNEL},
                          {aPatternOrigin, {kSInt16Xy}, KERNEL},
                          {aNewDestinationSize, {kUInt16Xy}, KERNEL},
                          {aPrimaryArray, {kUByteArray, kReal32Array}, KERNEL},
                          {aPrimaryDepth, {kUByte}, KERNEL}},
                         f))
    return 0;
  const AttributeEntry *rgb = f[0], *grayLevel = f[1], *none = f[2], *patternId = f[3], *origin = f[4],
                       *size = f[5], *primary = f[6], *depth = f[7];
  unsigned present = 0;
  for (int i = 0; i < 8; ++i)
    if (f[i]) present |= 1u << i;
  const bool colour = present == 1u || present == 2u;
  const bool nullSource = present == 4u;
  // The pattern id (8) is required, origin (16) and size (32) are optional; an origin alone is
  // refused.
  const bool pattern = patternId && (present & ~(8u | 16u | 32u)) == 0;
  const bool primaryColour = present == (64u | 128u);
  if (!colour && !nullSource && !pattern && !primaryColour) return SetXlError(IllegalAttributeCombination, KERNEL);
  if (primary && primary->count >= 4) return SetXlError(IllegalAttributeValue, KERNEL);

  // A null or pattern source keeps the gray set earlier.
  uint8_t gray = pen ? CurrentJob().colorState.penGray : CurrentJob().colorState.brushGray;
  int32_t kind = kSolidGray;
  PatternReference reference = {};
  if (nullSource) {
    if (AttrInt(*none) != 0) return SetXlError(IllegalAttributeValue, STATE);
    kind = kNullColor;
  } else if (colour) {
    if (!GrayOfColor(rgb, grayLevel, &gray)) return 0;
  } else if (primaryColour) {
    if (!GrayOfPrimary(*primary, *depth, &gray)) return 0;
  } else {
    // Checked before the lookup, so on a skewed page even an undefined pattern reports this error.
    if (!AxisAligned()) return SetXlErrorDetail(InternalError, IMAGE, 22, nullptr, 0, nullptr, 0);
    if (!CurrentJob().graphicsInputs.selectPatternSource(static_cast<int16_t>(AttrInt(*patternId)), pen, origin, size, &reference)) return 0;
    kind = kPatternColor;
  }
  ColorState& cs = CurrentJob().colorState;
  if (pen)
    return StoreSource({cs.penGray, cs.penKind, cs.penPattern, cs.penSelection, cs.penDeviceHalftone, cs.penMatrix,
                        cs.descriptor1},
                       gray, kind, reference);
  if (!StoreSource({cs.brushGray, cs.brushKind, cs.brushPattern, cs.brushSelection, cs.brushDeviceHalftone,
                    cs.brushMatrix, cs.descriptor2},
                   gray, kind, reference))
    return 0;
  // Must follow the store, since the new brush kind takes part in the ROP. The pen has no part in
  // it.
  UpdateEffectiveRop();
  return 1;
}

}  // namespace

int SetColorSpace() {
  if (CurrentJob().attributes.AttributeCount == 0) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* f[8];
  if (!CollectAttributes({{aColorSpace, {kUByte}, KERNEL},
                          {aPaletteDepth, {kUByte}, KERNEL},
                          {aPaletteData, {kUByteArray}, KERNEL},
                          {aColorimetricColorSpace, {kUByte}, KERNEL},
                          {aXYChromaticities, {kReal32Array}, KERNEL},
                          {aWhitePointReference, {kReal32Array}, KERNEL},
                          {aCRGBMinMax, {kReal32Array}, KERNEL},
                          {aGammaGain, {kReal32Array}, KERNEL}},
                         f))
    return 0;
  const AttributeEntry *space = f[0], *depth = f[1], *data = f[2], *colorimetric = f[3];
  // Lengths in slot order from f[4]: chromaticities, white point, min-max, gamma.
  static constexpr uint16_t kArrayLength[4] = {6, 2, 6, 6};
  int colorimetricCount = colorimetric ? 1 : 0;
  for (int i = 0; i < 4; ++i) {
    if (!f[4 + i]) continue;
    if (f[4 + i]->count != kArrayLength[i]) return SetXlError(IllegalArraySize, KERNEL);
    ++colorimetricCount;
  }
  // The colorimetric five come together, and never with ColorSpace.
  if ((colorimetricCount > 0 && colorimetricCount < 5) || (colorimetricCount == 5 && space))
    return SetXlError(MissingAttribute, STATE);
  const AttributeEntry* spaceValue = space ? space : colorimetricCount == 5 ? colorimetric : nullptr;
  int base = 0;
  if (spaceValue) {
    base = AttrInt(*spaceValue);
    // Code 7, kIndexedSpace, cannot be asked for; it results from a palette.
    if (base == 0 || base > 6) return SetXlError(IllegalAttributeValue, STATE);
    if (space && base == kCrgbSpace) return SetXlErrorDetail(InternalError, KERNEL, 121, nullptr, 0, nullptr, 0);
  }
  const bool palette = depth && data;
  if (!spaceValue || (!palette && (depth || data))) return SetXlError(IllegalAttributeCombination, KERNEL);

  // Left unset without a palette, when ReplacePalette gets 0 entries and reads nothing.
  uint8_t gray[kMaxPaletteEntries];
  uint32_t entries = 0;
  int32_t whole = 1;
  if (palette) {
    if (AttrInt(*depth) != e8Bit) return SetXlError(IllegalAttributeValue, STATE);
    const uint32_t length = data->count;
    if (length > 0) {
      uint32_t n = length;
      if (base != kGraySpace) {
        if (length < 3) return SetXlErrorDetail(InternalError, GSMGR, 137, nullptr, 0, nullptr, 0);
        if (length % 3 != 0) return SetXlError(IllegalArraySize, GSMGR);
        n = length / 3;
      }
      // The limit counts entries, not bytes: 900 RGB bytes are 300 entries, of which the first 256
      // stay.
      if (n > kMaxPaletteEntries) {
        n = kMaxPaletteEntries;
        whole = 0;
      }
      entries = ConvertPalette(AttrBytes(*data), n, base, gray);
    }
  }
  // Also called with no entries, to let go of the old palette. It is the last step that can fail,
  // so the space fields are written after it.
  if (!ReplacePalette(gray, entries)) return SetXlError(InsufficientMemory, KERNEL);
  ColorState& cs = CurrentJob().colorState;
  cs.plainColorSpace = space ? 1 : 0;
  cs.paletteWhole = whole;
  if (entries) {
    cs.colorSpace = kIndexedSpace;
    cs.paletteBase = base;
  } else {
    cs.colorSpace = base;
  }
  return 1;
}

int SetPenSource() { return SetPenOrBrushSource(true); }
int SetBrushSource() { return SetPenOrBrushSource(false); }

}  // namespace rm
