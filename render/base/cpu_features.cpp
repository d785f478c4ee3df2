/*
 * Fills a function-local static on the first call, so concurrent first callers wait for one
 * finished feature record.
 */
#include "base/cpu_features.h"

namespace rm {

#ifdef RM_VECTOR_PATHS
const CpuFeatures& Cpu() {
  static const CpuFeatures features = [] {
    __builtin_cpu_init();
    return CpuFeatures{__builtin_cpu_supports("ssse3") != 0, __builtin_cpu_supports("sse4.1") != 0,
                       __builtin_cpu_supports("avx2") != 0};
  }();
  return features;
}
#endif

}  // namespace rm
