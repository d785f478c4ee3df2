// The job driver: one PCL XL job from set-up to teardown.
#pragma once
#include <cstdint>

namespace rm {

// Runs one job on the calling thread: component set-up, the keep-alive
// thread, the main loop, the copy replay and the teardown. Returns 1. An
// exception (from the set-up, an operator or a host callback) leaves it
// after the teardown, the page being built dropped.
int InterpretJob();

// 1 at the end of one collated copy of a duplex job (the loop leaves there to
// replay the copies so far).
int AtCollatedCopyEnd();

// Why the main loop stopped.
enum class LoopExit {
  Escape,            // ESC between tags
  EndSession,        // EndSession ran
  CollatedCopyEnd,   // EndPage at the end of a collated copy
  Error,             // a handler or the decoder set the error state
  RefusedOutsideSession,
};
LoopExit RunMainLoop();

// Set by benchmarks that time the handlers: runs before (begin true) and
// after every operator handler the main loop calls. Null in the module.
extern void (*OperatorProbe)(uint8_t tag, bool begin);

// Upper bound on how often the loop resumes after a collated-copy replay.
constexpr int kMaxCopyResumes = 65536;

}  // namespace rm
