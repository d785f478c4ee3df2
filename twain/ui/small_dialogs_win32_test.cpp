// The favourites, custom resolution, port settings, About and banknote
// dialogs made for real (the program runs with a display) and driven by
// messages; each keeps a screenshot.
#include <gtest/gtest.h>

#include <cstring>

#include "core/ds_app.h"
#include "core/ds_globals.h"
#include "testing/dialog_testing_win32.h"
#include "testing/ds_fakes.h"
#include "testing/settings_fakes.h"
#include "ui/about_dialog.h"
#include "ui/custom_resolution_dialog.h"
#include "ui/dialog_support.h"
#include "ui/favorite_dialog.h"
#include "ui/port_setting_dialog.h"
#include "scan/settings_record.h"
#include "ui/ui_strings.h"

namespace {

using namespace dialogtest;

// Message boxes and the shell, recorded instead of shown.
struct Recorded {
  std::vector<std::wstring> boxes;
  std::vector<std::wstring> opened;
  // RecordBox returns this at once, so no test waits on a modal box. IDYES lets a confirmation go
  // through; a test sets IDNO to see that declining leaves things alone.
  int answer = IDYES;
};
// The two hooks below are plain functions with no user data, so they reach the running test's
// record through this pointer. They use it unchecked: it must be set whenever they are installed.
Recorded* g_recorded = nullptr;

int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT) {
  g_recorded->boxes.push_back(text);
  return g_recorded->answer;
}
void RecordOpen(HWND, const wchar_t* address) { g_recorded->opened.push_back(address); }

class SmallDialogs : public ::testing::Test {
 protected:
  // The pointer is set before the hooks that use it. The record is reset last, and the fixtures'
  // tests count on its values, such as the colour image type and the community "tondik".
  void SetUp() override {
    g_recorded = &recorded;
    SetDialogMessageBoxForTesting(RecordBox);
    SetShellOpenForTesting(RecordOpen);
    LoadStringLists(CPellawaineDsApp::LoadUIString, false);
    ResetSettings(&live, areas, true);
  }
  // The hooks go before the pointer is cleared, since they dereference it. A dialog held by a
  // derived fixture is still there at this point; it is destroyed with the fixture object, after
  // TearDown.
  void TearDown() override {
    SetDialogMessageBoxForTesting(nullptr);
    SetShellOpenForTesting(nullptr);
    g_recorded = nullptr;
  }
  // The ids of the messages raised through the platform fake, oldest first. These are separate
  // from recorded.boxes, which holds the texts that came through the message box hook.
  std::vector<UINT> Messages() const {
    std::vector<UINT> ids;
    for (auto& m : bench.platform.messages) ids.push_back(m.first);
    return ids;
  }

  // Base class members outlive those of the derived fixtures, so the bench and the live record are
  // still valid while a fixture's dialog is being destroyed.
  DsBench bench;
  Recorded recorded;
  ScanSettings live;
  AreaInches areas[2];
};

// ---- Favourites -------------------------------------------------------------

class FavoriteDialog : public SmallDialogs {
 protected:
  // Copies the live record as it is at the time of the call and changes the threshold alone. The
  // threshold then works as a mark: reading it back tells which record was saved or applied.
  Favorite Named(const char16_t* name, int threshold) {
    Favorite f{name, live};
    f.settings.threshold = threshold;
    return f;
  }
  // The file and the current name must be in place before Create, because the tests expect the
  // list and its first selection right afterwards. The replacement count is zeroed after the file
  // is written, so it covers the dialog's own writes. An ASSERT here leaves just this helper,
  // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Open(std::vector<Favorite> favorites, const wchar_t* current = L"") {
    if (!favorites.empty()) SaveFavoritesFile(store, favorites);
    store.replacements = 0;
    dialog = std::make_unique<CFavoriteDlg>(&live, nullptr, &store);
    dialog->m_currentFavorite = current;
    ASSERT_TRUE(dialog->Create(CFavoriteDlg::IDD));
    h = dialog->m_hWnd;
    ShowWindow(h, SW_SHOW);
    SetActiveWindow(h);
  }
  // Index -1 clears the whole multiple selection first. Setting a selection by message does not
  // make the list box notify its parent, so the change is reported by hand. An empty list of items
  // therefore still delivers a selection change with nothing selected.
  void Select(std::initializer_list<int> items) {
    dialog->List().SetSel(-1, false);
    for (int i : items) dialog->List().SetSel(i);
    Notify(h, CFavoriteDlg::kList, LBN_SELCHANGE);
  }
  // One button does both jobs: with the live settings chosen it saves a new favourite, with a
  // favourite chosen it renames that one. Call Select first to decide which.
  void SaveAs(const wchar_t* name) {
    SetDlgItemTextW(h, CFavoriteDlg::kNameEdit, name);
    Click(h, CFavoriteDlg::kSaveRename);
  }
  // Reads the names back from the store and not from the list box, so it shows what was really
  // written. 18 is the number of favourites that counts as a full list.
  std::vector<std::u16string> FileNames() {
    std::vector<std::u16string> names;
    for (auto& f : LoadFavoritesFile(store, 18).favorites) names.push_back(f.name);
    return names;
  }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(h, id)) != 0; }

  // Declared before the dialog, which holds a pointer to it, so that it is destroyed after the
  // dialog.
  CMemorySettingsStore store;
  std::unique_ptr<CFavoriteDlg> dialog;
  HWND h = nullptr;
};

