// JPEG pages of the simulator read through VEXORdm64.dll: the page's JPEG
// bytes as the page worker hands them out, what the band decoder (linked
// into the test) makes of them in one go, and the lines of the same page
// scanned as JPEG bands.
#pragma once
#include <cstdint>
#include <vector>

#include "devmon/jpeg_band_decoder.h"
#include "library_win32.h"

namespace simtest {

// A page 2 inches wide (608 device pixels at 300 dpi) and 60 lines high;
// source 0x20: the JPEG bytes unchanged, 0x10: JPEG bands.
inline int32_t SetUpJpegPage(DevMonLibrary& dm, int32_t mode, int32_t source) {
  return dm.setScanParameter(300, 300, mode, 0, 0, 2400, 240, 128, source);
}

// The JPEG bytes of the page set up with source 0x20, read to its end.
inline int32_t ReadJpegBytes(DevMonLibrary& dm, std::vector<uint8_t>* jpeg) {
  if (dm.startScan() != DEVMON_STATUS_SCANNING) return -12346;
  int32_t r = 0;
  for (int i = 0; i < 100000 && r == 0; ++i) {
    std::vector<uint8_t> buffer(4096);
    int32_t delivered = 0, side = 0;
    r = dm.readScanData(buffer.data(), 4096, &delivered, &side);
    jpeg->insert(jpeg->end(), buffer.begin(), buffer.begin() + delivered);
  }
  return r;
}

// The lines the band decoder makes of the whole stream at once.
inline std::vector<uint8_t> DecodeInOneGo(const std::vector<uint8_t>& jpeg, uint32_t lineBytes) {
  dm::SetJpegTrace(nullptr);
  dm::ResetJpegStream(1, {lineBytes, 8});
  std::vector<uint8_t> band(8 * lineBytes), image;
  size_t at = 0;
  for (int32_t r = 0; r == dm::kJpegOk || r == dm::kJpegSyntax;) {
    int32_t consumed = 0, produced = 0;
    r = dm::JpegCurrentStep(1)(jpeg.data() + at, static_cast<int32_t>(jpeg.size() - at), &consumed, band.data(), 99999,
                               &produced);
    at += static_cast<size_t>(consumed);
    image.insert(image.end(), band.begin(), band.begin() + produced);
    if (consumed == 0 && produced == 0) break;
  }
  return image;
}

// The lines of the page set up with source 0x10, read to its end.
inline int32_t ReadBandLines(DevMonLibrary& dm, uint32_t lineBytes, std::vector<uint8_t>* image) {
  if (dm.startScan() != DEVMON_STATUS_SCANNING) return -12346;
  std::vector<uint8_t> line(lineBytes);
  for (int guard = 0; guard < 100000; ++guard) {
    int32_t delivered = 0, side = 0;
    const int32_t r = dm.readScanData(line.data(), static_cast<int32_t>(lineBytes), &delivered, &side);
    if (r != 0) return r;
    image->insert(image->end(), line.begin(), line.end());
  }
  return -12347;
}

}  // namespace simtest
