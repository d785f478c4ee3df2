// A heap that refuses chosen requests, installed in place of the module
// allocator's heap, so that tests can make the k-th allocation fail.
#pragma once
#include <cstdint>

namespace rmtest {

class HeapFaults {
 public:
  HeapFaults();   // installs itself (one at a time); refuses nothing yet
  ~HeapFaults();  // puts the real heap back

  // ModuleAlloc asks the heap up to three times for one block: again after
  // the glyph-cache flush and after the low-memory handlers.
  static constexpr int64_t kAttemptsPerBlock = 3;

  // Refuses `count` heap requests from the `first`-th (counted from 1, from
  // now on); the default makes exactly one ModuleAlloc fail.
  void FailFrom(int64_t first, int64_t count = kAttemptsPerBlock);
  void FailAlways();
  void Heal();

  int64_t requests() const;  // heap requests since installation
  int64_t refused() const;
};

}  // namespace rmtest
