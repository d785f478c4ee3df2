// The native build has no global heap: blocks come from the C++ heap.
#include "core/global_memory.h"

CGlobalMemory& DefaultGlobalMemory() {
  static CHeapGlobalMemory memory;
  return memory;
}
