// The session with the source's user interface: the source is enabled with
// its dialog shown, the dialog is looked at, photographed from outside and
// driven by messages as a user's clicks would: the Close button and the
// window's close command each ask the application to close the source,
// which disables it; the dialog's window must then be gone.
#include <string>
#include <windows.h>
#include <commctrl.h>

#include "session.h"

namespace {

// Text beyond 511 characters is cut off. When the window has no text or the call fails, the result
// is an empty string.
std::wstring Text(HWND h) {
  wchar_t buffer[512] = L"";
  GetWindowTextW(h, buffer, 512);
  return buffer;
}

void PrintText(const char* label, const std::wstring& text) {
  char utf8[1024] = "";
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("    %s: \"%s\"\n", label, utf8);
}

bool FileExists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

namespace {
struct DialogSearch {
  DWORD process;
  HWND found;
};

// Runs once per top-level window. Returning FALSE stops the enumeration at the first match, and
// TRUE moves on to the next window.
BOOL CALLBACK FindDialog(HWND h, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(h, &owner);
  // The dialog is known by two of its control ids and not by its title, so the match does not
  // depend on the caption or its language. The process test keeps out another program's window
  // that has the same ids.
  if (owner == search->process && IsWindowVisible(h) && GetDlgItem(h, 20007) && GetDlgItem(h, 20006)) {
    search->found = h;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

// Searching the current process is enough because a TWAIN source is a library loaded into the
// application. EnumWindows returns only after the last callback, so the search record can live on
// the stack. The result is null when no window matches.
HWND FindSourceDialog() {
  DialogSearch search = {GetCurrentProcessId(), nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Returns null both when the source refuses to be enabled and when no dialog turns up within ten
// seconds; RunWithUI then skips the steps that need a window.
HWND Session::EnableShownAndFind() {
  WatchBoxes();
  TW_USERINTERFACE shown = {TRUE, FALSE, nullptr};
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_ENABLEDS with user interface");
  if (rc != TWRC_SUCCESS) return nullptr;
  // The dialog is made and shown inside the call; a few messages settle it.
  HWND dialog = nullptr;
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512 milliseconds.
  DWORD start = GetTickCount();
  while (!(dialog = FindSourceDialog()) && GetTickCount() - start < 10000) PumpEvents(50);
  Check(dialog != nullptr, "the source's dialog is shown");
  return dialog;
}

void Session::LookAtDialog(HWND dialog) {
  PrintText("dialog title", Text(dialog));
  Check(Text(dialog).rfind(L"ORVEX LX 300SC TWAIN Driver", 0) == 0 || Text(dialog).empty() == false,
        "the dialog has a title");
  for (int id : {20005, 20006, 20001, 20002, 20007}) {
    HWND button = GetDlgItem(dialog, id);
    Check(button && IsWindowVisible(button) && !Text(button).empty(), "the dialog's buttons are shown with captions");
  }
  Check(!IsWindowVisible(GetDlgItem(dialog, 20003)), "the port button stays hidden");
  HWND units = GetDlgItem(dialog, 20004);
  // The selection index counts from zero, so 2 is the last of the three entries.
  Check(SendMessageW(units, CB_GETCOUNT, 0, 0) == 3 && SendMessageW(units, CB_GETCURSEL, 0, 0) == 2,
        "the units list holds three units, pixels chosen");
  // The search takes two steps because the tab control is not a direct child of the dialog: it
  // sits in a nested window of the system's dialog class, #32770.
  HWND tabs = FindWindowExW(FindWindowExW(dialog, nullptr, L"#32770", nullptr), nullptr, L"SysTabControl32", nullptr);
  Check(tabs && SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 3, "the settings sheet has three tabs");
  if (tabs) {
    Check(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0, "the first tab is in front");
    for (int i = 0; i < 3; ++i) {
      wchar_t text[260] = L"";
      TCITEMW item = {};
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = 260;
      // The tab control writes the caption through the pointer in item. That works because
      // FindDialog accepts only windows of this process.
      SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
      PrintText("tab", text);
    }
  }
  RECT frame;
  GetWindowRect(dialog, &frame);
  std::printf("    dialog at %ld,%ld size %ldx%ld\n", frame.left, frame.top, frame.right - frame.left,
              frame.bottom - frame.top);
  bool mirrored = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  std::printf("    layout: %s\n", mirrored ? "right to left" : "left to right");
  RECT close;
  GetWindowRect(GetDlgItem(dialog, 20007), &close);
  // Both rectangles are in screen coordinates, which mirroring does not flip. With a frame from
  // 100 to 700 the middle is 400: a Close button starting at 600 counts as right, which is correct
  // only for a left-to-right layout.
  bool closeOnRight = close.left > (frame.left + frame.right) / 2;
  Check(closeOnRight != mirrored, "the Close button sits at the far end of the reading direction");
}

// A handshake through two files: creating readyFile tells the outside that the dialog can be
// photographed, and the appearance of goFile ends the wait. Messages are pumped meanwhile so that
// the dialog goes on painting. Without both names there is no wait.
void Session::WaitForPhotograph(const wchar_t* readyFile, const wchar_t* goFile) {
  if (!readyFile || !goFile) return;
  HANDLE ready = CreateFileW(readyFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  std::printf("    waiting for the photograph\n");
  // Flushed before the wait, so that a reader at the other end of a pipe sees the line now and not
  // up to a minute later.
  std::fflush(stdout);
  DWORD start = GetTickCount();
  while (!FileExists(goFile) && GetTickCount() - start < 60000) PumpEvents(50);
  Check(FileExists(goFile), "the photograph was taken within a minute");
}

void Session::CloseThroughDialog(HWND dialog, bool byButton) {
  std::printf(byButton ? "press Close\n" : "close the window (system menu)\n");
  if (byButton) {
    // Posted and not sent, so the dialog handles the click from the message loop in PumpEvents, as
    // it would a real one. The parameters are those a button sends: id and notification code in
    // wParam, its window in lParam.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(20007, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 20007)));
  } else {
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  }
  std::vector<TW_UINT16> notes = PumpEvents(5000);
  for (TW_UINT16 n : notes) std::printf("    notification from the source: %s\n", MsgName(n));
  Check(!notes.empty() && notes[0] == MSG_CLOSEDSREQ, "closing the dialog asks the application to close the source");
  TW_USERINTERFACE shown = {TRUE, FALSE, nullptr};
  // Sent even when the close request did not arrive, so that the source is not left enabled for
  // the steps that follow.
  TW_UINT16 rc = ToSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &shown);
  CheckAnswer(rc, TWRC_SUCCESS, TWCC_SUCCESS, "MSG_DISABLEDS after the close request");
  Check(!IsWindow(dialog), "the dialog's window is gone once the source is disabled");
}

// The result is 1 when the source does not open, otherwise whatever CloseSource returns. The
// dialog is looked for anew in the second round, since disabling the source destroys the first
// window.
int Session::RunWithUI(const char* wanted, const wchar_t* readyFile, const wchar_t* goFile) {
  if (!OpenSource(wanted)) return 1;
  HWND dialog = EnableShownAndFind();
  if (dialog) {
    LookAtDialog(dialog);
    WaitForPhotograph(readyFile, goFile);
    if (photographPages && readyFile && goFile) {
      HWND sheet = FindWindowExW(dialog, nullptr, L"#32770", nullptr);
      for (int page = 0; page < 3; ++page) {
        constexpr UINT kSetCurrentPage = WM_USER + 101;  // PSM_SETCURSEL
        SendMessageW(sheet, kSetCurrentPage, static_cast<WPARAM>(page), 0);
        PumpEvents(300);
        std::wstring suffix = L".page" + std::to_wstring(page);
        // Each page has its own pair of files: a ready file named "r" becomes "r.page0" to
        // "r.page2". The temporary strings live until the call returns, so the pointers hold
        // during the wait.
        WaitForPhotograph((std::wstring(readyFile) + suffix).c_str(), (std::wstring(goFile) + suffix).c_str());
      }
    }
    CloseThroughDialog(dialog, true);
  }
  // A second time, closed from the window's own close command.
  dialog = EnableShownAndFind();
  if (dialog) CloseThroughDialog(dialog, false);
  return CloseSource();
}
