// What the printer driver's rendering host sees of the render module: the
// exports' signatures, the host callbacks and the print-job record layout.
//
// Shared by the module and by the rendering-host stand-in in
// stand-ins/renderhost.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define RM_CALL __cdecl
#else
#define RM_CALL
#endif

namespace rm {

// Host read callback: fills `buffer` with up to `capacity` (1,048,576) stream
// bytes and stores the count in *length; 0 means the stream has ended. The
// return value is not used.
using HostReadFn = int32_t(RM_CALL*)(uint8_t* buffer, uint32_t capacity, uint32_t* length);
// Host write callback: takes printer data; returns non-zero on success.
using HostWriteFn = int32_t(RM_CALL*)(const void* data, uint32_t length, uint32_t* written);

// Export signatures (bound by name; ordinals in the .def file).
using PostToRenderModuleFn = int32_t(RM_CALL*)(void* printer, const char* spoolPath, void* jobInfo);
using PostToRenderModuleHostFn = uint32_t(RM_CALL*)(HostReadFn read, HostWriteFn write, void* outputContext,
                                                    void* reserved, const uint8_t* firstBlock,
                                                    uint32_t firstBlockLength);
using SetManageHandleFn = int32_t(RM_CALL*)(void* record);
using InitManageFn = void*(RM_CALL*)();
using EnterAJobInfoFn = int32_t(RM_CALL*)(const void* jobInfo);
using EnterQueueFn = int32_t(RM_CALL*)(const void* block);

constexpr uint32_t kInputBufferSize = 1048576;  // largest first block and read request

// printJobInfo: 2704 bytes, little-endian, filled by the host. The offsets of
// the fields the module reads; every other byte is carried unread.
namespace job {
constexpr size_t kSize = 2704;
constexpr size_t kSkipBlankPages = 5;   // u8
constexpr size_t kPosterMode = 6;       // u8: pages printed enlarged over several sheets (cleared when
                                        // a page buffer cannot be had)
constexpr size_t kPosterSize = 7;       // u8: 1 = 3 x 3 sheets, 2 = 4 x 4, else 2 x 2
constexpr size_t kPosterMarks = 8;      // u8: dashed marks on every poster sheet
constexpr size_t kDuplexSide = 9;       // u8
constexpr size_t kResolutionChoice = 10;  // u8
constexpr size_t kExtraLength = 12;     // i32: extra block at 68 copied by EnterAJobInfo
constexpr size_t kPaperCode = 16;       // i32
constexpr size_t kMediaType = 20;       // i32
constexpr size_t kPageOptions = 24;     // 7 x u8 (24..30)
constexpr size_t kPagePairing = 26;     // u8
constexpr size_t kOrientationRule = 27;  // u8: 2 = pages turned by the duplex rotation rule
constexpr size_t kAlternatePages = 28;   // u8: 2 = every other page turned
constexpr size_t kOrientationMode = 29;  // u8
constexpr size_t kOrientationSelect = 30;  // u8
constexpr size_t kCopies = 32;          // i32 dmCopies
constexpr size_t kCollate = 36;         // i32 dmCollate
constexpr size_t kCustomWidth = 40;     // 32-bit, read as u16 by the page output
constexpr size_t kCustomLength = 44;    // 32-bit, read as u16 by the page output
constexpr size_t kPageWords = 48;       // 4 x u16, BeginPage's own
constexpr size_t kDocBlockLength = 64;  // u16
constexpr size_t kDocBlock = 68;        // bytes handed to ZStartDocEx
constexpr size_t kSessionByte = 1099;   // u8
constexpr size_t kRotatedFeedRequest = kSessionByte;  // 1 = media that may be fed rotated are
constexpr size_t kDuplex = 1100;        // u16 jobInfo.Duplex
constexpr size_t kPageCount = 1102;     // u16
constexpr size_t kPageResolution = 1116;  // u8, copy of 1124 at job start
constexpr size_t kPageOption25 = 1117;  // u8, copy of 25 at job start
constexpr size_t kResolutionMode = 1124;  // u8: 0 = 600x600, else the 1200-dot mode
constexpr size_t kHalftoneChoice = 1127;  // u8
constexpr size_t kDotThinning = 1668;   // u8
constexpr size_t kSpoolerJobId = 1672;  // u32
constexpr size_t kPrinterName = 1676;   // narrow string up to the end of the record
constexpr size_t kHostRecordStart = 5;  // host mode: bytes 5..2703 come from the stream
constexpr size_t kHostRecordBytes = kSize - kHostRecordStart;  // 2699
}  // namespace job

// The job-list and queue manager records: allocated by the host, registered
// with SetJobManageHandle / SetQueueManageHandle and initialised by the
// module. The host allocates at least this many bytes for each.
constexpr size_t kManageRecordBytes = 88;

// What the host passes to EnterQueue for one block.
struct QueueBlock {
  uint16_t storage;    // 0: the module keeps the block in a temporary file; else in memory
  uint16_t lastBlock;  // 1: the job's last block, whose length is lastLength
  uint8_t reserved[12];
  int32_t blockLength;
  int32_t lastLength;
  const void* data;
};
static_assert(offsetof(QueueBlock, blockLength) == 16 && offsetof(QueueBlock, lastLength) == 20 &&
              offsetof(QueueBlock, data) == 24);

}  // namespace rm
