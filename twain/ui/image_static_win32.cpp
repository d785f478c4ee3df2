/*
 * Loads a bitmap resource, fits the control to it and paints it over the button face. The bitmap's
 * stored dimensions link the two steps: while they are zero, nothing is drawn.
 */
#include "ui/image_static.h"

IMPLEMENT_DYNAMIC(CImageStatic, CWnd)

BEGIN_MESSAGE_MAP(CImageStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CImageStatic::SetBitmap(UINT resourceId) {
  // Cleared first, so a failed load reports no bitmap.
  m_bitmapInfo = BITMAP{};
  m_bitmap.DeleteObject();
  HBITMAP loaded = static_cast<HBITMAP>(
      ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId), IMAGE_BITMAP, 0, 0, 0));
  if (!loaded) return;
  m_bitmap.Attach(loaded);
  if (!::GetObjectW(loaded, sizeof m_bitmapInfo, &m_bitmapInfo)) {
    m_bitmapInfo = BITMAP{};
    return;
  }
  if (!m_hWnd) return;
  RECT r;
  GetWindowRect(&r);
  HWND parent = GetParent();
  // MoveWindow expects a child's position in parent coordinates, but GetWindowRect gives screen
  // ones.
  if (parent) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  MoveWindow(r.left, r.top, m_bitmapInfo.bmWidth, m_bitmapInfo.bmHeight, TRUE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CImageStatic::OnPaint() {
  // Constructed before the early return because BeginPaint validates the window; otherwise
  // WM_PAINT would keep coming.
  CPaintDC paint(m_hWnd);
  if (!HasBitmap()) return;
  RECT client;
  GetClientRect(&client);
  ::FillRect(paint, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  HDC memory = ::CreateCompatibleDC(paint);
  if (!memory) return;
  HGDIOBJ old = ::SelectObject(memory, m_bitmap);
  ::BitBlt(paint, 0, 0, m_bitmapInfo.bmWidth, m_bitmapInfo.bmHeight, memory, 0, 0, SRCAND);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}
