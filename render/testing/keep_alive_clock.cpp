#include "keep_alive_clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "job/printer_writer.h"

namespace rmtest {
namespace {

std::mutex g_lock;
std::condition_variable g_changed;
long g_granted = 0;   // ticks let pass
long g_started = 0;   // ticks the thread has taken
long g_handled = 0;   // ticks the thread has finished

bool Wait(rm::PrinterWriterRecord& writer) {
  std::unique_lock<std::mutex> lock(g_lock);
  if (g_started > g_handled) {
    g_handled = g_started;  // back here: the last tick is done
    g_changed.notify_all();
  }
  // The stop request comes through the writer's own signal: look for it
  // between short waits.
  while (g_started == g_granted) {
    if (rm::KeepAliveStopRequested(writer)) return false;
    g_changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  ++g_started;
  return true;
}

}  // namespace

KeepAliveClock::KeepAliveClock() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_granted = g_started = g_handled = 0;
  rm::KeepAliveWaitTick = Wait;
}

KeepAliveClock::~KeepAliveClock() { rm::KeepAliveWaitTick = nullptr; }

void KeepAliveClock::Advance(int ticks) {
  std::unique_lock<std::mutex> lock(g_lock);
  g_granted += ticks;
  g_changed.notify_all();
  g_changed.wait(lock, [] { return g_handled >= g_granted; });
}

void KeepAliveClock::Grant(int ticks) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_granted += ticks;
  g_changed.notify_all();
}

long KeepAliveClock::Taken() const {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_started;
}

}  // namespace rmtest
