// The program itself, started as separate processes: one instance per
// machine, the exit command.
#include <gtest/gtest.h>

#include <string>

#include "tool_win32.h"

namespace conn {
namespace {

std::wstring ToolPath() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L'\\')) + L"\\VEXORscansettings.exe";
}

HANDLE Start(const std::wstring& arguments) {
  std::wstring line = L"\"" + ToolPath() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

bool Ends(HANDLE process, DWORD ms) { return WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

// The running instance's window, once it has one (a bounded wait for an
// observable state: the process idles in its dialog's loop).
HWND WaitForWindow(HANDLE process) {
  WaitForInputIdle(process, 60000);
  for (int i = 0; i < 600; ++i) {
    if (HWND w = FindWindowW(kWindowClass, nullptr)) return w;
    if (Ends(process, 100)) return nullptr;
  }
  return nullptr;
}

TEST(ConnectionToolProcess, OneInstanceAndTheExitCommand) {
  ASSERT_EQ(FindWindowW(kWindowClass, nullptr), nullptr) << "an instance is already running";
  // With no instance running, EXIT ends at once.
  HANDLE lone = Start(L"EXIT");
  ASSERT_NE(lone, nullptr);
  EXPECT_TRUE(Ends(lone, 30000));
  CloseHandle(lone);
  EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);

  HANDLE first = Start(L"");
  ASSERT_NE(first, nullptr);
  HWND window = WaitForWindow(first);
  ASSERT_NE(window, nullptr);

  // A second start brings the first back (restored from the task bar) and ends.
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  HANDLE second = Start(L"");
  EXPECT_TRUE(Ends(second, 30000));
  CloseHandle(second);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_FALSE(Ends(first, 0));

  // Not the exit command: each is a second instance that ends by itself.
  for (const wchar_t* arguments : {L"exit", L"EXIT EXIT", L"/EXIT"}) {
    HANDLE other = Start(arguments);
    EXPECT_TRUE(Ends(other, 30000)) << arguments;
    CloseHandle(other);
    EXPECT_FALSE(Ends(first, 0)) << arguments;
  }

  HANDLE exit = Start(L"EXIT");
  EXPECT_TRUE(Ends(exit, 30000));
  CloseHandle(exit);
  EXPECT_TRUE(Ends(first, 30000));
  if (!Ends(first, 0)) TerminateProcess(first, 1);
  CloseHandle(first);
}

}  // namespace
}  // namespace conn
