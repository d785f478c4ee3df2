// Windows and their objects: the handle map, the creation hand-off, the
// window procedure with its guards, and the framework's message loop.
#include <unordered_map>

#include "afxwin.h"

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {

struct CurrentMessage {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool defaultAsked;  // a dialog's handler asked for the default handling
};

thread_local std::unordered_map<HWND, CWnd*>* t_map = nullptr;
thread_local CWnd* t_creating = nullptr;
thread_local CurrentMessage* t_current = nullptr;
thread_local CWndLiveness* t_liveness = nullptr;

std::unordered_map<HWND, CWnd*>& Map() {
  if (!t_map) t_map = new std::unordered_map<HWND, CWnd*>;  // lives as long as the thread
  return *t_map;
}

const wchar_t kWindowClass[] = L"VxFrameworkWnd";

}  // namespace

// ---- Liveness ---------------------------------------------------------------

CWndLiveness*& CWnd::LivenessHead() noexcept { return t_liveness; }

CWndLiveness::CWndLiveness(const CWnd* wnd) noexcept : m_wnd(wnd), m_next(CWnd::LivenessHead()) {
  CWnd::LivenessHead() = this;
}

CWndLiveness::~CWndLiveness() {
  for (CWndLiveness** p = &CWnd::LivenessHead(); *p; p = &(*p)->m_next) {
    if (*p == this) {
      *p = m_next;
      break;
    }
  }
}

// ---- CWnd -------------------------------------------------------------------

CWnd::~CWnd() {
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  for (CWndLiveness* p = t_liveness; p; p = p->m_next) {
    if (p->m_wnd == this) p->m_wnd = nullptr;
  }
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // Destroyed with its object; the procedure no longer reaches it.
    HWND h = m_hWnd;
    if (m_pfnSuper) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Map().erase(h);
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) noexcept {
  if (!hWnd || !t_map) return nullptr;
  auto it = t_map->find(hWnd);
  return it == t_map->end() ? nullptr : it->second;
}

void CWnd::AttachToMap(HWND hWnd) noexcept {
  try {
    Map()[hWnd] = this;
    m_hWnd = hWnd;
  } catch (...) {
    m_hWnd = nullptr;
  }
}

void CWnd::HandOffCreating(CWnd* wnd) noexcept { t_creating = wnd; }

CWnd* CWnd::TakeCreating() noexcept {
  CWnd* w = t_creating;
  t_creating = nullptr;
  return w;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                    HWND hWndParent, UINT_PTR nIDorHMenu) noexcept {
  HINSTANCE instance = AfxGetInstanceHandle();
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(instance, kWindowClass, &wc)) {
    wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = AfxWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc)) return FALSE;
  }
  HandOffCreating(this);
  HWND h = CreateWindowExW(dwExStyle, kWindowClass, lpszWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent,
                           reinterpret_cast<HMENU>(nIDorHMenu), instance, nullptr);
  if (t_creating == this) t_creating = nullptr;
  return h != nullptr && m_hWnd == h;
}

BOOL CWnd::SubclassWindow(HWND hWnd) noexcept {
  if (!IsWindow(hWnd) || FromHandlePermanent(hWnd)) return FALSE;
  AttachToMap(hWnd);
  if (!m_hWnd) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) noexcept {
  return pParent ? SubclassWindow(::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID))) : FALSE;
}

HWND CWnd::UnsubclassWindow() noexcept {
  HWND h = m_hWnd;
  if (!h) return nullptr;
  if (m_pfnSuper) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  if (t_map) t_map->erase(h);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT* pResult) {
  *pResult = 0;
  return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::Default() {
  if (!t_current || t_current->hWnd != m_hWnd) return 0;
  return DefWindowProc(t_current->message, t_current->wParam, t_current->lParam);
}

CStringW CWnd::GetWindowText() const {
  CStringW text;
  int n = ::GetWindowTextLengthW(m_hWnd);
  if (n > 0) {
    wchar_t* p = text.GetBufferSetLength(n + 1);
    int got = ::GetWindowTextW(m_hWnd, p, n + 1);
    text.ReleaseBuffer(got);
  }
  return text;
}

void CWnd::ModifyStyleEx(DWORD remove, DWORD add) noexcept {
  LONG_PTR ex = GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, (ex & ~static_cast<LONG_PTR>(remove)) | static_cast<LONG_PTR>(add));
}

