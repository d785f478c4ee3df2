// The pixel paths fed with device data and geometry from the input: the
// line reader's stretch of a device line, the image buffer's scaled lines
// for any output size and its display data for any rectangle.
//
// Seeds reach: StretchDeviceLine CImage::ReadScaledLine CImage::ReadData CImage::PrepareDisplay
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/global_memory.h"
#include "core/image.h"
#include "core/lld_operator.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  // Two bytes are read high byte first, so 01 2C is 300, and a bound of 300 turns it into 0. With
  // one byte left only that byte counts, and with none the result is 0, so a short input still
  // runs to the end.
  uint32_t Take(uint32_t bound) {
    uint32_t v = 0;
    for (int i = 0; i < 2 && size; ++i, ++data, --size) v = v << 8 | *data;
    return bound ? v % bound : v;
  }
  // The result lies from -span to span - 1; exhausted input gives -span.
  int32_t Signed(int32_t span) { return static_cast<int32_t>(Take(static_cast<uint32_t>(2 * span))) - span; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CHeapGlobalMemory memory;
  SetGlobalMemory(&memory);
  Reader in{data, size};
  const uint32_t depths[][2] = {{1, 1}, {1, 4}, {1, 8}, {1, 16}, {3, 8}, {3, 16}};
  const uint32_t* depth = depths[in.Take(6)];
  const uint32_t width = 1 + in.Take(300), height = 1 + in.Take(40);
  const int32_t type = static_cast<int32_t>(in.Take(3));
  const float scale = 0.5f + static_cast<float>(in.Take(40)) / 8.0f;

  // The device line stretched by the line reader.
  const int32_t count = 1 + static_cast<int32_t>(in.Take(500));
  std::vector<uint8_t> line(static_cast<size_t>(count));
  for (auto& b : line) b = static_cast<uint8_t>(in.Take(256));
  // The source length is count divided by the scale, but never more than count: 100 at scale 2
  // gives 50, while 100 at scale 0.5 stays 100.
  StretchDeviceLine(line.data(), static_cast<int32_t>(static_cast<float>(count) / (scale < 1 ? 1 : scale)), count, type,
                    scale);

  CImage image;
  if (image.Create(static_cast<uint16_t>(depth[0]), static_cast<uint16_t>(depth[1]), width, height, 1200, 1200)) {
    for (uint64_t i = 0; i < image.BlockBytes(); ++i) image.GetBits()[i] = static_cast<uint8_t>(i * 31 + size);
    // Both sizes may be 0, which leaves an empty line buffer or no output lines.
    const ImageOutputSize output{in.Take(2000), in.Take(100)};
    image.ResetRead(&output);
    // Type 0 packs eight pixels to a byte, rounded up, so 9 pixels need 2 bytes.
    const uint64_t lineBytes = type == 0 ? (uint64_t{output.pixels} + 7) / 8 : type == 1 ? output.pixels
                                                                                          : 3 * uint64_t{output.pixels};
    std::vector<uint8_t> out(static_cast<size_t>(lineBytes));
    // Two lines more than the output holds are asked for, to exercise reading past its end.
    for (uint32_t k = 0; k < output.lines + 2; ++k) {
      uint32_t n = 0;
      image.ReadScaledLine(out.data(), 0, &n, 0, type, scale, output);
    }
    std::vector<uint8_t> bytes(64);
    uint32_t n = 0;
    while (image.ReadData(bytes.data(), 64, &n, 0) == 0 && n) {
    }
    ImageDisplay display;
    // Coordinates may be negative, and the rectangle may be empty or reversed.
    const ImageRect source{in.Signed(400), in.Signed(60), in.Signed(400), in.Signed(60)};
    const ImageRect destination{in.Signed(1000), in.Signed(1000), in.Signed(1000), in.Signed(1000)};
    image.PrepareDisplay(destination, source, &display);
  }
  // Freed while the heap memory is still installed; the image's destructor runs only after it has
  // been taken away.
  image.Free();
  SetGlobalMemory(nullptr);
  return 0;
}
