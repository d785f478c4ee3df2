/*
 * Turns a page's settings into the job block values and the output buffer size, by arithmetic on
 * its arguments alone. ComputeKoraxPage settles mode and flags first, then the line sizes, and
 * last the buffer, which depends on both. The two gap functions serve the sensor step separately.
 */
#include "devmon/colour_page.h"

namespace dm {

// Full size is 10000. Enlarging 600 to 1200 gives a divisor of 16384 and a scale of 20000;
// reducing 3 to 1 rounds up to 3334. No input, or a divisor of 0, gives 0.
int32_t ColourScale(uint64_t output, uint64_t input) {
  if (input == 0) return 0;
  if (output > input) {
    const uint64_t divisor = (input * 32768) / output;
    return divisor == 0 ? 0 : static_cast<int32_t>(327680000 / divisor);
  }
  return static_cast<int32_t>((output * 10000 + input - 1) / input);
}

KoraxPage ComputeKoraxPage(const KoraxPageInput& in) {
  KoraxPage p;
  p.adjustmentWord = in.adjustmentWord;

  uint32_t base;
  if (in.mode == 0 || in.mode == 1) {
    base = 8;
  } else if (in.mode >= 3) {
    base = 0;
    p.clearsAdjustments = true;
    p.adjustmentWord = 0;
  } else {
    base = 4;  // mode 2 and below 0
  }
  p.flags = (in.testFlag & 0x0F) == 2 ? 0 : base;

  p.xScale = ColourScale(in.outputPixels, in.devicePixels);
  p.yScale = ColourScale(in.outputLines, in.deviceLines);
  p.colourMode = 5;
  p.descreen = 0;
  p.resolution = static_cast<int32_t>(in.deviceXResolution / 50);

  if (in.pushMode == 2) {
    // Returns below as a descreen value of at least 1, which also sets flag 0x200.
    p.adjustmentWord |= 0x01;
    p.colourMode = 6;
  } else if (in.pushMode == 3) {
    p.colourMode = 7;
  } else if (in.pushMode == 4) {
    p.adjustmentWord |= 0x1400;
    p.colourMode = 7;
  } else {
    switch ((p.adjustmentWord >> 16) & 0xFF) {
      case 0:
        break;
      case 1:
        p.colourMode = 6;
        break;
      case 2:
        p.colourMode = 7;
        break;
      case 3:
        p.colourMode = 8;
        break;
      case 4:
        p.descreen = 11;
        p.flags = in.mode == 2 ? 0x204 : 0x200;
        break;
      default:
        p.flags = 0;
        break;
    }
  }
  // Has to follow the switch, where some cases replace the flags outright.
  if (p.xScale != 10000 || p.yScale != 10000) p.flags |= 0x100;
  p.descreen = static_cast<int32_t>(p.adjustmentWord & 0xFF);
  if (p.descreen > 0) p.flags |= 0x200;

  if (in.mode == 0) {
    p.format = 1;
    p.inputWidth = in.deviceLineBytes;
    p.flags |= (in.pushMode == 2 || in.pushMode == 3) ? 0x10 : 0x20;
    p.setsThreshold = true;
    p.threshold = static_cast<uint8_t>(in.threshold);
    // Eight pixels share a byte, rounded up: 2550 pixels take 319 bytes.
    p.outputLineBytes = (uint64_t{in.outputPixels} + 7) / 8;
  } else if (in.mode == 1 || in.mode == 4) {
    p.format = 1;
    p.inputWidth = in.devicePixels;
    p.outputLineBytes = in.outputPixels;
  } else {
    p.format = 2;
    p.inputWidth = in.devicePixels;
    p.outputLineBytes = 3 * uint64_t{in.outputPixels};
  }
  // Doubled before the buffer size is computed, so buffer and spare line grow too.
  if ((in.scanSource & 0x0F) > 1) {
    p.inputWidth *= 2;
    p.outputLineBytes *= 2;
    p.flags |= 0x4000;
  }

  const uint32_t filter = (p.adjustmentWord >> 8) & 0xFF;
  // A batch of eight device lines gives up to eight times the y scale.
  p.colourOutputLines = (uint64_t{kLargestBatch} * static_cast<uint64_t>(p.yScale) + 9999) / 10000 + 8;
  if (filter != 0) {
    p.filterJob = true;
    p.filter = static_cast<uint8_t>(filter);
    p.filterKind = (p.format == 2 && p.colourMode == 7) ? 16 : 0;
    p.colourOutputLines += 4;
  }
  // At a y scale of 20000 without a filter this is 16 + 8 = 24 lines.
  p.colourOutputSize = p.colourOutputLines * p.outputLineBytes;
  return p;
}

const GapTriple* GapTableFor(const GapInfo& gap, uint32_t deviceXResolution) {
  return deviceXResolution == 1200 ? gap.b : gap.a;
}

uint32_t ChipSize(const GapTriple* table, uint32_t deviceXResolution) {
  int32_t sum = 0;
  // Reads the last three of fifteen triples. At 600 dpi a sum of 0 gives 432, another sum 344.
  for (int t = 12; t < 15; ++t) sum += table[t].low + table[t].position + table[t].high;
  return deviceXResolution * (sum != 0 ? 688u : 864u) / 1200u;
}

}  // namespace dm