TEST_F(FavoriteDialog, OpensWithTheFileDropsDamagedRecordsAndShowsTheSummary) {
  // List entry 0 is the live settings, so file record n appears at entry n + 1: "Office" at 1 and
  // "Photos" at 2. The zero resolution set below makes the third record the damaged one, which
  // leaves three entries.
  std::vector<Favorite> file = {Named(u"Office", 10), Named(u"Photos", 20), Named(u"broken", 30)};
  file[1].settings.imageType = 1;
  file[2].settings.customResolution[0] = 0;
  ASSERT_NO_FATAL_FAILURE(Open(file, L"Photos"));
  EXPECT_EQ(Messages(), std::vector<UINT>{109});  // the damaged one is left out, and the user told
  EXPECT_EQ(bench.platform.messageOwners.back(), static_cast<void*>(h));  // the favourites dialog's box
  ASSERT_EQ(dialog->List().GetCount(), 3);
  EXPECT_EQ(dialog->List().GetText(0), L"Current Setting");
  EXPECT_EQ(dialog->List().GetText(2), L"Photos");
  EXPECT_TRUE(dialog->List().GetSel(2));
  EXPECT_EQ(dialog->SelectedIndex(), 2);
  EXPECT_EQ(Text(h, 10252), L"&Name:");
  EXPECT_EQ(Text(h, 10249), L"Top && Bottom:");
  EXPECT_EQ(Text(h, 10227), L"Max:  RGB:");
  EXPECT_EQ(Text(h, CFavoriteDlg::kSaveRename), L"&Rename");
  EXPECT_EQ(Text(h, 10155), L"8-bit Grayscale");
  EXPECT_EQ(Text(h, 10156), L"300 dpi");
  EXPECT_EQ(Text(h, 10170), L"1.00");
  EXPECT_EQ(Text(h, 10159), L"USB");
  // Grey: the colour columns and the threshold are hidden.
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 10162)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 10163)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 10200)));
  EXPECT_TRUE(Screenshot(h, "favorites-en"));

  // The live settings: no delete or Apply, Save needs a name.
  Select({0});
  EXPECT_FALSE(Enabled(CFavoriteDlg::kDelete));
  EXPECT_FALSE(Enabled(CFavoriteDlg::kApply));
  EXPECT_EQ(Text(h, CFavoriteDlg::kSaveRename), L"&Save");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 10163)));  // colour
}

