/*
 * Connects the page's combo boxes with the main dialog's live settings record. RefreshFromSettings
 * rebuilds the lists from the record; the selection handlers go the other way, translating a combo
 * index into a setting, storing it and having the main dialog update what depends on it. The
 * custom scan areas and the resolution list are globals beside the record, so loading a favourite
 * has to carry its area over as well. A timer compares the record with the last snapshot and
 * switches the favourites list to a "current setting" item once they differ. Handlers that open a
 * dialog check that the page still exists before touching it again.
 */
#include <cstring>

#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"
#include "ui/ui_strings.h"

namespace {

// Controls of the page.
constexpr int kSourceList = 21001, kImageTypeList = 21002, kSizeList = 21003, kResolutionList = 21004;
constexpr int kPortList = 21008, kFavoriteList = 21009;
constexpr int kFavoritesButton = 21005, kDefaultAllButton = 21007, kPortButton = 21010;

constexpr UINT kStandardString = 99, kCurrentSettingString = 101, kCustomString = 191, kDpiString = 29;
// Stand in for custom entries that are not positive or exceed the source's maximum, and are what
// OnDefaults writes to the record.
constexpr int32_t kCustomDefaults[3] = {125, 250, 400};

LRESULT Send(HWND page, int id, UINT message, WPARAM w = 0, LPARAM l = 0) {
  return ::SendDlgItemMessageW(page, id, message, w, l);
}
// The size names of a source's eight slots.
CPaperSizeList SizeListOf(int32_t source) {
  // Combo positions and slot numbers differ as soon as a slot has an empty name, because
  // RefreshSizeList leaves such slots out: with slot 2 empty, slot 3 is item 2.
  return CPaperSizeList(source == kSourceFeeder ? g_feederPaperNames : g_glassPaperNames, kPaperSlotCount);
}
// The handlers take an item's index as its position of insertion, so the combo boxes must not have
// the CBS_SORT style, with which CB_ADDSTRING would insert alphabetically.
void AddItem(HWND page, int id, const std::wstring& text) {
  Send(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace

BEGIN_MESSAGE_MAP(CBasicScanningDlg, CSettingsPage)
  ON_CBN_SELCHANGE(kImageTypeList, &CBasicScanningDlg::OnImageTypeChange)
  ON_CBN_SELCHANGE(kResolutionList, &CBasicScanningDlg::OnResolutionChange)
  ON_CBN_SELCHANGE(kSizeList, &CBasicScanningDlg::OnScanSizeChange)
  ON_CBN_SELCHANGE(kPortList, &CBasicScanningDlg::OnPortChange)
  ON_CBN_SELCHANGE(kFavoriteList, &CBasicScanningDlg::OnFavoriteChange)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CBasicScanningDlg::CBasicScanningDlg(CPageHost* mainDialog) noexcept : CSettingsPage(IDD, 21006, mainDialog) {}

void CBasicScanningDlg::InitPage() {
  // Brought back to unscaled units, those of the constants below; a scale of zero or less counts
  // as 1, which avoids dividing by zero.
  const int w = ClientWidth() / (g_dpiScale > 0 ? g_dpiScale : 1.0f);
  struct Row {
    int label, list;
    UINT text;
    int y;
  } rows[] = {{10155, kImageTypeList, 8, 20}, {10156, kResolutionList, 20, 75}, {10158, kSizeList, 12, 130},
              {10157, kPortList, 32, 185},    {10159, kFavoriteList, 36, 240}};
  // The list sits 17 units below its label. The height of a drop-down combo box includes its
  // opened list, hence 322.
  for (const Row& r : rows) {
    SetText(r.label, r.text, L":");
    Place(r.label, 25, r.y, w - 75, 15);
    Place(r.list, 25, r.y + 17, 270, 322);
  }
  Place(kPortButton, 295, 202, 20, 20);
  Place(kFavoritesButton, 295, 257, 20, 20);
  SetDlgItemText(kPortButton, L"...");
  SetDlgItemText(kFavoritesButton, L"...");
  SetText(10154, 5, L":");
  SetText(kDefaultAllButton, 41);

  // These two lists are not emptied first, so a second call on the same window would double their
  // items.
  for (const std::wstring& name : g_sourceNames) AddItem(m_hWnd, kSourceList, name);
  for (const std::wstring& name : g_imageTypeNames) AddItem(m_hWnd, kImageTypeList, name);
  // Item 0 of the port list and of the favourites list is permanent: later rebuilds delete from
  // item 1 onwards only.
  Send(m_hWnd, kPortList, CB_RESETCONTENT);
  AddItem(m_hWnd, kPortList, L"USB");
  Send(m_hWnd, kPortList, CB_SETCURSEL, 0);
  Send(m_hWnd, kFavoriteList, CB_RESETCONTENT);
  AddItem(m_hWnd, kFavoriteList, UiText(kStandardString));
  Send(m_hWnd, kFavoriteList, CB_SETCURSEL, 0);
  m_selectedFavorite = 0;
  // An empty name fills in the favourites without selecting one.
  RebuildFavoriteList(L"");
}

// With `snapshot` the record becomes the baseline of WatchForChanges; without it the older
// baseline stays, and differences from it still count as changes. The lists are rebuilt before the
// selections are set, because CB_RESETCONTENT also clears the selection.
void CBasicScanningDlg::RefreshFromSettings(bool snapshot) {
  if (!m_pMainDialog || !m_hWnd) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  RefreshResolutionList();
  RefreshSizeList();
  Send(m_hWnd, kSourceList, CB_SETCURSEL, static_cast<WPARAM>(s.scanSource));
  Send(m_hWnd, kImageTypeList, CB_SETCURSEL, static_cast<WPARAM>(s.imageType));
  Send(m_hWnd, kResolutionList, CB_SETCURSEL, static_cast<WPARAM>(s.resolutionIndex));
  // RefreshSizeList selects an item only when the source has changed; this covers a new size on
  // the same source.
  SelectScanSize(s.scanSizeIndex);
  m_pMainDialog->ApplyUnits();
  RefreshPortList();
  if (snapshot) m_snapshot = s;
  // Started by the first refresh and guarded by the flag, so later refreshes do not restart the
  // interval. OnDestroy clears the flag.
  if (!m_timerStarted) {
    SetTimer(kTimerWatch, 300);
    m_timerStarted = true;
  }
}

void CBasicScanningDlg::SelectScanSize(int32_t slot) {
  const int item = SizeListOf(m_pMainDialog->LiveSettings().scanSource).ItemOfSlot(slot);
  Send(m_hWnd, kSizeList, CB_SETCURSEL, static_cast<WPARAM>(item));
}

void CBasicScanningDlg::CopyCustomResolutionsOut() {
  if (m_pMainDialog) CustomResolutionsFromList(g_scanResolutionList, &m_pMainDialog->LiveSettings());
}

// Item order is the source's standard values, its three custom values, then the item that opens
// the custom dialog. With six standard values these are items 0 to 5, 6 to 8 and 9;
// OnResolutionChange counts on this order.
void CBasicScanningDlg::RefreshResolutionList() {
  ScanSettings& s = m_pMainDialog->LiveSettings();
  Send(m_hWnd, kResolutionList, CB_RESETCONTENT);
  CustomResolutionsToList(s, g_scanResolutionList);
  std::wstring unit = UiText(kDpiString);
  if (unit.empty()) unit = L"dpi";
  const ScanSourceLimits& limits = LimitsOfSource(s.scanSource);
  for (int i = 0; i < limits.standardCount; ++i) {
    AddItem(m_hWnd, kResolutionList, std::to_wstring(g_scanResolutionList[i]) + L" " + unit);
  }
  for (int k = 0; k < 3; ++k) {
    // The array offset is kStandardResolutionCount while the combo offset is limits.standardCount;
    // the two agree only for a source that lists all the standard values.
    int32_t& entry = g_scanResolutionList[kStandardResolutionCount + k];
    // A custom value the source cannot scan is listed (and scanned) as its
    // default; the record keeps it until the list is next copied back.
    if (entry > limits.maximumDpi || entry <= 0) entry = kCustomDefaults[k];
    AddItem(m_hWnd, kResolutionList, std::to_wstring(entry) + L" " + unit);
  }
  AddItem(m_hWnd, kResolutionList, UiText(kCustomString));
  Send(m_hWnd, kResolutionList, CB_SETCURSEL, static_cast<WPARAM>(s.resolutionIndex));
}

void CBasicScanningDlg::RefreshSizeList() {
  ScanSettings& s = m_pMainDialog->LiveSettings();
  // The items depend only on the source, so an unchanged source keeps the list and its selection.
  // The preview area and size information below are updated either way.
  if (m_sizeListSource != s.scanSource) {
    Send(m_hWnd, kSizeList, CB_RESETCONTENT);
    const std::wstring* names = s.scanSource == kSourceFeeder ? g_feederPaperNames : g_glassPaperNames;
    for (int slot = 0; slot < kPaperSlotCount; ++slot) {
      if (!names[slot].empty()) AddItem(m_hWnd, kSizeList, names[slot]);
    }
    SelectScanSize(s.scanSizeIndex);
    m_sizeListSource = s.scanSource;
    m_pMainDialog->EnablePreviewButton(s.scanSource == kSourceGlass);
  }
  m_pMainDialog->UpdatePreviewArea();
  m_pMainDialog->UpdateSizeInfo();
}

void CBasicScanningDlg::OnImageTypeChange() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  int sel = static_cast<int>(Send(m_hWnd, kImageTypeList, CB_GETCURSEL));
  // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected. Choosing the same type again
  // skips the preview refresh.
  if (sel < 0 || sel == s.imageType) return;
  s.imageType = sel;
  m_pMainDialog->RefreshPreview();
  m_pMainDialog->UpdateSizeInfo();
}

void CBasicScanningDlg::OnResolutionChange() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  const ScanSourceLimits& limits = LimitsOfSource(s.scanSource);
  int sel = static_cast<int>(Send(m_hWnd, kResolutionList, CB_GETCURSEL));
  if (sel < 0) return;
  // Kept for two uses: a cancelled dialog restores it, and it picks the dialog's opening slot.
  // With six standard values, 8 opens on slot 2, while 6 or less opens on slot 0.
  const int32_t old = s.resolutionIndex;
  s.resolutionIndex = sel;
  if (sel >= limits.listCount) {
    // "Custom": the dialog opens on the custom entry chosen before.
    int slot = old > limits.standardCount ? old - limits.standardCount : 0;
    // The dialog edits a copy, so cancelling leaves the global list as it was.
    int32_t values[3];
    std::memcpy(values, &g_scanResolutionList[kStandardResolutionCount], sizeof values);
    CWndLiveness alive(this);
    const bool chosen = m_pMainDialog->RunCustomResolutionDialog(values, &slot, s.scanSource != kSourceGlass);
    // The application may have disabled the source while the dialog was
    // open: then this page, the main dialog and its record are gone.
    if (!alive.Alive()) return;
    if (chosen) {
      // Keeps the index within the three custom entries, whatever slot comes back.
      if (slot < 0 || slot > 2) slot = 0;
      std::memcpy(&g_scanResolutionList[kStandardResolutionCount], values, sizeof values);
      s.resolutionIndex = limits.standardCount + slot;
      // The record has to take the new values first: RefreshResolutionList loads the custom
      // entries from the record and would otherwise put the old ones back into the list.
      CopyCustomResolutionsOut();
      RefreshResolutionList();
    } else {
      s.resolutionIndex = old;
    }
    // After a cancel the combo box still shows the item that opened the dialog, so the restored
    // index is selected again.
    Send(m_hWnd, kResolutionList, CB_SETCURSEL, static_cast<WPARAM>(s.resolutionIndex));
  }
  m_pMainDialog->ApplyUnits();
  m_pMainDialog->UpdateSizeInfo();
}

void CBasicScanningDlg::OnScanSizeChange() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  int32_t slot = SizeListOf(s.scanSource).SlotOfItem(static_cast<int>(Send(m_hWnd, kSizeList, CB_GETCURSEL)));
  // Negative when no slot belongs to the selection; the record then stays unchanged.
  if (slot < 0) return;
  s.scanSizeIndex = slot;
  m_pMainDialog->UpdatePreviewArea();
  m_pMainDialog->UpdateSizeInfo();
}

