// The main dialog in this process: made modeless from the tool's own
// resources and driven by messages. The search runs against the scanner
// simulator (scripts/with-simulator); the address file lives in a folder
// of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "resource.h"
#include "testing/dialog_testing_win32.h"
#include "testing/string_table_walk_win32.h"
#include "tool_win32.h"
#include "window_screenshot_win32.h"

namespace conn {
namespace {

struct Box {
  std::wstring text;
  UINT flags;
};
// Global because the hook that fills it is a plain function; the fixture's SetUp empties both
// vectors before each test.
std::vector<Box> g_boxes;
std::vector<int> g_answers;  // answers of the next boxes (IDOK when none)

// Stands in for the message box, so no test waits for a user. Answers are taken from the front,
// one per box; a test that expects a question sets them before the click.
int RecordBox(HWND, const std::wstring& text, UINT flags) {
  g_boxes.push_back({text, flags});
  if (g_answers.empty()) return IDOK;
  int a = g_answers.front();
  g_answers.erase(g_answers.begin());
  return a;
}

// An unset variable, an empty one and one that does not fit all give an empty string. For a value
// that is too long, the call returns the size it needs, which is 512 or more here.
std::wstring EnvW(const wchar_t* name) {
  wchar_t buffer[512] = L"";
  DWORD n = GetEnvironmentVariableW(name, buffer, 512);
  return n && n < 512 ? std::wstring(buffer, n) : std::wstring();
}

// Pumps this thread's messages until `done` or about `ms` have passed.
template <class F>
bool PumpUntil(F done, DWORD ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    // The unsigned difference stays right when the tick count wraps around to 0.
    if (GetTickCount() - start > ms) return false;
    // Waits at most 100 ms at a time, so done is asked again even when no message arrives. What
    // the search worker posts reaches the dialog only through the dispatching below.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

// Does nothing unless VEXOR_SCREENSHOT_DIR names a folder, so ordinary runs write no pictures. A
// folder that already exists makes CreateDirectoryW fail, which does not matter here.
void SaveScreenshot(HWND window, const std::wstring& name) {
  std::wstring dir = EnvW(L"VEXOR_SCREENSHOT_DIR");
  if (dir.empty()) return;
  CreateDirectoryW(dir.c_str(), nullptr);
  SaveWindowScreenshot(window, dir + L"\\" + name + L".bmp");
}

// Gives each test its own address folder, a recorder in place of message boxes and the default
// network library. A test first prepares the file, the language or the library path, then calls
// Open, and then drives the dialog with sent messages.
class ScannerSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps test runs that go on at the same time out of each other's folder.
    folder_ = std::wstring(temp) + L"vx-conn-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    // Some tests put a folder where the file belongs. DeleteFileW removes only a file and
    // RemoveDirectoryW only an empty folder, so the two calls together clear the path in either
    // case.
    DeleteFileW(FilePath().c_str());
    RemoveDirectoryW(FilePath().c_str());
    SetAddressFolderForTesting(folder_);
    SetMessageBoxForTesting(RecordBox);
    SetNetLibraryPathForTesting(L"");
    g_boxes.clear();
    g_answers.clear();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // A fatal failure here makes gtest skip the test body; TearDown still runs.
    ASSERT_TRUE(RegisterToolWindowClass(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    // The dialog goes first, while the test folder and the box recorder are still in place.
    // Otherwise anything it did while closing would meet the real settings.
    dialog_.reset();
    DeleteFileW(FilePath().c_str());
    RemoveDirectoryW(FilePath().c_str());
    // Succeeds only on an empty folder, so it has to follow the removal of the address file.
    RemoveDirectoryW(folder_.c_str());
    SetAddressFolderForTesting(L"");
    SetMessageBoxForTesting(nullptr);
    // The value lies in the machine's registry and would outlive the process, changing the
    // language of later tests.
    SetLanguage(0);
  }
  std::wstring FilePath() const { return folder_ + L"\\LX300SC_IP"; }
  // Returns void because ASSERT_ macros need that. A failure leaves only this helper, so callers
  // wrap it in ASSERT_NO_FATAL_FAILURE to end the test as well.
  void WriteFileBytes(const std::string& bytes) {
    HANDLE f = CreateFileW(FilePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
  }
  std::string FileBytes() {
    HANDLE f = CreateFileW(FilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // The marker tells a file that cannot be opened from an empty one, which gives an empty
    // string.
    if (f == INVALID_HANDLE_VALUE) return "(missing)";
    char buffer[512];
    DWORD got = 0;
    ReadFile(f, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(f);
    return std::string(buffer, got);
  }
  bool FileExists() { return GetFileAttributesW(FilePath().c_str()) != INVALID_FILE_ATTRIBUTES; }
  // The interface language of the product's key; 0 removes it.
  static void SetLanguage(DWORD lcid) {
    HKEY key;
    // Names the 32-bit registry view, so the same key is reached whatever the bitness of the test.
    // When the key cannot be opened for writing, the language silently stays as it was.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Version", 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return;
    if (lcid)
      RegSetValueExW(key, L"language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lcid), sizeof lcid);
    else
      RegDeleteValueW(key, L"language");
    RegCloseKey(key);
  }
  ScannerSetup& Open() {
    // The new object is made before the assignment destroys the previous one, so a test may call
    // Open again without a reset. The window itself is created only afterwards.
    dialog_ = std::make_unique<ScannerSetup>();
    EXPECT_TRUE(dialog_->Create(IDD_SCANNER_SETUP));
    dialog_->ShowWindow(SW_SHOW);
    return *dialog_;
  }
  HWND Item(int id) { return GetDlgItem(dialog_->m_hWnd, id); }
  std::wstring Text(int id) {
    wchar_t buffer[512] = L"";
    GetWindowTextW(Item(id), buffer, 512);
    return buffer;
  }
  void SetEdit(const wchar_t* text) { SetWindowTextW(Item(IDC_ADDRESS_EDIT), text); }
  // Sent, not posted: the handler has finished when Click returns, including any boxes it showed,
  // so the result can be checked at once. The message also reaches the dialog when the button is
  // disabled.
  void Click(int id) { SendMessageW(dialog_->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)Item(id)); }
  // False both for a hidden window and for a destroyed one.
  bool Open_() { return dialog_ && IsWindowVisible(dialog_->m_hWnd); }
  // Sends only the notification, with no mouse involved. The item index in it stays 0, so the
  // dialog has to find the row from the list's selection.
  void DoubleClickList() {
    NMITEMACTIVATE n = {};
    n.hdr.hwndFrom = Item(IDC_DEVICE_LIST);
    n.hdr.idFrom = IDC_DEVICE_LIST;
    n.hdr.code = NM_DBLCLK;
    SendMessageW(dialog_->m_hWnd, WM_NOTIFY, IDC_DEVICE_LIST, reinterpret_cast<LPARAM>(&n));
  }

  std::wstring folder_;
  std::unique_ptr<ScannerSetup> dialog_;
};

TEST_F(ScannerSetupTest, ShowsTheRecordedAddressSelectedWithTheTexts) {
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes("192.168.1.20\nignored"));
  Open();
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"192.168.1.20");
  DWORD from = 1, to = 0;
  SendMessageW(Item(IDC_ADDRESS_EDIT), EM_GETSEL, (WPARAM)&from, (LPARAM)&to);
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 12u);
  EXPECT_EQ(GetFocus(), Item(IDC_ADDRESS_EDIT));
  EXPECT_EQ(dialog_->GetWindowText(), CStringW(L"Scanner Connection Tool"));
  EXPECT_EQ(Text(IDC_SEARCH), L"&Search");
  EXPECT_EQ(Text(IDOK), L"&Ok");
  EXPECT_FALSE(IsWindowVisible(Item(IDC_HIDDEN_BUTTON)));
  EXPECT_FALSE(IsWindowVisible(Item(IDC_HELP_BUTTON)));
  HWND header = ListView_GetHeader(Item(IDC_DEVICE_LIST));
  EXPECT_EQ(Header_GetItemCount(header), 2);
  EXPECT_EQ(ListView_GetColumnWidth(Item(IDC_DEVICE_LIST), 0), 200);
  EXPECT_EQ(ListView_GetExtendedListViewStyle(Item(IDC_DEVICE_LIST)), 0x1032u);
  // The limit applies to typing and pasting. SetWindowTextW is not bound by it, which lets other
  // tests put longer texts into the field.
  EXPECT_EQ(SendMessageW(Item(IDC_ADDRESS_EDIT), EM_GETLIMITTEXT, 0, 0), 128);
  EXPECT_EQ(GetWindowLongW(dialog_->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
}

TEST_F(ScannerSetupTest, DamagedOrMissingFilesShowNoAddress) {
  // The cases are a number above 255, bytes that are no address, and an empty file. The second
  // literal is split because "\xfe1" would be read as one hexadecimal escape.
  for (const std::string& bytes : {std::string("999.1.1.1"), std::string("\xff\xfe" "1"), std::string("")}) {
    ASSERT_NO_FATAL_FAILURE(WriteFileBytes(bytes));
    Open();
    EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"");
    // Closes the dialog before the next round replaces the file.
    dialog_.reset();
  }
  DeleteFileW(FilePath().c_str());
  CreateDirectoryW(FilePath().c_str(), nullptr);  // a folder where the file should be
  Open();
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"");
}

TEST_F(ScannerSetupTest, OkRecordsAChangedAddressOnlyAfterYes) {
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes("10.0.0.1"));
  Open();
  // Unchanged: closes without a question and without writing.
  Click(IDOK);
  EXPECT_FALSE(Open_());
  EXPECT_TRUE(g_boxes.empty());
  // The content alone shows only that the recorded address survived; that no question was asked is
  // checked by the empty box list.
  EXPECT_EQ(FileBytes(), "10.0.0.1");

  Open();
  SetEdit(L"192.168.1.20");
  g_answers = {IDNO};
  Click(IDOK);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_ICONQUESTION | MB_YESNO));
  EXPECT_NE(g_boxes[0].text.find(L"change the IP Address"), std::wstring::npos);
  EXPECT_TRUE(Open_());
  // After No the typed text stays for another try, unlike an invalid text, which is replaced by
  // the recorded address.
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"192.168.1.20");
  EXPECT_EQ(FileBytes(), "10.0.0.1");

  // The dialog is still open with the changed text, so a second OK asks again and this time gets
  // Yes.
  g_answers = {IDYES};
  Click(IDOK);
  EXPECT_FALSE(Open_());
  EXPECT_EQ(FileBytes(), "192.168.1.20");  // exactly the text: 12 bytes
}

