// The scan progress dialog and its controls as real windows (the program
// runs with a display): the bar's pixels and redraws, its own text, the
// Cancel button through the controller, the toolbox host's job label, the
// place at 200% scaling, the warm-up display, and the registry key class
// with values of the wrong type or size. Keeps a picture of the dialog in
// screenshots/ beside the program's folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "ui/scan_progress.h"
#include "window_screenshot_win32.h"
#include "ui/tarpo_dialog.h"

namespace {

constexpr wchar_t kTestKey[] = L"Software\\VexorProgressTest";

// A plain parent window for a control under test.
class TestParent {
 public:
  TestParent(int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VexorProgressTestParent";
    RegisterClassW(&wc);
    hwnd = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 10, 10, width + 40, height + 40, nullptr,
                           nullptr, wc.hInstance, nullptr);
  }
  ~TestParent() { DestroyWindow(hwnd); }
  HWND hwnd;
};

HWND MakeBar(HWND parent, int width, int height) {
  return CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 5, 5, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), GetModuleHandleW(nullptr), nullptr);
}

void Flush() {
  CWaitingPump pump(nullptr);
  pump.Pump();
}

// Reads the control's pixels back through a memory copy of its client area.
std::vector<COLORREF> Row(HWND control, int y, int width) {
  std::vector<COLORREF> row;
  HDC dc = GetDC(control);
  for (int x = 0; x < width; ++x) row.push_back(GetPixel(dc, x, y));
  ReleaseDC(control, dc);
  return row;
}

TEST(TextProgressCtrl, PaintsTheBarAndItsTextInTwoColours) {
  TestParent parent(200, 25);
  CTextProgressCtrl bar;
  ASSERT_TRUE(bar.SubclassWindow(MakeBar(parent.hwnd, 200, 25)));
  bar.SetBarColor(RGB(0, 0, 200));
  bar.SetBackColor(RGB(255, 255, 255));
  bar.SetTextColor(RGB(0, 0, 200));
  bar.SetTextBackColor(RGB(255, 255, 255));
  bar.SetRange(0, 100);
  bar.SetPos(57);
  Flush();
  EXPECT_EQ(bar.LastBarWidth(), 114);
  // Outside the text: the bar's colour up to pixel 113, the background from
  // 114, the grey frame at both ends.
  std::vector<COLORREF> row = Row(bar.m_hWnd, 3, 200);
  EXPECT_EQ(row[0], RGB(130, 130, 130));
  EXPECT_EQ(row[199], RGB(130, 130, 130));
  EXPECT_EQ(row[20], RGB(0, 0, 200));
  EXPECT_EQ(row[113], RGB(0, 0, 200));
  EXPECT_EQ(row[114], RGB(255, 255, 255));
  EXPECT_EQ(row[150], RGB(255, 255, 255));
  // At half way the centred "50%" sits across the bar's edge: over the
  // bar it is drawn in the window colour, over the background in the
  // bar's colour.
  bar.SetPos(50);
  Flush();
  bool lightOnBar = false, darkOnBack = false;
  for (int y = 4; y < 21; ++y) {
    std::vector<COLORREF> line = Row(bar.m_hWnd, y, 200);
    for (int x = 80; x < 100; ++x) lightOnBar |= line[x] == RGB(255, 255, 255);
    for (int x = 100; x < 120; ++x) darkOnBack |= line[x] == RGB(0, 0, 200);
  }
  EXPECT_TRUE(lightOnBar);
  EXPECT_TRUE(darkOnBack);
  wchar_t text[16];
  bar.SendMessage(WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"");

  // An empty range draws nothing: what the control showed stays (the empty
  // background of position 0), not a full bar.
  bar.SetPos(0);
  Flush();
  EXPECT_EQ(Row(bar.m_hWnd, 3, 200)[20], RGB(255, 255, 255));
  bar.SetRange(5, 5);
  bar.SetPos(5);
  InvalidateRect(bar.m_hWnd, nullptr, FALSE);
  Flush();
  row = Row(bar.m_hWnd, 3, 200);
  EXPECT_EQ(row[20], RGB(255, 255, 255));
  EXPECT_EQ(row[150], RGB(255, 255, 255));
}

TEST(TextProgressCtrl, RedrawsOnlyWhenTheBarMoves) {
  TestParent parent(200, 25);
  CTextProgressCtrl bar;
  EXPECT_EQ(bar.SetPos(30), -1) << "no window yet";
  EXPECT_EQ(bar.Position(), 0);
  ASSERT_TRUE(bar.SubclassWindow(MakeBar(parent.hwnd, 200, 25)));
  bar.SetPos(40);
  const int after = bar.Redraws();
  EXPECT_EQ(bar.SetPos(40), 40);
  EXPECT_EQ(bar.Redraws(), after) << "the same position twice redraws once";
  bar.SetRange(0, 1000);
  bar.SetPos(401);  // 80.2 pixels: still 80
  EXPECT_EQ(bar.Redraws(), after);
  ::MoveWindow(bar.m_hWnd, 5, 5, 300, 25, TRUE);
  EXPECT_EQ(bar.LastBarWidth(), -1);
  bar.SetPos(401);
  EXPECT_EQ(bar.Redraws(), after + 1) << "a resize redraws at the next position";
  EXPECT_EQ(bar.LastBarWidth(), 120);
  // An empty range is complete rather than a division by zero.
  bar.SetRange(5, 5);
  bar.SetPos(5);
  EXPECT_EQ(bar.LastBarWidth(), 300);
  EXPECT_EQ(bar.StepIt(), 5);
  EXPECT_EQ(bar.OffsetPos(10), 6);
  EXPECT_EQ(bar.Position(), 16);
}

