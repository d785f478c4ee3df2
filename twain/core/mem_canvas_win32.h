// An off-screen drawing surface: a memory device context with a bitmap
// compatible with the display, which controls draw into before copying to
// the screen. Windows only.
#pragma once
#include <windows.h>

class CMemCanvas {
 public:
  CMemCanvas();
  ~CMemCanvas();
  CMemCanvas(const CMemCanvas&) = delete;
  CMemCanvas& operator=(const CMemCanvas&) = delete;

  // A bitmap of `size` (both sides above 0) in place of any previous one;
  // 1, or 0 and no bitmap.
  int Create(SIZE size);
  void GetMemDC(HDC* dc) const { *dc = m_memoryDc; }
  void ReleaseBitmap();
  HBITMAP Bitmap() const { return m_bitmap; }

 private:
  HGDIOBJ m_previousBitmap = nullptr;
  HBITMAP m_bitmap = nullptr;
  LONG m_width = 0;
  LONG m_height = 0;
  HDC m_displayDc = nullptr;
  HDC m_memoryDc = nullptr;
  int m_savedState = 0;
};
