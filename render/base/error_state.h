// The interpreter's error record and the page's warning list.
//
// Every operator handler reports failure through the job's one ErrorState
// (CurrentJob().error) and returns 0 (SetXlError returns 0 so that a handler
// can end with `return SetXlError(...)`). Conditions that do not stop the job
// are collected as warnings for the warning page (CurrentJob().warnings).
#pragma once
#include <cstdint>

namespace rm {

enum XlSubsystem : uint8_t {
  KERNEL = 0,
  TEXT = 1,
  STATE = 2,
  IMAGE = 3,
  VECTOR = 4,
  USERSTREAM = 5,
  GSMGR = 6,
  PATMGR = 7,
  GE = 8,
  SCANLINE = 9,
  PAGE = 10,
  JPEG = 11,
};

enum XlErrorCode : uint16_t {
  NoError = 0,
  CannotReplaceCharacter = 1,
  ClipModeMismatch = 2,
  ColorSpaceMismatch = 3,
  CurrentCursorUndefined = 4,
  DataSourceNotClosed = 5,
  DataSourceNotOpened = 6,
  ExtraData = 7,
  FontNameAlreadyExists = 8,
  FontUndefined = 9,
  FontUndefinedNoSubstituteFound = 10,
  FSTMismatch = 11,
  IllegalArraySize = 12,
  IllegalAttribute = 13,
  IllegalAttributeCombination = 14,
  IllegalAttributeDataType = 15,
  IllegalAttributeValue = 16,
  IllegalBitmapResolutionSegment = 17,
  IllegalCharacterData = 18,
  IllegalDataLength = 19,
  IllegalDataValue = 20,
  IllegalFontData = 21,
  IllegalFontHeaderFields = 22,
  IllegalFontSegment = 23,
  IllegalGalleyCharacterSegment = 24,
  IllegalGlobalTrueTypeSegment = 25,
  IllegalNullSegmentSize = 26,
  IllegalOperatorSequence = 27,
  IllegalStreamHeader = 28,
  IllegalTag = 29,
  IllegalVerticalTxSegment = 30,
  ImagePaletteMismatch = 31,
  InternalError = 32,
  MaxGSLevelExceeded = 33,
  MissingAttribute = 34,
  MissingData = 35,
  MissingPalette = 36,
  MissingRequiredSegment = 37,
  NoCurrentFont = 38,
  RasterPatternUndefined = 39,
  StreamUndefined = 40,
  SymbolSetRemapUndefined = 41,
  UnsupportedBinding = 42,
  UnsupportedCharacterClass = 43,
  UnsupportedCharacterFormat = 44,
  UnsupportedClassName = 45,
  UnsupportedProtocol = 46,
  InsufficientMemory = 47,
  UnsupportedCompressedFormat = 48,
  UndefinedFontNotRemoved = 49,
  InternalFontNotRemoved = 50,
  IllegalMediaSource = 51,
  IllegalOrientation = 52,
  IllegalMediaSize = 53,
  IllegalVerticalExcludeSegment = 54,
  FontSubstituted = 55,  // "substituted for ": only ever a warning
  InvalidFontResolution = 56,
};

constexpr int kXlErrorCodeCount = 56;

struct ErrorState {
  uint16_t code;
  uint8_t subsystem;
  uint8_t detailCode;
  uint32_t savedOperatorPosition;  // while a user stream runs: the caller's position
  uint32_t OperatorPosition;       // operators read so far in the current stream
  uint16_t detailValue;
  uint16_t detailLength;
  const void* detailPointer;
  const void* secondDetailPointer;
};

// The published name of an error code, trailing blanks included; "" for codes
// outside 1..56.
const char* XlErrorName(uint16_t code);
// The subsystem's name ("KERNEL" ...); "" outside 0..11.
const char* XlSubsystemName(uint8_t subsystem);

int SetXlError(uint16_t code, uint8_t subsystem);
int SetXlErrorDetail(uint16_t code, uint8_t subsystem, uint8_t detailCode, const void* detailPointer,
                     uint16_t detailValue, const void* secondDetailPointer, uint16_t detailLength);
// As SetXlError, with a detail text that the error state takes over (a
// ModuleAlloc block or null); ClearXlError frees it.
int SetXlErrorText(uint16_t code, uint8_t subsystem, uint8_t* text, uint16_t length);
// Frees an owned detail text, then clears the record.
void ClearXlError();
// Whether an error is set (defined inline in base/job_context.h, after
// CurrentJob()).
inline bool XlErrorSet();

struct WarningEntry {
  uint16_t code;
  uint16_t firstLength;
  uint16_t secondLength;
  uint8_t* firstText;   // owned, ModuleAlloc memory, may be null
  uint8_t* secondText;  // owned, may be null
};

constexpr int kWarningCapacity = 12;

struct WarningList {
  WarningEntry entries[kWarningCapacity];
  uint8_t count;
};

// Adds a warning; the list takes ownership of both texts (ModuleAlloc blocks).
// A code already present (other than 55) is replaced. When the list is full a
// new entry is dropped and its texts freed.
void AddXlWarning(uint16_t code, uint8_t* firstText, uint16_t firstLength, uint8_t* secondText,
                  uint16_t secondLength);
// Empties the list, freeing the texts.
void ClearXlWarnings();

}  // namespace rm

// The job context holds the records above; its header needs their types, so
// it comes after them.
#include "base/job_context.h"
