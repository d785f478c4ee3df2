/*
 * Paints a label and a two-colour progress bar with plain GDI, and reads and writes values under a
 * registry key. SetPos repaints the bar when its width in pixels differs from the last one
 * computed; the paint handler then derives width and percentage afresh from position and range and
 * draws into an off-screen context, which copies the picture to the window as it is destroyed. The
 * registry class holds one key handle at a time: Open comes first, and without a key the setters
 * and queries leave the registry alone.
 */
#include "ui/progress_controls.h"

#include <algorithm>
#include <cstring>

#include "core/ds_app.h"
#include "ui/progress_math.h"

// Each call makes a new font that the caller must deselect and delete. On a null result both paint
// handlers keep the font already in the context.
HFONT MakeProgressFont() {
  return ::CreateFontW(15, 0, 0, 0, 100, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       PROOF_QUALITY, 6, L"Arial");
}

// --- CMyStatic ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CMyStatic, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CMyStatic::SetTextId(UINT id) {
  wchar_t buffer[260];
  int n = CPellawaineDsApp::LoadUIString(id, buffer, 260);
  // The length comes from the returned count, so zero or less gives an empty text and the
  // uninitialised buffer is not read.
  m_text.assign(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

void CMyStatic::OnPaint() {
  CPaintDC paint(m_hWnd);
  HFONT font = MakeProgressFont();
  HGDIOBJ old = font ? ::SelectObject(paint, font) : nullptr;
  ::SetBkMode(paint, TRANSPARENT);
  // A number of 0 or more wins over the text, so SetNumber(-1) is needed before a text shows
  // again.
  if (m_number >= 0) {
    std::wstring text = std::to_wstring(m_number);
    ::TextOutW(paint, 0, 0, text.c_str(), static_cast<int>(text.size()));
  } else {
    ::TextOutW(paint, 32, 10, m_text.c_str(), static_cast<int>(m_text.size()));
  }
  if (old) ::SelectObject(paint, old);
  if (font) ::DeleteObject(font);
}

// --- CTextProgressCtrl --------------------------------------------------

BEGIN_MESSAGE_MAP(CTextProgressCtrl, CProgressCtrl)
  ON_MESSAGE(WM_ERASEBKGND, &CTextProgressCtrl::OnEraseBkgnd)
  ON_WM_PAINT()
  ON_MESSAGE(WM_SIZE, &CTextProgressCtrl::OnSize)
  ON_MESSAGE(WM_SETTEXT, &CTextProgressCtrl::OnSetText)
  ON_MESSAGE(WM_GETTEXT, &CTextProgressCtrl::OnGetText)
END_MESSAGE_MAP()

CTextProgressCtrl::CTextProgressCtrl()
    : m_barColour(::GetSysColor(COLOR_HIGHLIGHT)),
      m_backColour(::GetSysColor(COLOR_WINDOW)),
      m_textColour(::GetSysColor(COLOR_HIGHLIGHT)),
      m_textOnBarColour(::GetSysColor(COLOR_WINDOW)) {}

int32_t CTextProgressCtrl::SetPos(int32_t position) {
  if (!m_hWnd) {
    m_position = 0;
    return -1;
  }
  const int32_t former = m_position;
  m_position = position;
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  const int32_t width = ProgressBarWidth(client.right - client.left, m_position, m_lower, m_upper);
  // On a 200 pixel bar with the range 0 to 1000, moving from 500 to 504 keeps the width at 100:
  // the position is stored but nothing is repainted.
  if (width != m_lastBarWidth) {
    m_lastBarWidth = width;
    ++m_redraws;
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return former;
}

void CTextProgressCtrl::SetShowText(bool show) {
  const int32_t flag = show ? 1 : 0;
  const bool changed = flag != m_showText;
  m_showText = flag;
  if (m_hWnd && changed) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CTextProgressCtrl::OnSize(WPARAM, LPARAM) {
  LRESULT r = Default();
  // No computed width is negative, so -1 makes the next SetPos repaint even if the new size gives
  // the same width.
  m_lastBarWidth = -1;
  return r;
}

void CTextProgressCtrl::OnPaint() {
  // Must come before the range test: beginning and ending the paint validates the window, without
  // which Windows would keep sending WM_PAINT.
  CPaintDC paint(m_hWnd);
  if (m_lower >= m_upper) return;  // an empty or inverted range draws nothing
  CDC target;
  target.Attach(paint);
  {
    // The inner block ends this object's life before target is detached, because its destructor
    // still copies to target.
    CNewMemDC dc(&target);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int32_t width = client.right - client.left;
    RECT bar = client, rest = client;
    bar.right = client.left + ProgressBarWidth(width, m_position, m_lower, m_upper);
    rest.left = bar.right;
    dc.FillSolidRect(bar, m_barColour);
    dc.FillSolidRect(rest, m_backColour);
    HBRUSH frame = ::CreateSolidBrush(RGB(130, 130, 130));
    ::FrameRect(dc, &client, frame);
    ::DeleteObject(frame);
    if (m_showText) {
      std::wstring text = ProgressText(m_shownText, ProgressPercent(m_position, m_lower, m_upper));
      HFONT font = MakeProgressFont();
      HGDIOBJ old = font ? dc.SelectObject(font) : nullptr;
      dc.SetBkMode(TRANSPARENT);
      const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
      // The text is drawn twice at the same place, each time clipped to one part, so a letter
      // crossing the bar's edge changes colour there. With a client width of 200 and position 25
      // of 0 to 100, the passes cover x 0 to 49 and 50 to 199.
      for (int pass = 0; pass < 2; ++pass) {
        const RECT& clip = pass == 0 ? bar : rest;
        HRGN region = ::CreateRectRgnIndirect(&clip);
        // The memory context's origin is moved: the clip region is in its
        // device coordinates.
        POINT origin = {0, 0};
        ::GetWindowOrgEx(dc, &origin);
        ::OffsetRgn(region, -origin.x, -origin.y);
        ::SelectClipRgn(dc, region);
        dc.SetTextColor(pass == 0 ? m_textOnBarColour : m_textColour);
        RECT r = client;
        dc.DrawText(text.c_str(), static_cast<int>(text.size()), &r, format);
        ::SelectClipRgn(dc, nullptr);
        ::DeleteObject(region);
      }
      if (old) dc.SelectObject(old);
      if (font) ::DeleteObject(font);
    }
  }
  // Gives up the handle, which paint still has to release; target's destructor would otherwise
  // delete it.
  target.Detach();
}

LRESULT CTextProgressCtrl::OnSetText(WPARAM, LPARAM lParam) {
  LRESULT r = Default();
  const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
  const bool changed = text ? m_shownText != text : !m_shownText.empty();
  if (changed) {
    m_shownText = text ? text : L"";
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
  return r;
}

LRESULT CTextProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam) {
  wchar_t* buffer = reinterpret_cast<wchar_t*>(lParam);
  const size_t size = static_cast<size_t>(wParam);
  if (!buffer || size == 0) return 0;
  // One place is kept for the terminator, which the result does not count: "Scanning" with a size
  // of 5 gives "Scan" and returns 4.
  const size_t n = std::min(m_shownText.size(), size - 1);
  std::memcpy(buffer, m_shownText.data(), n * sizeof(wchar_t));
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

// --- CNewMemDC ----------------------------------------------------------

CNewMemDC::CNewMemDC(CDC* target) : m_target(target), m_memory(!target->IsPrinting()) {
  if (m_memory) {
    target->GetClipBox(&m_rect);
    CreateCompatibleDC(*target);
    m_bitmap = ::CreateCompatibleBitmap(*target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    if (m_hDC && m_bitmap) {
      m_oldBitmap = SelectObject(m_bitmap);
      // Drawing code keeps the target's coordinates: with a clip box starting at x 40, a pixel
      // drawn at x 40 lands in column 0 of the bitmap.
      SetWindowOrg(m_rect.left, m_rect.top);
    } else {
      // No memory for the picture: draw on the target itself.
      DeleteDC();
      if (m_bitmap) ::DeleteObject(m_bitmap);
      m_bitmap = nullptr;
      m_memory = FALSE;
    }
  }
  if (!m_memory) {
    m_bPrinting = target->m_bPrinting;
    m_hDC = target->m_hDC;
    m_hAttribDC = target->m_hAttribDC;
  }
}

CNewMemDC::~CNewMemDC() {
  if (m_memory) {
    m_target->BitBlt(m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
                     m_rect.left, m_rect.top, SRCCOPY);
    SelectObject(m_oldBitmap);
    DeleteDC();
    ::DeleteObject(m_bitmap);
  } else {
    // These handles were borrowed from the target; clearing them keeps the base class destructor
    // from deleting its context.
    m_hDC = m_hAttribDC = nullptr;
  }
}

// --- CQuesselRegKey -----------------------------------------------------

namespace {

std::wstring JoinPath(const std::wstring& a, const std::wstring& b, const std::wstring& c, const std::wstring& d) {
  return a + L"\\" + b + L"\\" + c + L"\\" + d;
}

}  // namespace

CQuesselRegKey::~CQuesselRegKey() { CQuesselRegKey::Close(); }

bool CQuesselRegKey::StartOpen(const std::wstring& part1, const std::wstring& part2, const std::wstring& part3,
                               const std::wstring& part4) {
  // The old key is closed even if the new path is refused, so a failed Open never leaves it in
  // use. Four parts of 64 characters with three separators make 259 and still pass.
  Close();
  m_path = JoinPath(part1, part2, part3, part4);
  return m_path.size() <= kLongestText;
}

void CQuesselRegKey::Open(HKEY root, std::wstring part1, std::wstring part2, std::wstring part3,
                          std::wstring part4) {
  if (!StartOpen(part1, part2, part3, part4)) return;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, m_path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    key = nullptr;
    DWORD disposition = 0;
    if (::RegCreateKeyExW(root, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                          &disposition) != ERROR_SUCCESS)
      key = nullptr;
  }
  m_key = key;
}

void CQuesselRegKey::Close() {
  if (m_key) ::RegCloseKey(m_key);
  m_key = nullptr;
}

void CQuesselRegKey::SetBinaryValue(std::wstring name, const void* data, DWORD size) {
  if (!Usable(name) || (!data && size)) return;
  ::RegSetValueExW(m_key, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

void CQuesselRegKey::SetStringValue(std::wstring name, std::wstring text) {
  if (!Usable(name)) return;
  ::RegSetValueExW(m_key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void CQuesselRegKey::SetDwordValue(std::wstring name, DWORD value) {
  if (!Usable(name)) return;
  ::RegSetValueExW(m_key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

LONG CQuesselRegKey::QueryBinaryValue(std::wstring name, void* buffer, DWORD size) {
  if (!Usable(name)) return ERROR_INVALID_HANDLE;
  DWORD type = 0, got = size;
  LONG r = ::RegQueryValueExW(m_key, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &got);
  // The type is known only after the read, so buffer may already hold the bytes of the other type.
  // A value longer than size returns ERROR_MORE_DATA instead.
  if (r == ERROR_SUCCESS && type != REG_BINARY) return ERROR_INVALID_DATATYPE;
  return r;
}

void CQuesselRegKey::QueryStringValue(std::wstring name, std::wstring* text, std::wstring fallback) {
  if (!Usable(name) || !text) return;
  wchar_t buffer[129] = {};
  DWORD type = 0, size = 128 * sizeof(wchar_t);  // one unit more stays for a terminator the value may lack
  LONG r = ::RegQueryValueExW(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (r != ERROR_SUCCESS || type != REG_SZ || size % sizeof(wchar_t) != 0) {
    *text = fallback;
    return;
  }
  // Trailing terminators are not counted: "abc" stored with its terminator gives size 8 and n 4,
  // then 3. A value of 128 characters without a terminator fits the read but is refused below.
  size_t n = size / sizeof(wchar_t);
  while (n > 0 && buffer[n - 1] == 0) --n;
  if (n > 127) {
    *text = fallback;
    return;
  }
  *text = std::wstring(buffer, n);
}

void CQuesselRegKey::QueryDwordValue(std::wstring name, DWORD* value, DWORD fallback) {
  if (!Usable(name) || !value) return;
  // The size is checked along with the type because a REG_DWORD can be stored with fewer bytes,
  // which would fill only part of data.
  DWORD data = 0, type = 0, size = sizeof data;
  LONG r = ::RegQueryValueExW(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  *value = r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof data ? data : fallback;
}
