/*
 * Shows the caller's port record in the dialog's controls, runs the device search on request, and
 * writes the record back on OK. The radio buttons, the focus of the device box and the refresh
 * button set m_portChoice, which OK reads to decide whether it needs an address. A search leaves
 * its ANSI answers in m_devices, where OK later looks up the device text. The search function, the
 * clock and the end of the last search outlive a single dialog.
 */
#include "ui/port_setting_dialog.h"

#include <cstring>

#include "core/ds_globals.h"
#include "core/ds_services.h"
#include "core/lld_operator.h"
#include "ui/dialog_support.h"
#include "ui/port_choice.h"
#include "scan/settings_record.h"
#include "ui/tarpo_dialog.h"

namespace {

int32_t DeviceMonitorSearch(uint32_t* count, char** answers, const char* community) {
  return g_lldOperator.BroadcastMFPComm(count, answers, community);
}
// GetTickCount has the Windows API's calling convention, so this wrapper gives it the plain
// signature that g_clock needs.
uint32_t SystemTicks() { return ::GetTickCount(); }

CPortSettingDlg::SearchFn g_search = DeviceMonitorSearch;
uint32_t (*g_clock)() = SystemTicks;
bool g_searchedBefore = false;
uint32_t g_lastSearchEnd = 0;  // process-wide: every opening shares it

// The length is bounded by the field, so a field filled to its last byte without a terminator is
// read only to its end.
std::string TextOf(const char (&field)[kPortTextSize]) { return std::string(field, strnlen(field, sizeof field)); }

std::wstring Trimmed(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t\r\n\v\f");
  if (begin == std::wstring::npos) return std::wstring();
  size_t end = text.find_last_not_of(L" \t\r\n\v\f");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

void CPortSettingDlg::SetSearchForTesting(SearchFn fn) noexcept { g_search = fn ? fn : DeviceMonitorSearch; }
void CPortSettingDlg::SetClockForTesting(uint32_t (*clock)()) noexcept { g_clock = clock ? clock : SystemTicks; }
void CPortSettingDlg::ResetSearchTimeForTesting() noexcept { g_searchedBefore = false; }

BEGIN_MESSAGE_MAP(CPortSettingDlg, CDialog)
  ON_BN_CLICKED(kRefresh, &CPortSettingDlg::OnClickRefresh)
  ON_BN_CLICKED(kUsbRadio, &CPortSettingDlg::OnClickLocal)
  ON_BN_CLICKED(kNetworkRadio, &CPortSettingDlg::OnClickNetwork)
  ON_CONTROL(CBN_SETFOCUS, kDeviceBox, &CPortSettingDlg::OnSetFocusDevice)
  ON_BN_CLICKED(IDOK, &CPortSettingDlg::OnClickOk)
  ON_EN_CHANGE(kCommunityEdit, &CPortSettingDlg::OnChangeCommunity)
END_MESSAGE_MAP()

CPortSettingDlg::CPortSettingDlg(ScanSettings* settings, CWnd* parent) noexcept
    : CDialog(IDD, parent), m_settings(settings) {
  AddInterfaceRtlStyles(*this);
}

BOOL CPortSettingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HFONT font = DialogFont()) SetFontOnChildren(font);
  KeepValueEditsLeftToRight(m_hWnd);
  LocalizeTexts();
  if (!m_settings) return TRUE;
  CComboBox devices(GetDlgItem(kDeviceBox));
  devices.ResetContent();
  m_portChoice = m_settings->port.portKind;
  UpdateRadios();
  // A stored community that breaks the character rule is shown as it is.
  m_lastCommunity = DsPlatform().FromAnsi(TextOf(m_settings->port.community));
  m_undoingCommunity = true;
  SetDlgItemText(kCommunityEdit, m_lastCommunity.c_str());
  m_undoingCommunity = false;
  CEdit(GetDlgItem(kCommunityEdit)).SetLimitText(kMaxCommunityLength);
  ::EnableWindow(devices, TRUE);
  devices.SendMessage(CB_LIMITTEXT, 255);
  SetDlgItemText(kDeviceBox, DsPlatform().FromAnsi(TextOf(m_settings->port.portName)).c_str());
  return TRUE;
}

void CPortSettingDlg::LocalizeTexts() {
  SetWindowText(UiText(200).c_str());
  for (auto [control, text] : {std::pair{10254, 201u}, {10255, 203u}, {kUsbRadio, 202u}, {kNetworkRadio, 206u},
                               {kRefresh, 209u}, {IDOK, 207u}, {IDCANCEL, 35u}}) {
    SetDlgItemText(control, UiText(text).c_str());
  }
  SetDlgItemText(kCommunityLabel, (UiText(211) + L":").c_str());
}

// Only 1 shows as network; any other stored port kind checks the USB button.
void CPortSettingDlg::UpdateRadios() {
  ::CheckDlgButton(m_hWnd, kNetworkRadio, m_portChoice == 1 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, kUsbRadio, m_portChoice == 1 ? BST_UNCHECKED : BST_CHECKED);
}

