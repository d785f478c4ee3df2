// Reading the containers the source answers with, and making the ones an
// application sends, for tests and fuzz targets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/global_memory.h"
#include "core/twain.h"

// A container as the application sees it. Numbers come as doubles (FIX32
// converted, 16-bit items sign-extended for INT16); a frame gives four
// numbers, left, top, right, bottom; a RANGE gives minimum, maximum, step,
// default and current.
struct DecodedContainer {
  TW_UINT16 conType = 0;
  TW_UINT16 itemType = 0;
  TW_UINT32 numItems = 0;
  TW_UINT32 currentIndex = 0;
  TW_UINT32 defaultIndex = 0;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  size_t blockSize = 0;
};

// False when the handle is not a live block or the block is too short for
// what it claims.
bool DecodeContainer(const TW_CAPABILITY& cap, DecodedContainer* out);
// Decodes and frees the answer's container; an empty result when there is none.
DecodedContainer TakeAnswer(TW_CAPABILITY* cap);

double Fix32Value(TW_FIX32 fix);

// Containers as an application makes them: exactly as long as their
// contents, unless `extra` bytes are asked for.
TW_HANDLE MakeOneValue(CGlobalMemory& memory, TW_UINT16 itemType, uint32_t item);
TW_HANDLE MakeOneValueFix32(CGlobalMemory& memory, float value);
TW_HANDLE MakeOneValueFrame(CGlobalMemory& memory, float left, float top, float right, float bottom);
TW_HANDLE MakeOneValueString(CGlobalMemory& memory, const std::string& text, size_t fieldBytes);
TW_HANDLE MakeBlock(CGlobalMemory& memory, const std::vector<uint8_t>& bytes);
// An ENUMERATION of 16-bit or FIX32 items given as raw 16- or 32-bit words.
std::vector<uint8_t> EnumerationBytes(TW_UINT16 itemType, TW_UINT32 numItems, TW_UINT32 currentIndex,
                                      const std::vector<uint32_t>& items);
