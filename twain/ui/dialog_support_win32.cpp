/*
 * Implements the shared dialog helpers on plain Win32 calls. Message boxes and web addresses go
 * through two function pointers that start at the system versions; a setter swaps in another, and
 * null brings the system one back. The right-to-left helpers act only while g_msgBoxRtlFlag is
 * set.
 */
#include "ui/dialog_support.h"

#include <cwchar>

#include <shellapi.h>

#include "core/ds_globals.h"

namespace {

int SystemMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
  return ::MessageBoxW(owner, text, caption, style);
}

void SystemShellOpen(HWND owner, const wchar_t* address) {
  ::ShellExecuteW(owner, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

DialogMessageBoxFn g_messageBox = SystemMessageBox;
ShellOpenFn g_shellOpen = SystemShellOpen;

}  // namespace

void AddInterfaceRtlStyles(CDialog& dialog) noexcept {
  if (g_msgBoxRtlFlag) dialog.AddTemplateExStyle(WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
}

void KeepValueEditsLeftToRight(HWND dialog) noexcept {
  if (!g_msgBoxRtlFlag || !dialog) return;
  // The walk covers direct children of the dialog only. The edit of a combo box is a child of the
  // combo box, so it is looked up separately below.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    wchar_t kind[16] = L"";
    ::GetClassNameW(child, kind, 16);
    if (_wcsicmp(kind, L"Edit") == 0) KeepLeftToRight(child);
    if (_wcsicmp(kind, L"ComboBox") == 0) KeepLeftToRight(::FindWindowExW(child, nullptr, L"Edit", nullptr));
  }
}

void SetDialogMessageBoxForTesting(DialogMessageBoxFn fn) noexcept { g_messageBox = fn ? fn : SystemMessageBox; }

int DialogMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) noexcept {
  return g_messageBox(owner, text.c_str(), caption.c_str(), style);
}

void SetShellOpenForTesting(ShellOpenFn fn) noexcept { g_shellOpen = fn ? fn : SystemShellOpen; }

void OpenWebAddress(HWND owner, const wchar_t* address) noexcept {
  // Only the fixed https addresses of this source are ever opened.
  if (address && wcsncmp(address, L"https://", 8) == 0) g_shellOpen(owner, address);
}

std::wstring ControlText(HWND control) {
  int length = ::GetWindowTextLengthW(control);
  if (length <= 0) return std::wstring();
  // One extra place takes the terminator that GetWindowTextW writes. The announced length may
  // exceed the real one, so the resize goes by what was copied: 8 announced and 5 copied gives 5
  // characters.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int n = ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(n > 0 ? n : 0));
  return text;
}

// Copies unit by unit; surrogate pairs survive because wchar_t has 16 bits on Windows.
std::u16string ToU16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }
std::wstring FromU16(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
