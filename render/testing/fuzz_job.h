// What a job-driven fuzz target runs its job against: the fake output
// library and printer recording page sizes only (a target never looks at
// the pixels, the library calls or the printer data), the module's large blocks kept between inputs (reused_heap.h)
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

// For a job-driven target's LLVMFuzzerInitialize: makes the heap its jobs
// run on (reused_heap.h), with its blocks, so that they are there before the
// first input. Only the fuzz targets make it at their start: the tests that
// link this library keep the module's own heap.
int StartJobFuzzer();

// For a job-driven target's LLVMFuzzerInitialize, in StartJobFuzzer's place
// (it calls it): also puts -entropic=0 ahead of the command line's flags
// (libFuzzer reads its flags after LLVMFuzzerInitialize, and a later flag
// wins, so the command line can still turn it back). The entropic
// schedule's bookkeeping of every feature's frequency costs job_fuzz, with
// its 13,000 features from the seeds alone, about a third of an input's
// time; without it 20 s runs reached as much or more. Only for targets
// where that holds: image_data_fuzz's 20 s runs reached less without it.
int JobFuzzerFlags(int* argc, char*** argv);

// What a job-driven target's __asan_default_options hands AddressSanitizer
// (ASAN_OPTIONS still wins). A 4 MiB quarantine instead of 256: with the
// large one every input's blocks came from memory never touched before, and
// its page faults were a third of an input's time, and the part that swung
// most with the machine's load. A block freed stays poisoned until 4 MiB
// more have been freed, some 20 inputs of job_fuzz (about 0.2 MiB each), so
// a use after free within the job still shows.
constexpr const char* kJobFuzzerAsanOptions = "quarantine_size_mb=4";

}  // namespace rmtest
