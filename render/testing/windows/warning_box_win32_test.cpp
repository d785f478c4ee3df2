// The low-disk warning as the user sees it: the module's own texts in a box
// with a warning icon and one OK button, which ends printing when pressed.
// The box is modal, so the test looks at it from inside its message loop: a
// hook on this thread sees the box come up and sets a timer on it, and the
// timer (which fires once the box is shown and idle) inspects it, keeps a
// picture (VEXOR_SCREENSHOT_DIR) and presses OK.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "window_screenshot_win32.h"

namespace rm {
namespace {

struct SeenBox {
  bool shown = false;
  std::wstring caption;
  std::wstring text;              // every static control's text, joined
  std::vector<std::wstring> buttons;
  bool icon = false;
};

SeenBox g_seen;
HHOOK g_hook = nullptr;

std::wstring TextOf(HWND w) {
  wchar_t buf[512] = {};
  GetWindowTextW(w, buf, 512);
  return buf;
}

BOOL CALLBACK LookAtChild(HWND child, LPARAM) {
  wchar_t cls[64] = {};
  GetClassNameW(child, cls, 64);
  if (lstrcmpiW(cls, L"Button") == 0) {
    if (IsWindowVisible(child)) g_seen.buttons.push_back(TextOf(child));
  } else if (lstrcmpiW(cls, L"Static") == 0) {
    if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) g_seen.icon = true;
    g_seen.text += TextOf(child);
  }
  return TRUE;
}

void SaveScreenshot(HWND window, const std::wstring& name) {
  wchar_t dir[MAX_PATH] = {};
  DWORD n = GetEnvironmentVariableW(L"VEXOR_SCREENSHOT_DIR", dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  CreateDirectoryW(dir, nullptr);
  SaveWindowScreenshot(window, std::wstring(dir) + L"\\" + name + L".bmp");
}

void CALLBACK InspectAndPressOk(HWND box, UINT, UINT_PTR id, DWORD) {
  KillTimer(box, id);
  g_seen.shown = true;
  g_seen.caption = TextOf(box);
  EnumChildWindows(box, LookAtChild, 0);
  SaveScreenshot(box, L"render-low-disk-warning-en");
  HWND ok = GetDlgItem(box, IDOK);
  if (ok) {
    SendMessageW(ok, BM_CLICK, 0, 0);
  } else {
    EndDialog(box, IDCANCEL);  // no OK button: the test fails on what it saw
  }
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    SetTimer(reinterpret_cast<HWND>(wParam), 1, 0, InspectAndPressOk);
    UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    return 0;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The texts as the module's resources give them (the module file beside the
// test program).
std::u16string ModuleString(HMODULE module, unsigned id) {
  wchar_t buf[512] = {};
  const int n = LoadStringW(module, id, buf, 512);
  return std::u16string(reinterpret_cast<const char16_t*>(buf), n > 0 ? n : 0);
}

TEST(LowDiskWarning, ShowsTheModulesTextsWithOneOkButton) {
  HMODULE module = LoadLibraryExW(L"VelmoraRP.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const std::u16string text = ModuleString(module, 2), caption = ModuleString(module, 1);
  FreeLibrary(module);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(caption, u"Warning");

  g_seen = SeenBox{};
  g_hook = SetWindowsHookExW(WH_CBT, WatchForTheBox, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_hook, nullptr);
  const PlatformOps& ops = DefaultPlatform();
  EXPECT_TRUE(ops.warningBoxOk(text.c_str(), caption.c_str()));  // OK pressed: printing stops
  if (g_hook) UnhookWindowsHookEx(g_hook);

  ASSERT_TRUE(g_seen.shown);
  EXPECT_EQ(g_seen.caption, L"Warning");
  EXPECT_NE(g_seen.text.find(L"You have not sufficient disk space on system drive."), std::wstring::npos);
  EXPECT_NE(g_seen.text.find(L"Click OK  to stop printing."), std::wstring::npos);
  EXPECT_TRUE(g_seen.icon);
  ASSERT_EQ(g_seen.buttons.size(), 1u);
  EXPECT_EQ(g_seen.buttons[0], L"OK");
}

}  // namespace
}  // namespace rm
