// The operators that only set fields of the graphics state.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/attributes.h"
#include "core/error_state.h"
#include "core/operators.h"
#include "graphics/graphics_state.h"

namespace rm {
namespace {

// The one attribute of a simple state operator: none at all gives
// MissingAttribute, another id IllegalAttribute (both KERNEL), a type outside
// the rule IllegalAttributeDataType in the rule's subsystem. Returns the entry
// nearest the front of the list, or null with the error set.
const AttributeEntry* OneAttribute(const AttrRule& rule) {
  if (AttributeCount == 0) {
    SetXlError(MissingAttribute, KERNEL);
    return nullptr;
  }
  const AttributeEntry* found = nullptr;
  if (!CollectAttributes({rule}, &found)) return nullptr;
  return found;
}

// A ubyte mode of at most `max`; larger values give IllegalAttributeValue.
const AttributeEntry* ModeAttribute(uint8_t id, int max, uint8_t valueSubsystem) {
  const AttributeEntry* e = OneAttribute({id, {kUByte}, KERNEL});
  if (!e) return nullptr;
  if (AttrInt(*e) > max) {
    SetXlError(IllegalAttributeValue, valueSubsystem);
    return nullptr;
  }
  return e;
}

// Moves the code to the end of the character-transform order list.
void NoteCharTransform(uint8_t code) {
  uint8_t* order = g_graphicsState.charTransformOrder;
  uint8_t kept[4] = {};
  int n = 0;
  for (int i = 0; i < 3 && order[i]; ++i)
    if (order[i] != code) kept[n++] = order[i];
  kept[n] = code;
  std::memcpy(order, kept, sizeof kept);
}

// Both components of a pair as floats; refuses values that are not finite.
bool FinitePair(const AttributeEntry& e, float* x, float* y) {
  const double vx = AttrNumber(e, 0), vy = AttrNumber(e, 1);
  if (!std::isfinite(vx) || !std::isfinite(vy)) return false;
  *x = static_cast<float>(vx);
  *y = static_cast<float>(vy);
  return true;
}

}  // namespace

int SetLineCap() {
  const AttributeEntry* e = ModeAttribute(aLineCapStyle, 3, STATE);
  if (!e) return 0;
  g_graphicsState.lineCap = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

int SetLineJoin() {
  const AttributeEntry* e = ModeAttribute(aLineJoinStyle, 3, STATE);
  if (!e) return 0;
  g_graphicsState.lineJoin = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

int SetMiterLimit() {
  const AttributeEntry* e = OneAttribute({aMiterLength, {kUByte, kUInt16}, TEXT});
  if (!e) return 0;
  const uint16_t v = static_cast<uint16_t>(AttrInt(*e));
  g_graphicsState.miterLimit = v == 0 ? 10 : v;
  return 1;
}

int SetPenWidth() {
  const AttributeEntry* e = OneAttribute({aPenWidth, {kUByte, kUInt16}, KERNEL});
  if (!e) return 0;
  g_graphicsState.penWidth = static_cast<uint16_t>(AttrInt(*e));
  return 1;
}

int SetFillMode() {
  const AttributeEntry* e = ModeAttribute(aFillMode, 1, STATE);
  if (!e) return 0;
  g_graphicsState.fillMode = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

int SetClipMode() {
  const AttributeEntry* e = ModeAttribute(aClipMode, 1, STATE);
  if (!e) return 0;
  g_graphicsState.clipMode = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

int SetCharAttributes() {
  const AttributeEntry* e = ModeAttribute(aWritingMode, 1, TEXT);
  if (!e) return 0;
  g_graphicsState.writingMode = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

int SetCharAngle() {
  const AttributeEntry* e = OneAttribute({aCharAngle, {kUInt16, kSInt16, kReal32}, KERNEL});
  if (!e) return 0;
  const double angle = AttrNumber(*e);
  // Written so that NaN fails too.
  if (!(angle >= -360 && angle <= 360)) return SetXlError(IllegalAttributeValue, TEXT);
  g_graphicsState.charAngle = static_cast<float>(angle);
  NoteCharTransform(kCharAngleCode);
  return 1;
}

int SetCharScale() {
  const AttributeEntry* e = OneAttribute({aCharScale, {kUByteXy, kUInt16Xy, kReal32Xy}, TEXT});
  if (!e) return 0;
  float x, y;
  if (!FinitePair(*e, &x, &y)) return SetXlError(IllegalAttributeValue, TEXT);
  g_graphicsState.charScaleX = x;
  g_graphicsState.charScaleY = y;
  NoteCharTransform(kCharScaleCode);
  return 1;
}

int SetCharShear() {
  const AttributeEntry* e = OneAttribute({aCharShear, {kUByteXy, kUInt16Xy, kSInt16Xy, kReal32Xy}, TEXT});
  if (!e) return 0;
  float x, y;
  if (!FinitePair(*e, &x, &y)) return SetXlError(IllegalAttributeValue, TEXT);
  g_graphicsState.charShearX = x;
  g_graphicsState.charShearY = y;
  NoteCharTransform(kCharShearCode);
  return 1;
}

int SetCharBoldValue() {
  const AttributeEntry* e = OneAttribute({aCharBoldValue, {kReal32}, TEXT});
  if (!e) return 0;
  const double v = AttrNumber(*e);
  if (!std::isfinite(v)) return SetXlError(IllegalAttributeValue, TEXT);
  g_graphicsState.charBoldValue = static_cast<float>(v);
  return 1;
}

int SetCharSubMode() {
  const AttributeEntry* e = OneAttribute({aCharSubModeArray, {kUByteArray}, TEXT});
  if (!e) return 0;
  if (e->count == 0) return SetXlError(IllegalArraySize, TEXT);
  if (e->count > 1) return SetXlError(IllegalAttributeValue, TEXT);
  g_graphicsState.charSubMode = AttrBytes(*e)[0];
  return 1;
}

int SetROP() {
  const AttributeEntry* e = OneAttribute({aROP3, {kUByte}, KERNEL});
  if (!e) return 0;
  g_graphicsState.rop3 = static_cast<uint8_t>(AttrInt(*e));
  UpdateEffectiveRop();
  return 1;
}

int SetSourceTxMode() {
  const AttributeEntry* e = ModeAttribute(aTxMode, 1, STATE);
  if (!e) return 0;
  g_graphicsState.sourceTxMode = static_cast<uint8_t>(AttrInt(*e));
  UpdateEffectiveRop();
  return 1;
}

int SetPaintTxMode() {
  const AttributeEntry* e = ModeAttribute(aTxMode, 1, STATE);
  if (!e) return 0;
  g_graphicsState.paintTxMode = static_cast<uint8_t>(AttrInt(*e));
  UpdateEffectiveRop();
  return 1;
}

int Comment() {
  const AttributeEntry* e = nullptr;
  return CollectAttributes({{aCommentData, {kUByteArray, kUInt16Array}, KERNEL}}, &e);
}

}  // namespace rm
