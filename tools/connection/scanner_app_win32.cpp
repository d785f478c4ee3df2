// The application object: one instance per machine, the exit command, the
// interface language and the modal main dialog.
#include "tool_win32.h"

#include <sddl.h>
#include <shellapi.h>

#include <vector>

#include "resource.h"
#include "tool_rules.h"

namespace conn {
namespace {

// Lets one running copy own the main dialog and hands later starts over to it. The constructor
// runs before WinMain, since theApp is a static object, and records whether the named mutex
// already existed. InitInstance relies on that: it answers the exit command first, then tries to
// bring the running window forward, and otherwise shows its own dialog. It returns FALSE on every
// path, as the modal dialog is finished by then and no message loop should follow.
std::wstring g_appName;

HWND FindRunningWindow() { return FindWindowW(kWindowClass, nullptr); }

std::vector<std::wstring> CommandLineArguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(argv[i]);
  LocalFree(argv);
  return arguments;
}

}  // namespace

CScannerApp::CScannerApp() {
  otherInstanceRunning = 0;
  CreateInstanceMutex();
}

void CScannerApp::CreateInstanceMutex() {
  // Every user may only wait on the mutex: enough to see that it exists.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100000;;;WD)", SDDL_REVISION_1, &descriptor,
                                                           nullptr))
    attributes.lpSecurityDescriptor = descriptor;
  instanceMutex = CreateMutexW(&attributes, FALSE, kInstanceMutexName);
  // Read before LocalFree, which could overwrite the error code.
  DWORD error = GetLastError();
  if (descriptor) LocalFree(descriptor);
  // Access denied also proves that the mutex exists: its descriptor grants waiting only, while
  // CreateMutexW asks for full access.
  otherInstanceRunning = (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) ? 1 : 0;
}

int CScannerApp::HandleExitCommandLine() {
  if (!IsExitCommand(CommandLineArguments())) return 0;
  if (otherInstanceRunning == 1) {
    if (HWND running = FindRunningWindow()) PostMessageW(running, WM_QUIT, 0, 0);
  }
  return 1;
}

// Returns 1 when no window is found, and InitInstance then opens its own dialog.
int CScannerApp::ActivateRunningInstance() {
  HWND running = FindRunningWindow();
  if (!running) return 1;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(GetLastActivePopup(running));
  return 0;
}

BOOL CScannerApp::InitInstance() {
  if (HandleExitCommandLine()) return FALSE;
  if (otherInstanceRunning == 1 && ActivateRunningInstance() == 0) return FALSE;
  if (!RegisterToolWindowClass(AfxGetInstanceHandle())) return FALSE;
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  CWinAppEx::InitInstance();
  SetUiLanguage();
  g_appName = LoadResourceString(IDS_TITLE);
  // The pointer refers into g_appName, which must therefore stay unchanged while it is in use.
  m_pszAppName = g_appName.c_str();
  ScannerSetup dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

int CScannerApp::ExitInstance() {
  if (instanceMutex) {
    CloseHandle(instanceMutex);
    instanceMutex = nullptr;
  }
  return CWinAppEx::ExitInstance();
}

}  // namespace conn