TEST(TextProgressCtrl, ShowsItsOwnText) {
  TestParent parent(200, 25);
  CTextProgressCtrl bar;
  ASSERT_TRUE(bar.SubclassWindow(MakeBar(parent.hwnd, 200, 25)));
  SetWindowTextW(bar.m_hWnd, L"Scanning");
  EXPECT_EQ(bar.ShownText(), L"Scanning");
  wchar_t text[5];
  EXPECT_EQ(bar.SendMessage(WM_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), 4);
  EXPECT_STREQ(text, L"Scan");
  EXPECT_EQ(bar.SendMessage(WM_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
  SetWindowTextW(bar.m_hWnd, L"");
  EXPECT_EQ(bar.ShownText(), L"");
  bar.SendMessage(WM_SETTEXT, 0, 0);
  EXPECT_EQ(bar.ShownText(), L"");
}

class RegistryKey : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
  static bool KeyExists() {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kTestKey) + L"\\MFP\\Hotkey\\Application").c_str(), 0,
                      KEY_READ, &k) != ERROR_SUCCESS)
      return false;
    RegCloseKey(k);
    return true;
  }
};

// Opening creates a missing key, for a read too ("Pages" of a key that does
// not exist reads as the default 0); values are taken only of their own type.
TEST_F(RegistryKey, OpeningCreatesTheKeyAndReadsTypedValues) {
  CQuesselRegKey key;
  key.Open(HKEY_CURRENT_USER, kTestKey, L"MFP", L"Hotkey", L"Application");
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(KeyExists()) << "opened for the read: created";
  DWORD pages = 77;
  key.QueryDwordValue(L"Pages", &pages, 0);
  EXPECT_EQ(pages, 0u);

  key.SetDwordValue(L"Pages", 4);
  key.SetStringValue(L"Text", L"abc");
  key.SetBinaryValue(L"Blob", "\x01\x02\x03", 3);
  key.SetBinaryValue(L"Short", "\x05\x00", 2);
  key.SetStringValue(L"Long", std::wstring(128, L'x'));
  key.SetDwordValue(L"", 9);  // no name: nothing
  CQuesselRegKey reader;
  reader.Open(HKEY_CURRENT_USER, kTestKey, L"MFP", L"Hotkey", L"Application");
  ASSERT_TRUE(reader.IsOpen());
  struct Case {
    const wchar_t* name;
    DWORD value;
  } dwords[] = {{L"Pages", 4}, {L"Text", 0}, {L"Short", 0}, {L"Blob", 0}, {L"Missing", 0}};
  for (const Case& c : dwords) {
    pages = 99;
    reader.QueryDwordValue(c.name, &pages, 0);
    EXPECT_EQ(pages, c.value) << static_cast<const void*>(c.name);
  }
  std::wstring text;
  reader.QueryStringValue(L"Text", &text, L"none");
  EXPECT_EQ(text, L"abc");
  reader.QueryStringValue(L"Pages", &text, L"none");
  EXPECT_EQ(text, L"none") << "a DWORD is no text";
  reader.QueryStringValue(L"Long", &text, L"none");
  EXPECT_EQ(text, L"none") << "longer than 127 characters";
  unsigned char blob[8] = {};
  EXPECT_EQ(reader.QueryBinaryValue(L"Blob", blob, sizeof blob), ERROR_SUCCESS);
  EXPECT_EQ(blob[2], 3);
  EXPECT_EQ(reader.QueryBinaryValue(L"Blob", blob, 2), ERROR_MORE_DATA);
  EXPECT_EQ(reader.QueryBinaryValue(L"Pages", blob, sizeof blob), ERROR_INVALID_DATATYPE);
  reader.Close();
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  // A closed key does nothing and leaves the output untouched.
  pages = 55;
  reader.QueryDwordValue(L"Pages", &pages, 0);
  EXPECT_EQ(pages, 55u);
}

class ProgressDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_dpiScale;
    g_bScanStopped = 0;
  }
  void TearDown() override {
    process_.CloseProgress();
    g_dpiScale = saved_;
    g_bToolboxHost = 0;
    g_bScanStopped = 0;
    g_uiLangId = 1033;
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\MFP\\Hotkey\\Application");
  }
  HWND Item(int id) { return process_.Dialog()->GetDlgItem(id); }
  std::wstring TextOf(int id) {
    wchar_t text[64] = {};
    GetWindowTextW(Item(id), text, 64);
    return text;
  }

  float saved_ = 1.0f;
  CProcess process_;
};

