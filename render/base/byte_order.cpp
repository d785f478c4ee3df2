#include "base/byte_order.h"

#include <cstring>

#include "base/untraced.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rm {

RM_UNTRACED void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words) {
  size_t i = 0;
#ifdef __SSE2__
  // Four words at a time: the bytes of each 16-bit half change places, then
  // the halves do.
  for (; i + 4 <= words; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), v);
  }
#else
  // Four words at a time on the compiler's 128-bit vectors.
  using Vec = uint32_t __attribute__((vector_size(16)));
  for (; i + 4 <= words; i += 4) {
    Vec v;
    std::memcpy(&v, source + i, sizeof v);
    v = (v << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
    std::memcpy(destination + i, &v, sizeof v);
  }
#endif
  for (; i < words; ++i) {
    uint8_t b[4];
    std::memcpy(b, source + i, 4);
    const uint8_t swapped[4] = {b[3], b[2], b[1], b[0]};
    std::memcpy(destination + i, swapped, 4);
  }
}

}  // namespace rm
