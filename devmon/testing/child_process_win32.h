// Second processes for the tests that need one: programs that sit in the
// test program's own folder, started and waited for.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace dmtest {

// The folder of this program, with its last backslash.
inline std::string ProgramFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, n < sizeof self ? n : 0);
  folder.resize(folder.find_last_of('\\') + 1);
  return folder;
}

// What RunChild answers when the program could not be started or did not
// end within its time (it is then ended); no tested status takes this value.
constexpr int32_t kChildNotRun = 1000;

// Runs program (a file of this program's folder) with the arguments and
// answers its exit code.
inline int32_t RunChild(const std::string& program, const std::string& arguments, DWORD timeoutMs = 60000) {
  std::string command = "\"" + ProgramFolder() + program + "\" " + arguments;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return kChildNotRun;
  DWORD code = kChildNotRun;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, kChildNotRun);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int32_t>(code);
}

}  // namespace dmtest
