// A heap that refuses chosen requests, installed in place of the module
// allocator's heap, so that tests can make the k-th allocation fail.
#pragma once
#include <cstdint>

namespace rmtest {

class HeapFaults {
 public:
  HeapFaults();   // installs itself (one at a time); refuses nothing yet
  ~HeapFaults();  // puts the real heap back

  // Refuses `count` heap requests from the `first`-th (counted from 1, from
  // now on). ModuleAlloc asks the heap again after the low-memory handlers:
  // count 2 makes one ModuleAlloc fail when no cache flush hook is set.
  void FailFrom(int64_t first, int64_t count = 2);
  void FailAlways();
  void Heal();

  int64_t requests() const;  // heap requests since installation
  int64_t refused() const;
};

}  // namespace rmtest
