// Helpers for tests that drive the source's small dialogs by messages: a
// click, a notification, a bounded wait for a state, a screenshot of a
// window kept under build/<preset>/screenshots, and the texts of a dialog
// that do not fit their controls.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "test_paths.h"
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
  std::filesystem::path folder = std::filesystem::path(vxtest::BinDir()).parent_path() / "screenshots";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return SaveWindowScreenshot(window, (folder / (std::string(name) + ".bmp")).wstring());
}

inline std::wstring ClassOf(HWND h) {
  wchar_t name[64] = L"";
  GetClassNameW(h, name, 64);
  return name;
}

// The texts of `dialog`'s visible children that do not fit their control:
// "id: text" each. A static's text is measured as the static draws it
// (wrapped unless it is a one-line kind), a button's on one line beside its
// box, a group box's caption on its top edge.
inline std::vector<std::wstring> CutTexts(HWND dialog) {
  std::vector<std::wstring> cut;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    std::wstring kind = ClassOf(child);
    LONG style = static_cast<LONG>(GetWindowLongPtrW(child, GWL_STYLE));
    wchar_t text[1024] = L"";
    GetWindowTextW(child, text, 1024);
    if (!text[0]) continue;
    RECT client;
    GetClientRect(child, &client);
    int room = client.right, height = client.bottom;
    UINT format = DT_CALCRECT;
    bool oneLine = false;
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      LONG type = style & SS_TYPEMASK;
      if (type != SS_LEFT && type != SS_RIGHT && type != SS_CENTER && type != SS_LEFTNOWORDWRAP) continue;
      oneLine = type == SS_LEFTNOWORDWRAP || (style & SS_ENDELLIPSIS) != 0;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      LONG type = style & BS_TYPEMASK;
      oneLine = !(style & BS_MULTILINE);
      if (type == BS_GROUPBOX) {
        room -= 16;
        height = 1 << 20;
      } else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                 type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE) {
        room -= GetSystemMetrics(SM_CXMENUCHECK) + 3;
      } else {
        room -= 4;  // the push button's frame
      }
    } else {
      continue;
    }
    HDC dc = GetDC(child);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    // On one line first; a text that needs more room than one line gives is
    // wrapped when its control has room for more lines.
    RECT need = {0, 0, room, 0};
    DrawTextW(dc, text, -1, &need, format | DT_SINGLELINE);
    int line = need.bottom;
    if (need.right > room && !oneLine && line > 0 && height >= 2 * line && !wcschr(text, L'\n')) {
      need = {0, 0, room, 0};
      DrawTextW(dc, text, -1, &need, format | DT_WORDBREAK);
    } else if (wcschr(text, L'\n') && !oneLine) {
      need = {0, 0, room, 0};
      DrawTextW(dc, text, -1, &need, format | DT_WORDBREAK);
    }
    SelectObject(dc, old);
    ReleaseDC(child, dc);
    if (need.right > room || need.bottom > height) {
      cut.push_back(std::to_wstring(GetDlgCtrlID(child)) + L": " + text + L" (" + std::to_wstring(need.right) + L"x" +
                    std::to_wstring(need.bottom) + L" in " + std::to_wstring(room) + L"x" +
                    std::to_wstring(height) + L")");
    }
  }
  return cut;
}

// UTF-8, for failure messages.
inline std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}


}  // namespace dialogtest
