#include "base/error_state.h"

#include <cstring>

#include "base/allocator.h"

namespace rm {

ErrorState g_errorState;
WarningList g_warningList;

namespace {

const char* const kErrorNames[kXlErrorCodeCount + 1] = {
    "",
    "CannotReplaceCharacter ",
    "ClipModeMismatch ",
    "ColorSpaceMismatch ",
    "CurrentCursorUndefined ",
    "DataSourceNotClosed ",
    "DataSourceNotOpened ",
    "ExtraData ",
    "FontNameAlreadyExists - ",
    "FontUndefined - ",
    "FontUndefinedNoSubstituteFound - ",
    "FSTMismatch ",
    "IllegalArraySize ",
    "IllegalAttribute ",
    "IllegalAttributeCombination ",
    "IllegalAttributeDataType ",
    "IllegalAttributeValue ",
    "IllegalBitmapResolutionSegment ",
    "IllegalCharacterData ",
    "IllegalDataLength ",
    "IllegalDataValue ",
    "IllegalFontData ",
    "IllegalFontHeaderFields ",
    "IllegalFontSegment ",
    "IllegalGalleyCharacterSegment ",
    "IllegalGlobalTrueTypeSegment ",
    "IllegalNullSegmentSize ",
    "IllegalOperatorSequence ",
    "IllegalStreamHeader ",
    "IllegalTag ",
    "IllegalVerticalTxSegment ",
    "ImagePaletteMismatch ",
    "InternalError ",
    "MaxGSLevelExceeded ",
    "MissingAttribute ",
    "MissingData ",
    "MissingPalette ",
    "MissingRequiredSegment ",
    "NoCurrentFont ",
    "RasterPatternUndefined ",
    "StreamUndefined ",
    "SymbolSetRemapUndefined - ",
    "UnsupportedBinding ",
    "UnsupportedCharacterClass ",
    "UnsupportedCharacterFormat ",
    "UnsupportedClassName ",
    "UnsupportedProtocol ",
    "InsufficientMemory ",
    "UnsupportedCompressedFormat",
    "UndefinedFontNotRemoved - ",
    "InternalFontNotRemoved - ",
    "IllegalMediaSource ",
    "IllegalOrientation ",
    "IllegalMediaSize ",
    "IllegalVerticalExcludeSegment ",
    "substituted for ",
    "InvalidFontResolution",
};

const char* const kSubsystemNames[] = {"KERNEL", "TEXT",    "STATE",    "IMAGE", "VECTOR", "USERSTREAM",
                                       "GSMGR",  "PATMGR", "GE",       "SCANLINE", "PAGE", "JPEG"};

void FreeWarningTexts(WarningEntry& e) {
  if (e.firstText) ModuleFree(e.firstText);
  if (e.secondText) ModuleFree(e.secondText);
  e.firstText = nullptr;
  e.secondText = nullptr;
}

}  // namespace

const char* XlErrorName(uint16_t code) { return code <= kXlErrorCodeCount ? kErrorNames[code] : ""; }

const char* XlSubsystemName(uint8_t subsystem) {
  return subsystem < sizeof(kSubsystemNames) / sizeof(kSubsystemNames[0]) ? kSubsystemNames[subsystem] : "";
}

int SetXlError(uint16_t code, uint8_t subsystem) {
  g_errorState.code = code;
  g_errorState.subsystem = subsystem;
  return 0;
}

int SetXlErrorDetail(uint16_t code, uint8_t subsystem, uint8_t detailCode, const void* detailPointer,
                     uint16_t detailValue, const void* secondDetailPointer, uint16_t detailLength) {
  g_errorState.code = code;
  g_errorState.subsystem = subsystem;
  g_errorState.detailCode = detailCode;
  g_errorState.detailPointer = detailPointer;
  g_errorState.detailValue = detailValue;
  g_errorState.secondDetailPointer = secondDetailPointer;
  g_errorState.detailLength = detailLength;
  return detailLength;
}

namespace {
uint8_t* g_ownedDetailText = nullptr;
void FreeOwnedDetailText() {
  if (g_ownedDetailText) ModuleFree(g_ownedDetailText);
  g_ownedDetailText = nullptr;
}
}  // namespace

int SetXlErrorText(uint16_t code, uint8_t subsystem, uint8_t* text, uint16_t length) {
  FreeOwnedDetailText();
  g_ownedDetailText = text;
  SetXlErrorDetail(code, subsystem, 0, text, 0, nullptr, text ? length : 0);
  return 0;
}

void ClearXlError() {
  FreeOwnedDetailText();
  std::memset(&g_errorState, 0, sizeof g_errorState);
}

void AddXlWarning(uint16_t code, uint8_t* firstText, uint16_t firstLength, uint8_t* secondText,
                  uint16_t secondLength) {
  WarningEntry* slot = nullptr;
  if (code != FontSubstituted) {
    for (int i = 0; i < g_warningList.count; ++i) {
      if (g_warningList.entries[i].code == code) {
        slot = &g_warningList.entries[i];
        FreeWarningTexts(*slot);
        break;
      }
    }
  }
  if (!slot) {
    if (g_warningList.count >= kWarningCapacity) {
      // A full page of warnings: the newcomer is dropped, its texts with it.
      if (firstText) ModuleFree(firstText);
      if (secondText) ModuleFree(secondText);
      return;
    }
    slot = &g_warningList.entries[g_warningList.count++];
  }
  slot->code = code;
  slot->firstText = firstText;
  slot->firstLength = firstLength;
  slot->secondText = secondText;
  slot->secondLength = secondLength;
}

void ClearXlWarnings() {
  for (int i = 0; i < g_warningList.count; ++i) FreeWarningTexts(g_warningList.entries[i]);
  g_warningList.count = 0;
}

}  // namespace rm
