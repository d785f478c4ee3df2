#include "reused_heap.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "base/allocator.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RMTEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RMTEST_ASAN 1
#endif
#if defined(RMTEST_ASAN)
#include <sanitizer/asan_interface.h>
#define RMTEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RMTEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RMTEST_POISON(p, n) ((void)(p), (void)(n))
#define RMTEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace rmtest {

namespace {

struct Blocks {
  std::unordered_map<void*, size_t> large;            // every large block handed out or kept, by its size
  std::unordered_map<size_t, std::vector<void*>> kept;  // freed ones, by size
  size_t keptBytes = 0;
};

Blocks* g_blocks = nullptr;

void* Alloc(size_t n) {
  if (n < ReusedHeap::kSmallest) return std::malloc(n);
  auto k = g_blocks->kept.find(n);
  if (k != g_blocks->kept.end() && !k->second.empty()) {
    void* p = k->second.back();
    k->second.pop_back();
    g_blocks->keptBytes -= n;
    RMTEST_UNPOISON(p, n);
    return p;
  }
  void* p = std::malloc(n);
  if (p) g_blocks->large[p] = n;
  return p;
}

void Free(void* p) {
  if (!p) return;
  auto l = g_blocks->large.find(p);
  if (l == g_blocks->large.end()) return std::free(p);
  const size_t n = l->second;
  if (g_blocks->keptBytes + n > ReusedHeap::kKeptBytes) {
    g_blocks->large.erase(l);
    return std::free(p);
  }
  RMTEST_POISON(p, n);
  g_blocks->kept[n].push_back(p);
  g_blocks->keptBytes += n;
}

}  // namespace

ReusedHeap::ReusedHeap() {
  g_blocks = new Blocks;
  rm::g_heap = {Alloc, Free};
}

ReusedHeap::~ReusedHeap() {
  rm::ResetHeapOps();
  for (auto& [size, blocks] : g_blocks->kept) {
    for (void* p : blocks) {
      RMTEST_UNPOISON(p, size);
      std::free(p);
    }
  }
  delete g_blocks;
  g_blocks = nullptr;
}

}  // namespace rmtest
