// The main dialog's own message loops (the start of a preview, the
// scanner's warm-up, the preview's read loop, the progress dialog, the
// marquee's drag) against an application that closes and disables the
// source from a message the loop hands out, and against a quit request
// posted meanwhile. The dialog is made for real through the core; the
// scanner is the bench's fake, whose call hook plays the user.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/facades.h"
#include "testing/ds_fakes.h"
#include "ui/main_layout.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"

namespace {

constexpr int32_t kWarmingUp = 3;  // the lock's answer while the scanner warms up

// A window of the application's own: WM_APP runs what the test gave it (an
// application that disables the source from its own menu or timer).
class ApplicationWindow {
 public:
  explicit ApplicationWindow(std::function<void()> onApp) : m_onApp(std::move(onApp)) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexorPumpTestApplication";
    RegisterClassW(&wc);
    m_hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~ApplicationWindow() { DestroyWindow(m_hwnd); }
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;
  void Post() { PostMessageW(m_hwnd, WM_APP, 0, 0); }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (m == WM_APP && self) {
      self->m_onApp();
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
  std::function<void()> m_onApp;
  HWND m_hwnd;
};

class DialogPumps : public ::testing::Test {
 protected:
  void SetUp() override {
    CFakeUI::SetFactoryForTesting(nullptr);  // the real factory
    bench.PutInState(400);
    Enable();
    // A 40 x 45 preview: two batches of 20 lines and a last one of 5.
    bench.device.devicePixels = 40;
    bench.device.deviceLines = 45;
  }
  void TearDown() override {
    bench.device.onCall = nullptr;
    bench.platform.onNotify = nullptr;
    if (bench.assistor().GetState() == 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  void Enable() {
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
    dialog = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
    ASSERT_NE(dialog, nullptr);
    window = dialog->m_hWnd;
    bench.device.calls.clear();
  }
  // An application that disables the source as soon as it is asked to
  // close it.
  void DisableOnCloseRequest() {
    bench.platform.onNotify = [this](TW_UINT16 msg) {
      if (msg == MSG_CLOSEDSREQ) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    };
  }
  // The user's close: the Close button, or Escape (the cancel command).
  void PostClose(bool byButton) {
    if (byButton) {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(ui_layout::kClose, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(window, ui_layout::kClose)));
    } else {
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    }
  }
  // A button of the dialog as the host's loop hands its click over.
  void Press(int id) {
    MSG msg = {window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)), 0, {}};
    TW_EVENT event = {&msg, MSG_NULL};
    bench.Control(DAT_EVENT, MSG_PROCESSEVENT, &event);
  }
  // Runs `call` when the device's log gets `what` for the `nth` time.
  void OnDeviceCall(const std::string& what, int nth, std::function<void()> call) {
    auto seen = std::make_shared<int>(0);
    bench.device.onCall = [=](const std::string& c) {
      if (c == what && ++*seen == nth) call();
    };
  }
  void ExpectSourceGone() {
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
    EXPECT_EQ(bench.assistor().GetState(), 400);
    // The scanner was let go once, by the dialog's end.
    EXPECT_EQ(bench.device.Count("cmd 21"), 1);
    EXPECT_EQ(bench.device.Count("close"), 1);
    EXPECT_EQ(g_bDeviceClosed, 1);
  }
  // The quit request the test posted is waiting again, once.
  void ExpectQuitKept(int code) {
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, static_cast<WPARAM>(code));
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }

  DsBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  CTarpoDialog* dialog = nullptr;
  HWND window = nullptr;
};

// The warm-up waits up to 100 s with the dialog enabled: the user closes it
// (Close or Escape) from Preview's or Scan's wait and the application
// disables the source right there. The wait ends at once: no further lock
// try, nothing of the dialog used, and the dialog's end unlocks and closes
// the scanner once.
TEST_F(DialogPumps, WarmUpEndsWhenTheSourceIsDisabledFromInsideIt) {
  DisableOnCloseRequest();
  bench.device.lockAnswer = kWarmingUp;
  for (int button : {ui_layout::kPreviewButton, ui_layout::kScan}) {
    for (bool byButton : {true, false}) {
      SCOPED_TRACE(testing::Message() << "button " << button << (byButton ? ", Close" : ", Escape"));
      if (!dialog) Enable();
      OnDeviceCall("cmd 20", 2, [&] { PostClose(byButton); });
      Press(button);
      EXPECT_EQ(bench.device.Count("cmd 20"), 2);
      EXPECT_EQ(bench.device.Count("set"), 0);
      ExpectSourceGone();
      dialog = nullptr;
    }
  }
}