TEST_F(ScannerSetupTest, InvalidTextsAreRefusedAndTheRecordedAddressComesBack) {
  ASSERT_NO_FATAL_FAILURE(WriteFileBytes("10.0.0.1"));
  Open();
  // "fe80::1%" has 8 characters, so 120 more make 128, one above the longest text accepted.
  std::wstring tooLong = L"fe80::1%" + std::wstring(120, L'a');
  for (const std::wstring& text : {std::wstring(L"192.168.0.256"), std::wstring(L"1::2::3"), tooLong,
                                   std::wstring(L"10.0.0.1 ")}) {
    // Emptied in each round, so that the count of 1 and the index 0 below refer to this text
    // alone.
    g_boxes.clear();
    SetEdit(text.c_str());
    Click(IDOK);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, L"Invalid IP Address.\nPlease re-enter.");
    EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(Open_());
    EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"10.0.0.1");
  }
  EXPECT_EQ(FileBytes(), "10.0.0.1");
  g_boxes.clear();
  // 8 + 119 = 127 characters is the longest text accepted. Together with tooLong this pins the
  // limit from both sides.
  SetEdit((L"fe80::1%" + std::wstring(119, L'a')).c_str());
  g_answers = {IDYES};
  Click(IDOK);
  EXPECT_FALSE(Open_());
  EXPECT_EQ(FileBytes().size(), 127u);
}

