/*
 * Keeps a memory device context and, between Create and ReleaseBitmap, a bitmap selected into it.
 * GDI does not delete a bitmap that is still selected, so ReleaseBitmap first restores the saved
 * state and then deletes. The destructor follows the same order before it gives up the contexts.
 */
#include "core/mem_canvas_win32.h"

CMemCanvas::CMemCanvas() {
  m_displayDc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  m_memoryDc = m_displayDc ? CreateCompatibleDC(m_displayDc) : nullptr;
  m_savedState = m_memoryDc ? SaveDC(m_memoryDc) : 0;
}

CMemCanvas::~CMemCanvas() {
  ReleaseBitmap();
  if (m_memoryDc) DeleteDC(m_memoryDc);
  if (m_displayDc) DeleteDC(m_displayDc);
}

void CMemCanvas::ReleaseBitmap() {
  if (m_memoryDc && m_savedState) RestoreDC(m_memoryDc, m_savedState);
  m_savedState = 0;
  if (m_bitmap) DeleteObject(m_bitmap);
  m_bitmap = nullptr;
  m_previousBitmap = nullptr;
  m_width = m_height = 0;
}

int CMemCanvas::Create(SIZE size) {
  if (size.cx <= 0 || size.cy <= 0 || !m_memoryDc) return 0;
  ReleaseBitmap();
  m_savedState = SaveDC(m_memoryDc);
  // Made from the display's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would be monochrome too.
  m_bitmap = CreateCompatibleBitmap(m_displayDc, size.cx, size.cy);
  if (!m_bitmap) return 0;
  m_previousBitmap = SelectObject(m_memoryDc, m_bitmap);
  m_width = size.cx;
  m_height = size.cy;
  return 1;
}
