// Fuzzes image data through a whole job: the first bytes pick the image's
// mapping, depth, colour space, size, scaling and compression, the rest is
// the data of its ReadImage blocks (split where the input says), printed
// against the fake output library.
//
// Byte 7: bit 0 turns the page, bit 1 takes RGB (direct, or an RGB palette
// for an indexed image); bits 2-3, 4-5 and 6-7, each pair when both are
// set, widen the width, the height and the block height to their 16-bit
// limits, so that most inputs still draw small images.
//
// Seeds reach: rm::BeginImage rm::ReadImage rm::DecodeRunLengthRows rm::DecodeDeltaRows rm::CopyImageRows rm::RotateImageRows
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_job.h"
#include "xl_stream.h"

namespace {

// Three dots a step up to 673, then 48 up to 2161: most inputs draw a small
// image (the work follows its area), a few still one wide enough for every
// path (quarter-turned batches of more than 32 words).
uint16_t DestinationSide(uint8_t b) { return static_cast<uint16_t>(b < 224 ? 1 + 3 * b : 673 + 48 * (b - 224)); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }
extern "C" const char* __asan_default_options() { return rmtest::kJobFuzzerAsanOptions; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t mapping = data[0] & 1, depth = (data[0] >> 1) % 3, mode = (data[0] >> 3) & 3;
  const bool rotate = data[7] & 1, rgb = data[7] & 2;
  const bool wide = (data[7] & 0x0C) == 0x0C, tall = (data[7] & 0x30) == 0x30, bigBlocks = (data[7] & 0xC0) == 0xC0;
  const uint16_t width = wide ? static_cast<uint16_t>(std::max(1, data[1] | data[2] << 8))
                              : static_cast<uint16_t>(1 + (data[1] | (data[2] & 7) << 8));
  const uint16_t height = tall ? static_cast<uint16_t>(std::max(1, data[3] * 257)) : static_cast<uint16_t>(1 + data[3]);
  const uint16_t destW = DestinationSide(data[4]), destH = DestinationSide(data[5]);
  const uint16_t rowsPerBlock =
      bigBlocks ? static_cast<uint16_t>(std::max(1, data[6] * 257)) : static_cast<uint16_t>(1 + data[6] % 32);
  std::vector<uint8_t> rest(data + 8, data + size);

  rmtest::XlStream s;
  s.beginSession();
  s.beginPage(0, 0);
  if (rotate) s.sint16(90).attr(41).op(0x76);  // SetPageRotation
  const uint8_t space = rgb ? 2 : 1;  // eRGB, eGray
  if (mapping) {
    const uint32_t entries = depth == 0 ? 2 : depth == 1 ? 16 : 256, components = rgb ? 3 : 1;
    std::vector<uint8_t> palette(entries * components);
    for (uint32_t i = 0; i < palette.size(); ++i)
      palette[i] = static_cast<uint8_t>((i / components) * 255 / (entries - 1) ^ (i % components) * 0x55);
    s.ubyte(space).attr(3).ubyte(2).attr(2).ubyte_array(palette).attr(6).op(0x6A);
  } else {
    s.ubyte(space).attr(3).op(0x6A);
  }
  // The turned page takes user x upwards: the image starts as far in.
  s.sint16_xy(rotate ? -1000 : 300, 400).attr(76).op(0x6B);
  s.ubyte(depth).attr(98).ubyte(mapping).attr(100).uint16(width).attr(108).uint16(height).attr(107);
  s.uint16_xy(destW, destH).attr(103).op(0xB0);
  size_t at = 0;
  for (uint16_t line = 0; line < height && at <= rest.size(); line = static_cast<uint16_t>(line + rowsPerBlock)) {
    const uint16_t rows = std::min<uint16_t>(rowsPerBlock, static_cast<uint16_t>(height - line));
    const size_t n = at < rest.size() ? std::min<size_t>(rest.size() - at, 1 + rest[at] * 17u) : 0;
    s.uint16(line).attr(109).uint16(rows).attr(99).ubyte(mode).attr(101).op(0xB1);
    s.data(std::vector<uint8_t>(rest.begin() + static_cast<long>(std::min(at + 1, rest.size())),
                                rest.begin() + static_cast<long>(std::min(at + 1 + n, rest.size()))));
    at += 1 + n;
  }
  s.op(0xB2);
  s.endPage();
  s.endSession();
  rmtest::FuzzJobOutput out;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(1, 0), 1u << 16);
  return 0;
}
