// Windows and their objects: the handle map, the creation hand-off, the
// window procedure with its guards, and the framework's message loop.
#include <unordered_map>

#include "afxwin.h"
#include "thread_state_win32.h"

// Binds window handles to CWnd objects, with one map per thread, and carries messages from the
// Win32 procedure to the object's virtual handlers. A new window finds its object through a
// pointer that CreateEx parks in the thread state and AfxWndProc takes on the first message;
// SubclassWindow enters the map directly and keeps the replaced procedure for default handling.
// Since a handler may delete its own object, the dispatch and the message loops hold a
// CWndLiveness record, which the object's destructor clears. WM_NCDESTROY ends the binding. The
// pumps near the end run this dispatch while a caller waits.
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

struct AfxCurrentMessage {
  HWND hWnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool defaultAsked;  // a dialog's handler asked for the default handling
};

namespace {

using CurrentMessage = AfxCurrentMessage;

class ThreadSlot {
 public:
  ThreadSlot() noexcept : m_index(TlsAlloc()) {}
  ~ThreadSlot() {
    if (m_index != TLS_OUT_OF_INDEXES) TlsFree(m_index);
  }
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;
  AfxThreadState* Get() const noexcept {
    return m_index == TLS_OUT_OF_INDEXES ? nullptr : static_cast<AfxThreadState*>(TlsGetValue(m_index));
  }
  bool Set(AfxThreadState* state) noexcept { return m_index != TLS_OUT_OF_INDEXES && TlsSetValue(m_index, state); }

 private:
  DWORD m_index;
};

ThreadSlot g_threadSlot;

const wchar_t kWindowClass[] = L"VxFrameworkWnd";

}  // namespace

AfxThreadState* AfxPeekThreadState() noexcept { return g_threadSlot.Get(); }

AfxThreadState& AfxGetThreadState() {
  if (AfxThreadState* state = g_threadSlot.Get()) return *state;
  auto* state = new AfxThreadState;  // lives as long as the thread
  if (!g_threadSlot.Set(state)) {
    delete state;
    throw std::bad_alloc();
  }
  return *state;
}

// ---- Liveness ---------------------------------------------------------------

CWndLiveness** CWnd::LivenessHead() noexcept {
  try {
    return &AfxGetThreadState().liveness;
  } catch (...) {
    return nullptr;  // not tracked: such a record always answers alive
  }
}

// Pushes the record at the front of the thread's list; ~CWnd walks that list and nulls m_wnd in
// the records of the dying window.
CWndLiveness::CWndLiveness(const CWnd* wnd) noexcept : m_wnd(wnd), m_next(nullptr) {
  if (CWndLiveness** head = CWnd::LivenessHead()) {
    m_next = *head;
    *head = this;
  }
}

// Unlinks by searching through the pointer that leads to each record, so the head needs no special
// case and records may end in any order.
CWndLiveness::~CWndLiveness() {
  AfxThreadState* state = AfxPeekThreadState();
  if (!state) return;
  for (CWndLiveness** p = &state->liveness; *p; p = &(*p)->m_next) {
    if (*p == this) {
      *p = m_next;
      break;
    }
  }
}

// ---- CWnd -------------------------------------------------------------------

CWnd::~CWnd() {
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
  AfxThreadState* state = AfxPeekThreadState();
  for (CWndLiveness* p = state ? state->liveness : nullptr; p; p = p->m_next) {
    if (p->m_wnd == this) p->m_wnd = nullptr;
  }
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // Destroyed with its object; the procedure no longer reaches it.
    HWND h = m_hWnd;
    // By now the derived parts are gone, so a subclassed window gets its own procedure back before
    // the messages of ::DestroyWindow arrive.
    if (m_pfnSuper) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    state->map.erase(h);
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) noexcept {
  AfxThreadState* state = AfxPeekThreadState();
  if (!hWnd || !state) return nullptr;
  auto it = state->map.find(hWnd);
  return it == state->map.end() ? nullptr : it->second;
}

void CWnd::AttachToMap(HWND hWnd) noexcept {
  try {
    // The insertion can throw, so it comes before m_hWnd is set; callers test m_hWnd to learn
    // whether the object was attached.
    AfxGetThreadState().map[hWnd] = this;
    m_hWnd = hWnd;
  } catch (...) {
    m_hWnd = nullptr;
  }
}

void CWnd::HandOffCreating(CWnd* wnd) noexcept {
  try {
    AfxGetThreadState().creating = wnd;
  } catch (...) {
    // No state: the window is made without reaching its object, which
    // its creator sees and answers as a failure.
  }
}

