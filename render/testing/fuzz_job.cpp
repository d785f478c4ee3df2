#include "fuzz_job.h"

#include "base/page_state.h"
#include "job/printer_writer.h"
#include "reused_heap.h"

namespace rmtest {

FuzzJobOutput::FuzzJobOutput() {
  static ReusedHeap heap;  // for the rest of the process: its blocks serve every input
  keepRows = false;
  rm::KeepAliveThreadWanted = false;
  rm::PageBandBudget = kPageBands;
}

FuzzJobOutput::~FuzzJobOutput() {
  rm::KeepAliveThreadWanted = true;
  rm::PageBandBudget = rm::kMaxBands;
}

}  // namespace rmtest
