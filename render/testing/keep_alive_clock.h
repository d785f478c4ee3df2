// The keep-alive thread's clock for tests: ticks pass only when a test lets
// them, or as fast as the thread can take them.
#pragma once

namespace rmtest {

class KeepAliveClock {
 public:
  // Installs itself as the keep-alive thread's clock of the jobs that start
  // while it lives (one at a time). Free-running: every wait returns at once.
  explicit KeepAliveClock(bool freeRunning = false);
  ~KeepAliveClock();

  // Lets `ticks` ticks pass and returns once the running keep-alive thread
  // has handled them.
  void Advance(int ticks);
};

}  // namespace rmtest
