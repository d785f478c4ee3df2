// Windows, dialogs and property sheets made for real (the program runs with
// a display): the creation hand-off and handle map, message-map dispatch,
// exceptions kept inside the procedures, modal and modeless dialogs from a
// resource or from memory, a nested loop whose dialog is deleted under it,
// the waiting pump of a long operation, and a child property sheet with its
// pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "afxdlgs.h"

namespace {

void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class CCountingWnd : public CWnd {
 public:
  int creates = 0, closes = 0, timers = 0;
  UINT_PTR lastTimer = 0;
  bool throwOnClose = false;
  int OnCreate(LPCREATESTRUCT) {
    ++creates;
    return m_hWnd && FromHandlePermanent(m_hWnd) == this ? 0 : -1;
  }
  void OnClose() {
    ++closes;
    if (throwOnClose) throw std::runtime_error("handler failed");
  }
  void OnTimer(UINT_PTR id) {
    ++timers;
    lastTimer = id;
  }
  LRESULT OnUser(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w + l); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCountingWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER + 5, &CCountingWnd::OnUser)
END_MESSAGE_MAP()

TEST(Window, HandOffMapAndDispatch) {
  CCountingWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, L"counting", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0));
  HWND h = wnd.m_hWnd;
  EXPECT_EQ(wnd.creates, 1);  // WM_CREATE already saw the object in the map
  EXPECT_EQ(CWnd::FromHandlePermanent(h), &wnd);
  EXPECT_EQ(wnd.SendMessage(WM_USER + 5, 40, 2), 42);
  wnd.SendMessage(WM_TIMER, 7);
  EXPECT_EQ(wnd.timers, 1);
  EXPECT_EQ(wnd.lastTimer, 7u);

  // WM_CLOSE is handled: the window stays (the default would destroy it).
  wnd.SendMessage(WM_CLOSE);
  EXPECT_EQ(wnd.closes, 1);
  EXPECT_TRUE(IsWindow(h));
  // A handler's exception stays inside the procedure.
  wnd.throwOnClose = true;
  wnd.SendMessage(WM_CLOSE);
  EXPECT_EQ(wnd.closes, 2);

  // A borrowing wrapper neither maps nor destroys.
  { CWnd borrowed(h); }
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(wnd.DestroyWindow());
  EXPECT_EQ(wnd.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

TEST(Window, SubclassedWindowKeepsItsProcedure) {
  HWND edit = CreateWindowExW(0, L"EDIT", L"abc", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  {
    CCountingWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(edit));
    EXPECT_FALSE(CCountingWnd().SubclassWindow(edit));  // one object per window
    EXPECT_EQ(wnd.GetWindowText(), L"abc");              // WM_GETTEXT went to the edit
    wnd.SendMessage(WM_TIMER, 3);
    EXPECT_EQ(wnd.timers, 1);
    EXPECT_EQ(wnd.UnsubclassWindow(), edit);
  }
  EXPECT_TRUE(IsWindow(edit));
  DestroyWindow(edit);
}

class CTestDialog : public CDialog {
 public:
  using CDialog::CDialog;
  int inits = 0, goes = 0;
  BOOL OnInitDialog() override {
    ++inits;
    return TRUE;
  }
  void OnGo() {
    ++goes;
    if (endOnGo) EndDialog(77);
  }
  bool endOnGo = false;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_BN_CLICKED(1001, &CTestDialog::OnGo)
END_MESSAGE_MAP()

TEST(Dialog, ModelessFromResourceAndRightToLeftCopy) {
  CTestDialog dlg;
  ASSERT_TRUE(dlg.Create(100));
  EXPECT_EQ(dlg.inits, 1);
  CButton go(dlg.GetDlgItem(1001));
  go.Click();
  EXPECT_EQ(dlg.goes, 1);
  EXPECT_EQ(GetWindowLongPtrW(dlg.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  dlg.DestroyWindow();

  CTestDialog rtl;
  rtl.AddTemplateExStyle(WS_EX_LAYOUTRTL);
  ASSERT_TRUE(rtl.Create(100));
  EXPECT_NE(GetWindowLongPtrW(rtl.m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  // A mirrored dialog places its first button at the right edge (on the
  // screen; its own coordinates are mirrored).
  RECT frame, button;
  rtl.GetWindowRect(&frame);
  GetWindowRect(rtl.GetDlgItem(1001), &button);
  EXPECT_GT(button.left, (frame.left + frame.right) / 2);

  CTestDialog missing;
  EXPECT_FALSE(missing.Create(4242));
  EXPECT_EQ(missing.m_hWnd, nullptr);
}

// A DLGTEMPLATE in memory: one button 1001 "Go".
std::vector<WORD> MemoryTemplate() {
  std::vector<WORD> t(64, 0);
  DLGTEMPLATE head = {WS_POPUP | WS_CAPTION, 0, 1, 0, 0, 120, 60};
  std::memcpy(t.data(), &head, sizeof head);
  size_t at = sizeof(DLGTEMPLATE) / 2;
  t[at++] = 0;  // menu
  t[at++] = 0;  // class
  t[at++] = 'M';
  t[at++] = 0;  // title "M"
  at = (at + 1) & ~size_t{1};  // items on DWORD boundaries
  DLGITEMTEMPLATE item = {WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 5, 5, 40, 14, 1001};
  std::memcpy(&t[at], &item, sizeof item);
  at += sizeof(DLGITEMTEMPLATE) / 2;
  t[at++] = 0xFFFF;
  t[at++] = 0x0080;  // button class
  t[at++] = 'G';
  t[at++] = 'o';
  t[at++] = 0;
  t[at++] = 0;  // no creation data
  t.resize(at);
  return t;
}

TEST(Dialog, ModalFromMemoryEndsWithItsValue) {
  std::vector<WORD> tmpl = MemoryTemplate();
  CTestDialog dlg;
  dlg.endOnGo = true;
  dlg.InitModalIndirect(tmpl.data(), tmpl.size() * 2);
  // The button is pressed from inside the modal loop.
  struct Press {
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      HWND dlgWnd = FindWindowW(nullptr, L"M");
      if (dlgWnd) PostMessageW(dlgWnd, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0);
    }
  };
  SetTimer(nullptr, 0, 10, Press::Fire);
  EXPECT_EQ(dlg.DoModal(), 77);
  EXPECT_EQ(dlg.goes, 1);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// The nested-loop fault: a handler runs a modal box; a message that the box's
// loop dispatches deletes the handler's dialog. The loop must stop and say
// so, and nothing may touch the freed object. Freed dialogs are poisoned and
// kept, so a use after the delete calls through a poisoned vtable.
class CPoisonedDialog : public CTestDialog {
 public:
  using CTestDialog::CTestDialog;
  static void* operator new(size_t size) { return std::malloc(size); }
  static void operator delete(void* p, size_t size) {
    std::memset(p, 0xDD, size);  // kept, not freed: reads see the poison
  }
  static bool handlerReturnedEarly;
  static bool deleted;
  ~CPoisonedDialog() override { deleted = true; }
  void OnNested() {
    CTestDialog box;
    std::vector<WORD> tmpl = MemoryTemplate();
    box.InitModalIndirect(tmpl.data(), tmpl.size() * 2, this);
    CWndLiveness alive(this);
    box.DoModal();
    if (!alive.Alive()) {
      handlerReturnedEarly = true;
      return;
    }
    ++goes;  // would write into the freed object
  }
  DECLARE_MESSAGE_MAP()
};
bool CPoisonedDialog::handlerReturnedEarly = false;
bool CPoisonedDialog::deleted = false;

BEGIN_MESSAGE_MAP(CPoisonedDialog, CTestDialog)
  ON_BN_CLICKED(1001, &CPoisonedDialog::OnNested)
END_MESSAGE_MAP()

CPoisonedDialog* g_victim = nullptr;

void CALLBACK DeleteVictim(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (!g_victim) return;
  g_victim->DestroyWindow();
  delete g_victim;
  g_victim = nullptr;
}

TEST(Dialog, DeletedUnderANestedLoop) {
  g_victim = new CPoisonedDialog;
  ASSERT_TRUE(g_victim->Create(100));
  HWND h = g_victim->m_hWnd;
  SetTimer(nullptr, 0, 20, DeleteVictim);
  // The click runs the handler, whose modal box pumps the timer that
  // deletes the dialog.
  SendMessageW(h, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, 1001)));
  EXPECT_TRUE(CPoisonedDialog::deleted);
  EXPECT_TRUE(CPoisonedDialog::handlerReturnedEarly);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  PumpPending();
}

// A window that deletes itself on WM_USER + 9 (an application disabling the
// source from a message a long operation's pump hands out).
class CSelfDeletingWnd : public CWnd {
 public:
  LRESULT OnGo(WPARAM, LPARAM) {
    delete this;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSelfDeletingWnd, CWnd)
  ON_MESSAGE(WM_USER + 9, &CSelfDeletingWnd::OnGo)
END_MESSAGE_MAP()

// The pump of a long operation: it tells at once that a message it handed
// out deleted the watched object, and a quit it took off the queue is there
// again, once, when the pump ends, after the messages behind it ran.
TEST(WaitingPump, WatchedObjectDeletedAndQuitKept) {
  auto* wnd = new CSelfDeletingWnd;
  ASSERT_TRUE(wnd->CreateEx(0, L"pump", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
  HWND h = wnd->m_hWnd;
  {
    CWaitingPump pump(wnd);
    EXPECT_TRUE(pump.Pump()) << "nothing waiting";
    PostQuitMessage(3);
    EXPECT_TRUE(pump.Pump());
    EXPECT_TRUE(pump.QuitTaken());
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "held while the pump lives";
    // The messages after the quit still run.
    PostMessageW(h, WM_USER + 9, 0, 0);
    EXPECT_FALSE(pump.Pump());
    EXPECT_FALSE(pump.Alive());
    EXPECT_FALSE(IsWindow(h));
  }
  MSG quit;
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  // Watching nothing: always alive.
  CWaitingPump free(nullptr);
  EXPECT_TRUE(free.Pump());
}

class CTestPage : public CPropertyPage {
 public:
  using CPropertyPage::CPropertyPage;
  int inits = 0;
  BOOL OnInitDialog() override {
    ++inits;
    return TRUE;
  }
};

TEST(PropertySheet, ChildSheetWithPages) {
  CTestDialog host;
  ASSERT_TRUE(host.Create(100));
  CPropertySheet sheet(L"Sheet");
  CTestPage one(101), two(102), none(4243);
  EXPECT_TRUE(sheet.AddPage(&one));
  EXPECT_TRUE(sheet.AddPage(&two));
  EXPECT_FALSE(sheet.AddPage(&none));  // no template
  ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT));
  EXPECT_EQ(GetParent(sheet.m_hWnd), host.m_hWnd);
  EXPECT_NE(GetWindowLongPtrW(sheet.m_hWnd, GWL_STYLE) & WS_CHILD, 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet.m_hWnd, IDOK)));

  ASSERT_TRUE(sheet.SetActivePage(1));
  ASSERT_TRUE(sheet.SetActivePage(&one));
  EXPECT_EQ(one.inits, 1);
  EXPECT_EQ(two.inits, 1);
  EXPECT_EQ(sheet.GetActivePage(), &one);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(GetParent(one.m_hWnd), sheet.m_hWnd);
  CTabCtrl tabs(sheet.GetTabControl());
  EXPECT_EQ(tabs.GetItemCount(), 2);
  EXPECT_TRUE(tabs.SetItemText(1, L"Second page"));
  EXPECT_EQ(tabs.GetItemText(1), L"Second page");
  host.DestroyWindow();  // the sheet and pages go with their parent
  EXPECT_EQ(sheet.m_hWnd, nullptr);
  EXPECT_EQ(one.m_hWnd, nullptr);
}

TEST(Gdi, OwningAndBorrowedFonts) {
  HFONT kept;
  {
    CFont font;
    ASSERT_TRUE(font.CreateFont(-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial"));
    kept = font;
    CFontHandle borrowed(kept);
    EXPECT_EQ(static_cast<HFONT>(borrowed), kept);
  }  // the borrowed form left it, the owner deleted it
  LOGFONTW lf;
  EXPECT_EQ(GetObjectW(kept, sizeof lf, &lf), 0);
}

// A host that opens and closes a source a thousand times loads and frees
// the library each time: the framework's per-thread state must give its
// storage slot back at every unload (the system has about a thousand).
TEST(ModuleUnload, ThousandsOfLoadsKeepTheThreadStorage) {
  DWORD before = TlsAlloc();
  TlsFree(before);
  for (int i = 0; i < 1200; ++i) {
    HMODULE probe = LoadLibraryW(L"framework_window_probe.dll");
    ASSERT_NE(probe, nullptr) << "load " << i;
    auto fn = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeWindow")));
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn(), 1) << "load " << i;
    FreeLibrary(probe);
  }
  DWORD after = TlsAlloc();
  TlsFree(after);
  EXPECT_LT(after, before + 8);
}

}  // namespace
