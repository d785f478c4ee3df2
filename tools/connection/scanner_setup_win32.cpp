// The main dialog: the recorded address, the search list, the check and
// the question before the address is changed; and the About box.
#include <cstdio>

#include "resource.h"
#include "tool_rules.h"
#include "tool_win32.h"

namespace conn {

// What the search worker shares with the dialog. The worker only posts to
// the dialog's window and never waits for it, so the dialog can wait for
// the worker at any time without a deadlock.
struct ScannerSetup::SearchJob {
  HWND window = nullptr;
  std::atomic<bool> stop{false};
  SearchSettings settings;
};

BEGIN_MESSAGE_MAP(ScannerSetup, CDialog)
  ON_NOTIFY(NM_DBLCLK, IDC_DEVICE_LIST, &ScannerSetup::OnNMDblclkList)
  ON_BN_CLICKED(IDOK, &ScannerSetup::OnBnClickedOk)
  ON_BN_CLICKED(IDC_SEARCH, &ScannerSetup::OnBnClickedSearch)
  ON_BN_CLICKED(IDC_ABOUT_BUTTON, &ScannerSetup::OnBnClickedAbout)
  ON_MESSAGE(WM_SEARCH_ROW, &ScannerSetup::OnSearchRow)
  ON_MESSAGE(WM_SEARCH_DONE, &ScannerSetup::OnSearchDone)
END_MESSAGE_MAP()

ScannerSetup::ScannerSetup(CWnd* parent) : CDialog(IDD_SCANNER_SETUP, parent) {
  if (IsRightToLeftLanguage(GetUiLanguage())) AddTemplateExStyle(WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
}

ScannerSetup::~ScannerSetup() {
  StopSearch(false);
  if (m_icon) DestroyIcon(m_icon);
}

BOOL ScannerSetup::OnInitDialog() {
  CDialog::OnInitDialog();
  UseLanguageFont(m_hWnd);
  m_icon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_TOOL), IMAGE_ICON, 0, 0,
                                         LR_DEFAULTSIZE | LR_SHARED));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_icon));
  m_icon = nullptr;  // shared icons are the system's to free

  CListCtrl list(GetDlgItem(IDC_DEVICE_LIST));
  LONG_PTR style = GetWindowLongPtrW(list, GWL_STYLE);
  style |= WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  SetWindowLongPtrW(list, GWL_STYLE, style);
  ListView_SetExtendedListViewStyleEx(list, ~0u,
                                      LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_SUBITEMIMAGES |
                                          LVS_EX_UNDERLINECOLD);

  std::string recorded;
  m_savedAddress = ReadAddressFile(&recorded) ? CStringW(Utf8ToWide(recorded).c_str()) : CStringW();
  CEdit edit(GetDlgItem(IDC_ADDRESS_EDIT));
  edit.SetLimitText(kAddressBufferBytes);
  KeepLeftToRight(edit);  // an address, in a mirrored dialog too
  RestoreSavedAddress();

  list.InsertColumn(0, LoadResourceString(IDS_COLUMN_NAME).c_str(), LVCFMT_LEFT, 200);
  list.InsertColumn(1, LoadResourceString(IDS_COLUMN_ADDRESS).c_str(), LVCFMT_LEFT, 150);

  ::ShowWindow(GetDlgItem(IDC_HIDDEN_BUTTON), SW_HIDE);
  ::ShowWindow(GetDlgItem(IDC_HELP_BUTTON), SW_HIDE);

  SetWindowText(LoadResourceString(IDS_TITLE).c_str());
  const struct {
    int control;
    unsigned text;
  } texts[] = {{IDOK, IDS_OK},
               {IDCANCEL, IDS_CANCEL},
               {IDC_ABOUT_BUTTON, IDS_ABOUT_BUTTON},
               {IDC_LIST_LABEL, IDS_LIST_LABEL},
               {IDC_ENTER_LABEL, IDS_ENTER_LABEL},
               {IDC_INTRO_TEXT, IDS_INTRO},
               {IDC_SEARCH, IDS_SEARCH}};
  for (const auto& t : texts) SetDlgItemText(t.control, LoadResourceString(t.text).c_str());
  return FALSE;  // the focus is on the edit
}

