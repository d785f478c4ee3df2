// Splitting the printer data of a job into the sheets that the stand-in output
// library wrote: PBM (P4) images, with the library's job header and tail lines
// between them (stand-ins/fm/fm_format.h).
//
// The render module's keep-alive command (64 bytes, sent every 20 seconds
// while a page renders) can land between any two of the module's writes, so
// it is dropped where it stands between images or at a row boundary inside
// one. Anything else that is not part of an image is an error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace renderhost {

struct PageImage {
  uint32_t width = 0;   // pixels
  uint32_t height = 0;  // rows
  std::vector<uint8_t> rows;  // (width + 7) / 8 bytes per row, 1 = black
};

struct SplitResult {
  size_t pages = 0;   // images handed to the caller
  std::string error;  // empty when the whole data was read
};

// Calls `onPage` for each image in order; returning false stops the split
// with an error.
SplitResult SplitPrinterData(std::string_view data, const std::function<bool(const PageImage&)>& onPage);

// The image as a PBM (P4) file.
std::string PbmFile(const PageImage& page);

}  // namespace renderhost
