// The connection tool's windows and its seams over the system: the
// application object, the main dialog, the About box, the interface
// language, the settings, the address file and the network library.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "afxwin.h"
#include "device_search.h"

namespace conn {

extern const wchar_t kVersionText[];        // "1.0.1.1"
extern const wchar_t kWindowClass[];        // the main dialog's class
extern const wchar_t kInstanceMutexName[];  // "Global\ScanSettings"

// UTF-16 and UTF-8. WideToUtf8 fails on text that is not valid UTF-16;
// Utf8ToWide turns bytes that are not UTF-8 into U+FFFD.
bool WideToUtf8(const std::wstring& text, std::string* out);
std::wstring Utf8ToWide(const std::string& text);

// ---- Interface language ---------------------------------------------------

// The user's default LCID, or the "language" value of the product's key.
uint32_t GetUiLanguage();
// For the Japanese interface, gives every child of `dialog` a Japanese face in
// the Japanese character set at the dialog font's height (the template's
// face has no Japanese glyphs); nothing for the other languages.
void UseLanguageFont(HWND dialog);
// Makes GetUiLanguage's answer the calling thread's interface language.
void SetUiLanguage();
// String `id` in the interface language (English when that language has
// no such string), empty when there is none.
std::wstring LoadResourceString(unsigned id);
// MB_RTLREADING for the right-to-left languages, else 0.
UINT RtlMessageFlags();

// Message boxes of the tool (caption: the application name). Tests replace
// the box with a function that records it and answers.
using MessageBoxFn = int (*)(HWND owner, const std::wstring& text, UINT flags);
void SetMessageBoxForTesting(MessageBoxFn fn);
int ToolMessageBox(HWND owner, unsigned stringId, UINT flags);

// ---- Settings -------------------------------------------------------------

// The community and the device OID of the search: the machine settings
// "Community" and "DeviceOid" of the device monitor's key (REG_SZ), else
// their defaults.
SearchSettings ReadSearchSettings();

// ---- The address file -----------------------------------------------------

// The recorded address (UTF-8), or nothing when the file is missing,
// unreadable, a reparse point or holds no acceptable address.
bool ReadAddressFile(std::string* address);
// Writes the address whole; false when the folder cannot be found or the
// file cannot be created or written (a reparse point is never followed).
bool WriteAddressFile(const std::string& utf8);
// Tests keep the file in a folder of their own (empty: the common
// documents folder again).
void SetAddressFolderForTesting(const std::wstring& folder);

// ---- The network library --------------------------------------------------

// net.dll from the tool's own folder, loaded at the first use and kept;
// null while it cannot be loaded (each use tries again).
HMODULE LoadNetLibrary();
// Tests load the library from another path (empty: the tool's folder).
void SetNetLibraryPathForTesting(const std::wstring& path);
// The search's binding of the loaded library (entries it lacks are null).
NetApi BindNetApi(HMODULE library);

// ---- Windows --------------------------------------------------------------

// Registers the main dialog's class, a copy of the system dialog class.
bool RegisterToolWindowClass(HINSTANCE instance);

// Posted by the search worker to the main dialog.
constexpr UINT WM_SEARCH_ROW = WM_APP + 1;   // lParam: a SearchRow the dialog deletes
constexpr UINT WM_SEARCH_DONE = WM_APP + 2;  // wParam: the SearchOutcome

class ScannerSetup : public CDialog {
 public:
  explicit ScannerSetup(CWnd* parent = nullptr);
  ~ScannerSetup() override;
  BOOL OnInitDialog() override;
  // OK (IDOK): the typed address checked, asked about and written.
  void OnBnClickedOk();
  void OnCancel() override;

  bool SearchRunning() const { return m_worker != nullptr; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnNMDblclkList(NMHDR* header, LRESULT* result);
  void OnBnClickedSearch();
  void OnBnClickedAbout();
  LRESULT OnSearchRow(WPARAM, LPARAM lParam);
  LRESULT OnSearchDone(WPARAM wParam, LPARAM);

 private:
  struct SearchJob;
  static DWORD WINAPI SearchThreadProc(void* job);
  // Stops a running search and waits for its worker, pumping messages
  // meanwhile when `pump` is set.
  void StopSearch(bool pump);
  void RestoreSavedAddress();

  CStringW m_addressText;
  CStringW m_savedAddress;
  HICON m_icon = nullptr;
  HANDLE m_worker = nullptr;
  std::shared_ptr<SearchJob> m_job;
  bool m_closing = false;
};

class CAboutDlg : public CDialog {
 public:
  explicit CAboutDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;

 protected:
  DECLARE_MESSAGE_MAP()
};

class CScannerApp : public CWinAppEx {
 public:
  CScannerApp();
  BOOL InitInstance() override;
  int ExitInstance() override;

  // Creates the instance mutex; sets otherInstanceRunning.
  void CreateInstanceMutex();
  // 1 when the command line is the exit command (the program ends).
  int HandleExitCommandLine();
  // 0 when a running instance was brought to the front, 1 when none.
  int ActivateRunningInstance();

  HANDLE instanceMutex = nullptr;
  int32_t otherInstanceRunning = 0;
};

}  // namespace conn
