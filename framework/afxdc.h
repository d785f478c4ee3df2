// A device context object (CDC): the drawing context and the attribute
// context it answers queries from (the same one unless a printing context
// says otherwise), and the handful of GDI calls the controls use. Borrowed
// handles are attached and detached; a context the object made itself
// (CreateCompatibleDC) is deleted with it. Windows only.
#pragma once
#include <windows.h>

class CDC {
 public:
  CDC() = default;
  virtual ~CDC() { DeleteDC(); }
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  BOOL m_bPrinting = FALSE;

  operator HDC() const noexcept { return m_hDC; }
  HDC GetSafeHdc() const noexcept { return m_hDC; }
  BOOL IsPrinting() const noexcept { return m_bPrinting; }

  // Borrows `dc` for drawing and attributes; it is not deleted.
  void Attach(HDC dc) noexcept {
    DeleteDC();
    m_hDC = m_hAttribDC = dc;
    m_owned = false;
  }
  HDC Detach() noexcept {
    HDC dc = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
    return dc;
  }
  // A memory context compatible with `other` (null: the screen), owned.
  BOOL CreateCompatibleDC(HDC other) noexcept {
    DeleteDC();
    m_hDC = m_hAttribDC = ::CreateCompatibleDC(other);
    m_owned = m_hDC != nullptr;
    return m_hDC != nullptr;
  }
  void DeleteDC() noexcept {
    if (m_owned && m_hDC) ::DeleteDC(m_hDC);
    m_hDC = m_hAttribDC = nullptr;
    m_owned = false;
  }

  int GetClipBox(RECT* rect) const noexcept { return ::GetClipBox(m_hDC, rect); }
  HGDIOBJ SelectObject(HGDIOBJ object) noexcept { return ::SelectObject(m_hDC, object); }
  POINT SetWindowOrg(int x, int y) noexcept {
    POINT old = {0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
  }
  BOOL BitBlt(int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) noexcept {
    return ::BitBlt(m_hDC, x, y, width, height, source, sx, sy, rop);
  }
  void FillSolidRect(const RECT& rect, COLORREF colour) noexcept {
    COLORREF old = ::SetBkColor(m_hDC, colour);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, old);
  }
  int SetBkMode(int mode) noexcept { return ::SetBkMode(m_hDC, mode); }
  COLORREF SetTextColor(COLORREF colour) noexcept { return ::SetTextColor(m_hDC, colour); }
  BOOL TextOut(int x, int y, const wchar_t* text, int length) noexcept {
    return ::TextOutW(m_hDC, x, y, text, length);
  }
  int DrawText(const wchar_t* text, int length, RECT* rect, UINT format) noexcept {
    return ::DrawTextW(m_hDC, text, length, rect, format);
  }

 protected:
  bool m_owned = false;
};
