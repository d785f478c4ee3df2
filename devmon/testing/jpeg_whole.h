// What the band decoder of stream 1 makes of a whole JPEG stream handed over
// at once, band after band from the first byte not yet consumed (a band with
// a bad block included), until a step commits nothing or the last band.
// Resets stream 1 first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devmon/jpeg_band_decoder.h"

namespace dmtest {

// starts (when given): where each step began, the header step's first.
inline std::vector<uint8_t> DecodeWholeStream(const std::vector<uint8_t>& jpeg, uint32_t lineBytes,
                                              std::vector<size_t>* starts = nullptr) {
  dm::ResetJpegStream(1, {lineBytes, 8});
  std::vector<uint8_t> band(8 * size_t{lineBytes}), image;
  size_t at = 0;
  for (int32_t r = 0; r == dm::kJpegOk || r == dm::kJpegSyntax || r == dm::kJpegSkipped;) {
    int32_t consumed = 0, produced = 0;
    if (starts) starts->push_back(at);
    r = dm::JpegCurrentStep(1)(jpeg.data() + at, static_cast<int32_t>(jpeg.size() - at), &consumed, band.data(), 99999,
                               &produced);
    at += static_cast<size_t>(consumed);
    image.insert(image.end(), band.begin(), band.begin() + produced);
    if (consumed == 0 && produced == 0) break;
  }
  return image;
}

}  // namespace dmtest
