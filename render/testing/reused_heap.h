// The module's heap for the fuzz targets: large blocks (band bitmaps, the
// band buffer, glyph bitmaps) are kept when freed and handed out again for a
// size of the same class (at most a quarter more, the rest poisoned),
// instead of going back to the sanitizer's allocator, which maps and unmaps
// every block that large. A kept block is poisoned until it is taken again,
// so that a use after its free still shows. Installed while the object
// lives; the blocks kept are released with it.
#pragma once
#include <cstddef>

namespace rmtest {

class ReusedHeap {
 public:
  ReusedHeap();
  ~ReusedHeap();
  ReusedHeap(const ReusedHeap&) = delete;
  ReusedHeap& operator=(const ReusedHeap&) = delete;

  static constexpr size_t kSmallest = 64 * 1024;     // smaller blocks go to the allocator
  static constexpr size_t kKeptBytes = 64u << 20;    // most bytes kept at once
  // Blocks made for each class up to kFilledUpTo when the heap is made:
  // 21 classes, about 25 MiB, enough for the bands, the band buffer and the
  // glyphs of the font targets' sizes.
  static constexpr size_t kFilledUpTo = 2u << 20;
  static constexpr int kFilledPerClass = 2;
};

}  // namespace rmtest