void ScannerSetup::RestoreSavedAddress() {
  HWND edit = GetDlgItem(IDC_ADDRESS_EDIT);
  ::SetWindowTextW(edit, m_savedAddress);
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void ScannerSetup::OnBnClickedOk() {
  if (m_closing) return;
  m_addressText = CWnd(GetDlgItem(IDC_ADDRESS_EDIT)).GetWindowText();
  std::string utf8;
  bool acceptable = WideToUtf8(std::wstring(m_addressText), &utf8) && IsAcceptableAddress(utf8);
  if (!acceptable) {
    ToolMessageBox(m_hWnd, IDS_INVALID_ADDRESS, MB_ICONINFORMATION);
    RestoreSavedAddress();
    return;
  }
  CStringW now = CWnd(GetDlgItem(IDC_ADDRESS_EDIT)).GetWindowText();
  if (now != m_savedAddress) {
    if (ToolMessageBox(m_hWnd, IDS_CONFIRM_CHANGE, MB_ICONQUESTION | MB_YESNO) != IDYES) return;
    std::string text;
    if (!WideToUtf8(std::wstring(now), &text) || !WriteAddressFile(text)) {
      // Closing as if it were written would lose the user's choice.
      ToolMessageBox(m_hWnd, IDS_WRITE_FAILED, MB_ICONWARNING);
      return;
    }
  }
  m_closing = true;
  StopSearch(true);
  CDialog::OnOK();
}

void ScannerSetup::OnCancel() {
  if (m_closing) return;
  m_closing = true;
  StopSearch(true);
  CDialog::OnCancel();
}

void ScannerSetup::OnNMDblclkList(NMHDR*, LRESULT* result) {
  *result = 0;
  CListCtrl list(GetDlgItem(IDC_DEVICE_LIST));
  if (list.GetSelectedCount() != 1) return;
  int row = list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  SetDlgItemText(IDC_ADDRESS_EDIT, list.GetItemText(row, 1));
}

void ScannerSetup::OnBnClickedSearch() {
  if (m_worker || m_closing) return;
  ::EnableWindow(GetDlgItem(IDC_SEARCH), FALSE);
  CListCtrl(GetDlgItem(IDC_DEVICE_LIST)).DeleteAllItems();
  if (!LoadNetLibrary()) {
    // Said, and Search offered again: without net.dll no search can ever
    // answer, and a silent button that stays disabled leaves the user
    // nothing to go on.
    ToolMessageBox(m_hWnd, IDS_NO_NET_LIBRARY, MB_ICONWARNING);
    ::EnableWindow(GetDlgItem(IDC_SEARCH), TRUE);
    return;
  }
  auto job = std::make_shared<SearchJob>();
  job->window = m_hWnd;
  job->settings = ReadSearchSettings();
  auto* handOver = new std::shared_ptr<SearchJob>(job);
  HANDLE thread = CreateThread(nullptr, 20971520, SearchThreadProc, handOver, STACK_SIZE_PARAM_IS_A_RESERVATION,
                               nullptr);
  if (!thread) {
    delete handOver;
    ::EnableWindow(GetDlgItem(IDC_SEARCH), TRUE);
    return;
  }
  m_worker = thread;
  m_job = std::move(job);
}

DWORD WINAPI ScannerSetup::SearchThreadProc(void* handOver) {
  std::shared_ptr<SearchJob> job = std::move(*static_cast<std::shared_ptr<SearchJob>*>(handOver));
  delete static_cast<std::shared_ptr<SearchJob>*>(handOver);
  SetUiLanguage();
  NetApi api = BindNetApi(LoadNetLibrary());
  FoundDeviceList found;
  SearchOutcome outcome = RunSearch(api, job->settings, found, job->stop, [&](const SearchRow& row) {
    auto* posted = new SearchRow(row);
    if (!::PostMessageW(job->window, WM_SEARCH_ROW, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  });
  std::fill(job->settings.community.begin(), job->settings.community.end(), '\0');
  ::PostMessageW(job->window, WM_SEARCH_DONE, static_cast<WPARAM>(outcome), 0);
  return 0;
}

LRESULT ScannerSetup::OnSearchRow(WPARAM, LPARAM lParam) {
  std::unique_ptr<SearchRow> row(reinterpret_cast<SearchRow*>(lParam));
  if (!row) return 0;
  CListCtrl list(GetDlgItem(IDC_DEVICE_LIST));
  int index = list.InsertItem(list.GetItemCount(), row->text.c_str());
  if (index >= 0) list.SetItemText(index, 1, row->address.c_str());
  return 0;
}

LRESULT ScannerSetup::OnSearchDone(WPARAM wParam, LPARAM) {
  if (m_worker) {
    WaitForSingleObject(m_worker, INFINITE);  // it has posted its last message
    CloseHandle(m_worker);
    m_worker = nullptr;
  }
  m_job.reset();
  if (m_closing) return 0;
  ::EnableWindow(GetDlgItem(IDC_SEARCH), TRUE);
  auto outcome = static_cast<SearchOutcome>(wParam);
  // A search that could not run is said: an empty list alone would read as
  // "no scanner on the network".
  if (outcome == SearchOutcome::kNoSearchEntry || outcome == SearchOutcome::kSearchFailed)
    ToolMessageBox(m_hWnd, IDS_SEARCH_FAILED, MB_ICONWARNING);
  return 0;
}

void ScannerSetup::StopSearch(bool pump) {
  if (!m_worker) return;
  if (m_job) m_job->stop = true;
  while (pump) {
    DWORD r = MsgWaitForMultipleObjects(1, &m_worker, FALSE, INFINITE, QS_ALLINPUT);
    if (r != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    bool quit = false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        quit = true;
        break;
      }
      // The worker's own messages are consumed here; everything else is
      // dispatched (repaints, the user's clicks, which are ignored while
      // the dialog closes).
      if (msg.hwnd == m_hWnd && msg.message == WM_SEARCH_ROW) {
        delete reinterpret_cast<SearchRow*>(msg.lParam);
        continue;
      }
      if (msg.hwnd == m_hWnd && msg.message == WM_SEARCH_DONE) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit) break;
  }
  if (m_worker) {
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
  }
  m_job.reset();
  // What the worker posted after the last pump (its end can be seen before
  // its last messages are): rows would leak with the window, and a late
  // "done" would reach a window whose search is over.
  MSG msg;
  while (m_hWnd && PeekMessageW(&msg, m_hWnd, WM_SEARCH_ROW, WM_SEARCH_DONE, PM_REMOVE))
    if (msg.message == WM_SEARCH_ROW) delete reinterpret_cast<SearchRow*>(msg.lParam);
}

void ScannerSetup::OnBnClickedAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

// ---- The About box ----------------------------------------------------------

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {
  if (IsRightToLeftLanguage(GetUiLanguage())) AddTemplateExStyle(WS_EX_LAYOUTRTL | WS_EX_RTLREADING);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UseLanguageFont(m_hWnd);
  ::ShowWindow(GetDlgItem(IDC_ABOUT_ICON), SW_HIDE);
  SetWindowText(LoadResourceString(IDS_ABOUT_CAPTION).c_str());
  std::wstring format = LoadResourceString(IDS_ABOUT_VERSION);
  std::wstring version;
  size_t at = format.find(L"%s");
  version = at == std::wstring::npos ? format : format.substr(0, at) + kVersionText + format.substr(at + 2);
  SetDlgItemText(IDC_ABOUT_VERSION, version.c_str());
  SetDlgItemText(IDC_ABOUT_NOTICE, LoadResourceString(IDS_ABOUT_NOTICE).c_str());
  SetDlgItemText(IDOK, LoadResourceString(IDS_ABOUT_OK).c_str());
  return TRUE;
}

}  // namespace conn
