/*
 * Draws a button from bitmaps and keeps its hover, held and checked state in step with mouse and
 * focus. SetBitmaps loads the looks and shapes the window, so the button must be subclassed first
 * for a mask to take effect. State changes invalidate through Redraw; the dialog passes its
 * WM_DRAWITEM to ReflectDrawItem, and DrawItem picks the bitmap that PaintBitmap paints. A check
 * box or radio button changes through BM_SETCHECK, and a radio button that becomes checked posts
 * kUncheckMessage to the rest of its group.
 */
#include "ui/skin_button.h"

#include <cstring>
#include <vector>

namespace {

HBITMAP LoadBitmapResource(UINT id) {
  if (id == 0) return nullptr;
  return static_cast<HBITMAP>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  // A null or unreadable bitmap counts as 0 x 0, which RegionFromMask and TileBitmap take as
  // nothing to do.
  if (!bitmap || !::GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// Copies `bitmap` into r of dc with `rop`, stretched from its full size or
// at its natural size.
void Blit(HDC dc, HDC memory, HBITMAP bitmap, const RECT& r, int stretch, DWORD rop) {
  SIZE size = BitmapSize(bitmap);
  // A bitmap can be selected into only one DC at a time, so it is taken out again at the end and
  // the next blit can select it.
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Without stretching, the copy is cut to the smaller of rectangle and bitmap: a 20 x 20 bitmap
  // in a 30 x 16 rectangle covers 20 x 16 at the top left.
  if (stretch == 1) {
    ::StretchBlt(dc, r.left, r.top, w, h, memory, 0, 0, size.cx, size.cy, rop);
  } else {
    ::BitBlt(dc, r.left, r.top, w < size.cx ? w : size.cx, h < size.cy ? h : size.cy, memory, 0, 0, rop);
  }
  ::SelectObject(memory, old);
}

}  // namespace

BEGIN_MESSAGE_MAP(CxSkinButton, CButton)
  ON_MESSAGE(WM_ERASEBKGND, &CxSkinButton::OnEraseBackground)
  ON_MESSAGE(WM_LBUTTONDOWN, &CxSkinButton::OnLButtonDown)
  ON_MESSAGE(WM_LBUTTONUP, &CxSkinButton::OnLButtonUp)
  ON_MESSAGE(WM_MOUSEMOVE, &CxSkinButton::OnMouseMove)
  ON_MESSAGE(WM_MOUSELEAVE, &CxSkinButton::OnMouseLeave)
  ON_MESSAGE(WM_KILLFOCUS, &CxSkinButton::OnKillFocus)
  ON_MESSAGE(BM_SETCHECK, &CxSkinButton::OnSetCheck)
  ON_MESSAGE(BM_GETCHECK, &CxSkinButton::OnGetCheck)
  ON_MESSAGE(kUncheckMessage, &CxSkinButton::OnUncheck)
END_MESSAGE_MAP()

CxSkinButton::CxSkinButton() noexcept : m_textColour(::GetSysColor(COLOR_BTNTEXT)) {}

BOOL CxSkinButton::SubclassDlgItem(UINT id, CWnd* parent) noexcept {
  if (!CButton::SubclassDlgItem(id, parent)) return FALSE;
  PreSubclassWindow();
  return TRUE;
}

void CxSkinButton::PreSubclassWindow() noexcept {
  const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
  // The type must be read before owner-draw overwrites it below. BS_AUTOCHECKBOX is 3 and
  // BS_AUTORADIOBUTTON is 9; 9 & 3 is 1, so a radio button passes the first test by. The
  // non-automatic BS_CHECKBOX (2) and BS_RADIOBUTTON (4) match neither and count as push buttons.
  m_behaviour = (style & 3) == 3 ? kCheckBox : (style & 9) == 9 ? kRadioButton : kPushButton;
  ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG_PTR>(BS_TYPEMASK)) | BS_OWNERDRAW);
}

