// The lock embedded in the host's list records: 40 bytes at offset 32 of each
// manager record, a CRITICAL_SECTION on Windows and a pthread mutex in the
// native build. The storage belongs to the host; the module initialises,
// takes and deletes the lock in place.
#pragma once
#include <cstddef>

namespace rm {

constexpr size_t kHostLockBytes = 40;

void HostLockInit(void* storage);
void HostLockEnter(void* storage);
void HostLockLeave(void* storage);
void HostLockDelete(void* storage);

// Holds the lock for a scope.
class HostLockGuard {
 public:
  explicit HostLockGuard(void* storage) : storage_(storage) { HostLockEnter(storage_); }
  ~HostLockGuard() { HostLockLeave(storage_); }
  HostLockGuard(const HostLockGuard&) = delete;
  HostLockGuard& operator=(const HostLockGuard&) = delete;

 private:
  void* storage_;
};

}  // namespace rm
