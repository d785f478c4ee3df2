#include "core/fault_guard.h"

// The native build has no device monitor of its own to guard against: the
// call runs as it is.
bool RunFaultGuarded(void (*body)(void*), void* context) {
  body(context);
  return true;
}
