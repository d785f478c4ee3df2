// What a job-driven fuzz target runs its job against: the fake output
// library and printer recording page sizes only (a target never looks at
// the pixels), the module's large blocks kept between inputs (reused_heap.h)
// and no keep-alive thread (its first command would come after 20 ticks,
// and under the sanitizers a thread per input costs as much as a small job).
// One at a time, like FakeOutput.
#pragma once

#include "fake_output.h"

namespace rmtest {

class FuzzJobOutput : public FakeOutput {
 public:
  FuzzJobOutput();
  ~FuzzJobOutput();
};

}  // namespace rmtest
