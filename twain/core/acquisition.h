// The pieces of the page acquisition that need no source object: the
// bitmap layout of an acquired page, the temporary file's name and the
// size checks of a scan job.
#pragma once
#include <cstdint>
#include <filesystem>

#include "core/pixel_counts.h"

class CMainDialogLink;

// A page as the main dialog has set it up: the output size and the
// device's counts for 1200 dpi from the transfer record, the image type (0
// black and white, 1 grey, 2 colour) and the resolution from the dialog.
struct PageGeometry {
  uint32_t outputPixels = 0;
  uint32_t outputLines = 0;
  uint32_t devicePixels = 0;
  uint32_t deviceLines = 0;
  int32_t imageType = 0;
  int32_t dpi = 0;
};
PageGeometry PageGeometryOf(CMainDialogLink& dialog);

// The packed device-independent bitmap of a page: a 40-byte header, the
// colour table (2 entries at 1 bit, 256 at 8, none at 24), then the rows
// bottom-up, each padded to a multiple of 4 bytes.
struct DibLayout {
  uint32_t bitsPerPixel = 0;
  uint64_t lineBytes = 0;  // the packed line of the image
  uint64_t stride = 0;     // the line in the bitmap
  uint64_t paletteBytes = 0;
  uint64_t pixelBytes = 0;  // stride x lines
  uint64_t blockBytes = 0;  // header, colour table and pixels

  static constexpr uint64_t kHeaderBytes = 40;
  static constexpr uint64_t kFileHeaderBytes = 14;
  uint64_t PixelOffsetInFile() const noexcept { return kFileHeaderBytes + kHeaderBytes + paletteBytes; }
};

// The bitmap file of the file transfer: the 14-byte file header ("BM", the
// file size, the offset of the pixels), then the packed bitmap block.
class CFileImage {
 public:
  // Creates or truncates `path` and writes the file of `block` (laid out as
  // `layout`); false when the file could not be created or written whole.
  bool Write(const std::filesystem::path& path, const uint8_t* block, const DibLayout& layout);
};

// The layout for image type 0 (1 bit), 1 (8 bits) or 2 (24 bits).
DibLayout DibLayoutFor(int32_t imageType, uint32_t pixels, uint32_t lines) noexcept;

// The byte with its bit order reversed (bit 0 becomes bit 7 and so on).
uint8_t ReverseByteBits(uint8_t byte) noexcept;


// A page's bytes at its image type; the largest page a scan may make is
// 2^31 bytes.
uint64_t ScanImageBytes(int32_t imageType, uint32_t pixels, uint32_t lines) noexcept;
constexpr uint64_t kLargestScanBytes = 0x80000000ull;
inline bool ScanImageTooLarge(uint64_t bytes) noexcept { return bytes > kLargestScanBytes; }

// The temporary file of rotations and bitmap builds in `folder`: one name
// per process, so that two host applications scanning at once never share
// it.
std::filesystem::path TransferTempFile(const std::filesystem::path& folder);

// Smallest application buffer the memory transfer fills (DAT_SETUPMEMXFER's
// MinBufSize), and the largest it asks for.
constexpr uint32_t kMinMemBufferSize = 16384;
constexpr uint32_t kMaxMemBufferSize = 10240000;

// Test seam: called with the size of each line buffer of a bitmap build
// before it is allocated; it may throw std::bad_alloc as a short heap does.
// Null (the default) checks nothing.
void SetDibLineBufferCheckForTesting(void (*check)(size_t bytes)) noexcept;