void CBasicScanningDlg::OnDefaults() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  s.scanSource = kSourceGlass;
  s.imageType = 2;
  s.scanSizeIndex = g_defaultMetric ? 0 : 3;
  // Both sources' areas are reset, although the defaults select the glass. The port settings are
  // not touched here.
  g_customScanArea[kSourceGlass] = g_customScanArea[kSourceFeeder] = DefaultCustomArea(g_defaultMetric != 0);
  s.resolutionIndex = 4;  // 300 dpi
  for (int k = 0; k < 3; ++k) s.customResolution[k] = kCustomDefaults[k];
  if (!m_pMainDialog->ApplySettings(false)) return;
  ::SetFocus(GetDlgItem(m_defaultsId));
}

// The null check here also covers OnPortButton and OnFavoritesButton, which use m_pMainDialog
// without testing it.
bool CBasicScanningDlg::RunButtonCommand(int id) {
  if (!m_pMainDialog) return false;
  if (id == kPortButton) {
    OnPortButton();
    return true;
  }
  if (id == kFavoritesButton) {
    OnFavoritesButton();
    return true;
  }
  return CSettingsPage::RunButtonCommand(id);
}

// ---- Ports -------------------------------------------------------------------

std::wstring CBasicScanningDlg::FitTextToList(const std::wstring& text) {
  RECT list;
  ::GetClientRect(GetDlgItem(kPortList), &list);
  const int room = (list.right - list.left) - 20;
  CClientDC dc(m_hWnd);
  // The text must be measured in the page's own font; a fresh device context has the system font
  // selected, with other widths.
  if (HFONT font = GetFont()) dc.SelectFont(font);
  std::wstring fitted = text;
  bool dropped = false;
  // Characters are dropped from the end until the rest fits. List items can therefore be shorter
  // than the real names, so favourites are matched by their stored names rather than by their list
  // text.
  while (!fitted.empty() && dc.TextWidth(fitted.c_str(), static_cast<int>(fitted.size())) > room) {
    fitted.pop_back();
    dropped = true;
  }
  return dropped ? fitted + L"..." : fitted;
}

