// The settings property sheet inside the main dialog and the frame its
// three pages share: the main dialog they work for, the shared font, the
// separator line and the Defaults button, and Enter on a page's button
// running that button's command. The pages' own controls come with their
// own classes' contents. Windows only.
#pragma once
#include <initializer_list>

#include "afxdlgs.h"

class CTarpoDialog;

class CSettingsSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CSettingsSheet)

 public:
  using CPropertySheet::CPropertySheet;
  BOOL OnInitDialog() override { return CPropertySheet::OnInitDialog(); }

 protected:
  DECLARE_MESSAGE_MAP()
};

// The frame of every settings page.
class CSettingsPage : public CPropertyPage {
  DECLARE_DYNAMIC(CSettingsPage)

 public:
  static constexpr int kSeparatorId = 10186;
  static constexpr UINT kDefaultsString = 40;  // "De&faults"

  CSettingsPage(UINT templateId, int defaultsId, CTarpoDialog* mainDialog) noexcept
      : CPropertyPage(templateId), m_pMainDialog(mainDialog), m_defaultsId(defaultsId) {}

  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Shows the live record's values (each page's own refresh).
  virtual void RefreshFromSettings() {}
  int DefaultsId() const noexcept { return m_defaultsId; }
  int defaultsRuns = 0;  // how often Defaults ran (the pages' contents use it)

 protected:
  BOOL OnInitDialog() override;
  // The page's Defaults command (resets the fields the page shows).
  virtual void OnDefaults() { ++defaultsRuns; }
  // Runs the command of button `id` of the page; false when it has none.
  virtual bool RunButtonCommand(int id);
  HBRUSH OnCtlColor(HDC dc, HWND wnd, UINT type) { return CWnd::OnCtlColor(dc, wnd, type); }
  LRESULT OnPageCommand(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  CTarpoDialog* m_pMainDialog;
  int m_defaultsId;
};

class CBasicScanningDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10258;
  explicit CBasicScanningDlg(CTarpoDialog* mainDialog) noexcept : CSettingsPage(IDD, 21006, mainDialog) {}
  void RefreshFromSettings(bool reload) { (void)reload; }
};

class CImageQualityDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10259;
  explicit CImageQualityDlg(CTarpoDialog* mainDialog) noexcept : CSettingsPage(IDD, 10151, mainDialog) {}
};

class CImageOptionsDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10260;
  explicit CImageOptionsDlg(CTarpoDialog* mainDialog) noexcept : CSettingsPage(IDD, 10151, mainDialog) {}
};