TEST_F(FavoriteDialog, SavesRenamesRefusesAndDeletes) {
  // The names are given out of order on purpose. Digits sort by value, so "9" comes before "10",
  // where plain text order would put "10" first.
  ASSERT_NO_FATAL_FAILURE(Open({Named(u"10", 1), Named(u"9", 2)}, L"9"));
  Select({0});
  // Changed after the dialog was opened: the saved 77 shows that the live record is read at the
  // click and not when the dialog is made.
  live.threshold = 77;
  SaveAs(L" abc  ");  // trailing blanks go, the leading one stays
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u" abc", u"9", u"10"}));
  // After a save the selection stays on the live settings and the name field is emptied, ready for
  // another save.
  EXPECT_TRUE(dialog->List().GetSel(0));
  EXPECT_EQ(Text(h, CFavoriteDlg::kNameEdit), L"");
  EXPECT_EQ(LoadFavoritesFile(store, 18).favorites[0].settings.threshold, 77);

  // Reserved and duplicate names are refused; case counts.
  for (const wchar_t* name : {L"Standard", L"Current Setting", L"10"}) {
    // Chosen again for each name, so that the button means save and not rename.
    Select({0});
    SaveAs(name);
  }
  EXPECT_EQ(recorded.boxes.size(), 3u);
  EXPECT_EQ(recorded.boxes[0], L"The specified name already exists.");
  Select({0});
  SaveAs(L"standard");
  // " abc", "9", "10" and "standard": the three refused names added nothing.
  EXPECT_EQ(FileNames().size(), 4u);

  // Renaming the favourite in use carries the current name along; its own
  // name is accepted again.
  Select({2});  // "9"
  SaveAs(L"nine");
  EXPECT_EQ(dialog->m_currentFavorite, L"nine");
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u" abc", u"10", u"nine", u"standard"}));
  // The rename sorts the list anew and the selection follows the entry. Before it the entries were
  // live, " abc", "9", "10", "standard"; after it "nine" stands behind "10", so the index goes
  // from 2 to 3.
  EXPECT_EQ(dialog->SelectedIndex(), 3);
  int writes = store.replacements;
  SaveAs(L"nine");
  // Keeping the same name still writes the file once.
  EXPECT_EQ(store.replacements, writes + 1);

  // Delete with the live settings among the selection: only favourites go.
  Select({0, 1, 2});
  EXPECT_TRUE(Enabled(CFavoriteDlg::kDelete));
  EXPECT_FALSE(Enabled(CFavoriteDlg::kApply));
  recorded.answer = IDNO;
  Click(h, CFavoriteDlg::kDelete);
  // The answer was no, so all four favourites are still in the file.
  EXPECT_EQ(FileNames().size(), 4u);
  recorded.answer = IDYES;
  Select({0, 1, 2});
  Click(h, CFavoriteDlg::kDelete);
  // Entries 1 and 2 were " abc" and "10". Entry 0 was selected too but is not a favourite, and it
  // stays at the top of the list.
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"nine", u"standard"}));
  EXPECT_EQ(dialog->List().GetText(0), L"Current Setting");

  // A failed write keeps the list and says so.
  store.failReplace = true;
  Select({0});
  SaveAs(L"kept");
  // The live settings, "nine", "standard" and the unsaved "kept" make four entries, while the file
  // still holds two favourites. The new entry is not taken back when the write fails.
  EXPECT_EQ(dialog->EntryCount(), 4);
  EXPECT_EQ(Messages().back(), 110u);
  EXPECT_EQ(bench.platform.messageOwners.back(), static_cast<void*>(h));
  EXPECT_EQ(FileNames().size(), 2u);
}

// Made without a live record (the dialog accepts one): Save, Apply and the
// summary of the live entry have nothing to read or write, and do nothing.
TEST_F(FavoriteDialog, WithoutALiveRecordSaveAndApplyDoNothing) {
  // Open always passes the live record, so this test seeds the store and makes the dialog itself,
  // with null in its place.
  SaveFavoritesFile(store, {Named(u"Office", 42)});
  store.replacements = 0;
  dialog = std::make_unique<CFavoriteDlg>(nullptr, nullptr, &store);
  ASSERT_TRUE(dialog->Create(CFavoriteDlg::IDD));
  h = dialog->m_hWnd;
  SetDlgItemTextW(h, CFavoriteDlg::kNameEdit, L"new");
  Click(h, CFavoriteDlg::kSaveRename);
  Notify(h, CFavoriteDlg::kList, LBN_SELCHANGE);
  Click(h, CFavoriteDlg::kApply);
  EXPECT_EQ(store.replacements, 0);
  EXPECT_EQ(FileNames(), std::vector<std::u16string>{u"Office"});
  EXPECT_TRUE(IsWindow(h));
  EXPECT_TRUE(recorded.boxes.empty());
}

