/*
 * Turns a scan request into the numbers the rest of a scan runs on: pixel and line counts for
 * device and output, buffer sizes, the worker that decodes the data, and the parameter bytes sent
 * to the scanner. ComputeGeometry comes first, because the device line bytes it derives size the
 * rings and its counts fill the parameter block. The scan source splits into a source index and a
 * data format, which together choose the worker and the buffers. The functions hold no state of
 * their own, so their results depend on their arguments alone.
 */
#include "devmon/scan_parameters.h"

#include <algorithm>
#include <cstring>

namespace dm {
namespace {

constexpr uint64_t kUnitsPerInch = 1200;
constexpr uint64_t kMax32 = 0xFFFFFFFFu;

// Nearest whole number of a / b (b > 0), halves up.
uint64_t RoundedRatio(uint64_t a, uint64_t b) { return (a + b / 2) / b; }

// The colour job's scale (output / input x 10000) can be formed: an
// enlargement divides by (input x 32768) / output, which must not be 0.
bool ScaleFormable(uint64_t output, uint64_t input) {
  // Guards the division below. With an input of 32 the largest output that passes is 1048576 (32 x
  // 32768); one more makes the quotient 0.
  if (input == 0) return false;
  return output <= input || (input * 32768) / output > 0;
}

// Writes the low byte first whatever the host's byte order, and needs no alignment. The offset is
// not checked, so the caller must leave four bytes of room.
void Put32(uint8_t* block, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
void Put16(uint8_t* block, uint32_t offset, uint16_t value) {
  block[offset] = static_cast<uint8_t>(value);
  block[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

// Modes 2 and 3 must be tested before the <= 10 case, which would otherwise take them as one byte
// a pixel. The deep modes come out as ordinary ones: 11 is read at 16 bits and continues as mode
// 1, anything above 11 at 48 bits and continues as mode 2.
ModeRow ScanModeRow(int32_t scanMode) {
  if (scanMode == 2 || scanMode == 3) return ModeRow{24, 3, 4, scanMode};
  if (scanMode <= 10) return ModeRow{8, 1, 2, scanMode};
  if (scanMode == 11) return ModeRow{16, 2, 2, 1};
  return ModeRow{48, 6, 4, 2};
}

// Mode 0 packs eight pixels to a byte and rounds up, so 2550 pixels take 319 bytes.
uint64_t OutputLineBytes(int32_t modeAfterwards, uint64_t outputPixels) {
  if (modeAfterwards == 0) return (outputPixels + 7) / 8;
  if (modeAfterwards == 1 || modeAfterwards == 4) return outputPixels;
  return 3 * outputPixels;
}

const char* AreaCheckText(AreaCheck check) {
  switch (check) {
    case AreaCheck::kAreaOk:
      return "ok";
    case AreaCheck::kBadResolution:
      return "the x resolution is not positive";
    case AreaCheck::kBadArea:
      return "the area is empty, inverted or outside the bed";
    case AreaCheck::kTooLarge:
      return "the image would be too large";
  }
  return "";
}

// On any result but kAreaOk, g is left untouched. The products are formed in 64 bits and narrowed
// only after the size checks.
AreaCheck ComputeGeometry(const ScanRequest& r, ScanGeometry* g) {
  if (r.xResolution <= 0) return AreaCheck::kBadResolution;
  if (r.startX < 0 || r.startX >= r.endX || r.endX > kBedWidth) return AreaCheck::kBadArea;
  if (r.startY < 0 || r.startY >= r.endY || r.endY > kOpenLength) return AreaCheck::kBadArea;

  const uint64_t xRes = static_cast<uint64_t>(r.xResolution);
  const uint64_t devX = xRes <= 300 ? 300 : xRes <= 600 ? 600 : 1200;
  // Above 600 dpi the device's two axes differ. A request for 700 dpi is read at 1200 x 600, so
  // pixels are reduced while lines are enlarged.
  const uint64_t devY = devX == 1200 ? 600 : devX;
  const uint64_t width = static_cast<uint64_t>(r.endX - r.startX);
  // Rounds up to a whole pixel, then to a multiple of 32. At 300 dpi a width of 10200 gives 2550,
  // then 2560; a width of 100 gives 25, then 32.
  const uint64_t devPixels = ((devX * width + 1199) / kUnitsPerInch + 31) & ~uint64_t{31};
  const uint64_t outPixels = RoundedRatio(devPixels * xRes, devX);
  uint64_t devLines;
  // An end at kOpenLength stands for an open length: the constant itself becomes the line count,
  // whatever startY is.
  if (r.endY == kOpenLength) {
    devLines = kOpenLength;
  } else {
    const uint64_t length = static_cast<uint64_t>(r.endY - r.startY);
    devLines = ((length * devY + 1199) / kUnitsPerInch + 3) & ~uint64_t{3};
  }
  const uint64_t outLines = RoundedRatio(devLines * xRes, devY);  // the x resolution serves both axes

  const ModeRow mode = ScanModeRow(r.scanMode);
  // Two sides double the line bytes later on; three bytes a pixel is the most
  // a delivered line takes.
  if (outPixels * 6 > kMax32 || outLines > kMax32 / 2) return AreaCheck::kTooLarge;
  if (!ScaleFormable(outPixels, devPixels) || !ScaleFormable(outLines, devLines)) return AreaCheck::kTooLarge;

  g->deviceXResolution = static_cast<uint32_t>(devX);
  g->deviceYResolution = static_cast<uint32_t>(devY);
  g->devicePixels = static_cast<uint32_t>(devPixels);
  g->outputPixels = static_cast<uint32_t>(outPixels);
  g->deviceLines = static_cast<uint32_t>(devLines);
  g->outputLines = static_cast<uint32_t>(outLines);
  // The x start is rounded up to a multiple of 4 pixels, the y start only cut down to a whole
  // line: at 300 dpi a start of 10 becomes 4 in x and 2 in y.
  g->deviceStartX = static_cast<uint32_t>((devX * static_cast<uint64_t>(r.startX) / kUnitsPerInch + 3) & ~uint64_t{3});
  g->deviceStartY = static_cast<uint32_t>(static_cast<uint64_t>(r.startY) * devY / kUnitsPerInch);
  g->mode = mode;
  g->deviceLineBytes = static_cast<uint32_t>(devPixels * mode.bytesPerPixel);
  g->outputLineBytes = static_cast<uint32_t>(OutputLineBytes(mode.modeAfterwards, outPixels));
  return AreaCheck::kAreaOk;
}

// The low four bits less one, so 0x12 gives 1 and 0x13 gives 2, while 0 and 1 give -1. That is not
// the same as index 0 further on: RingSize would take 3000 lines for it instead of 1200.
int32_t SourceIndexOf(int32_t scanSource) {
  const int32_t source = scanSource & 0x0F;
  return source > 1 ? source - 1 : -1;
}

int32_t DataFormatOf(int32_t scanSource) { return (scanSource >> 4) & 0x0F; }

ScanWorker ChooseWorker(int32_t dataFormat, int32_t sourceIndex) {
  if (dataFormat != 0) {
    if (dataFormat == 2) return sourceIndex > 0 ? ScanWorker::kBuffer2JpegPage2 : ScanWorker::kBuffer2JpegPage1;
    return sourceIndex == 0 ? ScanWorker::kBuffer2JpegCmsBand1 : ScanWorker::kBuffer2JpegCmsBand2;
  }
  if (sourceIndex == 1) return ScanWorker::kBuffer2CmsLine2;
  if (sourceIndex >= 2) return ScanWorker::kBuffer2CmsBand2;
  return ScanWorker::kBuffer2CmsLine1;
}

// These names appear in the log lines that the tests search for, so changing one breaks those
// checks.
const char* WorkerName(ScanWorker worker) {
  switch (worker) {
    case ScanWorker::kNone:
      return "(none)";
    case ScanWorker::kBuffer2CmsLine1:
      return "Buffer2CmsLine1";
    case ScanWorker::kBuffer2CmsLine2:
      return "Buffer2CmsLine2";
    case ScanWorker::kBuffer2CmsBand2:
      return "Buffer2CmsBand2";
    case ScanWorker::kBuffer2JpegCmsBand1:
      return "Buffer2JpegCmsBand1";
    case ScanWorker::kBuffer2JpegCmsBand2:
      return "Buffer2JpegCmsBand2";
    case ScanWorker::kBuffer2JpegPage1:
      return "Buffer2JpegPage1";
    case ScanWorker::kBuffer2JpegPage2:
      return "Buffer2JpegPage2";
  }
  return "";
}

uint64_t RingSize(uint64_t k, int32_t sourceIndex) {
  if (k == 0) return 0;
  const uint64_t size = k * (sourceIndex != 0 ? 3000 : 1200);
  // The reader waits for 32768 free bytes, which a smaller ring could never offer. The replacement
  // remains a whole number of lines: k = 16 at index 0 gives 19200, too small, so the ring becomes
  // 16 x 4097 = 65552 bytes.
  if (size < 32768) return k * (65536 / k + 1);
  return size;
}

BufferPlan PlanBuffers(uint64_t k, int32_t sourceIndex, int32_t dataFormat) {
  BufferPlan p;
  p.ringSize = RingSize(k, sourceIndex);
  // The slack lines are allocated behind the ring but not counted in ringSize.
  p.ring[0] = kRingSlackLines * k + p.ringSize;
  if (dataFormat != 0) p.jpegBand[0] = kJpegBandLines * k;
  // From index 2 on the two sides arrive as separate streams, so each needs a ring, and pairLine
  // holds one line of both. Index 1 carries both sides in one stream and needs a single ring.
  if (sourceIndex >= 2) {
    p.ring[1] = p.ring[0];
    if (dataFormat != 0) p.jpegBand[1] = kJpegBandLines * k;
    p.pairLine = 2 * k;
  }
  return p;
}

int32_t ToneMap(uint8_t testFlag, int32_t modeAfterwards, uint32_t adjustmentWord) {
  // A low nibble of 3 or more is dropped and only bit 4 survives: 0x13 gives 0x10, but 0x12 stays
  // 0x12. Media 4 may then set bit 0 again, making 0x11 of the first.
  int32_t toneMap = (testFlag & 0x0F) >= 3 ? (testFlag & 0x10) : (testFlag & 0x1F);
  const uint32_t media = (adjustmentWord >> 16) & 0xFF;
  if (modeAfterwards != 3 && modeAfterwards != 4 && media == 4) toneMap |= 1;
  return toneMap;
}

ScanParameterBlock BuildScanParameterBlock(const ScanGeometry& g, const BlockInput& in) {
  // Starts zeroed, so offsets not written below, such as 4 to 11 and 112 to 131, go out as 0.
  ScanParameterBlock block{};
  uint8_t* b = block.data();
  const uint32_t jpeg = in.dataFormat != 0 ? 1 : 0;
  Put32(b, 0, static_cast<uint32_t>(in.source));
  Put16(b, 12, in.now.year);
  b[14] = in.now.month;
  b[15] = in.now.day;
  b[16] = in.now.hour;
  b[17] = in.now.minute;
  Put16(b, 18, static_cast<uint16_t>(in.now.utcOffsetMinutes));
  Put32(b, 20, 8500);
  Put32(b, 24, 11690);
  Put32(b, 28, static_cast<uint32_t>(-127));
  Put32(b, 32, 127);
  Put32(b, 36, 1);
  Put32(b, 40, static_cast<uint32_t>(-127));
  Put32(b, 44, 127);
  Put32(b, 48, 1);
  Put32(b, 52, jpeg);
  Put32(b, 56, 7);
  Put32(b, 60, g.outputPixels);
  // Taken from the input, not from g.outputLineBytes, since the line bytes may be doubled for two
  // sides after the geometry is computed.
  Put32(b, 64, in.outputLineBytes);
  Put32(b, 68, g.outputLines);
  Put32(b, 72, static_cast<uint32_t>(g.mode.sampleCode));
  Put32(b, 76, g.mode.deviceBits);
  Put32(b, 88, g.deviceXResolution);
  Put32(b, 92, g.deviceYResolution);
  Put32(b, 96, g.deviceStartX);
  Put32(b, 100, g.deviceStartY);
  Put32(b, 104, g.devicePixels);
  Put32(b, 108, g.deviceLines);
  Put32(b, 132, static_cast<uint32_t>(in.toneMap));
  Put32(b, 136, jpeg);
  Put32(b, 140, 1);
  Put32(b, 148, 1);
  return block;
}

ParameterWrite BuildParameterWrite(const ScanGeometry& g, const BlockInput& in) {
  ParameterWrite w{};
  w[0] = 0x53;
  w[1] = 0x69;
  const ScanParameterBlock block = BuildScanParameterBlock(g, in);
  // The block follows an eight-byte header whose last six bytes stay 0, so block offset 60 lands
  // at byte 68 of the write.
  std::copy(block.begin(), block.end(), w.begin() + 8);
  return w;
}

}  // namespace dm