std::wstring CBasicScanningDlg::PortText(const char* text) {
  // The bound keeps the read inside the field even if the record holds no terminator.
  size_t n = strnlen(text, kPortTextSize - 1);
  return FitTextToList(DsPlatform().FromAnsi(std::string(text, n)));
}

void CBasicScanningDlg::CopyPortOut(const ScanSettings& record, PortTexts* device) {
  std::memcpy(device->name, record.port.portName, kPortTextSize);
  std::memcpy(device->name2, record.port.portName2, kPortTextSize);
  std::memcpy(device->address, record.port.portAddress, kPortTextSize);
  // The fields are copied whole, so the last byte is set to zero to guarantee a terminated string.
  device->name[kPortTextSize - 1] = device->name2[kPortTextSize - 1] = device->address[kPortTextSize - 1] = 0;
}

// Item 0 is USB, item 1 the record's port if it has a name, and the last one m_devices[1] if it
// differs from the record's.
void CBasicScanningDlg::RefreshPortList() {
  const ScanSettings& s = m_pMainDialog->LiveSettings();
  std::wstring text = PortText(s.port.portName);
  int count = static_cast<int>(Send(m_hWnd, kPortList, CB_GETCOUNT));
  if (count <= 1) {
    if (!text.empty()) {
      AddItem(m_hWnd, kPortList, text);
      // An empty name marks the devices as not yet filled; ones remembered earlier are kept.
      if (m_devices[1].name[0] == 0) {
        CopyPortOut(s, &m_devices[1]);
        CopyPortOut(s, &m_devices[0]);
      }
    }
  } else {
    while (Send(m_hWnd, kPortList, CB_GETCOUNT) > 1) Send(m_hWnd, kPortList, CB_DELETESTRING, 1);
    if (!text.empty()) AddItem(m_hWnd, kPortList, text);
    // Compares the whole field, bytes behind the terminator included. These match after
    // CopyPortOut because it copies complete fields.
    if (std::memcmp(m_devices[1].name, s.port.portName, kPortTextSize) != 0) {
      std::wstring second = PortText(m_devices[1].name);
      if (!second.empty()) AddItem(m_hWnd, kPortList, second);
    }
  }
  count = static_cast<int>(Send(m_hWnd, kPortList, CB_GETCOUNT));
  // A network port falls back to the USB item when nothing else is listed.
  Send(m_hWnd, kPortList, CB_SETCURSEL, s.port.portKind == kPortNetwork && count > 1 ? 1 : 0);
}