TEST_F(ProgressDialog, ShowsProgressAndStopsTheScanOnCancel) {
  ASSERT_EQ(process_.ShowProgress(), 1);
  ASSERT_NE(process_.Dialog()->m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(process_.Dialog()->m_hWnd));
  EXPECT_TRUE(IsWindowVisible(Item(CDlgScanning::kProgressBar)));
  EXPECT_TRUE(IsWindowVisible(Item(CDlgScanning::kCancel)));
  EXPECT_FALSE(IsWindowVisible(Item(CDlgScanning::kWarmUpText)));
  EXPECT_EQ(TextOf(CDlgScanning::kCancel), L"Cancel");
  wchar_t title[64];
  GetWindowTextW(process_.Dialog()->m_hWnd, title, 64);
  EXPECT_STREQ(title, L"Scan Progress");

  for (auto [percent, shown] : {std::pair{40, 40}, {150, 100}, {-5, 0}}) {
    EXPECT_EQ(process_.SetProgress(percent), 0);
    EXPECT_EQ(process_.ProgressControl()->Position(), shown);
  }
  process_.SetProgress(62);
  Flush();
  CreateDirectoryW(L"..\\screenshots", nullptr);
  EXPECT_TRUE(SaveWindowScreenshot(process_.Dialog()->m_hWnd, L"..\\screenshots\\scan-progress.bmp"));

  SendMessageW(Item(CDlgScanning::kCancel), BM_CLICK, 0, 0);
  EXPECT_EQ(process_.SetProgress(70), 1);
  EXPECT_EQ(g_bScanStopped, 1);
  process_.CloseProgress();
  EXPECT_EQ(process_.Dialog()->m_hWnd, nullptr);
  EXPECT_FALSE(process_.Dialog()->Cancelled());
  // The next job starts without the cancel.
  ASSERT_EQ(process_.ShowProgress(), 1);
  EXPECT_EQ(process_.SetProgress(10), 0);
}

TEST_F(ProgressDialog, CentredOnTheMonitorAt200Percent) {
  g_dpiScale = 2.0f;
  ASSERT_EQ(process_.ShowProgress(), 1);
  RECT r, work;
  GetWindowRect(process_.Dialog()->m_hWnd, &r);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.right - r.left, 998);
  EXPECT_EQ(r.bottom - r.top, 350);
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_NEAR((r.left + r.right) / 2, (work.left + work.right) / 2, 1);
  RECT bar;
  GetWindowRect(Item(CDlgScanning::kProgressBar), &bar);
  EXPECT_EQ(bar.right - bar.left, 860);
}

TEST_F(ProgressDialog, ToolboxHostJobLabelAndChineseCancel) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\MFP\\Hotkey\\Application", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  DWORD four = 4;
  RegSetValueExW(key, L"Pages", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&four), sizeof four);
  RegCloseKey(key);
  g_bToolboxHost = 1;
  ASSERT_EQ(process_.ShowProgress(), 1);
  EXPECT_EQ(process_.Dialog()->JobLabel().Text(), L"Scan Job: 5");
  process_.CloseProgress();
  g_bToolboxHost = 0;
  ASSERT_EQ(process_.ShowProgress(), 1);
  EXPECT_EQ(process_.Dialog()->JobLabel().Text(), L"Scan Job: 1");
  process_.CloseProgress();

  g_uiLangId = 2052;
  ASSERT_EQ(process_.ShowProgress(), 1);
  EXPECT_EQ(TextOf(CDlgScanning::kCancel), L"\u53d6\u6d88");
}

TEST_F(ProgressDialog, WarmUpShowsItsTextAndCanBeCancelled) {
  process_.ShowWarmUp();
  ASSERT_NE(process_.Dialog()->m_hWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(Item(CDlgScanning::kWarmUpText)));
  EXPECT_TRUE(IsWindowVisible(Item(CDlgScanning::kCancel)));
  EXPECT_FALSE(IsWindowVisible(Item(CDlgScanning::kProgressBar)));
  EXPECT_EQ(process_.Dialog()->WarmUpText().Text(), L"Warming up. Please wait......");
  EXPECT_EQ(process_.PumpWhileWaiting(10), CProcess::WaitEnd::kElapsed);
  CreateDirectoryW(L"..\\screenshots", nullptr);
  EXPECT_TRUE(SaveWindowScreenshot(process_.Dialog()->m_hWnd, L"..\\screenshots\\scan-warmup.bmp"));
  // A click that arrives while waiting ends the wait.
  PostMessageW(process_.Dialog()->m_hWnd, WM_COMMAND, MAKEWPARAM(CDlgScanning::kCancel, BN_CLICKED),
               reinterpret_cast<LPARAM>(Item(CDlgScanning::kCancel)));
  EXPECT_EQ(process_.PumpWhileWaiting(5000), CProcess::WaitEnd::kCancelled);
}

}  // namespace
