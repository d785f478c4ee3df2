/*
 * Counts the module's heap requests and answers null to those whose number falls in one window,
 * held in file-wide state that the constructor resets.
 */
#include "heap_faults.h"

#include <cstdlib>

#include "base/allocator.h"

namespace rmtest {

namespace {
int64_t g_requests = 0;
int64_t g_refused = 0;
int64_t g_failFirst = -1;
int64_t g_failCount = 0;

void* FaultyAlloc(size_t n) {
  ++g_requests;
  if (g_failFirst >= 0 && g_requests >= g_failFirst && g_requests < g_failFirst + g_failCount) {
    ++g_refused;
    return nullptr;
  }
  return std::malloc(n);
}
void FaultyFree(void* p) { std::free(p); }
}  // namespace

HeapFaults::HeapFaults() {
  g_requests = g_refused = 0;
  g_failFirst = -1;
  g_failCount = 0;
  rm::g_heap = {FaultyAlloc, FaultyFree};
}

HeapFaults::~HeapFaults() { rm::ResetHeapOps(); }

void HeapFaults::FailFrom(int64_t first, int64_t count) {
  // After 10 requests, FailFrom(1, 3) refuses numbers 11, 12 and 13.
  g_failFirst = g_requests + first;
  g_failCount = count;
}
// Half the range leaves room for adding g_failFirst without overflow.
void HeapFaults::FailAlways() { FailFrom(1, INT64_MAX / 2); }
void HeapFaults::Heal() { g_failFirst = -1; }
int64_t HeapFaults::requests() const { return g_requests; }
int64_t HeapFaults::refused() const { return g_refused; }

}  // namespace rmtest