TEST_F(ScannerSetupTest, AFailedWriteKeepsTheDialogOpenAndSaysSo) {
  // With a folder of that name in the way, opening the file for writing fails without any change
  // of access rights.
  CreateDirectoryW(FilePath().c_str(), nullptr);  // the file cannot be made
  Open();
  SetEdit(L"192.168.1.20");
  g_answers = {IDYES};
  Click(IDOK);
  // The first box is the question, answered with Yes, and the second reports the failure. No
  // answer is left for that one, so RecordBox returns IDOK.
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1].text, L"The IP Address could not be saved.");
  EXPECT_TRUE(Open_());
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"192.168.1.20");
}

TEST_F(ScannerSetupTest, DoubleClickTakesTheAddressOfTheOneSelectedRow) {
  Open();
  CListCtrl list(Item(IDC_DEVICE_LIST));
  list.InsertItem(0, L"Orvex_0001");
  list.SetItemText(0, 1, L"10.0.0.7");
  list.InsertItem(1, L"Orvex_0002");
  list.SetItemText(1, 1, L"10.0.0.8");
  list.SetItemSelected(0, true);
  // With two rows selected the double click is ambiguous, and the edit field must stay empty.
  list.SetItemSelected(1, true);
  DoubleClickList();
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"");
  list.SetItemSelected(0, false);
  DoubleClickList();
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"10.0.0.8");
}

