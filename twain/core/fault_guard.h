// Calls into a library the source does not control (the device monitor)
// run under a fault guard: a processor fault inside the call (an access
// violation, an illegal instruction, a division by zero and the like) comes
// back as a failed call instead of ending the host application.
//
// Windows only catches them; the native build runs the call as it is.
#pragma once

// Runs body(context): true when it returned, false when it faulted (the
// call is then abandoned where it stood). A C++ exception passes through.
bool RunFaultGuarded(void (*body)(void*), void* context);
