// Every modal loop and message box the source runs while an application
// holds it, against an application that disables the source (and,
// separately, closes it) from a message the loop or box hands out: the
// application's timer, or, for the boxes of the platform seam (a fake that
// shows nothing), from inside the box call itself. Memory the program
// frees meanwhile is kept and made inaccessible, so that anything of the
// freed dialog touched afterwards faults and fails the case; then the
// source must answer the application's next triplet.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/capabilities.h"
#include "core/ds_globals.h"
#include "core/facades.h"
#include "core/image_frame.h"
#include "core/lld_operator.h"
#include "core/scan_settings.h"
#include "testing/ds_fakes.h"
#include "ui/main_layout.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"

// ---- Freed memory that faults when touched ---------------------------------
//
// While guarding, every allocation of operator new (from 256 bytes) gets
// pages of its own;
// deleting it makes them inaccessible instead of giving them back, until
// the case ends (ReleaseGuardedMemory). Allocations made outside are served
// and freed by the heap as usual.

namespace modal_loops_guard {

constexpr uint64_t kGuardMagic = 0x4755415244454431ull;
constexpr size_t kGuardHeader = 32;  // keeps the 16-byte alignment of new
constexpr size_t kMaxGuarded = 1u << 20;
// Blocks from this size on are guarded: the dialogs, their pages, controls
// and records (a page each for every small string would make the cases
// slow under Wine).
constexpr size_t kSmallestGuarded = 256;

struct GuardHeader {
  uint64_t magic;
  size_t span;
};

bool g_guarding = false;
void* g_guardedBases[kMaxGuarded];
size_t g_guardedCount = 0;
size_t g_freedWhileGuarding = 0;

void* GuardedAlloc(size_t n) {
  if (g_guardedCount == kMaxGuarded) return nullptr;
  const size_t span = (n + kGuardHeader + 4095) & ~size_t{4095};
  void* base = VirtualAlloc(nullptr, span, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!base) return nullptr;
  auto* h = static_cast<GuardHeader*>(base);
  h->magic = kGuardMagic;
  h->span = span;
  g_guardedBases[g_guardedCount++] = base;
  return static_cast<char*>(base) + kGuardHeader;
}

bool IsGuarded(void* p) {
  if ((reinterpret_cast<uintptr_t>(p) & 4095) != kGuardHeader) return false;
  char* base = static_cast<char*>(p) - kGuardHeader;
  MEMORY_BASIC_INFORMATION info;
  if (!VirtualQuery(base, &info, sizeof info) || info.AllocationBase != base) return false;
  return reinterpret_cast<GuardHeader*>(base)->magic == kGuardMagic;  // a second delete faults here
}

void* Allocate(size_t n) {
  void* p = g_guarding && n >= kSmallestGuarded ? GuardedAlloc(n) : std::malloc(n ? n : 1);
  return p;
}

void Deallocate(void* p) noexcept {
  if (!p) return;
  if (!IsGuarded(p)) {
    std::free(p);
    return;
  }
  char* base = static_cast<char*>(p) - kGuardHeader;
  DWORD old = 0;
  VirtualProtect(base, reinterpret_cast<GuardHeader*>(base)->span, PAGE_NOACCESS, &old);
  ++g_freedWhileGuarding;
}

// Gives every guarded block back (blocks still in use stay as they are).
void ReleaseGuardedMemory() {
  g_guarding = false;
  size_t kept = 0;
  for (size_t i = 0; i < g_guardedCount; ++i) {
    MEMORY_BASIC_INFORMATION info;
    void* base = g_guardedBases[i];
    if (VirtualQuery(base, &info, sizeof info) && info.Protect == PAGE_NOACCESS) {
      VirtualFree(base, 0, MEM_RELEASE);
    } else {
      g_guardedBases[kept++] = base;
    }
  }
  g_guardedCount = kept;
}

}  // namespace modal_loops_guard

using modal_loops_guard::Allocate;
using modal_loops_guard::Deallocate;

