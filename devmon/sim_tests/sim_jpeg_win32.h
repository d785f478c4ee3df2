// JPEG pages of the simulator read through VEXORdm64.dll: the page's JPEG
// bytes as the page worker hands them out, and the lines of the same page
// scanned as JPEG bands (dmtest::DecodeWholeStream, the band decoder linked
// into the test, tells what they must be).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jpeg_whole.h"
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

// For grey and colour: the page's JPEG bytes (at least minBytes) are read
// once and decoded in one go, and the same page scanned as JPEG bands, with
// the simulator's control lines `banded` in force, must give those lines;
// `after` undoes them. script runs control lines.
template <class Script>
void ExpectBandsAsTheWholeStream(DevMonLibrary& dm, Script script, const std::vector<std::string>& banded,
                                 const std::vector<std::string>& after, size_t minBytes = 0) {
  for (int32_t mode : {1, 2}) {
    SCOPED_TRACE(mode == 1 ? "grey" : "colour");
    const uint32_t k = 608u * (mode == 1 ? 1 : 3);
    ASSERT_EQ(SetUpJpegPage(dm, mode, 0x20), 0);
    std::vector<uint8_t> jpeg;
    ASSERT_EQ(ReadJpegBytes(dm, &jpeg), DEVMON_PAGE_FINISHED);
    ASSERT_GE(jpeg.size(), minBytes);
    const std::vector<uint8_t> want = dmtest::DecodeWholeStream(jpeg, k);
    ASSERT_EQ(want.size(), size_t{k} * 60);
    if (!banded.empty()) script(banded);
    ASSERT_EQ(SetUpJpegPage(dm, mode, 0x10), 0);
    std::vector<uint8_t> image;
    EXPECT_EQ(ReadBandLines(dm, k, &image), DEVMON_PAGE_FINISHED);
    EXPECT_EQ(image.size(), want.size());
    EXPECT_TRUE(image == want);
    if (!after.empty()) script(after);
  }
}

// A throttled device hands a JPEG band page over 64 bytes at a time, so
// the worker keeps catching up with the reader and waits inside every band,
// the last one too.
template <class Script>
void ExpectThrottledBandsAsTheWholeStream(DevMonLibrary& dm, Script script) {
  ExpectBandsAsTheWholeStream(dm, script, {"data block-bytes 1000", "set max-transfer 64", "set throttle 1"},
                              {"data block-bytes 32768", "set max-transfer 0", "set throttle 0"});
}

// A device whose JPEG bands begin with 6 MB of comment segments after the
// SOI, more than the ring holds (729600 bytes grey, 2188800 colour).
template <class Script>
void ExpectACommentHeaderLargerThanTheRingSkipped(DevMonLibrary& dm, Script script) {
  script(std::vector<std::string>{"data jpeg-comments 6291456"});
  ExpectBandsAsTheWholeStream(dm, script, {}, {}, 6291456);
  script(std::vector<std::string>{"data jpeg-comments 0"});
}

}  // namespace simtest
