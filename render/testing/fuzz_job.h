// What a job-driven fuzz target runs its job against: the fake output
// library and printer recording page sizes only (a target never looks at
// the pixels), the module's large blocks kept between inputs (reused_heap.h)
// and no keep-alive thread (its first command would come after 20 ticks,
// and under the sanitizers a thread per input costs as much as a small job),
// and pages cut to six bands (rm::PageBandBudget): closing and printing a page
// then renders and packs at most six bands, not a Letter sheet's 26. Seeds
// of jobs drawn further down have copies with the page origin moved up.
// One at a time, like FakeOutput.
#pragma once

#include "fake_output.h"

namespace rmtest {

class FuzzJobOutput : public FakeOutput {
 public:
  static constexpr int32_t kPageBands = 6;
  FuzzJobOutput();
  ~FuzzJobOutput();
};

}  // namespace rmtest
