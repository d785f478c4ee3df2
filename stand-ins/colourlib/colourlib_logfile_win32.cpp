#include <windows.h>

#include "colourlib_logfile_p.h"

namespace vexorcl {

// The process environment rather than the C runtime's copy, so that a value
// set after the library was loaded is seen.
std::string LogFilePath() {
  char buffer[1024];
  DWORD n = GetEnvironmentVariableA("VEXORCL_LOG", buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return {};
  return std::string(buffer, n);
}

}  // namespace vexorcl
