// The colour job's page set-up as arithmetic, without the library: the job
// block's page fields, the adjustment word's changes, the size of the colour
// output buffer and the sensor-gap job's values.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"

namespace dm {

struct KoraxPageInput {
  int32_t mode = 0;  // the mode used afterwards (2 for JPEG pages)
  int32_t threshold = 0;
  uint32_t deviceXResolution = 0;
  int32_t testFlag = 0;    // the "TestFlag" switch as passed on
  int32_t scanSource = 0;  // low four bits: the source
  int32_t pushMode = 0;
  uint32_t adjustmentWord = 0;  // media << 16 | filter << 8 | descreen
  uint32_t devicePixels = 0;
  uint32_t outputPixels = 0;
  uint32_t deviceLines = 0;
  uint32_t outputLines = 0;
  uint32_t deviceLineBytes = 0;
};

struct KoraxPage {
  // Fields of the job block for the page.
  uint32_t flags = 0;
  uint32_t inputWidth = 0;
  int32_t xScale = 0;
  int32_t yScale = 0;
  int32_t colourMode = 0;
  int32_t resolution = 0;
  int32_t descreen = 0;
  uint8_t format = 0;  // input and output format
  bool setsThreshold = false;
  uint8_t threshold = 0;
  // The session's adjustment word after the page (push modes set bits); a
  // mode of 3 or more clears it together with the adjustment block's flag
  // and the tone curve copy.
  uint32_t adjustmentWord = 0;
  bool clearsAdjustments = false;
  // The filter step, when the adjustment word asks for one.
  bool filterJob = false;
  int32_t filterKind = 0;  // 16 for colour output in colour mode 7, else 0
  uint8_t filter = 0;
  // Bytes of one delivered line (doubled for two sides) and the colour
  // output buffer: room for what one batch of eight device lines can give,
  // eight lines more, and four for the filter.
  uint64_t outputLineBytes = 0;
  uint64_t colourOutputLines = 0;
  uint64_t colourOutputSize = 0;
};

// The device lines the workers hand the job at most in one call.
constexpr uint32_t kLargestBatch = 8;

// Output / input x 10000: an enlargement as 327680000 / ((input x 32768) /
// output), otherwise rounded up. Both are positive; the enlargement's
// divisor must not be 0 (ComputeGeometry refuses such sizes).
int32_t ColourScale(uint64_t output, uint64_t input);

KoraxPage ComputeKoraxPage(const KoraxPageInput& in);

// The sensor-gap job: the chip size in device pixels (688 at 1200 dpi scale
// when triples 12 to 14 of the table carry values, else 864) and the table
// for the device resolution (the second at 1200 dpi).
uint32_t ChipSize(const GapTriple* table, uint32_t deviceXResolution);
const GapTriple* GapTableFor(const GapInfo& gap, uint32_t deviceXResolution);

}  // namespace dm
