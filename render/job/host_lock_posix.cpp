/*
 * Implements the host lock as a recursive pthread mutex built in the caller's storage: init comes
 * first, each enter needs its own leave, delete comes last.
 */
#include <pthread.h>

#include <new>

#include "job/host_lock.h"

namespace rm {

static_assert(sizeof(pthread_mutex_t) <= kHostLockBytes, "the mutex must fit the records' lock field");
static_assert(alignof(pthread_mutex_t) <= 8);

namespace {
pthread_mutex_t* Mutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }
}  // namespace

void HostLockInit(void* storage) {
  // A critical section may be entered again by the thread that holds it.
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Placement new starts the mutex inside the host's bytes without allocating, so the storage must
  // stay put until HostLockDelete.
  pthread_mutex_init(new (storage) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
}
void HostLockEnter(void* storage) { pthread_mutex_lock(Mutex(storage)); }
void HostLockLeave(void* storage) { pthread_mutex_unlock(Mutex(storage)); }
void HostLockDelete(void* storage) { pthread_mutex_destroy(Mutex(storage)); }

}  // namespace rm
