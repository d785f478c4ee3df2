#include <windows.h>

#include "net_env.h"

namespace vxnet {

// The process environment itself (not a C runtime's copy of it), so that a
// setting made with SetEnvironmentVariable holds at once.
bool EnvText(const char* name, std::string* value) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return false;
  value->assign(buffer, n);
  return true;
}

}  // namespace vxnet
