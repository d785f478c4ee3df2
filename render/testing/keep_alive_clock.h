// The keep-alive thread's clock for tests: ticks pass only when a test lets
// them.
#pragma once

namespace rmtest {

class KeepAliveClock {
 public:
  // Installs itself as the keep-alive thread's clock of the jobs that start
  // while it lives (one at a time).
  KeepAliveClock();
  ~KeepAliveClock();

  // Lets `ticks` ticks pass and returns once the running keep-alive thread
  // has handled them.
  void Advance(int ticks);
  // Lets them pass and returns at once.
  void Grant(int ticks);
  // The ticks the thread has taken so far (the last one may still be in
  // hand).
  long Taken() const;
};

}  // namespace rmtest