void CBasicScanningDlg::OnPortChange() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  int sel = static_cast<int>(Send(m_hWnd, kPortList, CB_GETCURSEL));
  if (sel == 0) {
    // Only the kind changes; the network names stay in the record, so the next refresh can still
    // list that port.
    s.port.portKind = kPortUsb;
  } else if (sel == 1 || sel == 2) {
    // Items 1 and 2 take their texts from m_devices[0] and m_devices[1].
    const PortTexts& d = m_devices[sel - 1];
    s.port.portKind = kPortNetwork;
    std::memcpy(s.port.portName, d.name, kPortTextSize);
    std::memcpy(s.port.portName2, d.name2, kPortTextSize);
    std::memcpy(s.port.portAddress, d.address, kPortTextSize);
  } else {
    return;
  }
  m_pMainDialog->SaveMainSettings();
  m_pMainDialog->UpdateTitle();
}

void CBasicScanningDlg::OnPortButton() {
  m_pMainDialog->EnableDialog(false);
  CWndLiveness alive(this);
  bool ok = m_pMainDialog->RunPortDialog();
  if (!alive.Alive()) return;
  if (ok) {
    m_pMainDialog->SaveMainSettings();
    m_pMainDialog->UpdateTitle();
    // With both devices set to the new port, RefreshPortList finds no differing second one and
    // lists just USB and this port.
    CopyPortOut(m_pMainDialog->LiveSettings(), &m_devices[1]);
    CopyPortOut(m_pMainDialog->LiveSettings(), &m_devices[0]);
    RefreshPortList();
  }
  m_pMainDialog->EnableDialog(true);
}