// The preview hands the waiting messages out before it opens the device and
// after every 20 lines: the source disabled from either pump ends the
// preview there. (While the lines are read the dialog is disabled, so the
// user cannot close it: the application disables the source by itself.)
TEST_F(DialogPumps, PreviewEndsWhenTheSourceIsDisabledFromItsPumps) {
  DisableOnCloseRequest();
  // Before the device is opened: nothing reaches the scanner.
  PostClose(true);
  Press(ui_layout::kPreviewButton);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(bench.assistor().GetState(), 400);
  EXPECT_EQ(bench.device.Count("open"), 0);

  // In the read loop: the lines stop at the batch whose pump ran it.
  Enable();
  ApplicationWindow application([this] { bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown); });
  OnDeviceCall("read", 10, [&] { application.Post(); });
  Press(ui_layout::kPreviewButton);
  EXPECT_EQ(bench.device.linesRead, 20u);
  EXPECT_EQ(bench.device.Count("cmd 63"), 0);
  ExpectSourceGone();
}

// The progress dialog's first pump, and the marquee's drag loop on the
// preview, with the source disabled from a message they hand out.
TEST_F(DialogPumps, ProgressAndMarqueeDragEndWhenTheSourceIsDisabled) {
  DisableOnCloseRequest();
  PostClose(true);
  dialog->ShowProgress();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(bench.assistor().GetState(), 400);

  Enable();
  HWND preview = dialog->Preview().m_hWnd;
  RECT r;
  GetClientRect(preview, &r);
  PostClose(false);
  // A press inside the scan area's marquee starts the drag, whose loop
  // runs the close.
  SendMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom / 2));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(preview));
  EXPECT_EQ(bench.assistor().GetState(), 400);
}

// The histogram's marker drag on the Image Quality page: its loop runs the
// close, the application disables the source, and the drag ends there.
TEST_F(DialogPumps, HistogramMarkerDragEndsWhenTheSourceIsDisabled) {
  DisableOnCloseRequest();
  dialog->Settings().imageType = 2;
  dialog->Sheet()->SetActivePage(dialog->QualityPage());
  CImageQualityStatic& view = dialog->QualityPage()->View();
  HWND viewWindow = view.m_hWnd;
  const level_view::Centre maximum = view.Geometry().CentreOf(0);
  PostClose(false);
  SendMessageW(viewWindow, WM_LBUTTONDOWN, MK_LBUTTON,
               MAKELPARAM(static_cast<int>(maximum.x), static_cast<int>(maximum.y)));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(viewWindow));
  EXPECT_EQ(bench.assistor().GetState(), 400);
}

// A quit the host posts while one of the loops runs is not lost: it waits in
// the queue again when the loop is over, once, and the work goes on to its
// end meanwhile.
TEST_F(DialogPumps, EveryPumpKeepsAQuitForTheHost) {
  struct Case {
    const char* pump;
    const char* call;  // the device call after which the quit is posted
    int nth;
  };
  const Case cases[] = {
      {"preview start", nullptr, 0},
      {"warm-up", "cmd 20", 1},
      {"preview lines", "read", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pump);
    bench.device.calls.clear();
    bench.device.linesRead = 0;
    bench.device.lockAnswer = kWarmingUp;
    int locks = 0, seen = 0;
    bench.device.onCall = [&](const std::string& call) {
      // One warm-up answer (the hook runs before the answer), then the lock.
      if (call == "cmd 20" && ++locks == 2) bench.device.lockAnswer = 0;
      if (c.call && call == c.call && ++seen == c.nth) PostQuitMessage(40);
    };
    if (!c.call) PostQuitMessage(40);
    Press(ui_layout::kPreviewButton);
    EXPECT_EQ(bench.device.Count("cmd 63"), 1) << "the preview ran to its end";
    EXPECT_EQ(bench.device.linesRead, 45u);
    ExpectQuitKept(40);
  }

  PostQuitMessage(41);
  dialog->ShowProgress();
  dialog->CloseProgress();
  ExpectQuitKept(41);

  // The drag ends on the quit (the marquee keeps its place).
  HWND preview = dialog->Preview().m_hWnd;
  RECT r;
  GetClientRect(preview, &r);
  PostQuitMessage(42);
  SendMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom / 2));
  EXPECT_TRUE(IsWindow(preview));
  ExpectQuitKept(42);
}

