// Fuzzes the scalable-font engine's requests against the resident fonts
// built beside the binary: byte 0 the selector, 1-2 the glyph code, 3 the
// request kind and outline format, 4-19 the key, 20-23 the emboldening,
// 24-27 the scales. Whatever the request, the engine answers a size it then
// fills within, or no glyph.
//
// Seeds reach: rm::ScalerSizes rm::ScalerRender rm::ScalerRenderStrips rm::WriteBitmap rm::WriteOutline
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/resident_data.h"
#include "text/scaler.h"
#include "text/text_lifecycle.h"

namespace {
int32_t Clamp(int32_t v, int32_t limit) { return v > limit ? limit : v < -limit ? -limit : v; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 28) return 0;
  rm::GlyphRequest r;
  rm::InitGlyphRequest(&r);
  r.fontSelector = data[0] % rm::kResidentScalableSelectors;
  r.glyphCode = static_cast<uint16_t>(data[1] | data[2] << 8);
  const bool outline = data[3] & 1;
  r.requestFlags = static_cast<uint16_t>((outline ? rm::kRequestOutline : 0) | rm::kRequestResident | 0x8040);
  r.outlineFormat = data[3] & 2 ? rm::kOutlineFormatSecond : rm::kOutlineFormatTrueType;
  for (int i = 0; i < 4; ++i) {
    int32_t k;
    std::memcpy(&k, data + 4 + 4 * i, 4);
    r.key[i] = Clamp(k, 1 << 29);  // up to about a thousand pixels per em
  }
  uint32_t bold;
  std::memcpy(&bold, data + 20, 4);
  r.emboldening = outline ? 0 : bold % 32769;
  uint16_t sx, sy;
  std::memcpy(&sx, data + 24, 2);
  std::memcpy(&sy, data + 26, 2);
  r.scaleX = 0x1000 + sx * 4;  // 1/16 to about 5
  r.scaleY = 0x1000 + sy * 4;

  uint32_t need = 0, work = 0;
  if (rm::ScalerSizes(r, &need, &work)) {
    if (need == 0) std::abort();
    std::vector<uint8_t> buffer(need + 16);
    if (!rm::ScalerRender(r, buffer.data(), need)) std::abort();
    if (!outline) {
      uint16_t height;
      std::memcpy(&height, buffer.data() + 16 + 10, 2);
      if (height >= 2) {
        uint16_t stride;
        std::memcpy(&stride, buffer.data() + 16, 2);
        const uint16_t rows[2] = {static_cast<uint16_t>(height / 2), static_cast<uint16_t>(height - height / 2)};
        std::vector<uint8_t> a(16 + 28 + rows[0] * stride), b(16 + 28 + rows[1] * stride);
        uint8_t* strips[2] = {a.data(), b.data()};
        if (!rm::ScalerRenderStrips(r, strips, rows, 2)) std::abort();
        if (std::memcmp(a.data() + 44, buffer.data() + 44, rows[0] * stride) != 0) std::abort();
      }
    }
  }
  static int calls = 0;
  if (++calls % 64 == 0) rm::ReleaseScalerMemory();
  return 0;
}