void* operator new(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Deallocate(p); }
void operator delete[](void* p) noexcept { Deallocate(p); }
void operator delete(void* p, size_t) noexcept { Deallocate(p); }
void operator delete[](void* p, size_t) noexcept { Deallocate(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Deallocate(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Deallocate(p); }

namespace modal_loops_test {

using namespace modal_loops_guard;

// kCloseAndOpen: the application closes the source and opens it again from
// the same message (loops inside MSG_ENABLEDS only).
enum class AppAction { kDisable, kClose, kCloseAndOpen };

// Ids of the Basic Scanning page's controls (basic_page_win32.cpp).
constexpr int kBasicResolutionList = 21004, kBasicFavoritesButton = 21005, kBasicPortButton = 21010;
constexpr int kQualityGammaEdit = 10042;  // Image Quality page
// The Image Quality page's other edits, the Basic Scanning page's Default
// All button and the shadow marker of the levels view.
constexpr int kQualityMaximumEdit = 10115, kQualityShadowEdit = 10117, kQualityThresholdEdit = 10043;
constexpr int kBasicDefaultsButton = 21006;
constexpr int kShadowMarker = 2;

class ModalLoops : public ::testing::Test {
 public:
  void SetUp() override {
    CFakeUI::SetFactoryForTesting(nullptr);  // the real factory
    g_self = this;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_APP && g_self) {
        g_self->Act();
        return 0;
      }
      return DefWindowProcW(h, m, w, l);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexorModalLoopsApplication";
    RegisterClassW(&wc);
    appWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    TW_IDENTITY id = bench.assigned;
    ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
  }
  void TearDown() override {
    KillTimer(nullptr, m_timer);
    bench.platform.onMessage = nullptr;
    bench.platform.onNotify = nullptr;
    if (bench.assistor().GetState() >= 500) bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    ReleaseGuardedMemory();
    bench.device.onCall = nullptr;
    DestroyWindow(appWindow);
    g_self = nullptr;
  }

  // Enables the source with its dialog, every allocation from here on
  // guarded.
  void Enable() {
    g_guarding = true;
    g_freedWhileGuarding = 0;
    ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
    dialog = static_cast<CTarpoDialog*>(bench.assistor().MainDialog());
    ASSERT_NE(dialog, nullptr);
    window = dialog->m_hWnd;
    bench.device.devicePixels = 40;
    bench.device.deviceLines = 45;
    bench.device.calls.clear();
  }

  // What the application does from its menu or timer: disable or close.
  void Act() {
    if (acted) return;
    acted = true;
    inLoop = true;
    if (CMainDialogLink* made = bench.assistor().MainDialog()) window = static_cast<CTarpoDialog*>(made)->m_hWnd;
    if (action == AppAction::kDisable) {
      actAnswer = bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
    } else {
      TW_IDENTITY id = bench.assigned;
      actAnswer = bench.Control(DAT_IDENTITY, MSG_CLOSEDS, &id);
      if (action == AppAction::kCloseAndOpen) openAgainAnswer = bench.Control(DAT_IDENTITY, MSG_OPENDS, &id);
    }
    notificationsAtAct = bench.platform.notifications.size();
    if (afterAct) afterAct();
  }
  // The application's timer: it acts at its first tick (which only a loop
  // of the source can dispatch while the trigger runs); a loop still going
  // at a later tick did not end with the dialog, and its window is
  // answered Cancel so that the case ends.
  void ArmApplicationTimer() {
    m_timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
      ModalLoops& t = *g_self;
      if (!t.acted) {
        t.Act();
        return;
      }
      ++t.loopsLeftOpen;
      EnumThreadWindows(
          GetCurrentThreadId(),
          [](HWND h, LPARAM mainDialog) -> BOOL {
            if (IsWindowVisible(h) && h != reinterpret_cast<HWND>(mainDialog)) PostMessageW(h, WM_COMMAND, IDCANCEL, 0);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(t.window));
    });
  }
  // The button of the dialog as the host's loop hands its click over.
  void Press(int id) {
    MSG msg = {window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)), 0,
               {}};
    TW_EVENT event = {&msg, MSG_NULL};
    bench.Control(DAT_EVENT, MSG_PROCESSEVENT, &event);
  }
  void PressOnPage(CWnd* page, int id) {
    SendMessageW(page->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page->m_hWnd, id)));
  }
  void EnableWith(TW_BOOL showUI) {
    TW_USERINTERFACE ui = {showUI, 0, nullptr};
    enableAnswer = bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
  }
  // The source open in state 400 is enabled without user interface and
  // gives a whole 1 x 1 inch grey page at 75 dpi by memory transfer; then
  // it is disabled again.
  void AcquirePageWithoutUI() {
    ASSERT_EQ(bench.assistor().GetState(), 400);
    const ScanRect frameBefore = g_frame;
    const int32_t depthBefore = g_capBitDepth, feederBefore = g_capFeederEnabled;
    g_frame = {0, 0, 1, 1};
    g_capBitDepth = 8;
    g_capFeederEnabled = 0;
    bench.device.openAnswer = 0;
    bench.device.lockAnswer = 0;
    bench.device.paperCheckAnswer = 1;
    bench.device.readFailsAt = -1;
    bench.device.devicePixels = 75;
    bench.device.deviceLines = 75;
    bench.device.linesRead = 0;
    bench.platform.notifications.clear();
    TW_USERINTERFACE hidden = {0, 0, nullptr};
    EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &hidden), TWRC_SUCCESS);
    EXPECT_EQ(bench.assistor().GetState(), 600);
    EXPECT_FALSE(bench.platform.notifications.empty());
    if (!bench.platform.notifications.empty()) EXPECT_EQ(bench.platform.notifications.front(), MSG_XFERREADY);
    TW_IMAGEINFO info = {};
    EXPECT_EQ(bench.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, 75);
    EXPECT_EQ(info.ImageLength, 75);
    std::vector<uint8_t> buffer(kMinMemBufferSize);
    TW_UINT16 rc = TWRC_SUCCESS;
    uint32_t rows = 0;
    for (int strips = 0; rc == TWRC_SUCCESS && strips < 100; ++strips) {
      TW_IMAGEMEMXFER x = {};
      x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
      rc = bench.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
      if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) rows += x.Rows;
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
    EXPECT_EQ(rows, 75u);
    TW_PENDINGXFERS pending = {};
    EXPECT_EQ(bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &hidden), TWRC_SUCCESS);
    g_frame = frameBefore;
    g_capBitDepth = depthBefore;
    g_capFeederEnabled = feederBefore;
  }
  void EndTransfer() {
    TW_PENDINGXFERS pending = {};
    endXferAnswer = bench.Control(DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
  }

  static ModalLoops* g_self;
  DsBench bench;
  TW_USERINTERFACE shown = {1, 0, nullptr};
  CTarpoDialog* dialog = nullptr;
  HWND window = nullptr;
  AppAction action = AppAction::kDisable;
  bool acted = false, inLoop = false;
  int loopsLeftOpen = 0;
  TW_UINT16 actAnswer = 0, endXferAnswer = 0, enableAnswer = 0, openAgainAnswer = 0;
  size_t notificationsAtAct = 0;
  std::function<void()> afterAct;  // what the loop then finds (a warm scanner)
  UINT_PTR m_timer = 0;
  HWND appWindow = nullptr;
  int linesSeen = 0;
};
ModalLoops* ModalLoops::g_self = nullptr;