// Empties the slot as it reads it, so a child window created while the first one handles its
// messages cannot be bound to the same object.
CWnd* CWnd::TakeCreating() noexcept {
  AfxThreadState* state = AfxPeekThreadState();
  if (!state) return nullptr;
  CWnd* w = state->creating;
  state->creating = nullptr;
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
  CREATESTRUCTW cs = {};
  cs.dwExStyle = dwExStyle;
  cs.lpszClass = kWindowClass;
  cs.lpszName = lpszWindowName;
  cs.style = static_cast<LONG>(dwStyle);
  cs.x = x;
  cs.y = y;
  cs.cx = nWidth;
  cs.cy = nHeight;
  cs.hwndParent = hWndParent;
  cs.hMenu = reinterpret_cast<HMENU>(nIDorHMenu);
  cs.hInstance = instance;
  // An override may change cs, so the creation call below reads its arguments from there, not from
  // the parameters.
  if (!PreCreateWindow(cs)) return FALSE;
  HandOffCreating(this);
  HWND h = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                           cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, nullptr);
  // If creation failed before the procedure saw a message, the pointer is still parked; left
  // there, it could attach this object to the next window made on the thread.
  if (AfxThreadState* state = AfxPeekThreadState(); state && state->creating == this) state->creating = nullptr;
  // A window that exists but never reached AfxWndProc, say because cs named another class, leaves
  // m_hWnd null and counts as a failure.
  return h != nullptr && m_hWnd == h;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange exchange(this, bSaveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) noexcept {
  // A control that already has a window is left alone, so repeated UpdateData calls bind it only
  // once.
  if (!pDX || !pDX->m_pDlgWnd || control.m_hWnd) return;
  control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

BOOL CWnd::SubclassWindow(HWND hWnd) noexcept {
  // One handle maps to one object, so a window already bound on this thread is refused. IsWindow
  // also rejects the null that GetDlgItem returns for an unknown id.
  if (!IsWindow(hWnd) || FromHandlePermanent(hWnd)) return FALSE;
  // Mapped before the procedure is swapped, so AfxWndProc finds the object from its first message
  // on.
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
  if (AfxThreadState* state = AfxPeekThreadState()) state->map.erase(h);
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
  AfxThreadState* state = AfxPeekThreadState();
  CurrentMessage* current = state ? state->current : nullptr;
  // Inside a nested send the innermost record counts; a record of another window is not this
  // object's to forward.
  if (!current || current->hWnd != m_hWnd) return 0;
  return DefWindowProc(current->message, current->wParam, current->lParam);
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
  if (AfxThreadState* state = AfxPeekThreadState(); state && h) state->map.erase(h);
  m_hWnd = nullptr;
  // Last, with the object fully detached: an override may delete it, and no member is touched
  // afterwards.
  PostNcDestroy();
}

// ---- The procedures ---------------------------------------------------------

LRESULT AfxCallWndProc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  CurrentMessage current = {hWnd, message, wParam, lParam, false};
  // The window is in this thread's map, so the thread has its state.
  AfxThreadState& state = AfxGetThreadState();
  // Handlers can send further messages. While message B runs inside the handler of A, current
  // points at B's record and outer keeps A's for the way back.
  CurrentMessage* outer = state.current;
  state.current = &current;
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
  // Reached after an exception too; otherwise state.current would point at a dead stack record.
  state.current = outer;
  // The object may have been deleted by the handler: touch it only if alive.
  if (message == WM_NCDESTROY && alive.Alive() && wnd->m_hWnd == hWnd) wnd->OnFinalDestroy();
  if (handled) *handled = took;
  return result;
}

void AfxMarkDefaultAsked() noexcept {
  AfxThreadState* state = AfxPeekThreadState();
  if (state && state->current) state->current->defaultAsked = true;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hWnd);
  if (!wnd) {
    // The first message of a window being created arrives inside CreateWindowExW, on the same
    // thread, and whichever message it is completes the binding.
    wnd = CWnd::TakeCreating();
    if (wnd) wnd->AttachToMap(hWnd);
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
    // For an owned popup GetParent gives the owner, so the offer passes on to the owner's chain as
    // well.
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
      CWnd* wnd = CWnd::FromHandlePermanent(h);
      if (!wnd) continue;
      CWndLiveness alive(wnd);
      if (wnd->PreTranslateMessage(msg)) return true;
      // The handler deleted its window, so the message counts as eaten rather than going on to a
      // target that may be gone.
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

// Returns false once the watched window is gone, and true when done says so or WM_QUIT arrives
// with the window still there. Without done it runs until one of the other ends; without wnd
// nothing is watched.
bool AfxPumpMessagesUntil(CWnd* wnd, bool (*done)(void* context), void* context) noexcept {
  CWndLiveness alive(wnd);
  HWND watched = wnd ? wnd->m_hWnd : nullptr;
  auto windowGone = [&] { return wnd && (!alive.Alive() || wnd->m_hWnd != watched || !::IsWindow(watched)); };
  if (windowGone()) return false;
  while (!done || !done(context)) {
    MSG msg;
    BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW has removed WM_QUIT, so it is posted again for the enclosing loop.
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

// m_watching tells "no window given" from "window deleted", since the liveness record holds a null
// pointer in both cases.
CWaitingPump::CWaitingPump(const CWnd* watched) noexcept : m_alive(watched), m_watching(watched != nullptr) {}

CWaitingPump::~CWaitingPump() {
  // Posted only when the pump ends; posted earlier, Pump would fetch it again and again.
  if (m_quit) ::PostQuitMessage(m_exitCode);
}

bool CWaitingPump::Pump() noexcept {
  MSG msg;
  // Takes what is queued without waiting, and checks the window first so that no message is
  // removed once it is gone.
  while (Alive() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Held for the caller's loop; the messages behind it still run.
      m_quit = true;
      m_exitCode = static_cast<int>(msg.wParam);
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return Alive();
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
  // Counts the terminator, so at most 511 characters come back; longer text is cut.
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
