#include "reused_heap.h"

#include <cstdlib>
#include <unordered_map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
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
#include <sanitizer/allocator_interface.h>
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
  std::unordered_map<void*, size_t> large;            // every large block handed out or kept, by its class
  std::unordered_map<size_t, std::vector<void*>> kept;  // freed ones, by class
  size_t keptBytes = 0;
};

Blocks* g_blocks = nullptr;

// Blocks come in size classes a quarter of a power of two apart, so that
// the varying sizes of glyph bitmaps and font files find a kept block too.
// The bytes past the size asked for stay poisoned.
size_t ClassOf(size_t n) {
  size_t p = 1;
  while (p <= n / 2) p *= 2;
  const size_t step = p / 4;
  return (n + step - 1) / step * step;
}

void* Alloc(size_t n) {
  if (n < ReusedHeap::kSmallest) return std::malloc(n);
  const size_t c = ClassOf(n);
  void* p = nullptr;
  auto k = g_blocks->kept.find(c);
  if (k != g_blocks->kept.end() && !k->second.empty()) {
    p = k->second.back();
    k->second.pop_back();
    g_blocks->keptBytes -= c;
  } else {
    p = std::malloc(c);
    if (!p) return nullptr;
    g_blocks->large[p] = c;
  }
  RMTEST_UNPOISON(p, n);
  RMTEST_POISON(static_cast<char*>(p) + n, c - n);
  return p;
}

// The bytes the allocator holds for a block of std::malloc, where it can
// tell (0 when it cannot): every block of ours is at least kSmallest, so a
// smaller one goes straight back without a look in the map.
size_t AllocatedBytes(void* p) {
#if defined(RMTEST_ASAN)
  return __sanitizer_get_allocated_size(p);
#elif defined(__GLIBC__)
  return malloc_usable_size(p);
#else
  (void)p;
  return 0;
#endif
}

void Free(void* p) {
  if (!p) return;
  if (const size_t held = AllocatedBytes(p); held && held < ReusedHeap::kSmallest) return std::free(p);
  auto l = g_blocks->large.find(p);
  if (l == g_blocks->large.end()) return std::free(p);
  const size_t c = l->second;
  RMTEST_POISON(p, c);
  if (g_blocks->keptBytes + c > ReusedHeap::kKeptBytes) {
    g_blocks->large.erase(l);
    RMTEST_UNPOISON(p, c);
    return std::free(p);
  }
  g_blocks->kept[c].push_back(p);
  g_blocks->keptBytes += c;
}

}  // namespace

ReusedHeap::ReusedHeap() {
  g_blocks = new Blocks;
  // Every class up to kFilledUpTo starts with blocks of its own, and the maps
  // with room for them, so that an input's first block of a class is not a
  // new malloc: libFuzzer runs an input again, and may scan for leaks, when
  // it leaves more blocks allocated than it found. No pointer to these
  // blocks exists until Alloc hands one out (and poisons its tail), so they
  // are left unpoisoned: their shadow is then written on first use only.
  g_blocks->large.reserve(256);
  g_blocks->kept.reserve(64);
  for (size_t c = kSmallest; c <= kFilledUpTo; c = ClassOf(c + 1)) {
    std::vector<void*>& kept = g_blocks->kept[c];
    kept.reserve(8);
    for (int i = 0; i < kFilledPerClass; ++i) {
      void* p = std::malloc(c);
      if (!p) break;
      g_blocks->large[p] = c;
      kept.push_back(p);
      g_blocks->keptBytes += c;
    }
  }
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
