// A call that blocks, run on a thread of its own, for tests that wake it
// from the test's thread (a cancel, a close). Result waits for it with a
// bound; should it not return by then, `unblock` runs (it must end the
// call, e.g. by closing the handle) and Result reports the time-out, so a
// test fails instead of hanging.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace simlink {

template <typename R>
class BlockedCall {
 public:
  BlockedCall(std::function<R()> call, std::function<void()> unblock)
      : unblock_(std::move(unblock)), thread_([this, call = std::move(call)] {
          R r = call();
          std::lock_guard<std::mutex> lock(mutex_);
          result_ = r;
          returned_ = true;
          cv_.notify_all();
        }) {}
  ~BlockedCall() {
    Result(nullptr);
    thread_.join();
  }
  BlockedCall(const BlockedCall&) = delete;
  BlockedCall& operator=(const BlockedCall&) = delete;

  bool Returned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_;
  }
  // The call's result; *timedOut (when given) says whether it had to be
  // unblocked after `bound`.
  R Result(bool* timedOut, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool late = !cv_.wait_for(lock, bound, [this] { return returned_; });
    if (late) {
      lock.unlock();
      unblock_();
      lock.lock();
      cv_.wait(lock, [this] { return returned_; });
    }
    if (timedOut) *timedOut = late;
    return result_;
  }

 private:
  std::function<void()> unblock_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool returned_ = false;
  R result_{};
  std::thread thread_;
};

}  // namespace simlink
