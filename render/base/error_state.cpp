/*
 * Keeps the current job's one error record and its bounded warning list, and turns codes into
 * printable names. The setters overwrite fields of CurrentJob().error in place, so the latest
 * failure wins, while errorText beside it holds the one detail text the job owns. Warnings go into
 * a fixed array whose first count entries are live, and a text handed in is either stored in an
 * entry or freed at once.
 */
#include "base/error_state.h"

#include <cstring>

#include "base/allocator.h"

namespace rm {

namespace {

// The code is the index, so the order must follow XlErrorCode: code 29 reads "IllegalTag ". Slot 0
// stands for NoError.
const char* const ErrorNameTable[kXlErrorCodeCount + 1] = {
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

// Nulls both pointers after freeing, so a second pass over the same entry frees nothing twice.
void FreeWarningTexts(WarningEntry& e) {
  if (e.firstText) ModuleFree(e.firstText);
  if (e.secondText) ModuleFree(e.secondText);
  e.firstText = nullptr;
  e.secondText = nullptr;
}

}  // namespace

const char* XlErrorName(uint16_t code) { return code <= kXlErrorCodeCount ? ErrorNameTable[code] : ""; }

// The bound comes from the table itself: its 12 entries accept 0 to 11.
const char* XlSubsystemName(uint8_t subsystem) {
  return subsystem < sizeof(kSubsystemNames) / sizeof(kSubsystemNames[0]) ? kSubsystemNames[subsystem] : "";
}

int SetXlError(uint16_t code, uint8_t subsystem) {
  ErrorState& e = CurrentJob().error;
  e.code = code;
  e.subsystem = subsystem;
  return 0;
}


// Overwrites every detail field but leaves both operator positions and errorText alone. The return
// value is detailLength, so it is 0 only when that length is.
int SetXlErrorDetail(uint16_t code, uint8_t subsystem, uint8_t detailCode, const void* detailPointer,
                     uint16_t detailValue, const void* secondDetailPointer, uint16_t detailLength) {
  ErrorState& e = CurrentJob().error;
  e.code = code;
  e.subsystem = subsystem;
  e.detailCode = detailCode;
  e.detailPointer = detailPointer;
  e.detailValue = detailValue;
  e.secondDetailPointer = secondDetailPointer;
  e.detailLength = detailLength;
  return detailLength;
}

namespace {
void FreeOwnedDetailText() {
  uint8_t*& text = CurrentJob().errorText;
  if (text) ModuleFree(text);
  text = nullptr;
}
}  // namespace

// Frees the held text before storing the new one, so text must not be the block already held.
// detailPointer then aliases errorText, and the explicit 0 hides the length that SetXlErrorDetail
// returns.
int SetXlErrorText(uint16_t code, uint8_t subsystem, uint8_t* text, uint16_t length) {
  FreeOwnedDetailText();
  CurrentJob().errorText = text;
  SetXlErrorDetail(code, subsystem, 0, text, 0, nullptr, text ? length : 0);
  return 0;
}

void ClearXlError() {
  // errorText lies outside ErrorState, so the memset alone would leave it allocated. The memset
  // also zeroes the operator positions, which the setters keep.
  FreeOwnedDetailText();
  std::memset(&CurrentJob().error, 0, sizeof(ErrorState));
}

void AddXlWarning(uint16_t code, uint8_t* firstText, uint16_t firstLength, uint8_t* secondText,
                  uint16_t secondLength) {
  WarningList& list = CurrentJob().warnings;
  WarningEntry* slot = nullptr;
  // Substitutions skip the search, so each one gets its own entry; another code reuses its slot,
  // keeping position and count.
  if (code != FontSubstituted) {
    for (int i = 0; i < list.count; ++i) {
      if (list.entries[i].code == code) {
        slot = &list.entries[i];
        FreeWarningTexts(*slot);
        break;
      }
    }
  }
  // Capacity matters only when no slot was found, so a repeated code still gets in when all 12 are
  // taken.
  if (!slot) {
    if (list.count >= kWarningCapacity) {
      // A full page of warnings: the newcomer is dropped, its texts with it.
      if (firstText) ModuleFree(firstText);
      if (secondText) ModuleFree(secondText);
      return;
    }
    slot = &list.entries[list.count++];
  }
  // All five fields are written, since a reused slot still carries its old code and lengths.
  slot->code = code;
  slot->firstText = firstText;
  slot->firstLength = firstLength;
  slot->secondText = secondText;
  slot->secondLength = secondLength;
}

void ClearXlWarnings() {
  WarningList& list = CurrentJob().warnings;
  for (int i = 0; i < list.count; ++i) FreeWarningTexts(list.entries[i]);
  list.count = 0;
}

}  // namespace rm
