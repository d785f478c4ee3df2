// Diagnostics: one line per step on the platform's debug-output channel, and
// nowhere else. Lines that report a failure begin with "***"; statuses are
// printed as "%d(%s)" with StatusText.
//
// The entries format into one module-wide buffer (they run on one thread at a
// time); the reader thread formats into a buffer of its own with ReaderLog.
#pragma once
#include <cstdint>

namespace dm {

#if defined(__GNUC__)
#define DM_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define DM_PRINTF(a, b)
#endif

void Log(const char* format, ...) DM_PRINTF(1, 2);
void ReaderLog(const char* format, ...) DM_PRINTF(1, 2);

// Handles and pointers in log lines are printed with %d, as the numbers the
// platform shows for them.
inline int HandleNumber(const void* handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace dm
