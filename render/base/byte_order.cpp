#include "base/byte_order.h"

#include <cstring>

#include "base/cpu_features.h"
#include "base/untraced.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef RM_VECTOR_PATHS
#include <immintrin.h>
#endif

namespace rm {

#ifdef RM_VECTOR_PATHS
namespace {

// Eight words at a time, one byte shuffle each, on processors that have it;
// the words left over are the caller's. Returns the words done.
__attribute__((target("avx2"))) RM_UNTRACED size_t SwapWordsAvx2(uint32_t* destination, const uint32_t* source,
                                                                   size_t words) {
  const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                         3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  size_t i = 0;
  // Two vectors a turn, then one more when eight words are left.
  for (; i + 16 <= words; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_shuffle_epi8(a, order));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i + 8), _mm256_shuffle_epi8(b, order));
  }
  if (i + 8 <= words) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i), _mm256_shuffle_epi8(v, order));
    i += 8;
  }
  return i;
}

}  // namespace
#endif

RM_UNTRACED void SwapBandBytes(uint32_t* destination, const uint32_t* source, size_t words) {
  size_t i = 0;
#ifdef RM_VECTOR_PATHS
  if (Cpu().avx2) i = SwapWordsAvx2(destination, source, words);
#endif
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