// ---- Favourites --------------------------------------------------------------

std::wstring CBasicScanningDlg::ListText(int id, int item) {
  // An invalid index, including the -1 of an empty selection, yields CB_ERR and so an empty text.
  LRESULT n = Send(m_hWnd, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(item));
  if (n == CB_ERR || n < 0) return L"";
  // CB_GETLBTEXT writes a terminating null as well; the extra character holds it and is cut off
  // afterwards.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  Send(m_hWnd, id, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// Reloads the favourites and selects the one called `name`. Combo item j stands for m_favorites[j
// - 1], item 0 for the standard settings. The result is the item found, or 0 both for an empty
// name and for one not found.
int CBasicScanningDlg::RebuildFavoriteList(const std::wstring& name) {
  m_favorites = m_pMainDialog ? m_pMainDialog->LoadFavorites() : std::vector<FavoriteEntry>{};
  // Cut before the items are added, so that the list and the vector keep matching positions.
  if (m_favorites.size() > kMaxFavorites) m_favorites.resize(kMaxFavorites);
  while (Send(m_hWnd, kFavoriteList, CB_GETCOUNT) > 1) Send(m_hWnd, kFavoriteList, CB_DELETESTRING, 1);
  for (const FavoriteEntry& f : m_favorites) AddItem(m_hWnd, kFavoriteList, FitTextToList(f.name));
  if (name.empty()) return 0;
  for (size_t j = 0; j <= m_favorites.size(); ++j) {
    const std::wstring text = j == 0 ? ListText(kFavoriteList, 0) : m_favorites[j - 1].name;
    if (text == name) {
      Send(m_hWnd, kFavoriteList, CB_SETCURSEL, j);
      m_selectedFavorite = static_cast<int>(j);
      return static_cast<int>(j);
    }
  }
  // An unknown name selects an extra "current setting" item behind the favourites.
  int item = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(UiText(kCurrentSettingString).c_str())));
  Send(m_hWnd, kFavoriteList, CB_SETCURSEL, static_cast<WPARAM>(item));
  m_selectedFavorite = item;
  return 0;
}

void CBasicScanningDlg::OnFavoriteChange() {
  if (!m_pMainDialog) return;
  int sel = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_GETCURSEL));
  const int count = static_cast<int>(m_favorites.size());
  // The extra "current setting" item has index count + 1 and no record behind it, so choosing it
  // loads nothing.
  if (sel < 0 || sel > count) return;
  m_selectedFavorite = sel;
  const std::wstring currentSetting = UiText(kCurrentSettingString);
  if (sel >= 1 && m_favorites[static_cast<size_t>(sel - 1)].name == currentSetting) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  if (sel == 0) {
    if (!m_pMainDialog->ApplySettings(true)) return;
  } else {
    s = m_favorites[static_cast<size_t>(sel - 1)].record;
    int32_t source = s.scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass;
    // The area in use lives in the global, not in the record, so it is carried over before the
    // settings are applied. Any source other than the feeder counts as the glass, which keeps the
    // index valid.
    g_customScanArea[source] = {s.scanArea[0], s.scanArea[1], s.scanArea[2], s.scanArea[3]};
    if (!m_pMainDialog->ApplySettings(false)) return;
    m_pMainDialog->SaveMainSettings();
    if (s.port.portName[0] != 0) CopyPortOut(s, &m_devices[0]);
  }
  m_pMainDialog->UpdateTitle();
  // The favourite just applied becomes the baseline, so the next timer tick does not take it for a
  // change.
  m_snapshot = s;
  int items = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_GETCOUNT));
  // The extra item is always the last one; it goes because a listed choice is in effect again.
  // Item 0 is never removed.
  if (items > 1 && ListText(kFavoriteList, items - 1) == currentSetting) {
    Send(m_hWnd, kFavoriteList, CB_DELETESTRING, static_cast<WPARAM>(items - 1));
  }
}

