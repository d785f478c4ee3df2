// Helpers for tests that drive the source's small dialogs by messages: a
// click, a notification, a bounded wait for a state, and a screenshot of a
// window kept under build/<preset>/screenshots.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// The window as it shows on the screen, as a 24-bit BMP in
// build/<preset>/screenshots/NAME.bmp. False when it could not be taken.
inline bool Screenshot(HWND window, const char* name) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Pump();
  RECT r;
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = dib && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    SelectObject(memory, old);
    std::filesystem::path folder = std::filesystem::path(VX_BIN_DIR).parent_path() / "screenshots";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    uint32_t dataSize = static_cast<uint32_t>(stride * static_cast<size_t>(h));
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + dataSize;
    FILE* out = _wfopen((folder / (std::string(name) + ".bmp")).wstring().c_str(), L"wb");
    ok = out && fwrite(&file, sizeof file, 1, out) == 1 && fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
         fwrite(bits, dataSize, 1, out) == 1;
    if (out) fclose(out);
  }
  if (dib) DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

}  // namespace dialogtest
