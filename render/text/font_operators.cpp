// SetFont and RemoveFont.
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "graphics/graphics_state.h"
#include "stream/attributes.h"
#include "text/font_store.h"
#include "text/text_operators.h"
#include "text/text_record.h"

namespace rm {
namespace {

// A copy of the 16 characters of a resident name, for warning texts.
uint8_t* ResidentNameText(const FontRecord& font, uint16_t* outLength) {
  return FontNameText(font.name, font.nameType, font.nameLength, outLength);
}

void Select(FontRecord* font, uint16_t symbolSet, float charSize) {
  CurrentJob().graphicsState.currentFont = font;
  CurrentJob().graphicsState.currentSymbolSet = symbolSet;
  CurrentJob().graphicsState.fontKindWord = static_cast<uint16_t>(font->flags & 0xFFFF);
  CurrentJob().graphicsState.charSize = charSize;
}

}  // namespace

int SetFont() {
  const AttributeEntry* found[3] = {};
  if (!CollectAttributes({{aCharSize, {kUByte, kUInt16, kReal32}, KERNEL},
                          {aFontName, {kUByteArray, kUInt16Array}, KERNEL},
                          {aSymbolSet, {kUInt16}, KERNEL}},
                         found))
    return 0;
  if (!found[0] || !found[1] || !found[2]) return SetXlError(MissingAttribute, KERNEL);
  const float charSize = static_cast<float>(AttrNumber(*found[0]));
  if (charSize == 0 || !std::isfinite(charSize)) return SetXlError(IllegalAttributeValue, TEXT);
  const FontName name = FontNameOf(*found[1]);
  const uint16_t symbolSet = static_cast<uint16_t>(AttrInt(*found[2]));

  FontRecord* font = FindFont(name.type, name.length, name.elements);
  // A downloaded font is in the list from BeginFontHeader on, but until
  // EndFontHeader has completed its header it has no header block: its
  // mapping, kind and characters are not known, and the scaler would take
  // it for a resident face. For selection it is not there.
  if (font && (font->flags & kFontDownloaded) && !font->fontData) font = nullptr;
  if (font) {
    if (!FontSupportsSymbolSet(*font, symbolSet)) {
      uint16_t length = 0;
      uint8_t* text = SymbolSetText(*font, symbolSet, &length);
      return SetXlErrorText(SymbolSetRemapUndefined, TEXT, text, length);
    }
    Select(font, symbolSet, charSize);
    return 1;
  }
  if (SymbolSetIndex(symbolSet) == kUnknownSymbolSetRow) {
    uint16_t length = 0;
    uint8_t* text = FontNameBytes(name.elements, name.type, name.length, &length);
    return SetXlErrorText(FontUndefinedNoSubstituteFound, TEXT, text, length);
  }
  FontRecord* substitute = symbolSet == kWingdingsSymbolSet ? CurrentJob().text.wingdingsSubstitute
                           : symbolSet == kSymbolFontSet    ? CurrentJob().text.symbolSubstitute
                                                            : CurrentJob().text.courierSubstitute;
  if (!substitute) {
    // The resident records could not all be built: nothing to stand in.
    uint16_t length = 0;
    uint8_t* text = FontNameBytes(name.elements, name.type, name.length, &length);
    return SetXlErrorText(FontUndefinedNoSubstituteFound, TEXT, text, length);
  }
  uint16_t firstLength = 0, secondLength = 0;
  uint8_t* first = ResidentNameText(*substitute, &firstLength);
  uint8_t* second = FontNameText(name.elements, name.type, name.length, &secondLength);
  AddXlWarning(FontSubstituted, first, firstLength, second, secondLength);
  Select(substitute, symbolSet, charSize);
  return 1;
}

int RemoveFont() {
  const AttributeEntry* found[1] = {};
  if (!CollectAttributes({{aFontName, {kUByteArray, kUInt16Array}, KERNEL}}, found)) return 0;
  if (!found[0]) return SetXlError(MissingAttribute, KERNEL);
  const FontName name = FontNameOf(*found[0]);
  FontRecord* font = FindFont(name.type, name.length, name.elements);
  if (font && (font->flags & kFontDownloaded)) {
    DeleteFont(font);  // the live state and every saved level lose it too
    return 1;
  }
  uint16_t length = 0;
  uint8_t* text = FontNameBytes(name.elements, name.type, name.length, &length);
  AddXlWarning(font ? InternalFontNotRemoved : UndefinedFontNotRemoved, text, length, nullptr, 0);
  return 1;
}

}  // namespace rm
