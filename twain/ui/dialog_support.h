// What the small modal dialogs of the source share: the right-to-left
// styles of the interface language, the message boxes, the shell's "open"
// of a fixed web address and the wait cursor. The message boxes and the
// shell are seams that tests replace. Windows only.
#pragma once
#include <string>

#include "afxwin.h"

// Adds right-to-left layout and reading to the dialog's window when the
// interface language reads right to left.
void AddInterfaceRtlStyles(CDialog& dialog) noexcept;

// In a mirrored dialog, every edit of `dialog` (and the edit of every combo
// box) reads left to right: they hold numbers and addresses.
void KeepValueEditsLeftToRight(HWND dialog) noexcept;

// A message box owned by `owner`: the button the user pressed.
using DialogMessageBoxFn = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);
void SetDialogMessageBoxForTesting(DialogMessageBoxFn fn) noexcept;
int DialogMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT style) noexcept;

// Asks the shell to "open" one of the fixed web addresses below; the
// shell's answer is not looked at.
using ShellOpenFn = void (*)(HWND owner, const wchar_t* address);
void SetShellOpenForTesting(ShellOpenFn fn) noexcept;
void OpenWebAddress(HWND owner, const wchar_t* address) noexcept;

constexpr const wchar_t* kSupportPageAddress = L"https://support.orvex.example/lx300sc";
constexpr const wchar_t* kBanknoteInfoAddress = L"https://www.rulesforuse.org";

// The wait cursor while the object lives.
class CWaitCursor {
 public:
  CWaitCursor() noexcept : m_old(::SetCursor(::LoadCursorW(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { ::SetCursor(m_old); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  HCURSOR m_old;
};

// The text of a control.
std::wstring ControlText(HWND control);
// UTF-16 of the framework's wide strings and back.
std::u16string ToU16(const std::wstring& text);
std::wstring FromU16(const std::u16string& text);