void CPortSettingDlg::OnClickLocal() {
  m_portChoice = 0;
  UpdateRadios();
}

void CPortSettingDlg::OnClickNetwork() {
  m_portChoice = 1;
  UpdateRadios();
}

void CPortSettingDlg::OnSetFocusDevice() {
  m_portChoice = 1;
  UpdateRadios();
}

void CPortSettingDlg::OnClickRefresh() {
  uint32_t now = g_clock();
  // The first click has no earlier search to wait for, so the end time is set 1100 ms back, past
  // the 1000 ms limit below.
  if (!g_searchedBefore) {
    g_lastSearchEnd = now - 1100;
    g_searchedBefore = true;
  }
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x300 is
  // 1024 ms, so the search runs.
  if (now - g_lastSearchEnd < 1000) return;
  m_portChoice = 1;
  UpdateRadios();
  SearchNetworkDevices();
  // The clock is read again because the search blocks the dialog: clicks queued meanwhile are
  // handled right after it, within the 1000 ms, and dropped.
  g_lastSearchEnd = g_clock();
}

std::string CPortSettingDlg::CommunityText() {
  return DsPlatform().ToAnsi(Trimmed(ControlText(GetDlgItem(kCommunityEdit))));
}

void CPortSettingDlg::SearchNetworkDevices() {
  CWaitCursor wait;
  m_devices.clear();
  CComboBox devices(GetDlgItem(kDeviceBox));
  // Must come before ResetContent, which empties the box's edit part as well as its list.
  std::wstring remembered = ControlText(devices);
  devices.ResetContent();
  try {
    std::vector<std::string> answers;
    if (RunNetworkSearch(g_search, CommunityText(), &answers) != 0) return;
    int chosen = -1;
    for (const std::string& answer : answers) {
      std::wstring text = DsPlatform().FromAnsi(answer);
      int index = devices.AddString(text.c_str());
      m_devices.push_back(answer);
      if (chosen < 0 && text == remembered) chosen = index;
    }
    if (!m_devices.empty()) devices.SetCurSel(chosen >= 0 ? chosen : 0);
  } catch (...) {
    // A failed search leaves the list empty without a message.
  }
}

void CPortSettingDlg::OnChangeCommunity() {
  if (m_undoingCommunity) return;
  HWND edit = GetDlgItem(kCommunityEdit);
  std::wstring text = ControlText(edit);
  if (IsCommunityText(ToU16(text))) {
    m_lastCommunity = text;
    return;
  }
  // The selection is read before the text is replaced, because setting the text moves the caret. A
  // "." typed into "abc" after "ab" leaves the caret at 3; the restored "abc" gets it back at 2.
  DWORD start = 0, end = 0;
  ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  m_undoingCommunity = true;  // the undo's own change notification is not judged again
  ::SetWindowTextW(edit, m_lastCommunity.c_str());
  m_undoingCommunity = false;
  ::SendMessageW(edit, EM_SETSEL, start ? start - 1 : 0, end ? end - 1 : 0);
}

// The device checks come before the first write, so a refused text leaves the record unchanged and
// the dialog open. With USB chosen, the stored name and address stay as they were.
void CPortSettingDlg::OnClickOk() {
  CWaitCursor wait;
  std::string community = CommunityText();
  if (!m_settings) {
    EndDialog(IDOK);
    return;
  }
  if (m_portChoice == 1) {
    HWND box = GetDlgItem(kDeviceBox);
    std::wstring wide = ControlText(box);
    // Only trailing blanks are cut; a leading one stays and makes the address rules refuse the
    // text.
    size_t keep = wide.find_last_not_of(L" \t\r\n\v\f");
    wide.resize(keep == std::wstring::npos ? 0 : keep + 1);
    std::string device = DsPlatform().ToAnsi(wide);
    // Equal lengths rule out characters of several bytes, and the way back to wide text rules out
    // characters that the ANSI conversion replaced.
    bool oneBytePerCharacter = device.size() == wide.size() && DsPlatform().FromAnsi(device) == wide;
    if (device.size() >= kPortTextSize || !oneBytePerCharacter || !IsAcceptedDeviceText(device)) {
      if (!device.empty()) DsPlatform().ShowMessage(1013, MB_OK | MB_ICONWARNING, m_hWnd);
      ::SetFocus(box);
      return;
    }
    CopyPortText(m_settings->port.portName, device.data(), device.size());
    std::string address = StoredDeviceAddress(device, m_devices);
    CopyPortText(m_settings->port.portAddress, address.data(), address.size());
  }
  m_settings->port.portKind = m_portChoice;
  if (community.size() < kPortTextSize) CopyPortText(m_settings->port.community, community.data(), community.size());
  EndDialog(IDOK);
}
