/*
 * Feeds the drag loop from the thread's Windows queue: Take keeps the removed message in m_msg,
 * Dispatch sends that same one on, and WindowAlive then tells whether the window survived it.
 */
#include "ui/drag_loop_win32.h"

CWin32DragQueue::CWin32DragQueue(HWND window) noexcept
    : m_window(window), m_alive(CWnd::FromHandlePermanent(window)), m_hadObject(m_alive.Alive()) {}

bool CWin32DragQueue::Take(DragMessage* message) {
  if (!::PeekMessageW(&m_msg, nullptr, 0, 0, PM_REMOVE)) return false;
  message->message = m_msg.message;
  message->wParam = m_msg.wParam;
  if (m_msg.message >= WM_MOUSEFIRST && m_msg.message <= WM_MOUSELAST) {
    // Coordinates are signed: under capture the pointer can be left of or above the window, and
    // 0xFFFD has to read as -3, not 65533.
    POINT p = {static_cast<short>(LOWORD(m_msg.lParam)), static_cast<short>(HIWORD(m_msg.lParam))};
    // A mouse message of another window (none while the capture holds)
    // comes in that window's pixels.
    if (m_msg.hwnd && m_msg.hwnd != m_window) ::MapWindowPoints(m_msg.hwnd, m_window, &p, 1);
    message->x = p.x;
    message->y = p.y;
  }
  return true;
}

void CWin32DragQueue::Dispatch() {
  ::TranslateMessage(&m_msg);
  ::DispatchMessageW(&m_msg);
}

bool CWin32DragQueue::WindowAlive() {
  // A window that had no framework object at the start is judged by its handle alone.
  if (m_hadObject && !m_alive.Alive()) return false;
  return ::IsWindow(m_window) != FALSE;
}
