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

// RM_UNTRACED_APART: the same for a small function called from traced code,
// which the clang builds keep out of line (inlined, it would be traced as
// part of its caller); the optimised gcc builds inline it as usual.
#if defined(__clang__)
#define RM_UNTRACED_APART __attribute__((no_sanitize("coverage"), noinline))
#else
#define RM_UNTRACED_APART
#endif
