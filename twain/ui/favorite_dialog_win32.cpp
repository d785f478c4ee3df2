/*
 * Runs the favourites list: opening reads the file into m_favorites and fills the list box, and
 * selecting a row updates the buttons and the summary. Row 0 stands for the live record and row i
 * for m_favorites[i - 1], so the vector and the list box must keep the same order. Saving,
 * renaming and deleting therefore change the vector first, refill the list from it, select a row
 * again and then write the file. m_selected remembers the row that the save and apply handlers act
 * on. Applying copies the chosen record over the caller's and closes the dialog.
 */
#include "ui/favorite_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "ui/dialog_support.h"
#include "ui/progress_math.h"
#include "scan/settings_store.h"
#include "ui/tarpo_dialog.h"
#include "ui/ui_strings.h"

namespace {

constexpr UINT kStandardName = 99, kCurrentSetting = 101, kSaveText = 105, kRenameText = 108;
constexpr UINT kNameExists = 106, kDeleteQuestion = 107, kWarningCaption = 400;
constexpr UINT kFavoritesDamaged = 109, kFavoritesNotSaved = 110;
constexpr int kPortValue = 10159;

// Summary label, its string, the suffix.
struct SummaryLabel {
  int id;
  UINT text;
  const wchar_t* suffix;
};
constexpr SummaryLabel kSummaryLabels[] = {
    {10245, 8, L":"},        {10246, 12, L":"},       {10247, 20, L":"},       {10209, 50, L":"},
    {10210, 61, L":"},       {10227, 55, L":  RGB:"}, {10223, 56, L":  RGB:"}, {10211, 57, L":  RGB:"},
    {10219, 58, L":  RGB:"}, {10215, 59, L":  RGB:"}, {10233, 60, L":"},       {10231, 80, L":"},
    {10232, 84, L":"},       {10234, 89, L":"},       {10248, 95, L":"},       {10249, 96, L":"},
    {10250, 97, L":"},       {10251, 32, L":"},
};

// The controls ShowSummary shows or hides as one set; the row labels are not among them.
constexpr int kValueIds[] = {10155, 10156, 10157, 10238, 10158, 10159, 10160, 10161, 10185, 10184, 10182,
                             10183, 10200, 10162, 10163, 10164, 10165, 10166, 10167, 10168, 10169, 10170,
                             10171, 10172, 10173, 10174, 10175, 10176, 10177, 10178, 10179, 10180, 10181};
static_assert(sizeof kValueIds / sizeof kValueIds[0] == 33);

// Grey and colour; colour only; black and white only.
constexpr int kGroupA[] = {10232, 10157, 10209, 10160, 10231, 10161, 10211, 10162, 10215, 10166,
                           10219, 10170, 10223, 10174, 10227, 10178};
// Channels 1 to 3 of the level values are here and channel 0 is in the group above: 10163 to 10165
// are the further shadows, 10162 the first.
constexpr int kGroupB[] = {10210, 10185, 10212, 10213, 10214, 10163, 10164, 10165, 10216, 10217, 10218, 10167,
                           10168, 10169, 10220, 10221, 10222, 10171, 10172, 10173, 10224, 10225, 10226, 10175,
                           10176, 10177, 10228, 10229, 10230, 10179, 10180, 10181};
constexpr int kGroupC[] = {10233, 10200};

// The label of a summary row: the string up to its first "(", without its
// mnemonic ("&&" stays).
std::wstring SummaryLabelText(const std::wstring& text) { return WordWithoutMnemonic(text); }

std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[520];
  va_list args;
  va_start(args, format);
  // At most 519 characters are written. A longer text makes the call return a negative number and
  // leaves the first 519 without a terminator, which is why the last place is set to zero by hand.
  // Such a text comes back cut, not empty.
  int n = _vsnwprintf(buffer, 519, format, args);
  va_end(args);
  buffer[519] = 0;
  return n < 0 ? std::wstring(buffer) : std::wstring(buffer, static_cast<size_t>(std::min(n, 519)));
}

template <size_t N>
const std::wstring& Pick(const std::wstring (&list)[N], int index) {
  // Static, because the function returns a reference that has to outlive the call. A negative
  // index or one past the table ends here, so a bad value in a record shows as blank.
  static const std::wstring none;
  return index >= 0 && static_cast<size_t>(index) < N ? list[index] : none;
}

