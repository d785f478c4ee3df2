#include "devmon/log.h"

#include <cstdarg>
#include <cstdio>

#include "devmon/platform.h"

namespace dm {
namespace {

char g_entryLine[1024];
constexpr size_t kReaderLineSize = 1024;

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
  // On the caller's stack: the reader thread and a test's own thread each
  // have theirs. (Not thread_local: in a library that would keep a slot of
  // the system's thread storage for every load.)
  char line[kReaderLineSize];
  Emit(line, sizeof line, format, args);
  va_end(args);
}

}  // namespace dm
