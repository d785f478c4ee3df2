#include "fuzz_job.h"

#include "job/printer_writer.h"
#include "reused_heap.h"

namespace rmtest {

FuzzJobOutput::FuzzJobOutput() {
  static ReusedHeap heap;  // for the rest of the process: its blocks serve every input
  keepRows = false;
  rm::KeepAliveThreadWanted = false;
}

FuzzJobOutput::~FuzzJobOutput() { rm::KeepAliveThreadWanted = true; }

}  // namespace rmtest
