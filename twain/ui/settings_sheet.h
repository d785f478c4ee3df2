// The settings property sheet inside the main dialog and the frame its
// three pages share: the window they work for (the main dialog, through
// CPageHost), the shared font, the separator line and the Defaults button,
// labels and placement, and Enter on a page's button running that button's
// command. The pages themselves are in settings_pages.h. Windows only.
#pragma once
#include <initializer_list>

#include "afxdlgs.h"
#include "ui/page_host.h"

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

  CSettingsPage(UINT templateId, int defaultsId, CPageHost* mainDialog) noexcept
      : CPropertyPage(templateId), m_pMainDialog(mainDialog), m_defaultsId(defaultsId) {}

  BOOL PreTranslateMessage(MSG* pMsg) override;
  // Shows the live record's values (each page's own refresh).
  virtual void RefreshFromSettings() {}
  int DefaultsId() const noexcept { return m_defaultsId; }
  int defaultsRuns = 0;  // how often Defaults ran (the pages' contents use it)

 protected:
  BOOL OnInitDialog() override;
  // The page's own texts, placement and lists, before the first refresh.
  virtual void InitPage() {}
  // The page's Defaults command (resets the fields the page shows).
  virtual void OnDefaults() {}
  // Runs the command of button `id` of the page; false when it has none.
  virtual bool RunButtonCommand(int id);
  HBRUSH OnCtlColor(HDC dc, HWND wnd, UINT type) { return CWnd::OnCtlColor(dc, wnd, type); }
  LRESULT OnPageCommand(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  // A label or caption: string `stringId` followed by `suffix`.
  void SetText(int id, UINT stringId, const wchar_t* suffix = L"");
  // Moves control `id` to the numbers given before scaling.
  void Place(int id, int x, int y, int width, int height);
  int ClientWidth() const;

  CPageHost* m_pMainDialog;
  int m_defaultsId;
};