TEST_F(FavoriteDialog, ApplyCopiesTheRecordAndEndsWithOk) {
  ASSERT_NO_FATAL_FAILURE(Open({Named(u"Office", 42)}));
  // This first window served to fill the store. A new object is made for the modal run, because
  // DoModal creates its own window.
  dialog->DestroyWindow();
  dialog = std::make_unique<CFavoriteDlg>(&live, nullptr, &store);
  // The modal run, driven from a timer inside its loop.
  static CFavoriteDlg* running;
  // A timer procedure cannot capture anything, so the lambda finds the dialog through this static
  // pointer.
  running = dialog.get();
  // The timer belongs to no window: its messages reach the thread's queue and are dispatched by
  // the modal loop. A tick that comes before the window exists returns and waits for the next one.
  // The timer is stopped before the clicks so the steps run once; its id is the one the system
  // chose, as the 0 passed here is ignored without a window.
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!running->m_hWnd) return;
    KillTimer(nullptr, id);
    running->List().SetSel(-1, false);
    running->List().SetSel(1);
    Notify(running->m_hWnd, CFavoriteDlg::kList, LBN_SELCHANGE);
    Click(running->m_hWnd, CFavoriteDlg::kApply);
  });
  EXPECT_EQ(dialog->DoModal(), IDOK);
  // 42 is the threshold of "Office", so the whole record was copied over the live one and not
  // merely its name taken.
  EXPECT_EQ(live.threshold, 42);
  EXPECT_EQ(dialog->m_currentFavorite, L"Office");
}

TEST_F(FavoriteDialog, FullListAndNothingSelected) {
  std::vector<Favorite> file;
  // Makes "fb" (i = 1) to "fs" (i = 18), already in sorted order, which fills the list to its
  // limit.
  for (int i = 1; i <= 18; ++i) file.push_back(Named((u"f" + std::u16string(1, u'a' + i)).c_str(), i));
  ASSERT_NO_FATAL_FAILURE(Open(file));
  Select({0});
  // With 18 favourites there is no room for another, so the name field, its label and the button
  // go off for the live settings. A rename adds nothing and stays possible, as the next selection
  // shows.
  EXPECT_FALSE(Enabled(CFavoriteDlg::kNameEdit));
  EXPECT_FALSE(Enabled(CFavoriteDlg::kNameLabel));
  EXPECT_FALSE(Enabled(CFavoriteDlg::kSaveRename));
  Select({3});
  EXPECT_TRUE(Enabled(CFavoriteDlg::kNameEdit));
  SaveAs(L"renamed");
  // "renamed" sorts behind every name starting with "f", so it is now the last record in the file.
  EXPECT_EQ(FileNames().back(), u"renamed");

  // With nothing selected the full list refuses button 4 without a word;
  // the entry chosen last stays chosen.
  const int renamed = dialog->SelectedIndex();
  EXPECT_EQ(dialog->List().GetText(renamed), L"renamed");
  Select({});
  EXPECT_EQ(dialog->SelectedIndex(), renamed);
  int writes = store.replacements;
  SaveAs(L"other");
  EXPECT_EQ(store.replacements, writes);
  EXPECT_TRUE(recorded.boxes.empty());
}

// Below the full list, an emptied selection leaves the entry chosen last in
// charge: the summary, button 4's text and what button 4 does stay with it.
TEST_F(FavoriteDialog, NothingSelectedKeepsTheEntryChosenLast) {
  ASSERT_NO_FATAL_FAILURE(Open({Named(u"alpha", 1), Named(u"beta", 2)}));
  Select({2});  // "beta"
  Select({});
  EXPECT_EQ(dialog->SelectedIndex(), 2);
  EXPECT_EQ(Text(h, CFavoriteDlg::kSaveRename), L"&Rename");
  EXPECT_TRUE(Enabled(CFavoriteDlg::kDelete)) << "the controls stay as they were";
  SaveAs(L"gamma");
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"alpha", u"gamma"})) << "beta was renamed";
  EXPECT_EQ(dialog->SelectedIndex(), 2);
  EXPECT_TRUE(dialog->List().GetSel(2));

  // Chosen last was the live settings: button 4 saves them.
  Select({0});
  Select({});
  live.threshold = 99;
  SaveAs(L"delta");
  const FavoritesRead read = LoadFavoritesFile(store, 18);
  ASSERT_EQ(read.favorites.size(), 3u);
  // Sorted, the names are "alpha", "delta", "gamma", so the new favourite is at index 1.
  EXPECT_EQ(read.favorites[1].name, u"delta");
  EXPECT_EQ(read.favorites[1].settings.threshold, 99);
  // The click brings the highlight back to the entry it worked on, though nothing was selected
  // before.
  EXPECT_TRUE(dialog->List().GetSel(0));
  EXPECT_TRUE(recorded.boxes.empty());
}

// ---- Custom resolution --------------------------------------------------------

