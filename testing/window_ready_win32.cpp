// Run by scripts/wine-window-ready before a window test: makes one window on
// the desktop and writes "ready" to its standard output, or says why it could
// not and exits 1. Then it stays on the desktop, without windows, until its
// standard input ends, so that the desktop and the process that serves it
// stay up for the test (Wine closes a desktop that no process uses).
//
//   window_ready.exe          as above
//   window_ready.exe --keep   only stays on the desktop, without making a
//                             window first: make test keeps the shared
//                             prefix's desktop up this way, where there is
//                             no display to make one on
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool keepOnly = argc == 2 && std::strcmp(argv[1], "--keep") == 0;
  if (!GetDesktopWindow()) {
    std::fprintf(stderr, "window-ready: this process has no desktop window (error %lu)\n", GetLastError());
    return 1;
  }
  if (!keepOnly) {
    HWND window = CreateWindowExW(0, L"STATIC", L"ready", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!window) {
      std::fprintf(stderr, "window-ready: no window could be made on the desktop (error %lu)\n", GetLastError());
      return 1;
    }
    // No window of ours may wait for messages this thread does not read.
    DestroyWindow(window);
  }
  std::puts("ready");
  std::fflush(stdout);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0) {
  }
  return 0;
}
