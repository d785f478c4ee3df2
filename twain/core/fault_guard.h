// Calls into a library the source does not control (the device monitor,
// the colour library) run under a fault guard: a processor fault inside the call (an access
// violation, an illegal instruction, a division by zero and the like) comes
// back as a failed call instead of ending the host application.
//
// Windows only catches them; the native build runs the call as it is.
#pragma once
#include <type_traits>

// Runs body(context): true when it returned, false when it faulted (the
// call is then abandoned where it stood). A C++ exception passes through.
bool RunFaultGuarded(void (*body)(void*), void* context);

// Runs call() under the guard: true when it returned, false when it faulted
// or threw. What the abandoned frames held is not given back (their
// destructors do not run), so a caller keeps what it allocates outside the
// call.
template <class Call>
bool CallFaultGuarded(Call&& call) noexcept {
  using Body = std::remove_reference_t<Call>;
  try {
    return RunFaultGuarded([](void* p) { (*static_cast<Body*>(p))(); }, &call);
  } catch (...) {
    return false;
  }
}