class CustomResolutionDialog : public SmallDialogs {
 protected:
  // The source and the slot are set before Create, since the limits shown and the first focus
  // depend on them.
  void Open(bool feeder, int slot) {
    dialog = std::make_unique<CCustomResolutionDlg>();
    dialog->m_feeder = feeder;
    dialog->m_slot = slot;
    ASSERT_TRUE(dialog->Create(CCustomResolutionDlg::IDD));
    h = dialog->m_hWnd;
    ShowWindow(h, SW_SHOW);
    SetActiveWindow(h);
  }
  // The three fields' ids are not consecutive (10233, 10116, 10117), so a slot is looked up in the
  // table and not added to a base id.
  HWND Edit(int slot) { return GetDlgItem(h, CCustomResolutionDlg::kEditIds[slot]); }
  // Empties the field and then types into it. An edit control applies its length limit to typed
  // characters but not to text set as a whole, so setting the text would bypass that limit.
  void Retype(int slot, const wchar_t* text) {
    SendMessageW(Edit(slot), EM_SETSEL, 0, -1);
    SendMessageW(Edit(slot), WM_CLEAR, 0, 0);
    Type(Edit(slot), text);
  }
  std::unique_ptr<CCustomResolutionDlg> dialog;
  HWND h = nullptr;
};

TEST_F(CustomResolutionDialog, GlassCorrectsWhileTypingAndOnLeaving) {
  ASSERT_NO_FATAL_FAILURE(Open(false, 1));
  EXPECT_EQ(Text(h, 10234), L"75 dpi");
  EXPECT_EQ(Text(h, 10235), L"4800 dpi");
  EXPECT_EQ(Text(h, 10112), L"Custom&2");
  EXPECT_EQ(Text(h, 10116), L"250");
  // The focus moves to the slot's radio button once the timer ran.
  EXPECT_TRUE(WaitFor([&] { return GetFocus() == GetDlgItem(h, 10112); }));
  EXPECT_TRUE(Screenshot(h, "custom-resolution-en"));

  Retype(0, L"5000");
  // 5000 is above the glass limit and is lowered as soon as it is typed, without leaving the
  // field.
  EXPECT_EQ(Text(h, 10233), L"4800");
  Retype(1, L"");
  // An empty field is let be while the user types; the lower limit of 75 is filled in when the
  // focus leaves, which is reported by hand here.
  Notify(h, 10116, EN_KILLFOCUS);
  EXPECT_EQ(Text(h, 10116), L"75");
  // OK with an empty field: it shows 75 and the dialog stays.
  Retype(2, L"");
  Click(h, IDOK);
  EXPECT_EQ(Text(h, 10117), L"75");
  EXPECT_TRUE(IsWindowVisible(h));
}

TEST_F(CustomResolutionDialog, FeederLimitAndModalResult) {
  ASSERT_NO_FATAL_FAILURE(Open(true, 0));
  EXPECT_EQ(Text(h, 10235), L"600 dpi");
  Retype(0, L"7000");
  EXPECT_EQ(Text(h, 10233), L"600");  // three characters at most: "700" is lowered
  dialog->DestroyWindow();

  // The feeder is not chosen for this one, so the glass limit applies and 4800 is accepted below.
  dialog = std::make_unique<CCustomResolutionDlg>();
  static CCustomResolutionDlg* running;
  running = dialog.get();
  SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!running->m_hWnd) return;
    KillTimer(nullptr, id);
    HWND d = running->m_hWnd;
    SetDlgItemTextW(d, 10233, L"75");
    SetDlgItemTextW(d, 10116, L"4800");
    SetDlgItemTextW(d, 10117, L"100");
    // Checks the last of the three radio buttons, 10111 to 10113, which gives slot 2 counted from
    // 0.
    CheckRadioButton(d, 10111, 10113, 10113);
    Click(d, IDOK);
  });
  EXPECT_EQ(dialog->DoModal(), IDOK);
  EXPECT_EQ(dialog->m_slot, 2);
  EXPECT_EQ(dialog->m_values[0], 75);
  EXPECT_EQ(dialog->m_values[1], 4800);
  EXPECT_EQ(dialog->m_values[2], 100);
}

// ---- Port settings ------------------------------------------------------------

