// Vector code beyond SSE2: built where the compiler and the platform allow
// it (functions with a target attribute) and chosen at run time by what the
// processor has.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define RM_VECTOR_PATHS 1
#endif

namespace rm {

#ifdef RM_VECTOR_PATHS
struct CpuFeatures {
  bool ssse3;  // byte shuffles
  bool sse41;  // lanes stored straight from vector registers
  bool avx2;   // 256-bit integer vectors
};

// What the processor has (asked once).
const CpuFeatures& Cpu();
#endif

}  // namespace rm
