// Helpers for tests that drive the source's small dialogs by messages: a
// click, a notification, a bounded wait for a state, and a screenshot of a
// window kept under build/<preset>/screenshots.
#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "window_screenshot_win32.h"

namespace dialogtest {

inline void Click(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
inline void Notify(HWND dialog, int id, WORD code) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}
inline std::wstring Text(HWND dialog, int id) {
  wchar_t buffer[1024] = L"";
  GetDlgItemTextW(dialog, id, buffer, 1024);
  return buffer;
}
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
// Pumps messages until `done` answers true or `ms` milliseconds went by.
inline bool WaitFor(const std::function<bool()>& done, DWORD ms = 5000) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  return true;
}
// Types `text` into a control as keystrokes (the control's limits apply).
inline void Type(HWND control, const wchar_t* text) {
  for (const wchar_t* p = text; *p; ++p) SendMessageW(control, WM_CHAR, *p, 1);
}

// The window as it shows on the screen, as a BMP in
// build/<preset>/screenshots/NAME.bmp. False when it could not be taken.
inline bool Screenshot(HWND window, const char* name) {
  std::filesystem::path folder = std::filesystem::path(VX_BIN_DIR).parent_path() / "screenshots";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return SaveWindowScreenshot(window, (folder / (std::string(name) + ".bmp")).wstring());
}

}  // namespace dialogtest