TEST_F(ScannerSetupTest, AMissingNetworkLibraryIsReported) {
  SetNetLibraryPathForTesting(folder_ + L"\\no-such-net.dll");
  Open();
  Click(IDC_SEARCH);
  // Checked without pumping messages: the missing library is reported during the click itself, and
  // no search is left running.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find(L"net.dll"), std::wstring::npos);
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SEARCH)));
  EXPECT_FALSE(dialog_->SearchRunning());
  SetNetLibraryPathForTesting(L"");
}

TEST_F(ScannerSetupTest, ALibraryWithoutTheSearchEntryIsReported) {
  // The path must be set before the click. The library loads this time, so the failure comes only
  // after the search has started, and the test has to pump messages until it ends.
  SetNetLibraryPathForTesting(L"kernel32.dll");  // loads, but has no search entry
  Open();
  Click(IDC_SEARCH);
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->SearchRunning(); }, 60000));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, L"The network search failed.");
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SEARCH)));
  // A failed search must leave no rows behind.
  EXPECT_EQ(CListCtrl(Item(IDC_DEVICE_LIST)).GetItemCount(), 0);
  SetNetLibraryPathForTesting(L"");
}

TEST_F(ScannerSetupTest, ALanguageValueOfTheWrongTypeIsIgnored) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ORVEX\\ORVEX LX 300SC\\Version", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Both wrong values spell 1025 in their own way: this one as text, the next as the bytes 01 04,
  // which are 0x0401 in little-endian order. Only a check of the value's type or size can turn
  // them down.
  const wchar_t text[] = L"1025";
  RegSetValueExW(key, L"language", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  const BYTE shortValue[2] = {0x01, 0x04};
  EXPECT_NE(GetUiLanguage(), 1025u);
  RegSetValueExW(key, L"language", 0, REG_BINARY, shortValue, sizeof shortValue);
  EXPECT_NE(GetUiLanguage(), 1025u);
  RegCloseKey(key);
  // The same number as a proper REG_DWORD is accepted, so the refusals above were not due to the
  // key or the value's name.
  SetLanguage(1025);
  EXPECT_EQ(GetUiLanguage(), 1025u);
}

// Adds the simulator to the fixture; its tests are skipped when no simulator port is given.
class ScannerSetupSearchTest : public ScannerSetupTest {
 protected:
  void SetUp() override {
    // Runs first so that the shared setup is complete even when the test is then skipped, because
    // TearDown runs in that case too.
    ScannerSetupTest::SetUp();
    std::wstring port = EnvW(L"VEXOR_SIMULATOR_SNMP_PORT");
    if (port.empty()) GTEST_SKIP() << "no scanner simulator";
    SetEnvironmentVariableW(L"VEXOR_NET_SNMP_PORT", port.c_str());
    SetEnvironmentVariableW(L"VEXOR_NET_SEARCH_WAIT_MS", L"1500");
  }
};

TEST_F(ScannerSetupSearchTest, ListsTheSimulatedScanner) {
  Open();
  Click(IDC_SEARCH);
  // Holds however fast the search is: the button comes back through a message, and none is
  // dispatched before PumpUntil.
  EXPECT_FALSE(IsWindowEnabled(Item(IDC_SEARCH)));
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->SearchRunning(); }, 60000));
  EXPECT_TRUE(IsWindowEnabled(Item(IDC_SEARCH)));
  CListCtrl list(Item(IDC_DEVICE_LIST));
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 0), CStringW(L"Orvex_2030"));
  EXPECT_EQ(list.GetItemText(0, 1), CStringW(L"127.0.0.1"));
  EXPECT_TRUE(g_boxes.empty());
  list.SetItemSelected(0, true);
  DoubleClickList();
  EXPECT_EQ(Text(IDC_ADDRESS_EDIT), L"127.0.0.1");
  SaveScreenshot(dialog_->m_hWnd, L"connection-tool-search-en");

  Click(IDC_SEARCH);  // a second search empties the list and fills it again
  // The click empties the list at once. New rows arrive as posted messages, so none can be in it
  // before the pumping below.
  EXPECT_EQ(list.GetItemCount(), 0);
  ASSERT_TRUE(PumpUntil([&] { return !dialog_->SearchRunning(); }, 60000));
  EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(ScannerSetupSearchTest, ClosingDuringASearchWaitsForTheWorker) {
  Open();
  Click(IDC_SEARCH);
  ASSERT_TRUE(dialog_->SearchRunning());
  Click(IDCANCEL);
  // No messages are pumped between the click and this check, so the cancel handler itself must
  // have waited for the worker to end.
  EXPECT_FALSE(dialog_->SearchRunning());
  EXPECT_FALSE(Open_());
  // Nothing the worker posted is left for the window.
  MSG msg;
  // The filter takes in the message numbers from WM_SEARCH_ROW to WM_SEARCH_DONE, and PM_NOREMOVE
  // only looks at the queue.
  EXPECT_FALSE(PeekMessageW(&msg, dialog_->m_hWnd, WM_SEARCH_ROW, WM_SEARCH_DONE, PM_NOREMOVE));
  dialog_.reset();  // and the object goes while no worker can reach it

  Open();
  Click(IDC_SEARCH);
  // Here no cancel comes first, so destroying the object has to end the search by itself. There is
  // nothing to compare afterwards; a crash or a hang is what would show a fault.
  dialog_.reset();  // destroyed under a running search
}