// How the application reaches into the loop.
enum class Reach {
  kTimer,         // its timer, dispatched by the loop
  kPlatformBox,   // from inside a box of the platform seam
  kCloseRequest,  // from inside the close request the source sends it
  kAtPreviewLine,  // a message it posts while the preview reads line 10
};

struct LoopCase {
  const char* name;
  Reach reach;
  std::function<void(ModalLoops&)> arrange;  // after the dialog is made
  std::function<void(ModalLoops&)> enter;    // runs the loop
  // The loop runs while the application enables the source (enter does
  // that): a disable from inside is refused, as the source is not enabled
  // yet, and the enable goes on; a close ends it.
  bool duringEnable = false;
};

// The Image Quality page at the front, its levels of all channels set
// first (the page shows them when it comes to the front).
void QualityPageWith(ModalLoops& t, float maximum, float minimum, float shadow, float highlight, float gamma) {
  float* levels = t.dialog->Settings().levels[0];
  levels[kLevelMaximum] = maximum;
  levels[kLevelMinimum] = minimum;
  levels[kLevelShadow] = shadow;
  levels[kLevelHighlight] = highlight;
  levels[kLevelGamma] = gamma;
  t.dialog->Sheet()->SetActivePage(t.dialog->QualityPage());
}

// Raises the highlight in small steps until the value the shadow marker
// gets at its limit (worked out on a copy of the view's geometry, as the
// drag works it out) is past what the shadow's edit takes: the highlight
// less one, cut to an integer.
void HighlightWhereTheShadowLimitWarns(ModalLoops& t) {
  CImageQualityStatic& view = t.dialog->QualityPage()->View();
  float& highlight = t.dialog->Settings().levels[0][kLevelHighlight];
  for (int step = 0; step < 200; ++step, highlight += 0.05f) {
    view.SetMarkerValue(level_view::kHighlight, highlight);
    level_view::LevelGeometry g = view.Geometry();
    const level_view::MarkerRange& r = g.Range(kShadowMarker);
    const float limit = static_cast<float>(r.edgeHigh) + static_cast<float>(g.SizeOf(kShadowMarker).width) / 2.0f;
    const double v = g.MarkerMoved(kShadowMarker, limit, g.CentreOf(kShadowMarker).y);
    if (static_cast<int64_t>(v) > static_cast<int32_t>(highlight - 1)) return;
  }
  ADD_FAILURE() << "no highlight leaves the shadow's limit past its edit's range";
}