void CxSkinButton::SetBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask,
                              short stretch, short border, short margin) {
  // Frees the bitmaps of an earlier call, so that each member is empty before Attach gives it a
  // new handle.
  for (CBitmap* b : {&m_normal, &m_down, &m_disabled, &m_mask, &m_over, &m_focus}) b->DeleteObject();
  m_normal.Attach(LoadBitmapResource(normal));
  m_down.Attach(LoadBitmapResource(down));
  m_over.Attach(LoadBitmapResource(over));
  // The fallback loads the normal bitmap a second time, so m_normal and m_disabled each own a
  // handle and can be deleted separately.
  m_disabled.Attach(LoadBitmapResource(disabled ? disabled : normal));
  m_focus.Attach(LoadBitmapResource(focus));
  m_stretch = stretch < 0 ? 0 : stretch > 1 ? 2 : stretch;
  m_border = border;
  m_margin = margin < 0 ? 0 : margin;
  if (mask) {
    m_mask.Attach(LoadBitmapResource(mask));
    if (HRGN region = RegionFromMask(m_mask, RGB(255, 255, 255))) {
      // Without a window, or when the call fails, the region still belongs to this code and is
      // deleted.
      if (m_hWnd && ::SetWindowRgn(m_hWnd, region, TRUE)) {
        m_region = region;  // the system owns it now
      } else {
        ::DeleteObject(region);
      }
    }
    // At natural size the window takes the mask's size, so that shape and picture match; the other
    // modes keep the size the dialog gave.
    if (m_stretch == 0 && m_hWnd) {
      SIZE size = BitmapSize(m_mask);
      SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  Redraw();
}

// This is the only place that sets the pressed look. Holding the mouse down on the button does not
// change it.
void CxSkinButton::SetPressed(bool pressed) {
  m_pressedLook = pressed;
  Redraw();
}

void CxSkinButton::Redraw() noexcept {
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CxSkinButton::UnderPointer() const noexcept {
  POINT p;
  if (!::GetCursorPos(&p)) return false;
  // Asks for the topmost window at the pointer, so a window lying over the button counts as the
  // pointer being elsewhere.
  return ::WindowFromPoint(p) == m_hWnd;
}

// Collects each row's runs of non-key pixels as rectangles one pixel high and builds the region
// from them in one call. In row 4, two key pixels, three others and one more key pixel give the
// rectangle {2, 4, 5, 5}.
HRGN CxSkinButton::RegionFromMask(HBITMAP bitmap, COLORREF key) {
  SIZE size = BitmapSize(bitmap);
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  HDC memory = ::CreateCompatibleDC(nullptr);
  if (!memory) return nullptr;
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  std::vector<RECT> rects;
  rects.reserve(40);
  for (int y = size.cy - 1; y >= 0; --y) {
    // The inner loops advance x. After a last run of key pixels both stop at the right edge with x
    // equal to start, and no empty rectangle is added.
    for (int x = 0; x < size.cx;) {
      while (x < size.cx && ::GetPixel(memory, x, y) == key) ++x;
      const int start = x;
      while (x < size.cx && ::GetPixel(memory, x, y) != key) ++x;
      if (x > start) {
        if (rects.size() == rects.capacity()) rects.reserve(rects.size() + 40);
        rects.push_back(RECT{start, y, x, y + 1});
      }
    }
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  // Null tells SetBitmaps to leave the window's shape alone.
  if (rects.empty()) return nullptr;
  // ExtCreateRegion expects the header and the rectangles in one block, directly after each other.
  std::vector<unsigned char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
  header->dwSize = sizeof(RGNDATAHEADER);
  header->iType = RDH_RECTANGLES;
  header->nCount = static_cast<DWORD>(rects.size());
  header->nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  header->rcBound = RECT{0, 0, size.cx, size.cy};
  std::memcpy(data.data() + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
  return ::ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<RGNDATA*>(data.data()));
}

void CxSkinButton::TileBitmap(HDC dc, HBITMAP bitmap, const RECT& r) {
  SIZE size = BitmapSize(bitmap);
  // A zero width or height would also keep the loops below from ever advancing.
  if (size.cx <= 0 || size.cy <= 0) return;
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  for (int y = r.top; y < r.bottom; y += size.cy) {
    for (int x = r.left; x < r.right; x += size.cx) {
      // Tiles at the right and bottom edges are cut to what is left: a width of 50 with a 20 pixel
      // bitmap gives 20, 20 and 10.
      const int w = r.right - x < size.cx ? r.right - x : size.cx;
      const int h = r.bottom - y < size.cy ? r.bottom - y : size.cy;
      ::BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
    }
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
}

void CxSkinButton::PaintBitmap(HDC dc, HBITMAP bitmap, const RECT& r, int stretch) {
  if (!bitmap) return;
  if (stretch == 2) {
    TileBitmap(dc, bitmap, r);
    return;
  }
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  if (m_mask) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The masked picture is built off screen, because its intermediate steps have wrong colours
    // that would flash on the button.
    HDC work = ::CreateCompatibleDC(dc);
    HBITMAP canvas = ::CreateCompatibleBitmap(dc, w, h);
    if (work && canvas) {
      HGDIOBJ oldCanvas = ::SelectObject(work, canvas);
      ::BitBlt(work, 0, 0, w, h, dc, r.left, r.top, SRCCOPY);
      const RECT local = {0, 0, w, h};
      // Invert, AND with the mask, invert again. Where the mask is white, the two inversions
      // cancel and the background stays; where it is black, the AND leaves 0 and the second
      // inversion puts in the bitmap's own pixel. The order of the three calls is essential.
      Blit(work, memory, bitmap, local, stretch, SRCINVERT);
      Blit(work, memory, m_mask, local, stretch, SRCAND);
      Blit(work, memory, bitmap, local, stretch, SRCINVERT);
      ::BitBlt(dc, r.left, r.top, w, h, work, 0, 0, SRCCOPY);
      ::SelectObject(work, oldCanvas);
    }
    if (canvas) ::DeleteObject(canvas);
    if (work) ::DeleteDC(work);
  } else {
    Blit(dc, memory, bitmap, r, stretch, SRCCOPY);
  }
  ::DeleteDC(memory);
}

void CxSkinButton::DrawItem(const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  // While the mouse holds the button, the system's pushed state must agree with where the pointer
  // is. If it does not, this call only corrects the state and draws nothing.
  if (m_held && ::GetCapture() == m_hWnd) {
    const bool pushed = (Send(BM_GETSTATE) & BST_PUSHED) != 0;
    const bool under = UnderPointer();
    if (under && !pushed) {
      Send(BM_SETSTATE, TRUE);
      return;
    }
    if (!under && pushed) {
      Send(BM_SETSTATE, FALSE);
      return;
    }
  }
  CStringW caption = GetWindowText();
  RECT r = item->rcItem;
  RECT text = r;
  text.left += m_margin + 2;
  text.right -= m_margin + 2;
  ::SetBkMode(dc, TRANSPARENT);
  HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);
  const bool focused = (item->itemState & ODS_FOCUS) != 0;
  COLORREF colour = m_textColour;

  if (item->itemState & ODS_DISABLED) {
    if (m_disabled) {
      PaintBitmap(dc, m_disabled, r, m_stretch);
    } else {
      ::FillRect(dc, &r, face);
    }
    if (m_border) ::DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    ::DrawTextW(dc, caption.GetString(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    ::OffsetRect(&text, -1, -1);
    // The highlight copy is already drawn. The grey text goes over it one pixel up and to the
    // left, which gives the etched look of a disabled caption.
    colour = ::GetSysColor(COLOR_GRAYTEXT);
  } else if (m_pressedLook) {
    if (m_down) {
      PaintBitmap(dc, m_down, r, m_stretch);
    } else {
      ::FillRect(dc, &r, face);
    }
    ::OffsetRect(&text, 1, 1);
    if (m_border) ::DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
  } else {
    // Hover wins over focus, and both need a normal bitmap: without one the face colour is painted
    // whatever other looks are loaded.
    if (!m_normal) {
      ::FillRect(dc, &r, face);
    } else if (m_hover && m_over) {
      PaintBitmap(dc, m_over, r, m_stretch);
    } else if (focused && m_focus) {
      PaintBitmap(dc, m_focus, r, m_stretch);
    } else {
      PaintBitmap(dc, m_normal, r, m_stretch);
    }
    if (m_border) ::DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    // The focus rectangle is inset by the margin, so a margin of 0 means none is drawn.
    if (focused && m_margin > 0) {
      RECT f = r;
      ::InflateRect(&f, -m_margin, -m_margin);
      ::DrawFocusRect(dc, &f);
    }
  }
  ::SetTextColor(dc, colour);
  ::DrawTextW(dc, caption.GetString(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

BOOL CxSkinButton::ReflectDrawItem(LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  if (!item || item->CtlType != ODT_BUTTON) return FALSE;
  // The permanent map holds only windows attached to a lasting C++ object. Another kind of button
  // gives null here, and FALSE lets the dialog handle its drawing itself.
  auto* button = dynamic_cast<CxSkinButton*>(CWnd::FromHandlePermanent(item->hwndItem));
  if (!button) return FALSE;
  button->DrawItem(item);
  return TRUE;
}

LRESULT CxSkinButton::OnLButtonDown(WPARAM, LPARAM) {
  // Ends hover tracking for the time of the press. With m_hover false, the first move after the
  // release can start it again.
  if (m_hover) {
    TRACKMOUSEEVENT cancel = {sizeof cancel, TME_CANCEL | TME_LEAVE, m_hWnd, 0};
    if (::TrackMouseEvent(&cancel)) m_hover = false;
  }
  LRESULT result = Default();
  // Set after the default handling, so paints during that call skip the held check in DrawItem.
  m_held = true;
  return result;
}

LRESULT CxSkinButton::OnLButtonUp(WPARAM, LPARAM lParam) {
  if (m_behaviour == kCheckBox || m_behaviour == kRadioButton) {
    // With the mouse captured, a release can lie left of or above the button. The coordinates are
    // signed 16-bit values: an x of -5 arrives as 65531, and the cast to short restores it.
    POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT client;
    GetClientRect(&client);
    if (::PtInRect(&client, p)) {
      // Done before the default handling below, so the new check state is in place when the parent
      // hears of the click. A radio button is only ever switched on here.
      SendMessage(BM_SETCHECK, m_behaviour == kCheckBox ? !m_checked : TRUE);
    }
  }
  // Cleared before the default handling, so paints caused by the end of the press are not taken
  // for a held button.
  m_held = false;
  return Default();
}

LRESULT CxSkinButton::OnMouseMove(WPARAM, LPARAM) {
  // While held, the move keeps the pushed state in step with the pointer; otherwise it starts
  // hover tracking.
  if (m_held && ::GetCapture() == m_hWnd) {
    const bool pushed = (Send(BM_GETSTATE) & BST_PUSHED) != 0;
    const bool under = UnderPointer();
    if (under != pushed) {
      Send(BM_SETSTATE, under);
      Redraw();
    }
  } else if (!m_hover) {
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hWnd, 0};
    // A leave request is good for one WM_MOUSELEAVE. The hover look goes on only if the request
    // succeeds, as otherwise no message would take it off.
    if (::TrackMouseEvent(&track)) {
      m_hover = true;
      Redraw();
    }
  }
  return Default();
}

LRESULT CxSkinButton::OnMouseLeave(WPARAM, LPARAM) {
  m_hover = false;
  Redraw();
  return 0;
}

LRESULT CxSkinButton::OnKillFocus(WPARAM, LPARAM) {
  // Losing the focus in the middle of a press ends it; without this m_held would stay set with no
  // release to clear it.
  if (::GetCapture() == m_hWnd) {
    ::ReleaseCapture();
    m_held = false;
  }
  return Default();
}

LRESULT CxSkinButton::OnSetCheck(WPARAM wParam, LPARAM) {
  // A push button never becomes checked, whatever the message asks for.
  m_checked = wParam != 0 && m_behaviour != kPushButton;
  if (m_behaviour == kRadioButton && wParam) {
    HWND parent = GetParent();
    if (parent) {
      // GetNextDlgGroupItem wraps round at the end of the group, so coming back to this button
      // ends the loop.
      for (HWND other = ::GetNextDlgGroupItem(parent, m_hWnd, FALSE); other && other != m_hWnd;
           other = ::GetNextDlgGroupItem(parent, other, FALSE)) {
        ::PostMessageW(other, kUncheckMessage, 0, 0);
      }
    }
  }
  Redraw();
  return 0;
}

LRESULT CxSkinButton::OnUncheck(WPARAM, LPARAM) {
  // Changes only this button and tells no other, so unchecking a group cannot set off further
  // messages.
  if (m_checked) {
    m_checked = false;
    Redraw();
  }
  return 0;
}

// Enter sends the parent the same command a click would. Other key presses and releases stop here
// too, so Space, Tab and the arrow keys do nothing through this path.
BOOL CxSkinButton::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    if (msg->wParam == VK_RETURN) {
      if (HWND parent = GetParent()) {
        ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
      }
    }
    return TRUE;
  }
  if (msg->message == WM_KEYUP) return TRUE;
  return CButton::PreTranslateMessage(msg);
}

LRESULT CxSkinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Catches keys that were sent directly rather than taken from the message queue. It also keeps
  // the second press of a double click from the message map and the default handling.
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_LBUTTONDBLCLK) return 1;
  return CButton::WindowProc(message, wParam, lParam);
}
