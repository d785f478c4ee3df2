// The operators that only set fields of the graphics state.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "base/error_state.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "stream/attributes.h"

namespace rm {
namespace {

// The one attribute of a simple state operator: none at all gives
// MissingAttribute, another id IllegalAttribute (both KERNEL), a type outside
// the rule IllegalAttributeDataType in the rule's subsystem. Returns the entry
// nearest the front of the list, or null with the error set.
const AttributeEntry* OneAttribute(const AttrRule& rule) {
  if (CurrentJob().attributes.AttributeCount == 0) {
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

// Stores a ubyte mode of at most `max` into a field of the graphics state.
int StoreMode(uint8_t GraphicsState::*field, uint8_t id, int max, uint8_t valueSubsystem) {
  const AttributeEntry* e = ModeAttribute(id, max, valueSubsystem);
  if (!e) return 0;
  CurrentJob().graphicsState.*field = static_cast<uint8_t>(AttrInt(*e));
  return 1;
}

// Moves the code to the end of the character-transform order list.
void NoteCharTransform(uint8_t code) {
  uint8_t* order = CurrentJob().graphicsState.charTransformOrder;
  uint8_t kept[4] = {};
  int n = 0;
  for (int i = 0; i < 3 && order[i]; ++i)
    if (order[i] != code) kept[n++] = order[i];
  kept[n] = code;
  std::memcpy(order, kept, sizeof kept);
}

// A character scale or shear: both components finite, stored as floats,
// and the code noted in the character-transform order.
int StoreCharPair(const AttrRule& rule, float GraphicsState::*x, float GraphicsState::*y, uint8_t code) {
  const AttributeEntry* e = OneAttribute(rule);
  if (!e) return 0;
  const double vx = AttrNumber(*e, 0), vy = AttrNumber(*e, 1);
  if (!std::isfinite(vx) || !std::isfinite(vy)) return SetXlError(IllegalAttributeValue, TEXT);
  CurrentJob().graphicsState.*x = static_cast<float>(vx);
  CurrentJob().graphicsState.*y = static_cast<float>(vy);
  NoteCharTransform(code);
  return 1;
}

}  // namespace

int SetLineCap() { return StoreMode(&GraphicsState::lineCap, aLineCapStyle, 3, STATE); }

int SetLineJoin() { return StoreMode(&GraphicsState::lineJoin, aLineJoinStyle, 3, STATE); }

int SetMiterLimit() {
  const AttributeEntry* e = OneAttribute({aMiterLength, {kUByte, kUInt16}, TEXT});
  if (!e) return 0;
  const uint16_t v = static_cast<uint16_t>(AttrInt(*e));
  CurrentJob().graphicsState.miterLimit = v == 0 ? 10 : v;
  return 1;
}

int SetPenWidth() {
  const AttributeEntry* e = OneAttribute({aPenWidth, {kUByte, kUInt16}, KERNEL});
  if (!e) return 0;
  CurrentJob().graphicsState.penWidth = static_cast<uint16_t>(AttrInt(*e));
  return 1;
}

int SetFillMode() { return StoreMode(&GraphicsState::fillMode, aFillMode, 1, STATE); }

int SetClipMode() { return StoreMode(&GraphicsState::clipMode, aClipMode, 1, STATE); }

int SetCharAttributes() { return StoreMode(&GraphicsState::writingMode, aWritingMode, 1, TEXT); }

int SetCharAngle() {
  const AttributeEntry* e = OneAttribute({aCharAngle, {kUInt16, kSInt16, kReal32}, KERNEL});
  if (!e) return 0;
  const double angle = AttrNumber(*e);
  // Written so that NaN fails too.
  if (!(angle >= -360 && angle <= 360)) return SetXlError(IllegalAttributeValue, TEXT);
  CurrentJob().graphicsState.charAngle = static_cast<float>(angle);
  NoteCharTransform(kCharAngleCode);
  return 1;
}

int SetCharScale() {
  return StoreCharPair({aCharScale, {kUByteXy, kUInt16Xy, kReal32Xy}, TEXT}, &GraphicsState::charScaleX,
                       &GraphicsState::charScaleY, kCharScaleCode);
}

int SetCharShear() {
  return StoreCharPair({aCharShear, {kUByteXy, kUInt16Xy, kSInt16Xy, kReal32Xy}, TEXT}, &GraphicsState::charShearX,
                       &GraphicsState::charShearY, kCharShearCode);
}

int SetCharBoldValue() {
  const AttributeEntry* e = OneAttribute({aCharBoldValue, {kReal32}, TEXT});
  if (!e) return 0;
  const double v = AttrNumber(*e);
  if (!std::isfinite(v)) return SetXlError(IllegalAttributeValue, TEXT);
  CurrentJob().graphicsState.charBoldValue = static_cast<float>(v);
  return 1;
}

int SetCharSubMode() {
  const AttributeEntry* e = OneAttribute({aCharSubModeArray, {kUByteArray}, TEXT});
  if (!e) return 0;
  if (e->count == 0) return SetXlError(IllegalArraySize, TEXT);
  if (e->count > 1) return SetXlError(IllegalAttributeValue, TEXT);
  CurrentJob().graphicsState.charSubMode = AttrBytes(*e)[0];
  return 1;
}

int SetROP() {
  const AttributeEntry* e = OneAttribute({aROP3, {kUByte}, KERNEL});
  if (!e) return 0;
  CurrentJob().graphicsState.rop3 = static_cast<uint8_t>(AttrInt(*e));
  UpdateEffectiveRop();
  return 1;
}

int SetSourceTxMode() {
  if (!StoreMode(&GraphicsState::sourceTxMode, aTxMode, 1, STATE)) return 0;
  UpdateEffectiveRop();
  return 1;
}

int SetPaintTxMode() {
  if (!StoreMode(&GraphicsState::paintTxMode, aTxMode, 1, STATE)) return 0;
  UpdateEffectiveRop();
  return 1;
}

int Comment() {
  const AttributeEntry* e = nullptr;
  return CollectAttributes({{aCommentData, {kUByteArray, kUInt16Array}, KERNEL}}, &e);
}

}  // namespace rm
