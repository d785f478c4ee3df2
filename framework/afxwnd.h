// Windows, dialogs, the standard controls and GDI objects (included by
// afxwin.h).
//
// Windows and objects: a window made or subclassed by the framework is
// entered in the thread's handle map (FromHandlePermanent) from its first
// message on: the object parks itself in a thread-local slot before
// CreateWindowEx or CreateDialog, and the static window or dialog procedure
// takes it from there. Every message then reaches the object's one virtual
// entry, WindowProc, whose dispatch is the class's message map (afxmsg.h).
// No exception leaves a window or dialog procedure: one thrown by a handler
// is caught there and the message answered as unhandled.
//
// A CWnd built from a handle only borrows it (a stateless wrapper: it is not
// entered in the map and never destroys the window). The controls are such
// wrappers: each method sends one message.
//
// Objects and nested message loops: a handler that pumps messages (a modal
// dialog, a long operation) may come back to find its window destroyed and
// its object deleted by a message the loop dispatched. CWndLiveness tells
// whether an object still lives; the framework's loops stop as soon as the
// window they serve is gone, and answer so.
#pragma once
#include <commctrl.h>

#include <vector>

class CWnd;

// One exchange between a dialog's controls and its members (DoDataExchange):
// the dialog, and whether the members are being read from the controls
// (TRUE) or the controls set up from the members (FALSE, at initialisation).
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) noexcept : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds control `id` of the exchange's dialog to `control` (subclassed, its
// messages reaching the object) once; later exchanges leave it bound.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control) noexcept;

// Whether a window object still lives: made on the stack around code that
// may delete the object (a nested message loop). Single-threaded, like the
// windows themselves.
class CWndLiveness {
 public:
  explicit CWndLiveness(const CWnd* wnd) noexcept;
  ~CWndLiveness();
  CWndLiveness(const CWndLiveness&) = delete;
  CWndLiveness& operator=(const CWndLiveness&) = delete;
  // True while the object has not been destroyed.
  bool Alive() const noexcept { return m_wnd != nullptr; }

 private:
  friend class CWnd;
  const CWnd* m_wnd;
  CWndLiveness* m_next;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  // Borrows `hWnd`: not entered in the map, never destroyed by this object.
  explicit CWnd(HWND hWnd) noexcept : m_hWnd(hWnd) {}
  // A window the framework made or subclassed is destroyed with its object.
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  operator HWND() const noexcept { return m_hWnd; }
  HWND GetSafeHwnd() const noexcept { return m_hWnd; }

  // The object the framework made or subclassed for `hWnd`, or null.
  static CWnd* FromHandlePermanent(HWND hWnd) noexcept;

  // A window of the framework's own class (the framework's procedure from
  // its first message on). FALSE when the window could not be made.
  BOOL CreateEx(DWORD dwExStyle, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                HWND hWndParent, UINT_PTR nIDorHMenu) noexcept;
  // Takes over an existing window: its messages reach this object, and what
  // the map does not handle goes to the window's former procedure.
  BOOL SubclassWindow(HWND hWnd) noexcept;
  BOOL SubclassDlgItem(UINT nID, CWnd* pParent) noexcept;
  HWND UnsubclassWindow() noexcept;
  virtual BOOL DestroyWindow();
  // Runs DoDataExchange: TRUE reads the controls into the members, FALSE
  // sets up the controls (a dialog's initialisation does).
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  // The one virtual entry of every message; the map first, then Default.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Keyboard messages a message loop offers the window first: TRUE eats it.
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // The default handling of the message being dispatched.
  LRESULT Default();