// A control notification of the Image Quality page, as the edit sends it.
void NotifyQualityPage(ModalLoops& t, int id, WORD code) {
  HWND page = t.dialog->QualityPage()->m_hWnd;
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

// A feeder page at its end, in state 700, so that MSG_ENDXFER checks the
// feeder for paper.
void FeederPageDone(ModalLoops& t) {
  t.dialog->Settings().scanSource = kSourceFeeder;
  t.bench.assistor().SetState(700);
  g_bScanStopped = 0;
}

const LoopCase kLoops[] = {
    {"About dialog", Reach::kTimer, nullptr, [](ModalLoops& t) { t.Press(ui_layout::kAbout); }},
    {"custom resolution dialog", Reach::kTimer, nullptr,
     [](ModalLoops& t) {
       HWND page = t.dialog->BasicPage()->m_hWnd;
       const LRESULT items = SendDlgItemMessageW(page, kBasicResolutionList, CB_GETCOUNT, 0, 0);
       SendDlgItemMessageW(page, kBasicResolutionList, CB_SETCURSEL, static_cast<WPARAM>(items - 1), 0);
       SendMessageW(page, WM_COMMAND, MAKEWPARAM(kBasicResolutionList, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(GetDlgItem(page, kBasicResolutionList)));
     }},
    {"port dialog (made without a parent)", Reach::kTimer, nullptr,
     [](ModalLoops& t) { t.PressOnPage(t.dialog->BasicPage(), kBasicPortButton); }},
    {"favourites dialog (made without a parent)", Reach::kTimer, nullptr,
     [](ModalLoops& t) { t.PressOnPage(t.dialog->BasicPage(), kBasicFavoritesButton); }},
    {"device error box: the scanner does not open", Reach::kTimer,
     [](ModalLoops& t) { t.bench.device.openAnswer = -3; },
     [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"device error box: the scanner refuses the lock", Reach::kTimer,
     [](ModalLoops& t) { t.bench.device.lockAnswer = -2; },
     [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"device error box: a preview line fails (the colour job follows)", Reach::kTimer,
     [](ModalLoops& t) { t.bench.device.readFailsAt = 10; },
     [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"banknote notice", Reach::kTimer,
     [](ModalLoops& t) {
       t.bench.device.readFailsAt = 10;
       t.bench.device.readFailure = -10;
     },
     [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"scanner warm-up wait", Reach::kTimer, [](ModalLoops& t) { t.bench.device.lockAnswer = 3; },
     [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"preview's pumps", Reach::kAtPreviewLine, nullptr, [](ModalLoops& t) { t.Press(ui_layout::kPreviewButton); }},
    {"Scan: no original in the feeder (1001)", Reach::kTimer,
     [](ModalLoops& t) {
       t.dialog->Settings().scanSource = kSourceFeeder;
       t.bench.device.paperCheckAnswer = 0;
     },
     [](ModalLoops& t) { t.Press(ui_layout::kScan); }},
    {"Scan: the feeder check fails", Reach::kTimer,
     [](ModalLoops& t) {
       t.dialog->Settings().scanSource = kSourceFeeder;
       t.bench.device.paperCheckAnswer = -7;
     },
     [](ModalLoops& t) { t.Press(ui_layout::kScan); }},
    {"Scan: no room on the disk (1009)", Reach::kTimer,
     [](ModalLoops& t) { t.bench.platform.space = {0, 0}; }, [](ModalLoops& t) { t.Press(ui_layout::kScan); }},
    {"Image Quality range warning", Reach::kTimer,
     [](ModalLoops& t) { t.dialog->Sheet()->SetActivePage(t.dialog->QualityPage()); },
     [](ModalLoops& t) { SetDlgItemTextW(t.dialog->QualityPage()->m_hWnd, kQualityGammaEdit, L"12"); }},
    // The other warnings of the Image Quality page's edits, each from the
    // control notification that shows it.
    {"Image Quality: a level typed past its range", Reach::kTimer,
     [](ModalLoops& t) { QualityPageWith(t, 255, 0, 0, 255, 1.0f); },
     [](ModalLoops& t) { SetDlgItemTextW(t.dialog->QualityPage()->m_hWnd, kQualityShadowEdit, L"300"); }},
    {"Image Quality: a level left below its range", Reach::kTimer,
     [](ModalLoops& t) {
       QualityPageWith(t, 255, 40, 0, 255, 1.0f);
       SetDlgItemTextW(t.dialog->QualityPage()->m_hWnd, kQualityMaximumEdit, L"7");  // below: no word yet
     },
     [](ModalLoops& t) { NotifyQualityPage(t, kQualityMaximumEdit, EN_KILLFOCUS); }},
    {"Image Quality: the gamma left below its range", Reach::kTimer,
     [](ModalLoops& t) {
       QualityPageWith(t, 255, 0, 0, 255, 1.0f);
       SetDlgItemTextW(t.dialog->QualityPage()->m_hWnd, kQualityGammaEdit, L"0.05");
     },
     [](ModalLoops& t) { NotifyQualityPage(t, kQualityGammaEdit, EN_KILLFOCUS); }},
    {"Image Quality: the threshold typed past its range", Reach::kTimer,
     [](ModalLoops& t) {
       t.dialog->Settings().imageType = 0;
       t.dialog->Sheet()->SetActivePage(t.dialog->QualityPage());
       Sleep(60);  // the threshold warning comes once in 50 ms: the last case's is older
     },
     [](ModalLoops& t) { SetDlgItemTextW(t.dialog->QualityPage()->m_hWnd, kQualityThresholdEdit, L"300"); }},
    // A value the view hands the page while the shadow marker is dragged to
    // its limit (the gamma near 10 and a fractional highlight leave the
    // shadow's edit no room there): the edit's change notification warns
    // from inside the drag.
    {"Image Quality: the shadow marker dragged to its limit", Reach::kTimer,
     [](ModalLoops& t) {
       QualityPageWith(t, 255, 0, 50, 120.05f, 9.9f);
       HighlightWhereTheShadowLimitWarns(t);
     },
     [](ModalLoops& t) {
       CImageQualityStatic& view = t.dialog->QualityPage()->View();
       const level_view::Centre c = view.Geometry().CentreOf(kShadowMarker);
       RECT client;
       GetClientRect(view.m_hWnd, &client);
       const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
       PostMessageW(view.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.right - 1, y));
       PostMessageW(view.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(client.right - 1, y));
       SendMessageW(view.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
     }},
    // A record whose levels the page's rules refuse (the shadow above the
    // highlight), shown when the page comes to the front, and pushed into
    // the pages by the Basic Scanning page's Default All, which keeps the
    // levels.
    {"Image Quality: conflicting levels shown as the page comes to the front", Reach::kTimer,
     [](ModalLoops& t) {
       QualityPageWith(t, 255, 0, 0, 255, 1.0f);
       t.dialog->Sheet()->SetActivePage(t.dialog->BasicPage());
       t.dialog->Settings().levels[0][kLevelShadow] = 200;
       t.dialog->Settings().levels[0][kLevelHighlight] = 100;
     },
     [](ModalLoops& t) { t.dialog->Sheet()->SetActivePage(t.dialog->QualityPage()); }},
    {"Basic Scanning Default All with conflicting levels", Reach::kTimer,
     [](ModalLoops& t) {
       QualityPageWith(t, 255, 0, 0, 255, 1.0f);
       t.dialog->Sheet()->SetActivePage(t.dialog->BasicPage());
       t.dialog->Settings().levels[0][kLevelMinimum] = 200;
       t.dialog->Settings().levels[0][kLevelMaximum] = 100;
     },
     [](ModalLoops& t) { t.PressOnPage(t.dialog->BasicPage(), kBasicDefaultsButton); }},
    {"end of a transfer: the feeder check fails", Reach::kTimer,
     [](ModalLoops& t) {
       FeederPageDone(t);
       t.bench.device.paperCheckAnswer = -7;
     },
     [](ModalLoops& t) { t.EndTransfer(); }},
    {"end of a transfer: no room for the next sheet (1009)", Reach::kPlatformBox,
     [](ModalLoops& t) {
       FeederPageDone(t);
       t.bench.device.paperCheckAnswer = 1;
       t.bench.platform.space = {0, 0};
     },
     [](ModalLoops& t) { t.EndTransfer(); }},
    {"no scanner at the dialog's start (1000)", Reach::kPlatformBox,
     [](ModalLoops& t) { t.bench.device.openAnswer = -3; }, [](ModalLoops& t) { t.EnableWith(TRUE); }, true},
    {"scan without user interface: no original in the feeder (1001)", Reach::kTimer,
     [](ModalLoops& t) {
       g_capFeederEnabled = 1;
       t.bench.device.paperCheckAnswer = 0;
     },
     [](ModalLoops& t) { t.EnableWith(FALSE); }, true},
    {"scan without user interface: scanner warm-up wait", Reach::kTimer,
     [](ModalLoops& t) {
       t.bench.device.lockAnswer = DEVMON_STILL_WARMUP;
       t.afterAct = [&t] { t.bench.device.lockAnswer = 0; };  // warm at the next attempt
     },
     [](ModalLoops& t) { t.EnableWith(FALSE); }, true},
    {"close on activation (the request reaches the application at once)", Reach::kCloseRequest,
     [](ModalLoops& t) {
       t.dialog->MarkCloseOnActivation();
       g_bDeviceClosed = 0;  // the scanner is held: the close request goes at once
     },
     [](ModalLoops& t) { SendMessageW(t.window, WM_ACTIVATE, WA_ACTIVE, 0); }},
};

class EveryModalLoop : public ModalLoops, public ::testing::WithParamInterface<size_t> {};

TEST_P(EveryModalLoop, SurvivesTheSourceDisabledOrClosedInside) {
  const LoopCase& c = kLoops[GetParam()];
  {
    for (AppAction a : {AppAction::kDisable, AppAction::kClose, AppAction::kCloseAndOpen}) {
      if (a == AppAction::kCloseAndOpen && !c.duringEnable) continue;
      SCOPED_TRACE(testing::Message() << c.name
                                      << (a == AppAction::kDisable ? ", disabled"
                                          : a == AppAction::kClose ? ", closed"
                                                                   : ", closed and opened again"));
      if (bench.assistor().GetState() < 400) {
        TW_IDENTITY id = bench.assigned;
        ASSERT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
      }
      if (c.duringEnable) {
        g_guarding = true;
        g_freedWhileGuarding = 0;
        window = nullptr;
        bench.device.calls.clear();
      } else {
        ASSERT_NO_FATAL_FAILURE(Enable());
      }
      const int32_t feederEnabled = g_capFeederEnabled;
      action = a;
      acted = inLoop = false;
      loopsLeftOpen = 0;
      linesSeen = 0;
      if (c.arrange) c.arrange(*this);
      switch (c.reach) {
        case Reach::kTimer: ArmApplicationTimer(); break;
        case Reach::kPlatformBox: bench.platform.onMessage = [this](UINT) { Act(); }; break;
        case Reach::kAtPreviewLine:
          bench.device.onCall = [this](const std::string& call) {
            if (call == "read" && ++linesSeen == 10) PostMessageW(appWindow, WM_APP, 0, 0);
          };
          break;
        case Reach::kCloseRequest:
          bench.platform.onNotify = [this](TW_UINT16 msg) {
            if (msg == MSG_CLOSEDSREQ) Act();
          };
          break;
      }
      c.enter(*this);
      KillTimer(nullptr, m_timer);
      m_timer = 0;
      bench.platform.onMessage = nullptr;
      bench.platform.onNotify = nullptr;

      g_capFeederEnabled = feederEnabled;
      EXPECT_TRUE(inLoop) << "the application never got to act inside the loop";
      if (c.duringEnable && a == AppAction::kDisable) {
        // Refused: the source was not enabled yet. The enable went on.
        EXPECT_EQ(actAnswer, TWRC_FAILURE);
        if (bench.assistor().GetState() >= 500) {  // 600 without user interface
          EXPECT_EQ(enableAnswer, TWRC_SUCCESS);
          ASSERT_NE(bench.assistor().MainDialog(), nullptr);
          window = static_cast<CTarpoDialog*>(bench.assistor().MainDialog())->m_hWnd;
          EXPECT_TRUE(IsWindow(window));
          EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
        } else {
          EXPECT_EQ(enableAnswer, TWRC_FAILURE);  // the scan without user interface failed
        }
        EXPECT_EQ(bench.assistor().GetState(), 400);
        EXPECT_FALSE(IsWindow(window));
        ReleaseGuardedMemory();
        bench.device.onCall = nullptr;
        bench.device.openAnswer = 0;
        bench.device.lockAnswer = 0;
        bench.device.paperCheckAnswer = 1;
        bench.device.calls.clear();
        afterAct = nullptr;
        continue;
      }
      if (c.duringEnable) {
        // As for a close from a box of the enable: refused, and nothing
        // more goes to the application that closed the source.
        EXPECT_EQ(enableAnswer, TWRC_FAILURE);
        EXPECT_EQ(bench.assistor().GetConditionCode(), TWCC_SEQERROR);
        EXPECT_EQ(bench.platform.notifications.size(), notificationsAtAct) << "sent after the close";
      }
      EXPECT_EQ(actAnswer, TWRC_SUCCESS);
      // (A close while the source is being enabled leaves the dialog to the
      // enable, which ends it once its box is answered: the timer answers.)
      if (!c.duringEnable) EXPECT_EQ(loopsLeftOpen, 0) << "a loop or box outlived the dialog";
      EXPECT_FALSE(IsWindow(window));
      EXPECT_EQ(bench.assistor().MainDialog(), nullptr);
      EXPECT_GT(g_freedWhileGuarding, 0u);
      // The scanner was let go once at most, and once when it was opened.
      EXPECT_LE(bench.device.Count("close"), 1);
      if (bench.device.Count("open") > 0) EXPECT_EQ(bench.device.Count("close"), 1);
      // The source answers the application's next triplet.
      TW_STATUS status = {};
      EXPECT_EQ(bench.Control(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
      if (a == AppAction::kDisable) {
        EXPECT_EQ(bench.assistor().GetState(), 400);
        ASSERT_EQ(bench.Control(DAT_USERINTERFACE, MSG_ENABLEDS, &shown), TWRC_SUCCESS);
        EXPECT_EQ(bench.Control(DAT_USERINTERFACE, MSG_DISABLEDS, &shown), TWRC_SUCCESS);
      } else if (a == AppAction::kClose) {
        EXPECT_EQ(bench.assistor().GetState(), 300);
        TW_IDENTITY id = bench.assigned;
        EXPECT_EQ(bench.Control(DAT_IDENTITY, MSG_OPENDS, &id), TWRC_SUCCESS);
      } else {
        // The session opened inside the loop keeps its own state.
        EXPECT_EQ(openAgainAnswer, TWRC_SUCCESS);
        EXPECT_EQ(bench.assistor().GetState(), 400);
      }
      EXPECT_EQ(g_transfersRunning, 0);
      ReleaseGuardedMemory();
      if (c.duringEnable && a != AppAction::kDisable) ASSERT_NO_FATAL_FAILURE(AcquirePageWithoutUI());
      ReleaseGuardedMemory();
      bench.device.onCall = nullptr;
      bench.device.openAnswer = 0;
      bench.device.lockAnswer = 0;
      bench.device.readFailsAt = -1;
      bench.device.readFailure = -5;
      bench.device.paperCheckAnswer = 1;
      bench.device.linesRead = 0;
      bench.device.calls.clear();
      bench.platform.space = {1000000000000ull, 1000000000000ull};
      afterAct = nullptr;
      g_bDeviceClosed = 1;
      MSG quit;
      while (PeekMessageW(&quit, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SourceLoops, EveryModalLoop, ::testing::Range(size_t{0}, std::size(kLoops)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* p = kLoops[info.param].name; *p && name.size() < 40; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return std::to_string(info.param) + "_" + name;
                         });

}  // namespace modal_loops_test
