// Tests that make windows keep a picture of them: the window's pixels as
// the screen shows them, kept as a 24-bit BMP file. Windows only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The window's pixels as they are on the screen, kept as a BMP file.
inline bool SaveScreenshot(HWND window, const std::wstring& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  // RDW_UPDATENOW paints before the call returns, so the picture does not miss painting still
  // pending.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The window DC starts at the frame's corner, matching the size from GetWindowRect, which
  // includes the frame.
  HDC screen = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  // The negative height makes the rows top-down; at 32 bits they need no padding, so w * h values
  // can be copied in one run.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !memory || !screen) return false;
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  // GDI may batch the BitBlt, so it is flushed before the bits are read directly.
  GdiFlush();
  pixels->assign(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + static_cast<size_t>(w) * h);
  *width = w;
  *height = h;
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  DeleteObject(dib);

  // Bottom-up 24-bit BMP.
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  // Rows are padded to four bytes: a width of 5 takes 15 bytes, stored as 16.
  const uint32_t dataSize = stride * static_cast<uint32_t>(h);
  BITMAPFILEHEADER file = {0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + dataSize),
                           0, 0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, dataSize, 2835, 2835, 0, 0};
  FILE* out = _wfopen(path.c_str(), L"wb");
  // The pixels and the size are already handed out here, even when the file cannot be opened.
  if (!out) return false;
  fwrite(&file, sizeof file, 1, out);
  fwrite(&header, sizeof header, 1, out);
  std::vector<unsigned char> row(stride, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = (*pixels)[static_cast<size_t>(y) * w + x];
      // Blue is the low byte and comes first in the file: 0x112233 is written as 33 22 11.
      row[3 * x] = static_cast<unsigned char>(c);
      row[3 * x + 1] = static_cast<unsigned char>(c >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(c >> 16);
    }
    fwrite(row.data(), 1, stride, out);
  }
  return fclose(out) == 0;
}