namespace {
BOOL CALLBACK SetFontOnChild(HWND child, LPARAM font) {
  SendMessageW(child, WM_SETFONT, static_cast<WPARAM>(font), TRUE);
  return TRUE;
}
}  // namespace

void CWnd::SetFontOnChildren(HFONT font) noexcept {
  EnumChildWindows(m_hWnd, SetFontOnChild, reinterpret_cast<LPARAM>(font));
}

void CWnd::OnFinalDestroy() noexcept {
  HWND h = m_hWnd;
  if (m_pfnSuper && h) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  if (t_map && h) t_map->erase(h);
  m_hWnd = nullptr;
  PostNcDestroy();
}

// ---- The procedures ---------------------------------------------------------

LRESULT AfxCallWndProc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  CurrentMessage current = {hWnd, message, wParam, lParam, false};
  CurrentMessage* outer = t_current;
  t_current = &current;
  CWndLiveness alive(wnd);
  LRESULT result = 0;
  bool took = true;
  try {
    result = wnd->WindowProc(message, wParam, lParam);
    took = !current.defaultAsked;
  } catch (...) {
    // A handler's failure stays inside the window: the message is unhandled.
    took = false;
    result = 0;
  }
  t_current = outer;
  // The object may have been deleted by the handler: touch it only if alive.
  if (message == WM_NCDESTROY && alive.Alive() && wnd->m_hWnd == hWnd) wnd->OnFinalDestroy();
  if (handled) *handled = took;
  return result;
}

void AfxMarkDefaultAsked() noexcept {
  if (t_current) t_current->defaultAsked = true;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  if (!wnd && t_creating) {
    wnd = CWnd::TakeCreating();
    wnd->AttachToMap(hWnd);
  }
  if (!wnd) return DefWindowProcW(hWnd, message, wParam, lParam);
  return AfxCallWndProc(wnd, hWnd, message, wParam, lParam, nullptr);
}

// ---- The framework's message loop --------------------------------------------

namespace {

// Offers `msg` to the permanent windows from its target up: the first one
// whose PreTranslateMessage eats it, or a dialog that takes it.
bool PreTranslate(MSG* msg) noexcept {
  try {
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
      CWnd* wnd = CWnd::FromHandlePermanent(h);
      if (!wnd) continue;
      CWndLiveness alive(wnd);
      if (wnd->PreTranslateMessage(msg)) return true;
      if (!alive.Alive()) return true;
    }
    HWND top = msg->hwnd ? ::GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
    if (top && CWnd::FromHandlePermanent(top) && ::IsDialogMessageW(top, msg)) return true;
  } catch (...) {
    return true;
  }
  return false;
}

}  // namespace

bool AfxPumpMessagesUntil(CWnd* wnd, bool (*done)(void* context), void* context) noexcept {
  CWndLiveness alive(wnd);
  HWND watched = wnd ? wnd->m_hWnd : nullptr;
  auto windowGone = [&] { return wnd && (!alive.Alive() || wnd->m_hWnd != watched || !::IsWindow(watched)); };
  if (windowGone()) return false;
  while (!done || !done(context)) {
    MSG msg;
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return !windowGone();
    }
    if (got == -1) return !windowGone();
    if (!PreTranslate(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (windowGone()) return false;
  }
  return true;
}

// ---- Controls and device contexts ---------------------------------------------

BOOL CTabCtrl::SetItemText(int index, LPCWSTR text) noexcept {
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(::SendMessageW(m_hWnd, TCM_SETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

CStringW CListCtrl::GetItemText(int index, int subItem) const {
  wchar_t buffer[512] = L"";
  LVITEMW item = {};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = 512;
  Send(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return CStringW(buffer);
}

CStringW CTabCtrl::GetItemText(int index) const {
  wchar_t buffer[260] = L"";
  TCITEMW item = {};
  item.mask = TCIF_TEXT;
  item.pszText = buffer;
  item.cchTextMax = 260;
  if (!::SendMessageW(m_hWnd, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) {
    return CStringW();
  }
  return CStringW(buffer);
}

int CClientDC::TextWidth(const wchar_t* text, int length) const noexcept {
  SIZE size = {};
  if (!m_hDC || !::GetTextExtentPoint32W(m_hDC, text, length, &size)) return 0;
  return size.cx;
}
