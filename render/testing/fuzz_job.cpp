/*
 * Gives fuzzed jobs one heap that is built once and kept, plus module-wide settings that last as
 * long as a FuzzJobOutput.
 */
#include "fuzz_job.h"

#include <vector>

#include "base/page_state.h"
#include "job/printer_writer.h"
#include "reused_heap.h"

namespace rmtest {

namespace {

// For the rest of the process: its blocks serve every input.
ReusedHeap& JobHeap() {
  static ReusedHeap heap;
  return heap;
}

}  // namespace

int StartJobFuzzer() {
  JobHeap();
  return 0;
}

FuzzJobOutput::FuzzJobOutput() {
  JobHeap();
  keepRows = false;
  keepRecords = false;
  rm::KeepAliveThreadWanted = false;
  rm::PageBandBudget = kPageBands;
}

FuzzJobOutput::~FuzzJobOutput() {
  rm::KeepAliveThreadWanted = true;
  rm::PageBandBudget = rm::kMaxBands;
}

int JobFuzzerFlags(int* argc, char*** argv) {
  StartJobFuzzer();
  // Static, because argv points into this storage after the return.
  static std::vector<char*> args;
  static char entropic[] = "-entropic=0";
  args.assign(*argv, *argv + *argc);
  // Goes behind the program name: {prog, -runs=5} becomes {prog, -entropic=0, -runs=5}.
  args.insert(args.begin() + (args.empty() ? 0 : 1), entropic);
  // The closing null is left out of argc.
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

}  // namespace rmtest