  // Window operations: each one call of the Win32 function of that name.
  HWND GetDlgItem(int nID) const noexcept { return ::GetDlgItem(m_hWnd, nID); }
  int GetDlgCtrlID() const noexcept { return ::GetDlgCtrlID(m_hWnd); }
  HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
  BOOL ShowWindow(int nCmdShow) noexcept { return ::ShowWindow(m_hWnd, nCmdShow); }
  BOOL EnableWindow(BOOL bEnable = TRUE) noexcept { return ::EnableWindow(m_hWnd, bEnable); }
  BOOL IsWindowEnabled() const noexcept { return ::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const noexcept { return ::IsWindowVisible(m_hWnd); }
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE) noexcept {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
  }
  BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) noexcept {
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
  }
  void GetWindowRect(RECT* rect) const noexcept { ::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const noexcept { ::GetClientRect(m_hWnd, rect); }
  void SetWindowText(LPCWSTR text) noexcept { ::SetWindowTextW(m_hWnd, text); }
  CStringW GetWindowText() const;
  void SetDlgItemText(int nID, LPCWSTR text) noexcept { ::SetDlgItemTextW(m_hWnd, nID, text); }
  void SetFont(HFONT font, BOOL bRedraw = TRUE) noexcept {
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), bRedraw);
  }
  HFONT GetFont() const noexcept { return reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
    return ::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) noexcept { return ::SetTimer(m_hWnd, nIDEvent, nElapse, nullptr); }
  BOOL KillTimer(UINT_PTR nIDEvent) noexcept { return ::KillTimer(m_hWnd, nIDEvent); }
  HWND SetFocus() noexcept { return ::SetFocus(m_hWnd); }
  void ModifyStyleEx(DWORD remove, DWORD add) noexcept;
  // Sets `font` on every child window (with redraw).
  void SetFontOnChildren(HFONT font) noexcept;

 protected:
  // The class's message map (afxmsg.h): TRUE when it handled the message,
  // its answer in *pResult. CWnd's own map is empty.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  // The members bound to the controls (DDX_Control); nothing by default.
  virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
  // The window's creation parameters, changed before CreateEx makes it;
  // FALSE stops the creation.
  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs) {
    (void)cs;
    return TRUE;
  }
  // What the window does with a message the map leaves: the former
  // procedure of a subclassed window, else DefWindowProc.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // After the last message (WM_NCDESTROY), once the object has left the map.
  virtual void PostNcDestroy() {}

  // The base handlers: each gives the message its default handling.
  void OnClose() { Default(); }
  void OnDestroy() { Default(); }
  void OnPaint() { Default(); }
  int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
  void OnTimer(UINT_PTR) { Default(); }
  void OnActivate(UINT, HWND, BOOL) { Default(); }
  void OnShowWindow(BOOL, UINT) { Default(); }
  void OnHScroll(UINT, UINT, HWND) { Default(); }
  void OnVScroll(UINT, UINT, HWND) { Default(); }
  void OnKeyDown(UINT, UINT, UINT) { Default(); }
  void OnKeyUp(UINT, UINT, UINT) { Default(); }
  BOOL OnSetCursor(HWND, UINT, UINT) { return static_cast<BOOL>(Default()); }
  HBRUSH OnCtlColor(HDC, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

  // Enters the object in the map for `hWnd` (creation and subclassing).
  void AttachToMap(HWND hWnd) noexcept;
  // Parks the object for the window being created on this thread.
  static void HandOffCreating(CWnd* wnd) noexcept;
  static CWnd* TakeCreating() noexcept;

  WNDPROC m_pfnSuper = nullptr;

  friend LRESULT AfxCallWndProc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
  friend LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
  friend class CWndLiveness;

 private:
  void OnFinalDestroy() noexcept;
  // This thread's list of liveness records; null when the thread's state
  // cannot be made.
  static CWndLiveness** LivenessHead() noexcept;
};

