// The dialog in which the user chooses how the source reaches the scanner:
// USB, or the network at an address typed or picked from a search. OK
// writes the port fields of the caller's settings record. Windows only.
#pragma once
#include <string>
#include <vector>

#include "afxwin.h"
#include "core/scan_settings.h"
#include "ui/port_choice.h"

class CPortSettingDlg : public CDialog {
 public:
  static constexpr UINT IDD = 10365;
  static constexpr int kUsbRadio = 10111, kNetworkRadio = 10112, kDeviceBox = 10131, kRefresh = 10184;
  static constexpr int kCommunityEdit = 20111, kCommunityLabel = 10263;

  // The network search: answers into `answers` (100 buffers), their number
  // into `count`; 0 on success.
  using SearchFn = NetworkSearchFn;
  // The device monitor's broadcast search by default.
  static void SetSearchForTesting(SearchFn fn) noexcept;
  // The milliseconds of the tick count (GetTickCount by default).
  static void SetClockForTesting(uint32_t (*clock)()) noexcept;
  // Forgets the end of the last search.
  static void ResetSearchTimeForTesting() noexcept;

  // The dialog's address rules on an ANSI text (port_choice.h).
  static bool IsValidIPv4(const char* text) noexcept { return text && PortDialogIsValidIPv4(text); }
  static bool IsValidIPv6(const char* text) noexcept { return text && PortDialogIsValidIPv6(text); }

  explicit CPortSettingDlg(ScanSettings* settings, CWnd* parent = nullptr) noexcept;

  int PortChoice() const noexcept { return m_portChoice; }
  // The caller's record is going away: OK writes nothing from now on.
  void DropSettings() noexcept { m_settings = nullptr; }
  const std::vector<std::string>& Devices() const noexcept { return m_devices; }

 protected:
  BOOL OnInitDialog() override;
  void OnClickRefresh();
  void OnClickLocal();
  void OnClickNetwork();
  void OnSetFocusDevice();
  void OnClickOk();
  void OnChangeCommunity();
  DECLARE_MESSAGE_MAP()

 private:
  void LocalizeTexts();
  void UpdateRadios();
  void SearchNetworkDevices();
  std::string CommunityText();

  ScanSettings* m_settings;
  int m_portChoice = 0;
  std::wstring m_lastCommunity;
  std::vector<std::string> m_devices;  // the answers of the last search (ANSI)
  bool m_undoingCommunity = false;
};