struct SearchFake {
  std::vector<std::string> answers;
  // Returned by the search as it is; the tests use -1 for a failure.
  int32_t result = 0;
  int calls = 0;
  std::string community;
  bool fillWhole = false;  // the first answer fills all 255 bytes
};
SearchFake* g_search = nullptr;
// The dialog's clock in milliseconds, moved by hand. It is not set back between tests, so the
// fixture clears the dialog's last search time instead.
uint32_t g_now = 100000;

// Stands in for the network search: it writes into the caller's buffers and sets the count, even
// when the result is a failure. The fill comes after the copy, so it overwrites that answer's
// terminator; it needs at least one answer, or the caller would see a count of 0.
int32_t FakeSearch(uint32_t* count, char** answers, const char* community) {
  ++g_search->calls;
  g_search->community = community;
  for (size_t i = 0; i < g_search->answers.size(); ++i) std::strcpy(answers[i], g_search->answers[i].c_str());
  if (g_search->fillWhole) std::memset(answers[0], '7', 255);
  *count = static_cast<uint32_t>(g_search->answers.size());
  return g_search->result;
}

class PortDialog : public SmallDialogs {
 protected:
  // The base set-up comes first, as it fills the record the dialog is given. Forgetting the last
  // search time keeps one test's search from blocking the first click of the next.
  void SetUp() override {
    SmallDialogs::SetUp();
    g_search = &search;
    CPortSettingDlg::SetSearchForTesting(FakeSearch);
    CPortSettingDlg::SetClockForTesting([] { return g_now; });
    CPortSettingDlg::ResetSearchTimeForTesting();
  }
  // Undone in reverse: FakeSearch uses the pointer unchecked, so it is taken out before the
  // pointer is cleared.
  void TearDown() override {
    CPortSettingDlg::SetSearchForTesting(nullptr);
    CPortSettingDlg::SetClockForTesting(nullptr);
    g_search = nullptr;
    SmallDialogs::TearDown();
  }
  void Open() {
    dialog = std::make_unique<CPortSettingDlg>(&live);
    ASSERT_TRUE(dialog->Create(CPortSettingDlg::IDD));
    h = dialog->m_hWnd;
    ShowWindow(h, SW_SHOW);
    SetActiveWindow(h);
  }
  bool Checked(int id) { return IsDlgButtonChecked(h, id) == BST_CHECKED; }
  SearchFake search;
  std::unique_ptr<CPortSettingDlg> dialog;
  HWND h = nullptr;
};

TEST_F(PortDialog, SearchesKeepsTheTypedDeviceAndStoresTheBareAddress) {
  // Written before Open, because the dialog takes the text of its device box from the record when
  // it is made.
  std::strcpy(live.port.portName, "10.0.0.6");
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(dialog->GetWindowText(), L"Port Settings");
  EXPECT_TRUE(Checked(10111));
  EXPECT_EQ(Text(h, 10131), L"10.0.0.6");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 20111)));

  search.answers = {"10.0.0.5(Alpha)", "10.0.0.6", "192.168.1.20(scanner)"};
  Click(h, CPortSettingDlg::kRefresh);
  EXPECT_EQ(search.calls, 1);
  EXPECT_EQ(search.community, "tondik");
  // The dialog opened on USB; the search itself switched the choice to the network.
  EXPECT_TRUE(Checked(10112));
  CComboBox box(GetDlgItem(h, 10131));
  EXPECT_EQ(box.GetCount(), 3);
  EXPECT_EQ(box.GetCurSel(), 1);  // the device already in the box stays chosen
  EXPECT_TRUE(Screenshot(h, "port-settings-en"));
  // A second click less than a second after the search ended is ignored.
  g_now += 999;
  Click(h, CPortSettingDlg::kRefresh);
  EXPECT_EQ(search.calls, 1);
  // Now exactly 1000 ms have passed since the search (100000 to 101000), and that is enough.
  g_now += 1;
  search.answers = {"10.0.0.9"};
  search.fillWhole = true;  // an answer that leaves no terminator
  Click(h, CPortSettingDlg::kRefresh);
  EXPECT_EQ(search.calls, 2);
  ASSERT_EQ(dialog->Devices().size(), 1u);
  // The dialog must stop at 255 characters by itself, as the buffer's filled part has no end mark.
  EXPECT_EQ(dialog->Devices()[0], std::string(255, '7'));
  // The device that was in the box is not among the answers this time, so the first one is chosen.
  EXPECT_EQ(box.GetCurSel(), 0);

  search.fillWhole = false;
  search.answers = {"10.0.0.5(Alpha)", "192.168.1.20(scanner)"};
  g_now += 5000;
  Click(h, CPortSettingDlg::kRefresh);
  // Setting the choice by message sends no selection change, so OK has to read the box itself.
  box.SetCurSel(1);
  Click(h, IDOK);
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(live.port.portKind, 1);
  // The name is stored whole, with the host name in brackets; the address is the part before it.
  EXPECT_STREQ(live.port.portName, "192.168.1.20(scanner)");
  EXPECT_STREQ(live.port.portAddress, "192.168.1.20");
  EXPECT_TRUE(bench.platform.messages.empty());
}