void CBasicScanningDlg::OnFavoritesButton() {
  m_pMainDialog->EnableDialog(false);
  ScanSettings& s = m_pMainDialog->LiveSettings();
  int32_t source = s.scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass;
  const AreaInches& area = g_customScanArea[source];
  // The record takes over the area in use before the favourites dialog runs; scanArea is also
  // where a favourite's area is read from when it is loaded.
  s.scanArea[0] = area.left;
  s.scanArea[1] = area.top;
  s.scanArea[2] = area.width;
  s.scanArea[3] = area.height;
  int sel = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_GETCURSEL));
  // Prefers the full stored name, since the list text may have been shortened.
  std::wstring name = sel >= 1 && sel <= static_cast<int>(m_favorites.size()) ? m_favorites[static_cast<size_t>(sel - 1)].name
                                                                              : ListText(kFavoriteList, sel);
  CWndLiveness alive(this);
  bool ok = m_pMainDialog->RunFavoritesDialog(&name);
  if (!alive.Alive()) return;
  if (ok) {
    ScanSettings& live = m_pMainDialog->LiveSettings();
    source = live.scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass;
    g_customScanArea[source] = {live.scanArea[0], live.scanArea[1], live.scanArea[2], live.scanArea[3]};
    if (!m_pMainDialog->ApplySettings(false)) return;
    m_pMainDialog->SaveMainSettings();
    m_pMainDialog->UpdateTitle();
    if (live.port.portName[0] != 0) CopyPortOut(live, &m_devices[0]);
    m_snapshot = live;
  }
  // Runs after a cancel too. Selecting by name rather than by index still finds the entry if the
  // reloaded favourites have moved.
  RebuildFavoriteList(name);
  m_pMainDialog->EnableDialog(true);
}

void CBasicScanningDlg::WatchForChanges() {
  if (!m_pMainDialog) return;
  const std::wstring currentSetting = UiText(kCurrentSettingString);
  // Once the "current setting" item is selected there is nothing left to detect.
  if (ListText(kFavoriteList, m_selectedFavorite) == currentSetting) return;
  const ScanSettings& s = m_pMainDialog->LiveSettings();
  const AreaInches& area = g_customScanArea[s.scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass];
  const float custom[4] = {area.left, area.top, area.width, area.height};
  // The area is compared separately because changes to it go to the global. Both comparisons are
  // bytewise, so any differing byte of the record counts, and 0.0 differs from -0.0.
  if (std::memcmp(m_snapshot.scanArea, custom, sizeof custom) == 0 && std::memcmp(&m_snapshot, &s, sizeof s) == 0) {
    return;
  }
  int items = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_GETCOUNT));
  for (int i = 0; i < items; ++i) {
    if (ListText(kFavoriteList, i) == currentSetting) {
      Send(m_hWnd, kFavoriteList, CB_SETCURSEL, static_cast<WPARAM>(i));
      m_selectedFavorite = i;
      return;
    }
  }
  // Added at most once, as the loop above reuses an existing item. CB_SETCURSEL sends no
  // CBN_SELCHANGE, so OnFavoriteChange does not run and the settings stay as they are.
  int item = static_cast<int>(Send(m_hWnd, kFavoriteList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(currentSetting.c_str())));
  Send(m_hWnd, kFavoriteList, CB_SETCURSEL, static_cast<WPARAM>(item));
  m_selectedFavorite = item;
}

void CBasicScanningDlg::OnTimer(UINT_PTR id) {
  if (id == kTimerWatch) WatchForChanges();
  Default();
}

void CBasicScanningDlg::OnDestroy() {
  Default();
  KillTimer(kTimerWatch);
  // Lets RefreshFromSettings start the timer again if the page gets a new window.
  m_timerStarted = false;
}
