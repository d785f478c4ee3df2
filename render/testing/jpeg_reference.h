// The reference JPEG codec (the system's libjpeg) for the decoder's tests
// and benchmark, and a memory source for the module's input hooks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rmtest {

struct JpegOptions {
  int components = 1;      // 1 gray, 3 YCbCr
  int h = 1, v = 1;        // sampling of the first component (the others 1 x 1)
  int restartMcus = 0;
  int quality = 75;
  bool optimize = false;   // optimised Huffman tables
  bool progressive = false;
  bool arithmetic = false;
};

// A test picture: gradients with some noise and edges.
std::vector<uint8_t> TestPicture(int width, int height, int components, unsigned seed);

#if defined(VX_HAVE_LIBJPEG)
constexpr bool kHaveReferenceJpeg = true;
// Compresses `pixels` (gray, or RGB triples); empty on failure.
std::vector<uint8_t> ReferenceEncode(const std::vector<uint8_t>& pixels, int width, int height, const JpegOptions& o);
// The first component as gray rows, accurate integer IDCT, no smoothing of
// upsampled samples; empty on failure.
std::vector<uint8_t> ReferenceDecodeGray(const std::vector<uint8_t>& jpeg);
#else
constexpr bool kHaveReferenceJpeg = false;
#endif

// Serves `bytes` through the module's input hooks while it lives.
class MemoryInput {
 public:
  explicit MemoryInput(const std::vector<uint8_t>& bytes);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;
  size_t position() const;
};

}  // namespace rmtest
