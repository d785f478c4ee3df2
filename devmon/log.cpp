#include "devmon/log.h"

#include <cstdarg>
#include <cstdio>

#include "devmon/platform.h"

namespace dm {
namespace {

char g_entryLine[1024];
// Per thread: the reader thread has its own, and a test may run the
// reader's steps on its own thread.
thread_local char g_readerLine[1024];

void Emit(char* buffer, size_t size, const char* format, va_list args) {
  std::vsnprintf(buffer, size, format, args);  // a longer line is cut, never overrun
  g_platform.debugOutput(buffer);
}

}  // namespace

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(g_entryLine, sizeof g_entryLine, format, args);
  va_end(args);
}

void ReaderLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Emit(g_readerLine, sizeof g_readerLine, format, args);
  va_end(args);
}

}  // namespace dm