std::wstring TrimBoth(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t\r\n\v\f");
  // A text of blanks only stops here; the substr below needs a first and a last character that are
  // not blank.
  if (begin == std::wstring::npos) return std::wstring();
  return text.substr(begin, text.find_last_not_of(L" \t\r\n\v\f") - begin + 1);
}

// Leading blanks are kept, so " A " becomes " A".
std::wstring TrimEnd(const std::wstring& text) {
  size_t end = text.find_last_not_of(L" \t\r\n\v\f");
  return end == std::wstring::npos ? std::wstring() : text.substr(0, end + 1);
}

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is not read past its end.
std::string PortField(const char (&field)[kPortTextSize]) { return std::string(field, strnlen(field, sizeof field)); }

}  // namespace

// ---- CHSListBox -------------------------------------------------------------

int CHSListBox::TextWidth(const wchar_t* text) const {
  HFONT font = GetFont();
  // The callers compare with 0 or take a maximum, so -1 leaves the widest width as it was.
  if (!font) return -1;
  CClientDC dc(m_hWnd);
  dc.SelectFont(font);
  return dc.TextWidth(text, static_cast<int>(wcslen(text)));
}

int CHSListBox::AddString(const wchar_t* text) {
  int index = static_cast<int>(Send(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  int width = TextWidth(text);
  if (width >= 0) {
    // The extent only grows here: after texts of 120 and 90 pixels it stays at 123, the widest
    // plus 3.
    m_widest = std::max(m_widest, width);
    Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(m_widest + 3));
  }
  return index;
}

int CHSListBox::DeleteString(int index) {
  int answer = static_cast<int>(Send(LB_DELETESTRING, static_cast<WPARAM>(index)));
  // The removed text may have been the widest, so the maximum is built anew from the remaining
  // rows.
  m_widest = 0;
  for (int i = 0; i < GetCount(); ++i) m_widest = std::max(m_widest, TextWidth(GetText(i).c_str()));
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  if (m_widest > r.right - r.left) {
    ::ShowScrollBar(m_hWnd, SB_HORZ, TRUE);
    Send(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(m_widest + 3));
  } else {
    ::ShowScrollBar(m_hWnd, SB_HORZ, FALSE);
  }
  return answer;
}

void CHSListBox::ResetContent() {
  Send(LB_RESETCONTENT);
  m_widest = 0;
  Send(LB_SETHORIZONTALEXTENT, 0);
}

std::wstring CHSListBox::GetText(int index) const {
  int length = static_cast<int>(Send(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
  // LB_GETTEXTLEN answers LB_ERR (-1) for a row that does not exist; that gives an empty text as
  // well.
  if (length <= 0) return std::wstring();
  // LB_GETTEXT also writes a terminator, which needs the extra place and is cut off again below.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  Send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// ---- CFavoriteDlg -----------------------------------------------------------

BEGIN_MESSAGE_MAP(CFavoriteDlg, CDialog)
  ON_BN_CLICKED(kApply, &CFavoriteDlg::OnApply)
  ON_BN_CLICKED(kCloseButton, &CFavoriteDlg::OnClose)
  ON_BN_CLICKED(kDelete, &CFavoriteDlg::OnDelete)
  ON_BN_CLICKED(kSaveRename, &CFavoriteDlg::OnSaveOrRename)
  ON_CONTROL(LBN_SELCHANGE, kList, &CFavoriteDlg::OnSelChangeList)
  ON_EN_CHANGE(kNameEdit, &CFavoriteDlg::OnChangeName)
  ON_CONTROL(EN_SETFOCUS, kNameEdit, &CFavoriteDlg::OnSetFocusName)
END_MESSAGE_MAP()

CFavoriteDlg::CFavoriteDlg(ScanSettings* live, CWnd* parent, CSettingsStore* store) noexcept
    : CDialog(IDD, parent), m_live(live), m_store(store) {
  // The styles go into the dialog template, so they are added here, before the window is created.
  AddInterfaceRtlStyles(*this);
}

std::wstring CFavoriteDlg::EntryName(int entry) const {
  if (entry == 0) return UiText(kCurrentSetting);
  return FromU16(m_favorites[static_cast<size_t>(entry - 1)].name);
}

const ScanSettings& CFavoriteDlg::EntryRecord(int entry) const {
  // Entry 0 dereferences m_live: a caller must have made sure that it is not null, as ShowSummary
  // does.
  return entry == 0 ? *m_live : m_favorites[static_cast<size_t>(entry - 1)].settings;
}

BOOL CFavoriteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HFONT font = DialogFont()) SetFontOnChildren(font);
  // Every call on m_list goes to this handle, so it is set before the list is filled.
  m_list.m_hWnd = GetDlgItem(kList);
  LocalizeTexts();
  // Without a live record the list stays empty and the favourites file is not read.
  if (!m_live) return TRUE;
  LoadFavorites();
  RefillList();
  // A name that matches no row leaves the live settings selected.
  int select = 0;
  for (int i = 0; i < EntryCount(); ++i) {
    if (m_list.GetText(i) == m_currentFavorite) {
      select = i;
      break;
    }
  }
  m_list.SetSel(select);
  // Selecting a row from code sends no LBN_SELCHANGE, so the buttons and the summary are brought
  // up to date here.
  UpdateControls();
  CEdit(GetDlgItem(kNameEdit)).SetLimitText(kMaxFavoriteNameLength);
  return TRUE;
}

void CFavoriteDlg::LoadFavorites() {
  FavoritesRead read = LoadFavoritesFile(m_store ? *m_store : SystemSettingsStore(), kMaxFavorites);
  m_favorites = std::move(read.favorites);
  // Damaged favourites are left out, and the user is told.
  if (read.dropped > 0) DsPlatform().ShowMessage(kFavoritesDamaged, MB_OK | MB_ICONWARNING, m_hWnd);
}

// A file that cannot be written is reported, where the dialog's first form
// said nothing: the change stays in the list, and without a word the user
// would take a favourite as stored that the next opening no longer has.
void CFavoriteDlg::SaveFavorites() {
  if (!SaveFavoritesFile(m_store ? *m_store : SystemSettingsStore(), m_favorites))
    DsPlatform().ShowMessage(kFavoritesNotSaved, MB_OK | MB_ICONWARNING, m_hWnd);
}

void CFavoriteDlg::RefillList() {
  // Emptying the list also drops its selection; each caller selects a row again afterwards.
  m_list.ResetContent();
  for (int i = 0; i < EntryCount(); ++i) m_list.AddString(EntryName(i).c_str());
}

void CFavoriteDlg::LocalizeTexts() {
  SetWindowText(UiText(100).c_str());
  for (const SummaryLabel& label : kSummaryLabels)
    SetDlgItemText(label.id, (SummaryLabelText(UiText(label.text)) + label.suffix).c_str());
  SetDlgItemText(kNameLabel, (UiText(102) + L":").c_str());
  SetDlgItemText(kSaveRename, UiText(kSaveText).c_str());
  SetDlgItemText(kDelete, UiText(103).c_str());
  SetDlgItemText(kApply, UiText(104).c_str());
  SetDlgItemText(kCloseButton, UiText(35).c_str());
}

void CFavoriteDlg::EnableNameControls(bool enable) {
  ::EnableWindow(GetDlgItem(kNameEdit), enable);
  ::EnableWindow(GetDlgItem(kNameLabel), enable);
}

void CFavoriteDlg::UpdateControls() {
  int selected = m_list.GetSelCount();
  // Nothing selected any more: everything stays as it was, the selected
  // index too. The summary and button 4 ("Rename" or "Save") still show the
  // entry chosen last, and button 4 acts on it (a full list refuses it).
  if (selected <= 0) return;
  // Finds the lowest selected row; with several selected, that one becomes m_selected.
  int first = 0;
  while (first < m_list.GetCount() && !m_list.GetSel(first)) ++first;
  // A full list takes no new favourite, but renaming adds no entry, so a selected favourite still
  // leaves the name controls usable.
  bool room = EntryCount() < kMaxEntries || first > 0;
  if (selected == 1) {
    ::EnableWindow(GetDlgItem(kDelete), first > 0);
    ::EnableWindow(GetDlgItem(kApply), first > 0);
    SetDlgItemText(kSaveRename, UiText(first > 0 ? kRenameText : kSaveText).c_str());
    ShowSummary(first, true);
    // The button needs both a name that is not blank and room for the result.
    bool named = !TrimBoth(ControlText(GetDlgItem(kNameEdit))).empty();
    ::EnableWindow(GetDlgItem(kSaveRename), named && room);
    EnableNameControls(room);
  } else {
    ::EnableWindow(GetDlgItem(kDelete), TRUE);
    ::EnableWindow(GetDlgItem(kApply), FALSE);
    ::EnableWindow(GetDlgItem(kSaveRename), FALSE);
    SetDlgItemText(kSaveRename, UiText(kRenameText).c_str());
    EnableNameControls(false);
    // Several rows have no common summary, so the values are hidden.
    ShowSummary(first, false);
  }
  m_selected = first;
}

void CFavoriteDlg::OnChangeName() {
  m_nameScratch = TrimBoth(ControlText(GetDlgItem(kNameEdit)));
  if (m_nameScratch.empty()) {
    ::EnableWindow(GetDlgItem(kSaveRename), FALSE);
    return;
  }
  ::EnableWindow(GetDlgItem(kSaveRename), TRUE);
  // Makes Enter in the name field press the save button. OnSaveOrRename hands the default back to
  // the close button when it is done.
  SendMessage(DM_SETDEFID, kSaveRename);
}

void CFavoriteDlg::OnSetFocusName() {
  std::wstring text = ControlText(GetDlgItem(kNameEdit));
  if (text.size() <= static_cast<size_t>(kMaxFavoriteNameLength)) m_nameScratch = text;
}

void CFavoriteDlg::OnSaveOrRename() {
  if (m_selected < 0 || m_selected >= EntryCount()) return;  // never chosen (no live record)
  // Without a live record there is nothing to save as a new favourite.
  if (m_selected == 0 && !m_live) return;
  // Only a full list needs these checks: it has to refuse a new entry while still letting a single
  // favourite be renamed.
  if (EntryCount() >= kMaxEntries) {
    int selected = m_list.GetSelCount();
    if (selected <= 0) return;
    if (selected >= 2) {
      DialogMessageBox(m_hWnd, L"Cannot select 2 or more items to rename or save.", L"Warning", MB_OK);
      return;
    }
    if (m_list.GetCaretIndex() == 0) {
      DialogMessageBox(m_hWnd, L"Setting items are more than 18. Current setting cannot be saved.", L"Warning", MB_OK);
      return;
    }
  }
  HWND edit = GetDlgItem(kNameEdit);
  std::wstring name = TrimEnd(ControlText(edit));
  if (name.empty() || name.size() > static_cast<size_t>(kMaxFavoriteNameLength)) {
    ::SetFocus(edit);
    return;
  }
  // The standard name is reserved, even though no row has to carry it.
  bool refused = name == UiText(kStandardName);
  for (int i = 0; i < EntryCount() && !refused; ++i) {
    // Row 0 is compared every time, the row being renamed is not, so a favourite may keep its own
    // name. With rows 0 to 3, renaming row 2 compares rows 0, 1 and 3; saving from row 0 compares
    // all four. Upper and lower case count as different.
    if ((i == 0 || i != m_selected) && name == EntryName(i)) refused = true;
  }
  if (refused) {
    DialogMessageBox(m_hWnd, UiText(kNameExists), UiText(kWarningCaption), MB_OK | g_msgBoxRtlFlag);
    ::SetFocus(edit);
    return;
  }
  bool rename = m_selected > 0;
  if (rename) {
    Favorite& f = m_favorites[static_cast<size_t>(m_selected - 1)];
    // The name in use follows the rename. The test has to come before f.name is overwritten.
    if (FromU16(f.name) == m_currentFavorite) m_currentFavorite = name;
    f.name = ToU16(name);
  } else {
    m_favorites.push_back(Favorite{ToU16(name), *m_live});
  }
  // Sorting may move the entry to another row, so neither f nor the old m_selected can be relied
  // on to mean it afterwards.
  SortFavorites(m_favorites);
  RefillList();
  int select = 0;
  if (rename) {
    // Looks the entry up by its new name, which the check above kept unique, so the first match is
    // the right one. After a new save the selection stays on row 0.
    for (int i = 0; i < EntryCount(); ++i) {
      if (m_list.GetText(i) == name) {
        select = i;
        break;
      }
    }
    m_selected = select;
  }
  m_list.SetSel(select);
  SaveFavorites();
  ::EnableWindow(GetDlgItem(kSaveRename), FALSE);
  ::SetWindowTextW(edit, L"");
  EnableNameControls(EntryCount() < kMaxEntries);
  ::SetFocus(edit);
  // With the name stored and the field cleared, Enter now presses the close button.
  SendMessage(DM_SETDEFID, kCloseButton);
}

void CFavoriteDlg::OnDelete() {
  if (m_list.GetSelCount() <= 0) return;
  if (DialogMessageBox(m_hWnd, UiText(kDeleteQuestion), UiText(kWarningCaption), MB_YESNO | g_msgBoxRtlFlag) != IDYES)
    return;
  std::vector<Favorite> kept;
  // The selection is read before RefillList clears it. The loop starts at 1, so the live settings
  // survive even when selected. With rows 2 and 4 of 1 to 4 selected, m_favorites[0] and
  // m_favorites[2] are kept.
  for (int i = 1; i < EntryCount(); ++i) {
    if (!m_list.GetSel(i)) kept.push_back(std::move(m_favorites[static_cast<size_t>(i - 1)]));
  }
  m_favorites = std::move(kept);
  RefillList();
  m_list.SetSel(0);
  SaveFavorites();
  // Moves m_selected back to row 0, since its old value may lie past the end of the shortened
  // list.
  UpdateControls();
  ::SetFocus(m_list.m_hWnd);
}

void CFavoriteDlg::OnApply() {
  // m_selected alone is not enough: UpdateControls leaves it unchanged when the last row is
  // deselected, so exactly one selected row is required too. Row 0 is the live record itself and
  // has nothing to apply.
  if (!m_live || m_selected <= 0 || m_selected >= EntryCount() || m_list.GetSelCount() != 1) return;
  // Overwrites the caller's whole record, its port settings included.
  std::memcpy(m_live, &m_favorites[static_cast<size_t>(m_selected - 1)].settings, sizeof *m_live);
  m_currentFavorite = EntryName(m_selected);
  EndDialog(IDOK);
}

void CFavoriteDlg::ShowImageTypeRows(int imageType) {
  auto show = [this](const int* ids, size_t n, bool on) {
    for (size_t i = 0; i < n; ++i) ::ShowWindow(GetDlgItem(ids[i]), on ? SW_SHOW : SW_HIDE);
  };
  // Type 0 shows only the third group, type 1 only the first, and any other value the first two.
  show(kGroupA, std::size(kGroupA), imageType != 0);
  show(kGroupB, std::size(kGroupB), imageType != 0 && imageType != 1);
  show(kGroupC, std::size(kGroupC), imageType == 0);
}

void CFavoriteDlg::ShowSummary(int entry, bool show) {
  // Shows every value first, including those that do not fit the image type; ShowImageTypeRows at
  // the end hides these again, so it has to run after this loop.
  for (int id : kValueIds) ::ShowWindow(GetDlgItem(id), show ? SW_SHOW : SW_HIDE);
  if (!show || entry < 0 || entry >= EntryCount() || (entry == 0 && !m_live)) return;
  const ScanSettings& r = EntryRecord(entry);
  bool japanese = g_uiLangId == 1041;
  std::wstring yes = japanese ? L"\u3059\u308b" : UiText(38);
  std::wstring no = japanese ? L"\u3057\u306a\u3044" : UiText(37);

  // Each kind of value has a run of four ids, with channel c at base + c: channel 2 puts its
  // shadow in 10164 and its gamma in 10172. The whole-number casts cut off fractions, so 12.7
  // shows as 12.
  for (int c = 0; c < kLevelChannels; ++c) {
    const float* v = r.levels[c];
    SetDlgItemText(10162 + c, Format(L"%d", static_cast<int>(v[kLevelShadow])).c_str());
    SetDlgItemText(10166 + c, Format(L"%d", static_cast<int>(v[kLevelHighlight])).c_str());
    SetDlgItemText(10170 + c, Format(L"%.2f", static_cast<double>(v[kLevelGamma])).c_str());
    SetDlgItemText(10174 + c, Format(L"%d", static_cast<int>(v[kLevelMinimum])).c_str());
    SetDlgItemText(10178 + c, Format(L"%d", static_cast<int>(v[kLevelMaximum])).c_str());
  }
  SetDlgItemText(10155, Pick(g_imageTypeLabels, r.imageType).c_str());
  int dpi = FavoriteResolutionDpi(r);
  SetDlgItemText(10156, Format(L"%d %s", dpi, UiText(29).c_str()).c_str());
  SetDlgItemText(10157, Pick(g_descreenNames, r.descreen).c_str());
  SetDlgItemText(10238, Pick(g_rotationNames, r.rotation).c_str());

  std::wstring size = r.scanSource == kSourceFeeder ? Pick(g_feederPaperNames, r.scanSizeIndex)
                                                    : Pick(g_glassPaperNames, r.scanSizeIndex);
  // Only this size is shown with its measures. It is recognised by its text, not by its index, so
  // a feeder size of the same name gets them too. The test for empty keeps an unknown index from
  // matching a blank name.
  if (!size.empty() && size == g_glassPaperNames[5]) {
    // The area is in inches. At 300 dpi, 8.5 by 11 shows as 215.9 x 279.4 mm or as 2550 x 3300 px,
    // where adding 0.5 rounds to the nearest pixel.
    double w = r.scanArea[2], h = r.scanArea[3];
    bool rtl = g_msgBoxRtlFlag != 0;
    if (m_units == 1)
      size = Format(rtl ? L"%s(%.1fx%.1f mm)" : L"%s (%.1f x %.1f mm)", size.c_str(), w * 25.4, h * 25.4);
    else if (m_units == 2)
      size = Format(rtl ? L"%s(%dx%d px)" : L"%s (%d x %d px)", size.c_str(), static_cast<int>(dpi * w + 0.5),
                    static_cast<int>(dpi * h + 0.5));
    else
      size = Format(rtl ? L"%s(%.2fx%.2f in)" : L"%s (%.2f x %.2f in)", size.c_str(), w, h);
  }
  SetDlgItemText(10158, size.c_str());

  std::wstring port = Pick(g_portNames, r.port.portKind);
  // For the two network kinds the record's own text replaces the table's name; the kind decides
  // which of the two fields is read.
  if (r.port.portKind == kPortNetwork) port = DsPlatform().FromAnsi(PortField(r.port.portName));
  if (r.port.portKind == kPortNetworkShownByName2) port = DsPlatform().FromAnsi(PortField(r.port.portName2));
  if (HFONT font = GetFont()) {
    RECT client;
    ::GetClientRect(GetDlgItem(kPortValue), &client);
    CClientDC dc(m_hWnd);
    dc.SelectFont(font);
    // The full length is kept to tell whether anything was cut. Characters go from the end until
    // the text leaves 50 pixels of the control free, then at most 46 remain. If 52 of 60
    // characters fit, 46 are kept and the dots make it 49. Without a font nothing is cut.
    size_t whole = port.size();
    while (!port.empty() && dc.TextWidth(port.c_str(), static_cast<int>(port.size())) > client.right - 50)
      port.pop_back();
    if (port.size() > 46) port.resize(46);
    if (port.size() < whole) port += L"...";
  }
  SetDlgItemText(kPortValue, port.c_str());

  // The stored channel counts only for image type 2; the others show the table's first name.
  SetDlgItemText(10160, Pick(g_channelNames, r.imageType == 2 ? r.channel : 0).c_str());
  SetDlgItemText(10161, Pick(g_sharpnessNames, r.sharpness).c_str());
  SetDlgItemText(10185, (r.useSRGB ? yes : no).c_str());
  auto edge = [&](int width) { return yes + L", " + Pick(g_edgeWidthNames, width); };
  // edgeEraseSides decides which of the two rows says yes and which width it shows, so at most one
  // of them does. With edgeErase off, both and the auto-fit row say no.
  SetDlgItemText(10184, (r.edgeErase && r.edgeEraseSides ? edge(r.edgeWidth[0]) : no).c_str());
  SetDlgItemText(10182, (r.edgeErase && !r.edgeEraseSides ? edge(r.edgeWidth[1]) : no).c_str());
  SetDlgItemText(10183, (r.edgeErase && r.autoFit ? yes : no).c_str());
  SetDlgItemText(10200, Format(L"%d", r.threshold).c_str());
  ShowImageTypeRows(r.imageType);
}
