// The 160-byte scan parameter block: decoding and the checks a device makes
// before it starts a page.
#pragma once
#include <cstdint>
#include <string>

#include "protocol.h"

namespace scansim {

constexpr int32_t kOpenLength = 0xFFFF;  // device lines of a document of open length

struct ScanParams {
  int32_t source = 0;  // 0 flatbed, 1 feeder, 2 both sides in one stream, 3 both sides in two streams
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0;
  int16_t utcOffsetMinutes = 0;
  bool jpeg = false;  // offsets 52 and 136
  int32_t outputPixels = 0, outputLineBytes = 0, outputLines = 0;
  int32_t sampleCode = 0, bitsPerPixel = 0;
  int32_t resolutionX = 0, resolutionY = 0;
  int32_t startX = 0, startY = 0;
  int32_t pixels = 0, lines = 0;  // lines may be kOpenLength
  int32_t toneMap = 0;

  int Sides() const { return source >= 2 ? 2 : 1; }
  int Streams() const { return source == 3 ? 2 : 1; }
  bool FromFeeder() const { return source != 0; }
};

// Reads every field. With strict set, also checks the block as the device
// does: the fixed values, a plausible date, resolutions the device has, a
// sample code that matches the bits per pixel, widths in whole 32-pixel
// groups within the bed, line counts in fours. False with the first
// mismatch in *reason ("offset 20: 8499, expected 8500").
bool DecodeParams(const uint8_t block[kParamBlockSize], bool strict, ScanParams* params, std::string* reason);

// Fills a block from the fields (the fixed values as the host sends them).
void EncodeParams(const ScanParams& params, uint8_t block[kParamBlockSize]);

}  // namespace scansim