TEST_F(ScannerSetupTest, ArabicLaysTheDialogOutRightToLeft) {
  // 1025 is the Arabic (Saudi Arabia) language identifier. It has to be set before Open for the
  // dialog to be laid out from it.
  SetLanguage(1025);
  Open();
  EXPECT_NE(GetWindowLongW(dialog_->m_hWnd, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(Text(IDC_SEARCH), L"&\u0628\u062d\u062b");
  SetEdit(L"bad");
  Click(IDOK);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_ICONINFORMATION | MB_RTLREADING));
  // The typed address reads left to right in the mirrored dialog.
  EXPECT_EQ(GetWindowLongW(Item(IDC_ADDRESS_EDIT), GWL_EXSTYLE) & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL), 0);
}

// Both windows in the interface language the run names (VEXOR_TEST_LANGUAGE:
// en, de, ja or ar; English without it): a screenshot of each, and no text
// cut or running past its control.
TEST_F(ScannerSetupTest, BothWindowsInTheRunLanguage) {
  std::wstring code = EnvW(L"VEXOR_TEST_LANGUAGE");
  if (code.empty()) code = L"en";
  // A code not listed here gives English (1033), while the screenshots still carry the code as it
  // was given.
  DWORD lcid = code == L"de" ? 1031 : code == L"ja" ? 1041 : code == L"ar" ? 1025 : 1033;
  SetLanguage(lcid);
  Open();
  SetEdit(L"192.168.1.20");
  // Each text that does not fit becomes a failure of its own, and the test goes on, so one run
  // shows them all and still saves the pictures.
  for (const std::wstring& cut : dialogtest::CutTexts(dialog_->m_hWnd)) ADD_FAILURE() << dialogtest::Narrow(cut);
  SaveScreenshot(dialog_->m_hWnd, L"connection-tool-" + code);
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUT));
  about.ShowWindow(SW_SHOW);
  dialogtest::Pump();
  for (const std::wstring& cut : dialogtest::CutTexts(about.m_hWnd)) ADD_FAILURE() << dialogtest::Narrow(cut);
  SaveScreenshot(about.m_hWnd, L"connection-about-" + code);
  // Closed explicitly, since the fixture's TearDown looks after dialog_ only.
  about.DestroyWindow();
}

// Every text of the tool is in each of its 29 languages, in that language.
TEST(ToolStringTables, EveryTextIsInEveryLanguageInThatLanguage) {
  std::vector<std::string> faults = stringwalk::Faults(GetModuleHandleW(nullptr), {}, {L"Name"});
  // Reports each fault separately, so that one run names every text that needs work.
  for (const std::string& f : faults) ADD_FAILURE() << f;
  EXPECT_TRUE(faults.empty());
}

// Uses no fixture: the box is created directly from its template and needs neither the address
// folder nor the message box recorder.
TEST(AboutBox, ShowsTheVersion) {
  CAboutDlg about;
  ASSERT_TRUE(about.Create(IDD_ABOUT));
  wchar_t text[256] = L"";
  GetDlgItemTextW(about.m_hWnd, IDC_ABOUT_VERSION, text, 256);
  EXPECT_STREQ(text, L"Scanner Connection Tool\n\nVersion 1.0.1.1");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(about.m_hWnd, IDC_ABOUT_ICON)));
  GetWindowTextW(about.m_hWnd, text, 256);
  EXPECT_STREQ(text, L"About");
}

}  // namespace
}  // namespace conn
