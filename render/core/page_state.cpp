/*
 * Holds the session and page values that the rest of the module shares, with their values before
 * any session, and creates the job's device record. The variables are plain globals without a
 * lock.
 */
#include "core/page_state.h"

#include "core/allocator.h"

namespace rm {

uint16_t SessionOpen = 0;
uint16_t PageOpen = 0;
uint16_t DataSourceOpen = 0;
uint16_t DataOrg = 0;
uint16_t ErrorReportMode = 3;
uint8_t Measure = 0;
float UnitsPerMeasure[2] = {0, 0};
int32_t PagesBegun = 0;
int32_t PagesEnded = 0;
int PageOutOfMemory = 0;
int16_t PageOriginCount = 0;
void* SessionBuffer = nullptr;
uint32_t SessionBufferSize = 0;
int32_t PagesPending = 0;
int32_t PageSerial = 1;
int32_t PrintedPageCount = 0;
int FirstSessionMark = 0;

DeviceRecord* g_deviceRecord = nullptr;

uint8_t MediaCode = 0;
uint8_t MediaSourceCode = 0;
uint8_t LastMediaSource = 0;
uint8_t PageOrientation = 0;
uint8_t CurrentOrientation = 0;
uint8_t RawOrientation = 0;
int16_t DitherRotation = 1;
int32_t RotatedFeed = 0;
float DeviceScaleX = 1.0f;
float DeviceScaleY = 1.0f;
int32_t PageWidthDots = 0;
int32_t PageLengthDots = 0;
int32_t PageClipLeft = 0;
int32_t PageClipTop = 0;
int32_t PageClipRight = 0;
int32_t PageClipBottom = 0;
int32_t BandRowWords = 0;
int32_t BandCount = 0;
int32_t BandBytes = 0;
int32_t BandRowPixels = 0;
uint16_t HalftonePhaseX = 0;
uint16_t HalftonePhaseY = 0;
uint16_t PatternPhaseY = 0;
float CustomWidthDots = 0;
float CustomLengthDots = 0;
uint8_t CustomMediaUnits = 0;
float CustomMediaSize[2] = {0, 0};
// 0x1000000 is 256 * 65536, the 256 lines of kBandLines in 16.16 fixed point, so the two must
// change together.
int32_t BandHeightFixed = 0x1000000;

void CreateDeviceRecord() {
  // One record per job; the previous job's is released here rather than leaked.
  if (g_deviceRecord) FreeRounded16(g_deviceRecord);
  // When the allocation fails the pointer is null, and ResolutionMode() still answers 1.
  g_deviceRecord = static_cast<DeviceRecord*>(AllocRounded16(sizeof(DeviceRecord)));
  // Mode 1 is 600x600; no other field is set here.
  if (g_deviceRecord) g_deviceRecord->resolutionMode = 1;
}

}  // namespace rm
