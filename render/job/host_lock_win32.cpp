/*
 * Passes each host lock call straight to its critical-section counterpart; the owning thread may
 * enter again but must leave as often.
 */
#include <windows.h>

#include "job/host_lock.h"

namespace rm {

// A 32-bit build stops here, because its critical section takes 24 bytes.
static_assert(sizeof(CRITICAL_SECTION) == kHostLockBytes, "the host records hold a 40-byte critical section");
static_assert(alignof(CRITICAL_SECTION) <= 8);

void HostLockInit(void* storage) { InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(storage)); }
void HostLockEnter(void* storage) { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(storage)); }
void HostLockLeave(void* storage) { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(storage)); }
void HostLockDelete(void* storage) { DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(storage)); }

}  // namespace rm