// Hands one message to `wnd` with the framework's guards: the current
// message recorded for Default, exceptions caught (the message is then
// unhandled), the object's end after WM_NCDESTROY. *handled tells whether
// the map took it (dialogs answer FALSE otherwise).
LRESULT AfxCallWndProc(CWnd* wnd, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Pumps the thread's messages until `done(context)` answers true, the window
// `wnd` is destroyed, or WM_QUIT arrives (put back for the outer loop).
// Each message is first offered to the permanent window it is for
// (PreTranslateMessage, then IsDialogMessage of its dialog). Answers false
// when the window was destroyed: its object may be gone, and the caller
// must not touch it. The window and its object are checked after every
// message, before `done` is asked.
bool AfxPumpMessagesUntil(CWnd* wnd, bool (*done)(void* context), void* context) noexcept;

// Dispatches the thread's waiting messages inside a long operation of a
// window object (a scan's preview, a device's warm-up, a progress dialog)
// without waiting for more. A message it hands out may destroy the window
// and delete its object: Pump then answers false at once, and the caller
// must touch nothing of the object. A WM_QUIT is kept for the caller's
// loop: taken off the queue (so that a wait does not spin on it), held
// while the other messages go on, and posted again when the pump ends
// (its destructor).
class CWaitingPump {
 public:
  // `watched`: the object whose operation pumps (null: none).
  explicit CWaitingPump(const CWnd* watched) noexcept;
  ~CWaitingPump();
  CWaitingPump(const CWaitingPump&) = delete;
  CWaitingPump& operator=(const CWaitingPump&) = delete;
  // Every waiting message dispatched: false when the watched object is
  // gone.
  bool Pump() noexcept;
  bool Alive() const noexcept { return !m_watching || m_alive.Alive(); }
  bool QuitTaken() const noexcept { return m_quit; }

 private:
  CWndLiveness m_alive;
  bool m_watching;
  bool m_quit = false;
  int m_exitCode = 0;
};

// A dialog from a template resource (found in the resource module, in the
// language the finder chooses) or from a template in memory; modeless with
// Create, modal with DoModal.
class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  // Finds the template of a resource id: its data and size, false when
  // there is none. The default finder takes the resource module's template
  // in the system's choice of language.
  using TemplateFinder = bool (*)(UINT templateId, const void** data, size_t* size);
  static void SetTemplateFinder(TemplateFinder finder) noexcept;
  static bool FindTemplate(UINT templateId, const void** data, size_t* size) noexcept;

  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr) noexcept;
  ~CDialog() override = default;

  // Modeless, from the template id given to the constructor or here.
  BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) noexcept;
  // Modeless, from a template in memory (DLGTEMPLATE or DLGTEMPLATEEX) of
  // `size` bytes.
  BOOL CreateIndirect(const void* dialogTemplate, size_t size, CWnd* pParentWnd = nullptr) noexcept;
  // Runs the dialog modally (its owner disabled meanwhile): the value given
  // to EndDialog, IDCANCEL when the owner's window was destroyed under it,
  // -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  void InitModalIndirect(const void* dialogTemplate, size_t size, CWnd* pParentWnd = nullptr) noexcept;
  void EndDialog(int nResult) noexcept;

  // Extended styles added to the template's when the window is made (a
  // right-to-left layout, for example).
  void AddTemplateExStyle(DWORD exStyle) noexcept { m_addExStyle |= exStyle; }

  // Before OnInitDialog, once the window and its controls exist.
  virtual void PreInitDialog() {}
  virtual BOOL OnInitDialog();  // UpdateData(FALSE); TRUE: the system sets the focus
  virtual void OnOK();          // EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)

  // Adds `exStyle` to the extended styles of the template in `data` (a
  // DLGTEMPLATE or DLGTEMPLATEEX); false when it is too short to be one.
  static bool AddExStyleToTemplate(std::vector<unsigned char>& data, DWORD exStyle) noexcept;
  // The same for the window styles: `remove` taken away, `add` added.
  static bool ChangeTemplateStyle(void* data, size_t size, DWORD remove, DWORD add, DWORD exStyle) noexcept;

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The template to make the window from: the one in memory, else the
  // resource's; false when there is none.
  bool ResolveTemplate(const void** data, size_t* size) const noexcept;
  BOOL CreateFromTemplate(const void* dialogTemplate, size_t size, HWND parent) noexcept;

  UINT m_nIDHelp = 0;
  UINT m_nIDTemplate = 0;
  const void* m_lpDialogTemplate = nullptr;
  size_t m_nTemplateSize = 0;
  CWnd* m_pParentWnd = nullptr;
  DWORD m_addExStyle = 0;
  bool m_bModal = false;
  bool m_bModalDone = false;
  INT_PTR m_nModalResult = -1;

 private:
  void OnCommandOK() { OnOK(); }
  void OnCommandCancel() { OnCancel(); }
  LRESULT OnInitDialogMessage(WPARAM, LPARAM);
};

// ---- Controls: stateless wrappers of a borrowed handle --------------------

#ifndef NDEBUG
#define VX_ASSERT_WINDOW(h) (::IsWindow(h) ? (void)0 : ::OutputDebugStringW(L"framework: not a window\n"))
#else
#define VX_ASSERT_WINDOW(h) ((void)0)
#endif

// The controls' common part: one message to the borrowed handle, checked
// in debug builds.
class CControlWnd : public CWnd {
 public:
  using CWnd::CWnd;

 protected:
  LRESULT Send(UINT m, WPARAM w = 0, LPARAM l = 0) const noexcept {
    VX_ASSERT_WINDOW(m_hWnd);
    return ::SendMessageW(m_hWnd, m, w, l);
  }
};

class CStatic : public CWnd {
 public:
  using CWnd::CWnd;
};

