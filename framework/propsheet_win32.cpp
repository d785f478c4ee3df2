// Property sheets and pages over the common controls' PropertySheet.
#include <cstring>

#include "afxdlgs.h"
#include "thread_state_win32.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// ---- Pages ------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) noexcept : CDialog(nIDTemplate) {
  // Fields not set below stay zero, which the common controls read as unused.
  std::memset(&m_psp, 0, sizeof m_psp);
  m_psp.dwSize = sizeof m_psp;
  // The template will be given as memory through pResource. PreparePage fills that in, so a page
  // is not usable by a sheet before AddPage has run it.
  m_psp.dwFlags = PSP_DLGINDIRECT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pfnDlgProc = AfxPropPageProc;
  // This pointer travels with each copy of the structure and is how AfxPropPageProc finds the
  // object. The page must therefore stay at its address while a sheet uses it.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
  if (nIDCaption) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = MAKEINTRESOURCEW(nIDCaption);
  }
}

// Looks the template up when the page is added, so an id without a template is refused by AddPage
// rather than failing inside the sheet. The resource handle is read again because it may have
// changed since construction.
bool CPropertyPage::PreparePage() noexcept {
  const void* data = nullptr;
  size_t size = 0;
  if (!ResolveTemplate(&data, &size)) return false;
  m_psp.pResource = static_cast<LPCDLGTEMPLATEW>(data);
  m_psp.hInstance = AfxGetResourceHandle();
  return true;
}

// The property sheet manager makes page windows itself, when a page is first needed, so the
// creation hand-off of AfxDlgProc cannot carry the object. Once the page is attached here,
// AfxDlgProc finds it in the handle map and treats it like any dialog.
INT_PTR CALLBACK AfxPropPageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!CWnd::FromHandlePermanent(hWnd)) {
    // The page's object comes with WM_INITDIALOG, in the copy of its
    // PROPSHEETPAGE; what arrives before goes to the dialog manager.
    if (message != WM_INITDIALOG || !lParam) return FALSE;
    auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
    if (!page) return FALSE;
    page->AttachToMap(hWnd);
    if (!page->m_hWnd) return FALSE;
  }
  return AfxDlgProc(hWnd, message, wParam, lParam);
}

// ---- Sheets -----------------------------------------------------------------

CPropertySheet::CPropertySheet(LPCWSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : L""), m_pParentWnd(pParentWnd), m_nStartPage(iSelectPage) {}

// Stores the pointer only: the caller keeps ownership and the page must outlive its use by the
// sheet. Add pages before Create, which passes the whole list to the manager.
BOOL CPropertySheet::AddPage(CPropertyPage* page) {
  if (!page || !page->PreparePage()) return FALSE;
  m_pages.push_back(page);
  return TRUE;
}

CPropertyPage* CPropertySheet::GetPage(int index) const noexcept {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<size_t>(index)] : nullptr;
}

// Runs inside PropertySheetW and has no user pointer of its own, so the sheet comes from the
// thread state that Create fills. The styles are changed before the window is made, the window is
// attached once it exists.
int CALLBACK AfxPropSheetCallback(HWND hWnd, UINT message, LPARAM lParam) {
  AfxThreadState* state = AfxPeekThreadState();
  CPropertySheet* sheet = state ? state->sheetCreating : nullptr;
  if (!sheet) return 0;
  if (message == PSCB_PRECREATE && lParam) {
    // The template is the manager's own copy: the sheet's styles replace
    // its window styles (the font flag stays, it shapes the template).
    const DWORD keep = DS_SETFONT | DS_3DLOOK | DS_CONTROL;
    auto* p = reinterpret_cast<unsigned char*>(lParam);
    WORD signature;
    std::memcpy(&signature, p + 2, 2);
    // The same two template layouts as in CDialog::ChangeTemplateStyle.
    size_t styleAt = signature == 0xFFFF ? 12 : 0, exAt = signature == 0xFFFF ? 8 : 4;
    DWORD style;
    std::memcpy(&style, p + styleAt, 4);
    // With WS_CHILD | WS_VISIBLE, the manager's popup and caption bits drop out, its font flag
    // stays and DS_CONTROL is added, so that the keyboard can move between the parent's controls
    // and the sheet's.
    style = (style & keep) | sheet->m_createStyle | ((sheet->m_createStyle & WS_CHILD) ? DS_CONTROL : 0);
    std::memcpy(p + styleAt, &style, 4);
    std::memcpy(p + exAt, &sheet->m_createExStyle, 4);
  } else if (message == PSCB_INITIALIZED && hWnd) {
    // Attached this early so that messages sent during the rest of the creation already reach the
    // object.
    sheet->SubclassWindow(hWnd);
  }
  return 0;
}

