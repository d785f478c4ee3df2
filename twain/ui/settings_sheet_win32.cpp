/*
 * Builds the common part of each settings page when its dialog opens and routes the page's button
 * commands. OnInitDialog sets the font, the Defaults text and the frame, then hands over to the
 * derived page through InitPage and RefreshFromSettings. A click arriving in OnPageCommand and an
 * Enter caught in PreTranslateMessage both end in RunButtonCommand. Without a main dialog the page
 * stays as its template made it, and neither route runs a command.
 */
#include "ui/settings_sheet.h"

#include <algorithm>

#include "core/ds_globals.h"
#include "ui/main_layout.h"
#include "ui/tarpo_dialog.h"

IMPLEMENT_DYNAMIC(CSettingsSheet, CPropertySheet)
IMPLEMENT_DYNAMIC(CSettingsPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CSettingsSheet, CPropertySheet)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CSettingsPage, CPropertyPage)
  ON_WM_CTLCOLOR()
  ON_MESSAGE(WM_COMMAND, &CSettingsPage::OnPageCommand)
END_MESSAGE_MAP()

BOOL CSettingsPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (!m_pMainDialog) return TRUE;
  if (HFONT font = DialogFont()) SetFontOnChildren(font);
  SetDlgItemText(m_defaultsId, UiText(kDefaultsString).c_str());
  ui_layout::PageFrame frame = ui_layout::LayoutPageFrame(g_uiLangId, g_dpiScale);
  // An etched line paints its dark and its light edge one above the other:
  // one pixel high, the light edge covers the dark one and nothing shows.
  CWnd(GetDlgItem(kSeparatorId))
      .MoveWindow(frame.separator.x, frame.separator.y, frame.separator.width, std::max(frame.separator.height, 2));
  CWnd(GetDlgItem(m_defaultsId)).MoveWindow(frame.defaults.x, frame.defaults.y, frame.defaults.width, frame.defaults.height);
  InitPage();
  RefreshFromSettings();
  return TRUE;
}

bool CSettingsPage::RunButtonCommand(int id) {
  if (id != m_defaultsId) return false;
  // Counted before the call, so an OnDefaults override already sees this run included.
  ++defaultsRuns;
  OnDefaults();
  return true;
}

void CSettingsPage::SetText(int id, UINT stringId, const wchar_t* suffix) {
  SetDlgItemText(id, (UiText(stringId) + suffix).c_str());
}

void CSettingsPage::Place(int id, int x, int y, int width, int height) {
  ui_layout::Rect r = ui_layout::Scaled(x, y, width, height, g_dpiScale);
  ::MoveWindow(GetDlgItem(id), r.x, r.y, r.width, r.height, TRUE);
}

int CSettingsPage::ClientWidth() const {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  return client.right - client.left;
}

LRESULT CSettingsPage::OnPageCommand(WPARAM wParam, LPARAM lParam) {
  // Other notification codes, and ids that RunButtonCommand declines, go on to the default
  // handling.
  if (m_pMainDialog && HIWORD(wParam) == BN_CLICKED && RunButtonCommand(LOWORD(wParam))) return 0;
  (void)lParam;
  return Default();
}

BOOL CSettingsPage::PreTranslateMessage(MSG* pMsg) {
  if (m_pMainDialog && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    HWND focus = ::GetFocus();
    if (focus && ::GetParent(focus) == m_hWnd) {
      // GetClassNameW cuts a longer class name to 15 characters, which still cannot equal
      // "Button"; if the call fails, the empty buffer matches nothing.
      wchar_t cls[16] = L"";
      ::GetClassNameW(focus, cls, 16);
      if (lstrcmpiW(cls, L"Button") == 0) RunButtonCommand(::GetDlgCtrlID(focus));
    }
  }
  return CPropertyPage::PreTranslateMessage(pMsg);
}
