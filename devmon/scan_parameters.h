// The scan set-up as arithmetic and bytes, without I/O: the device's
// resolution and size for an asked scan, the sizes of the delivered image,
// the mode table, the worker choice, the ring and buffer sizes and the
// 160-byte parameter block with its 8-byte command in front.
//
// Units: positions and lengths in 1/1200 inch, resolutions in dots per inch.
// Everything is computed in 64 bits and checked to fit before it is stored in
// the 32-bit fields of the session and the block.
#pragma once
#include <array>
#include <cstdint>

#include "devmon/platform.h"

namespace dm {

// The flatbed glass and the feeder path are 8.5 inches wide.
constexpr int32_t kBedWidth = 10200;
// An end y of 0xFFFF asks for the document's own length; it is also the
// largest length the block can carry.
constexpr int32_t kOpenLength = 0xFFFF;

struct ScanRequest {
  int32_t xResolution = 0;  // dpi
  int32_t yResolution = 0;  // only logged
  int32_t scanMode = 0;
  int32_t startX = 0, startY = 0, endX = 0, endY = 0;
  int32_t threshold = 0;
  int32_t scanSource = 0;  // low four bits source, next four the data format
};

// One row of the mode table.
struct ModeRow {
  uint32_t deviceBits;       // 8, 16, 24 or 48
  uint32_t bytesPerPixel;    // device line bytes per device pixel
  int32_t sampleCode;        // block offset 72: 2 or 4
  int32_t modeAfterwards;    // the mode the colour job and the output use
};
ModeRow ScanModeRow(int32_t scanMode);

// Bytes of one delivered line: 0 packs 8 pixels a byte, 1 and 4 are one byte
// a pixel, every other mode three.
uint64_t OutputLineBytes(int32_t modeAfterwards, uint64_t outputPixels);

struct ScanGeometry {
  uint32_t deviceXResolution = 0;
  uint32_t deviceYResolution = 0;
  uint32_t devicePixels = 0;  // a multiple of 32
  uint32_t outputPixels = 0;
  uint32_t deviceLines = 0;  // a multiple of 4, or 0xFFFF for an open length
  uint32_t outputLines = 0;
  uint32_t deviceStartX = 0;  // a multiple of 4
  uint32_t deviceStartY = 0;
  ModeRow mode{};
  uint32_t deviceLineBytes = 0;  // one side
  uint32_t outputLineBytes = 0;  // one side
};

// Why an asked scan cannot be set up (kAreaOk when it can).
enum class AreaCheck { kAreaOk, kBadResolution, kBadArea, kTooLarge };
const char* AreaCheckText(AreaCheck check);

// The device's resolution and size and the delivered size for a request. The
// area must lie within the bed (0 <= start x < end x <= 10200, 0 <= start y <
// end y <= 0xFFFF) and the x resolution be positive; sizes that would not fit
// the device's 32-bit fields, or whose colour-job scale could not be formed,
// are refused.
AreaCheck ComputeGeometry(const ScanRequest& request, ScanGeometry* geometry);

// Source index from the low four bits of a scan source: 2 and 3 give 1 and 2;
// -1 leaves the session's value as it is.
int32_t SourceIndexOf(int32_t scanSource);
// Data format from the next four bits: 0 leaves the session's value.
int32_t DataFormatOf(int32_t scanSource);

// The worker DevMon_ReadScanData runs for a page.
enum class ScanWorker {
  kNone,  // no set-up has chosen one yet
  kBuffer2CmsLine1,
  kBuffer2CmsLine2,
  kBuffer2CmsBand2,
  kBuffer2JpegCmsBand1,
  kBuffer2JpegCmsBand2,
  kBuffer2JpegPage1,
  kBuffer2JpegPage2,
};
ScanWorker ChooseWorker(int32_t dataFormat, int32_t sourceIndex);
const char* WorkerName(ScanWorker worker);

// Bytes of each ring for K device line bytes: 3000 lines for two-sided
// scans, 1200 otherwise; just over 65536 bytes when that is below 32768.
uint64_t RingSize(uint64_t deviceLineBytes, int32_t sourceIndex);
// The wrap-around room of the JPEG workers beyond each ring.
constexpr uint64_t kRingSlackLines = 16;
constexpr uint64_t kJpegBandLines = 8;

// Sizes of the session's scan buffers for a page (0: not needed).
struct BufferPlan {
  uint64_t ringSize = 0;
  uint64_t ring[2] = {0, 0};      // 16 x K + ring size
  uint64_t jpegBand[2] = {0, 0};  // 8 x K
  uint64_t pairLine = 0;          // 2 x K
};
BufferPlan PlanBuffers(uint64_t deviceLineBytes, int32_t sourceIndex, int32_t dataFormat);

// The tone-map field from the "TestFlag" switch, the mode used afterwards
// and the media of the adjustment word.
int32_t ToneMap(uint8_t testFlag, int32_t modeAfterwards, uint32_t adjustmentWord);

// What the 160-byte block carries beyond the geometry.
struct BlockInput {
  int32_t source = 0;      // low four bits of the scan source
  int32_t dataFormat = 0;  // the session's data format
  int32_t toneMap = 0;
  uint32_t outputLineBytes = 0;  // as the block states it (one side)
  LocalDateTime now;
};

constexpr uint32_t kParameterBlockBytes = 160;
constexpr uint32_t kParameterWriteBytes = 8 + kParameterBlockBytes;
// The scan parameters as the device takes them: little-endian fields.
using ScanParameterBlock = std::array<uint8_t, kParameterBlockBytes>;
using ParameterWrite = std::array<uint8_t, kParameterWriteBytes>;

ScanParameterBlock BuildScanParameterBlock(const ScanGeometry& geometry, const BlockInput& input);
// The one write of a scan set-up: 0x53 0x69, six zeros, then the block.
ParameterWrite BuildParameterWrite(const ScanGeometry& geometry, const BlockInput& input);

}  // namespace dm