// Needs at least one page and no existing window. A null parent keeps the one given to the
// constructor, and style 0 selects a visible captioned popup.
BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle) {
  if (m_hWnd || m_pages.empty()) return FALSE;
  if (pParentWnd) m_pParentWnd = pParentWnd;
  m_createStyle = dwStyle ? dwStyle : (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE);
  m_createExStyle = dwExStyle;
  std::vector<PROPSHEETPAGEW> pages;
  pages.reserve(m_pages.size());
  // The array holds copies, but their lParam still names the original pages. It must last until
  // PropertySheetW returns.
  for (CPropertyPage* page : m_pages) pages.push_back(page->GetPSP());

  PROPSHEETHEADERW header;
  std::memset(&header, 0, sizeof header);
  header.dwSize = sizeof header;
  // PSH_MODELESS makes the call return a window handle at once instead of running a loop.
  header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOAPPLYNOW;
  header.hwndParent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  header.hInstance = AfxGetResourceHandle();
  header.pszCaption = m_strCaption;
  header.nPages = static_cast<UINT>(pages.size());
  // A start page out of range falls back to the first: 5 with two pages gives 0.
  header.nStartPage = m_nStartPage < pages.size() ? m_nStartPage : 0;
  header.ppsp = pages.data();
  header.pfnCallback = AfxPropSheetCallback;

  AfxThreadState* state;
  try {
    // The state is made on first use and that may throw, so it is fetched before any window
    // exists.
    state = &AfxGetThreadState();
  } catch (...) {
    return FALSE;
  }
  // Set only around the call, so that the callback cannot take a later sheet for this one.
  state->sheetCreating = this;
  INT_PTR made = PropertySheetW(&header);
  state->sheetCreating = nullptr;
  HWND h = reinterpret_cast<HWND>(made);
  if (!made || made == -1 || !::IsWindow(h)) return FALSE;
  // Normally the callback has attached the window already; this covers the case where it did not.
  if (m_hWnd != h && !SubclassWindow(h)) {
    ::DestroyWindow(h);
    return FALSE;
  }
  // A sheet inside another window has no buttons of its own.
  for (int id : {IDOK, IDCANCEL, IDHELP, 0x3021 /* Apply */}) {
    HWND button = ::GetDlgItem(h, id);
    if (button) {
      ::ShowWindow(button, SW_HIDE);
      ::EnableWindow(button, FALSE);
    }
  }
  // Called directly, after the window is attached and its buttons are hidden. The answer is not
  // used.
  OnInitDialog();
  return TRUE;
}

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

BOOL CPropertySheet::SetActivePage(int index) noexcept {
  if (!m_hWnd || index < 0 || index >= GetPageCount()) return FALSE;
  return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, static_cast<WPARAM>(index), 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) noexcept {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_pages[static_cast<size_t>(i)] == page) return SetActivePage(i);
  }
  return FALSE;
}

CPropertyPage* CPropertySheet::GetActivePage() const noexcept {
  if (!m_hWnd) return nullptr;
  HWND h = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
  for (CPropertyPage* page : m_pages) {
    // A page not shown yet has no window. Without the first test it would match a null handle from
    // the sheet.
    if (page->m_hWnd && page->m_hWnd == h) return page;
  }
  return nullptr;
}

// Without an active page nothing matches, since AddPage never stores null, and the answer is -1.
int CPropertySheet::GetActiveIndex() const noexcept {
  CPropertyPage* active = GetActivePage();
  for (int i = 0; i < GetPageCount(); ++i) {
    if (m_pages[static_cast<size_t>(i)] == active) return i;
  }
  return -1;
}

HWND CPropertySheet::GetTabControl() const noexcept {
  return m_hWnd ? reinterpret_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0)) : nullptr;
}

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
END_MESSAGE_MAP()
