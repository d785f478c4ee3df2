// Fuzzes the JPEG decoder on its own: the first four bytes give the image's
// width and height, the rest is the block, decoded whole (one- and
// three-component frames, in a gray or an RGB colour space).
//
// Seeds reach: rm::JpegDecoderOpen rm::ReadSof rm::JpegDecodeRows rm::DecodeMcuRow
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/error_state.h"
#include "base/job_context.h"
#include "graphics/color_state.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/jpeg_lifecycle.h"
#include "jpeg_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const uint16_t width = static_cast<uint16_t>(data[0] | (data[1] & 0x3F) << 8);
  const uint16_t height = static_cast<uint16_t>(data[2] | (data[3] & 0x3F) << 8);
  rm::JobContext job;  // each input starts from a job's start values
  rm::JobScope scope(job);
  rm::CurrentJob().colorState.colorSpace = (data[1] & 0x80) ? rm::kRgbSpace : rm::kGraySpace;
  std::vector<uint8_t> block(data + 4, data + size);
  rmtest::MemoryInput in(block);
  rm::ClearXlError();
  if (data[3] & 0x80) rm::JpegResetTables();
  rm::JpegDecoder d;
  rm::JpegOutput out{};
  if (rm::JpegDecoderOpen(0, static_cast<uint32_t>(block.size()), width, height, &d, &out, 1)) {
    while (!d.ended && rm::JpegDecodeRows(0, &d)) {
    }
  }
  rm::JpegDecoderClose(1, &d);
  rm::ClearXlError();
  return 0;
}