class CButton : public CControlWnd {
 public:
  using CControlWnd::CControlWnd;
  int GetCheck() const noexcept { return static_cast<int>(Send(BM_GETCHECK)); }
  void SetCheck(int nCheck) noexcept { Send(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
  void Click() noexcept { Send(BM_CLICK); }
  HBITMAP SetBitmap(HBITMAP bitmap) noexcept {
    return reinterpret_cast<HBITMAP>(Send(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }

};

class CComboBox : public CControlWnd {
 public:
  using CControlWnd::CControlWnd;
  int AddString(LPCWSTR text) noexcept { return static_cast<int>(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  void ResetContent() noexcept { Send(CB_RESETCONTENT); }
  int GetCount() const noexcept { return static_cast<int>(Send(CB_GETCOUNT)); }
  int GetCurSel() const noexcept { return static_cast<int>(Send(CB_GETCURSEL)); }
  int SetCurSel(int index) noexcept { return static_cast<int>(Send(CB_SETCURSEL, static_cast<WPARAM>(index))); }

};

// A list box (multiple selection where its style says so).
class CListBox : public CControlWnd {
 public:
  using CControlWnd::CControlWnd;
  int GetCount() const noexcept { return static_cast<int>(Send(LB_GETCOUNT)); }
  int GetSelCount() const noexcept { return static_cast<int>(Send(LB_GETSELCOUNT)); }
  bool GetSel(int index) const noexcept { return Send(LB_GETSEL, static_cast<WPARAM>(index)) > 0; }
  void SetSel(int index, bool select = true) noexcept { Send(LB_SETSEL, select, index); }
  int GetCaretIndex() const noexcept { return static_cast<int>(Send(LB_GETCARETINDEX)); }
};

class CEdit : public CWnd {
 public:
  using CWnd::CWnd;
  void SetLimitText(UINT n) noexcept { ::SendMessageW(m_hWnd, EM_LIMITTEXT, n, 0); }
};

// A list view in report view: rows of texts in columns.
class CListCtrl : public CControlWnd {
 public:
  using CControlWnd::CControlWnd;
  int InsertColumn(int index, LPCWSTR heading, int format, int width) noexcept {
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<LPWSTR>(heading);
    return static_cast<int>(Send(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
  }
  // The index of the new row, -1 when it could not be inserted.
  int InsertItem(int index, LPCWSTR text) noexcept {
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<LPWSTR>(text);
    return static_cast<int>(Send(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  }
  BOOL SetItemText(int index, int subItem, LPCWSTR text) noexcept {
    LVITEMW item = {};
    item.iSubItem = subItem;
    item.pszText = const_cast<LPWSTR>(text);
    return static_cast<BOOL>(Send(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  }
  CStringW GetItemText(int index, int subItem) const;
  BOOL DeleteAllItems() noexcept { return static_cast<BOOL>(Send(LVM_DELETEALLITEMS)); }
  int GetItemCount() const noexcept { return static_cast<int>(Send(LVM_GETITEMCOUNT)); }
  UINT GetSelectedCount() const noexcept { return static_cast<UINT>(Send(LVM_GETSELECTEDCOUNT)); }
  // The next row after `start` (-1: from the first) with the LVNI_* state.
  int GetNextItem(int start, int flags) const noexcept {
    return static_cast<int>(Send(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
  }
  // Sets or clears the selection of one row (-1: every row).
  BOOL SetItemSelected(int index, bool selected) noexcept {
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    return static_cast<BOOL>(Send(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
  }
  DWORD SetExtendedStyle(DWORD exStyle) noexcept {
    return static_cast<DWORD>(Send(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, exStyle));
  }
  DWORD GetExtendedStyle() const noexcept { return static_cast<DWORD>(Send(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
};

class CScrollBar : public CWnd {
 public:
  using CWnd::CWnd;
  BOOL SetScrollInfo(const SCROLLINFO* info, BOOL bRedraw = TRUE) noexcept {
    VX_ASSERT_WINDOW(m_hWnd);
    ::SetScrollInfo(m_hWnd, SB_CTL, info, bRedraw);
    return TRUE;
  }
  BOOL GetScrollInfo(SCROLLINFO* info) const noexcept {
    VX_ASSERT_WINDOW(m_hWnd);
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
  }
  int SetScrollPos(int pos, BOOL bRedraw = TRUE) noexcept { return ::SetScrollPos(m_hWnd, SB_CTL, pos, bRedraw); }
  int GetScrollPos() const noexcept { return ::GetScrollPos(m_hWnd, SB_CTL); }
};

class CTabCtrl : public CWnd {
 public:
  using CWnd::CWnd;
  int GetItemCount() const noexcept { return static_cast<int>(::SendMessageW(m_hWnd, TCM_GETITEMCOUNT, 0, 0)); }
  int GetCurSel() const noexcept { return static_cast<int>(::SendMessageW(m_hWnd, TCM_GETCURSEL, 0, 0)); }
  // Sets the text of tab `index`; FALSE when there is no such tab.
  BOOL SetItemText(int index, LPCWSTR text) noexcept;
  CStringW GetItemText(int index) const;
};

// ---- GDI objects: owning and borrowed forms of one template ---------------

template <class H, bool Owned>
class CGdiObjectT {
 public:
  CGdiObjectT() = default;
  explicit CGdiObjectT(H handle) noexcept : m_handle(handle) {}
  ~CGdiObjectT() { DeleteObject(); }
  CGdiObjectT(const CGdiObjectT&) = delete;
  CGdiObjectT& operator=(const CGdiObjectT&) = delete;

  operator H() const noexcept { return m_handle; }
  H GetSafeHandle() const noexcept { return m_handle; }
  // Takes `handle` (an owning object deletes what it held).
  void Attach(H handle) noexcept {
    DeleteObject();
    m_handle = handle;
  }
  H Detach() noexcept {
    H h = m_handle;
    m_handle = nullptr;
    return h;
  }
  void DeleteObject() noexcept {
    if (Owned && m_handle) ::DeleteObject(m_handle);
    m_handle = nullptr;
  }

 protected:
  H m_handle = nullptr;
};

template <bool Owned>
class CFontT : public CGdiObjectT<HFONT, Owned> {
 public:
  using CGdiObjectT<HFONT, Owned>::CGdiObjectT;
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCWSTR face) noexcept {
    this->Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                               outPrecision, clipPrecision, quality, pitchAndFamily, face));
    return this->m_handle != nullptr;
  }
};
using CFont = CFontT<true>;
using CFontHandle = CFontT<false>;

template <bool Owned>
class CBrushT : public CGdiObjectT<HBRUSH, Owned> {
 public:
  using CGdiObjectT<HBRUSH, Owned>::CGdiObjectT;
  BOOL CreateSolidBrush(COLORREF colour) noexcept {
    this->Attach(::CreateSolidBrush(colour));
    return this->m_handle != nullptr;
  }
};
using CBrush = CBrushT<true>;
using CBrushHandle = CBrushT<false>;

template <bool Owned>
class CBitmapT : public CGdiObjectT<HBITMAP, Owned> {
 public:
  using CGdiObjectT<HBITMAP, Owned>::CGdiObjectT;
};
using CBitmap = CBitmapT<true>;
using CBitmapHandle = CBitmapT<false>;

// A device context of a window: the client area's (released by the
// destructor), or a paint's (BeginPaint in the constructor, EndPaint in the
// destructor). Selected objects are put back by the destructor.
class CClientDC {
 public:
  explicit CClientDC(HWND hWnd) noexcept : m_hWnd(hWnd), m_hDC(::GetDC(hWnd)) {}
  ~CClientDC() {
    if (m_oldFont) ::SelectObject(m_hDC, m_oldFont);
    if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
  }
  CClientDC(const CClientDC&) = delete;
  CClientDC& operator=(const CClientDC&) = delete;
  operator HDC() const noexcept { return m_hDC; }
  void SelectFont(HFONT font) noexcept {
    HGDIOBJ old = ::SelectObject(m_hDC, font);
    if (!m_oldFont) m_oldFont = old;
  }
  // The width of `text` in the selected font, 0 when it cannot be measured.
  int TextWidth(const wchar_t* text, int length) const noexcept;

 private:
  HWND m_hWnd;
  HDC m_hDC;
  HGDIOBJ m_oldFont = nullptr;
};

class CPaintDC {
 public:
  explicit CPaintDC(HWND hWnd) noexcept : m_hWnd(hWnd) { m_hDC = ::BeginPaint(hWnd, &m_ps); }
  ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  operator HDC() const noexcept { return m_hDC; }
  PAINTSTRUCT m_ps = {};

 private:
  HWND m_hWnd;
  HDC m_hDC;
};

// Numbers and addresses read left to right inside a mirrored dialog: takes
// the mirrored layout and right-to-left reading off one control (an edit of
// a value or an address), which keeps its place in the dialog.
inline void KeepLeftToRight(HWND control) noexcept {
  if (!control) return;
  LONG_PTR ex = ::GetWindowLongPtrW(control, GWL_EXSTYLE);
  LONG_PTR kept = ex & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_RIGHT | WS_EX_LEFTSCROLLBAR);
  if (kept == ex) return;
  ::SetWindowLongPtrW(control, GWL_EXSTYLE, kept);
  ::SetWindowPos(control, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  ::InvalidateRect(control, nullptr, TRUE);
}
