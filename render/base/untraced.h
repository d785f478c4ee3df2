// RM_UNTRACED marks a function that the fuzz build leaves without coverage
// counters and compare tracing: loops whose only branches are their bounds
// (moving words, building constant tables), which tell a fuzzer nothing
// about its input but, run word by word, cost more traced than the work.
// Sanitizer checks stay.
#pragma once

#if defined(__clang__)
#define RM_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define RM_UNTRACED
#endif
