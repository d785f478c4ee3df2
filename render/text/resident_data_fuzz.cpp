// Fuzzes the loaders of the resident font data: the input is taken as a
// bitmaps.bin image and as a symsets.bin image. Whatever loads must be
// readable within its bounds: every character of every block, every table.
//
// Seeds reach: rm::LoadResidentBitmaps rm::LoadResidentSymbolSets rm::ResidentBitmapBlock
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/font_store.h"
#include "text/resident_data.h"

namespace {
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return static_cast<uint32_t>(Be16(p)) << 16 | Be16(p + 2); }
volatile uint32_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rm::SetResidentFontFolder("/nonexistent");  // nothing but what this input loads
  if (rm::LoadResidentBitmaps(data, size)) {
    for (int s = 0; s < rm::kResidentBitmapCount; ++s) {
      const uint8_t* block = rm::ResidentBitmapBlock(static_cast<uint16_t>(rm::kResidentBitmapFirstSelector + s));
      if (!block) continue;
      const uint16_t first = Be16(block + 36), last = Be16(block + 38);
      for (uint32_t code = first; code <= last; ++code) {
        const uint8_t* c;
        std::memcpy(&c, block + 64 + (code - first) * sizeof(void*), sizeof c);
        if (!c) continue;
        uint16_t width, height;
        std::memcpy(&width, c + 4, 2);
        std::memcpy(&height, c + 6, 2);
        const size_t n = static_cast<size_t>((width + 7) / 8) * height;
        uint32_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += c[8 + i];
        g_sink = sum;
      }
    }
  }
  if (rm::LoadResidentSymbolSets(data, size)) {
    const uint8_t* root = rm::ResidentScalableRoot(rm::kFontTrueType);
    for (int i = 0; i < Be16(root + 4); ++i) {
      const uint8_t* e = root + 8 + i * Be16(root + 6);
      const uint8_t* table = root + Be32(e + 12);
      uint32_t sum = 0;
      for (int k = 0; k < Be16(e + 10); ++k) sum += Be16(table + 2 * k);
      g_sink = sum;
    }
  }
  return 0;
}