// A double click on Preview: the second click arrives while the first
// preview hands out the waiting messages, and finds it running.
TEST_F(DialogPumps, DoubleClickOnPreviewRunsOnePreview) {
  HWND button = GetDlgItem(window, ui_layout::kPreviewButton);
  RECT r;
  GetClientRect(button, &r);
  const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  SetActiveWindow(window);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(button, WM_LBUTTONUP, 0, at);
  PostMessageW(button, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageW(button, WM_LBUTTONUP, 0, at);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(bench.device.Count("open"), 1);
  EXPECT_EQ(bench.device.Count("cmd 63"), 1);
  EXPECT_EQ(bench.device.linesRead, 45u);
  EXPECT_FALSE(dialog->Busy());
}

// A range warning of the Image Quality page, as the system shows it: the box
// is the page's (so the main dialog behind it, with Scan and Preview, is
// disabled until the box is answered).
TEST_F(DialogPumps, ImageQualityWarningIsOwnedByThePage) {
  struct Seen {
    HWND box = nullptr, owner = nullptr;
    bool mainEnabled = true;
    std::wstring text;
  };
  static Seen seen;
  static HWND mainDialog;
  seen = Seen{};
  mainDialog = window;
  CImageQualityDlg* page = dialog->QualityPage();
  dialog->Sheet()->SetActivePage(page);
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindWindowW(L"#32770", L"Warning");
    if (!box || !IsWindowVisible(box)) return;
    KillTimer(nullptr, id);
    seen.box = box;
    seen.owner = GetWindow(box, GW_OWNER);
    seen.mainEnabled = IsWindowEnabled(mainDialog) != FALSE;
    wchar_t text[256] = L"";
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    seen.text = text;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  // A gamma above 10 typed into the page's gamma edit.
  SetDlgItemTextW(page->m_hWnd, 10042, L"12");
  KillTimer(nullptr, timer);
  ASSERT_NE(seen.box, nullptr) << "no warning box";
  // A box made for a child window is owned by its top-level window.
  EXPECT_EQ(seen.owner, GetAncestor(page->m_hWnd, GA_ROOT));
  EXPECT_EQ(seen.owner, window);
  EXPECT_FALSE(seen.mainEnabled);
  EXPECT_EQ(seen.text, UiText(67));
  EXPECT_TRUE(IsWindowEnabled(window));
}

// The platform's message boxes (the port dialog's 1013, the favourites'
// 109 and 110, the core's 1009) as the system shows them: owned by the
// window given, or by the active window, which is disabled while the box
// is up, so that no second box can be opened behind it.
TEST_F(DialogPumps, PlatformMessageBoxesAreOwnedByTheWindowThatShowsThem) {
  struct Seen {
    HWND owner = nullptr;
    bool ownerEnabled = true;
  };
  static Seen seen;
  static HWND watched;
  watched = window;
  for (bool given : {true, false}) {
    SCOPED_TRACE(given ? "owner given" : "the active window");
    seen = Seen{};
    SetActiveWindow(window);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND box = FindWindowW(L"#32770", L"Warning");
      if (!box || !IsWindowVisible(box)) return;
      KillTimer(nullptr, id);
      seen.owner = GetWindow(box, GW_OWNER);
      seen.ownerEnabled = IsWindowEnabled(watched) != FALSE;
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    DefaultDsPlatform().ShowMessage(1013, MB_OK | MB_ICONWARNING, given ? window : nullptr);
    KillTimer(nullptr, timer);
    EXPECT_EQ(seen.owner, window);
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(window));
  }
}

}  // namespace
