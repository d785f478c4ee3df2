// The folder of the running test program, where the build puts every binary
// (with its trailing backslash).
#pragma once
#include <windows.h>

#include <string>

namespace dmtest {

inline std::string BinFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, n);
  folder.resize(folder.find_last_of('\\') + 1);
  return folder;
}

}  // namespace dmtest