TEST_F(PortDialog, RefusedEmptyAndUsbChoices) {
  // Marks in both fields, so that a refused OK which wrote to the record would show.
  std::strcpy(live.port.portName, "old");
  std::strcpy(live.port.portAddress, "old");
  ASSERT_NO_FATAL_FAILURE(Open());
  // Entering the device box is the network choice.
  SetFocus(GetDlgItem(h, 10131));
  EXPECT_TRUE(WaitFor([&] { return dialog->PortChoice() == 1; }));
  EXPECT_TRUE(Checked(10112));
  struct Case {
    const wchar_t* text;
    // Whether message 1013 is expected. An empty or blank text is refused as well, but silently.
    bool message;
  } refused[] = {{L"10.0.0.256", true}, {L"10.0.0", true}, {L"1.2.3.", true}, {L"1:2::3::4", true},
                 {L"127.0.0.1", true}, {L"224.0.0.1", true}, {L"::1", true},
                 {L" 10.0.0.1", true}, {L"192.168.1.30 (printer)", true},  // a blank in the address part
                 {L"", false}, {L"   ", false}, {L"10.0.0.\u00e91", true}};
  // The cases cover a part above 255, too few parts, a trailing dot, two "::" in one address,
  // loopback and multicast addresses, blanks, and a letter outside ASCII. The messages are cleared
  // on each round so that one case's box cannot count for the next.
  for (const Case& c : refused) {
    bench.platform.messages.clear();
    SetDlgItemTextW(h, 10131, c.text);
    Click(h, IDOK);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(Messages(), c.message ? std::vector<UINT>{1013} : std::vector<UINT>{});
    // Owned by the port dialog: it stays disabled while the box is up, so
    // that OK cannot open a second box behind the first.
    if (c.message) EXPECT_EQ(bench.platform.messageOwners.back(), static_cast<void*>(h));
  }
  EXPECT_STREQ(live.port.portName, "old");
  // A typed address with a host name matching no device: the trailing blanks
  // go, and the stored address is cut at "(".
  SetDlgItemTextW(h, 10131, L"192.168.1.30(printer)  ");
  Click(h, IDOK);
  EXPECT_STREQ(live.port.portName, "192.168.1.30(printer)");
  EXPECT_STREQ(live.port.portAddress, "192.168.1.30");
  // OK merely hid this window, so it is destroyed before Open makes another dialog.
  dialog->DestroyWindow();

  // USB: the kind and the community, nothing else.
  std::strcpy(live.port.portName, "kept");
  ASSERT_NO_FATAL_FAILURE(Open());
  Click(h, 10111);
  // Typed after USB was chosen, to show that the device box is ignored then: the name stays
  // "kept".
  SetDlgItemTextW(h, 10131, L"10.1.1.1");
  Click(h, IDOK);
  EXPECT_EQ(live.port.portKind, 0);
  EXPECT_STREQ(live.port.portName, "kept");
  EXPECT_STREQ(live.port.community, "tondik");
}

TEST_F(PortDialog, CommunityChangesThatBreakTheRuleAreUndone) {
  ASSERT_NO_FATAL_FAILURE(Open());
  HWND edit = GetDlgItem(h, 20111);
  SetWindowTextW(edit, L"public_1");
  EXPECT_EQ(Text(h, 20111), L"public_1");
  SetWindowTextW(edit, L"pub lic");
  // The whole change is undone, back to the last text that kept the rule, and not just the blank
  // removed.
  EXPECT_EQ(Text(h, 20111), L"public_1");
  search.result = -1;
  // The fake delivers this answer together with the failure, so the empty box below shows that the
  // dialog goes by the result and not by the count.
  search.answers = {"10.0.0.5"};
  Click(h, CPortSettingDlg::kRefresh);
  // The search uses the community in the field straight away, without OK.
  EXPECT_EQ(search.community, "public_1");
  EXPECT_EQ(CComboBox(GetDlgItem(h, 10131)).GetCount(), 0);  // a failed search: empty, silent
  EXPECT_TRUE(bench.platform.messages.empty());
}

// ---- About and the banknote notice ------------------------------------------

TEST_F(SmallDialogs, AboutShowsVersionAndOpensOnlyTheSupportPage) {
  for (uint32_t rtl : {0u, 0x00100000u /* MB_RTLREADING */}) {
    // Set before Create, which is when the dialog decides whether its layout is mirrored.
    g_msgBoxRtlFlag = rtl;
    CAboutDlg about;
    ASSERT_TRUE(about.Create(CAboutDlg::IDD));
    ShowWindow(about.m_hWnd, SW_SHOW);
    HWND h = about.m_hWnd;
    LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    EXPECT_EQ((ex & WS_EX_LAYOUTRTL) != 0, rtl != 0);
    EXPECT_EQ(about.GetWindowText(), L"ORVEX LX 300SC TWAIN Driver");
    EXPECT_EQ(Text(h, 10245), L"ORVEX LX 300SC");
    // The product name fits its label on one line.
    {
      HWND name = GetDlgItem(h, 10245);
      RECT r;
      GetClientRect(name, &r);
      HDC dc = GetDC(name);
      // A fresh device context has the system font, so the label's own font must be selected or
      // the measured size would be wrong. The old one is put back before the context is released.
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(name, WM_GETFONT, 0, 0)));
      SIZE extent = {};
      // 14 is the length of the text in characters and must change with it.
      GetTextExtentPoint32W(dc, L"ORVEX LX 300SC", 14, &extent);
      SelectObject(dc, old);
      ReleaseDC(name, dc);
      EXPECT_LE(extent.cx, r.right);
      EXPECT_LE(extent.cy, r.bottom);
      EXPECT_GE(extent.cy, 24);  // still large
    }
    EXPECT_EQ(Text(h, 10241), L"Version  1.011");
    EXPECT_EQ(Text(h, 10243), L"Orvex &Website");
    if (!rtl) {
      EXPECT_TRUE(Screenshot(h, "about-en"));
    }
    // The website button opens the page and leaves the dialog up; the next button closes it.
    Click(h, 10243);
    Click(h, 10182);
    EXPECT_FALSE(IsWindowVisible(h));
  }
  // The flag is global, so it is cleared for the tests that follow.
  g_msgBoxRtlFlag = 0;
  // One opening from each of the two passes, both at the same address.
  EXPECT_EQ(recorded.opened, (std::vector<std::wstring>(2, kSupportPageAddress)));
}

TEST_F(SmallDialogs, BanknoteNoticeIsNeverMirroredAndOpensTheInformationSite) {
  // Right-to-left reading is on just while the notice is made; its window must come out unmirrored
  // all the same.
  g_msgBoxRtlFlag = 0x00100000u;
  CFlashInfomation notice;
  ASSERT_TRUE(notice.Create(CFlashInfomation::IDD));
  g_msgBoxRtlFlag = 0;
  HWND h = notice.m_hWnd;
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  EXPECT_EQ(notice.GetWindowText(), L"Action Not Supported");
  EXPECT_EQ(Text(h, 10003), L"&Cancel");
  EXPECT_EQ(Text(h, 10260), L"www.rulesforuse.org");
  // With a size of 0 by 0 and no default-size flag the bitmap loads in its own dimensions, so the
  // check below measures the resource itself.
  HBITMAP picture = static_cast<HBITMAP>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(10355), IMAGE_BITMAP, 0,
                                                    0, LR_DEFAULTCOLOR));
  ASSERT_NE(picture, nullptr);
  BITMAP info = {};
  GetObjectW(picture, sizeof info, &info);
  DeleteObject(picture);
  EXPECT_EQ(info.bmWidth, 39);
  EXPECT_EQ(info.bmHeight, 39);
  EXPECT_TRUE(Screenshot(h, "banknote-notice-en"));
  Click(h, 10257);
  EXPECT_EQ(recorded.opened, std::vector<std::wstring>{kBanknoteInfoAddress});
  // Opening the site left the notice up; Cancel is what hides it.
  Click(h, 10003);
  EXPECT_FALSE(IsWindowVisible(h));
}

}  // namespace
