/*
 * Keeps a settings page and the main dialog's live record in step. InitPage places the controls
 * and fills the lists, RefreshFromSettings copies the record into the controls, and the change
 * handlers write the user's choice straight back, with no separate apply step. Choices handled by
 * OnPreviewListChange also refresh the preview, while the edge controls' handlers only change the
 * record and which controls are enabled. The lists must be filled before RefreshFromSettings can
 * select anything in them.
 */
#include <cstring>

#include "core/ds_globals.h"
#include "ui/main_layout.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"
#include "ui/ui_strings.h"

// The record as the last OnDefaults left it; OnDefaults compares against it to skip needless work.
ScanSettings g_optionsDefaultsSnapshot = {};

namespace {

constexpr int kSharpnessList = 10148, kDescreenList = 10027, kRotationList = 10237;
constexpr int kTopOnly = 10264, kTopAndBottom = 10265, kAutoFit = 10202, kEdgeErase = 10203;
constexpr int kFirstWidth = 10028, kSecondWidth = 10029, kGroup = 10266;
constexpr UINT kEdgeEraseString = 94;

// Gives CB_ERR (-1) when no item is selected, so callers test the sign before storing the result.
int Selection(HWND page, int id) { return static_cast<int>(::SendDlgItemMessageW(page, id, CB_GETCURSEL, 0, 0)); }
void Select(HWND page, int id, int item) { ::SendDlgItemMessageW(page, id, CB_SETCURSEL, static_cast<WPARAM>(item), 0); }
void Enable(HWND page, int id, bool on) { ::EnableWindow(::GetDlgItem(page, id), on); }
void Check(HWND page, int id, bool on) { ::CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

}  // namespace

BEGIN_MESSAGE_MAP(CImageOptionsDlg, CSettingsPage)
  ON_CBN_SELCHANGE(kSharpnessList, &CImageOptionsDlg::OnSharpnessChange)
  ON_CBN_SELCHANGE(kDescreenList, &CImageOptionsDlg::OnDescreenChange)
  ON_CBN_SELCHANGE(kRotationList, &CImageOptionsDlg::OnRotationChange)
  ON_CBN_SELCHANGE(kFirstWidth, &CImageOptionsDlg::OnFirstWidth)
  ON_CBN_SELCHANGE(kSecondWidth, &CImageOptionsDlg::OnSecondWidth)
  ON_BN_CLICKED(kTopOnly, &CImageOptionsDlg::OnTopOnly)
  ON_BN_CLICKED(kTopAndBottom, &CImageOptionsDlg::OnTopAndBottom)
  ON_BN_CLICKED(kAutoFit, &CImageOptionsDlg::OnAutoFit)
  ON_BN_CLICKED(kEdgeErase, &CImageOptionsDlg::OnEdgeErase)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

void CImageOptionsDlg::InitPage() {
  // Client width in unscaled units: 600 pixels at a scale of 1.5 give 400. A scale of zero or less
  // counts as 1, which avoids dividing by zero.
  const int w = static_cast<int>(ClientWidth() / (g_dpiScale > 0 ? g_dpiScale : 1.0f));
  SetText(10161, 80, L":");
  SetText(10157, 84, L":");
  SetText(10238, 89, L":");
  SetText(kEdgeErase, kEdgeEraseString, L":");
  SetText(kTopOnly, 95);
  SetText(kTopAndBottom, 96);
  SetText(kAutoFit, 97);
  SetDlgItemText(kGroup, L"");
  Place(10161, 25, 20, w - 25, 15);
  // For a drop-down list the height covers the opened list too, hence 322 although the next
  // control starts 33 units lower.
  Place(kSharpnessList, 25, 37, 270, 322);
  Place(10157, 25, 70, w - 25, 15);
  Place(kDescreenList, 25, 87, 270, 322);
  Place(10238, 25, 120, w - 25, 15);
  Place(kRotationList, 25, 137, 270, 322);
  Place(kGroup, 25, 177, 280, 135);
  // The check box is as wide as its text (without the colon) and 20 more.
  int textWidth = 0;
  {
    std::wstring text = UiText(kEdgeEraseString);
    CClientDC dc(m_hWnd);
    // The dialog's font must be in the device context before measuring, or the width would be that
    // of the default font.
    if (HFONT font = DialogFont()) dc.SelectFont(font);
    textWidth = dc.TextWidth(text.c_str(), static_cast<int>(text.size()));
  }
  // Only position and height are scaled here. The text was measured in pixels already, so just the
  // extra 20 is scaled: 100 pixels of text at 1.5 make a box 130 wide.
  ui_layout::Rect box = ui_layout::Scaled(30, 177, 0, 15, g_dpiScale);
  ::MoveWindow(GetDlgItem(kEdgeErase), box.x, box.y, textWidth + static_cast<int>(20 * g_dpiScale), box.height, TRUE);
  Place(kTopOnly, 45, 202, 120, 20);
  Place(kFirstWidth, 175, 202, 110, 322);
  Place(kTopAndBottom, 45, 242, 120, 20);
  Place(kSecondWidth, 175, 242, 110, 322);
  Place(kAutoFit, 45, 282, 250, 15);

  // Appends names in table order. The item index is the value kept in the settings record, so the
  // lists must not sort and the tables must not be reordered. A second call would add the names
  // twice.
  auto fill = [this](int id, const std::wstring* names, int count) {
    for (int i = 0; i < count; ++i) {
      ::SendDlgItemMessageW(m_hWnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i].c_str()));
    }
  };
  fill(kSharpnessList, g_sharpnessNames, 3);
  fill(kDescreenList, g_descreenNames, 4);
  fill(kRotationList, g_rotationNames, 4);
  fill(kFirstWidth, g_edgeWidthNames, kEdgeWidthCount);
  fill(kSecondWidth, g_edgeWidthNames, kEdgeWidthCount);
}

// At most one width list is enabled: the first for top only, the second for top and bottom,
// neither while edge erase is off.
void CImageOptionsDlg::EnableEdgeControls(bool on, bool topOnly) {
  Enable(m_hWnd, kTopOnly, on);
  Enable(m_hWnd, kTopAndBottom, on);
  Enable(m_hWnd, kAutoFit, on);
  Enable(m_hWnd, kFirstWidth, on && topOnly);
  Enable(m_hWnd, kSecondWidth, on && !topOnly);
}

// Selecting or checking by message sends no change notification, so this does not run the handlers
// and cannot write back into the record.
void CImageOptionsDlg::RefreshFromSettings() {
  if (!m_pMainDialog || !m_hWnd) return;
  const ScanSettings& s = m_pMainDialog->LiveSettings();
  const bool blackAndWhite = s.imageType == 0;
  Enable(m_hWnd, kSharpnessList, !blackAndWhite);
  Enable(m_hWnd, kDescreenList, !blackAndWhite);
  // Black and white shows item 0 but leaves the stored sharpness and descreen alone, so they
  // reappear when another image type is set.
  Select(m_hWnd, kSharpnessList, blackAndWhite ? 0 : s.sharpness);
  Select(m_hWnd, kDescreenList, blackAndWhite ? 0 : s.descreen);
  Enable(m_hWnd, kRotationList, true);
  Select(m_hWnd, kRotationList, s.rotation);
  const bool topOnly = s.edgeEraseSides != 0;
  Check(m_hWnd, kTopOnly, topOnly);
  Check(m_hWnd, kTopAndBottom, !topOnly);
  Check(m_hWnd, kAutoFit, s.autoFit != 0);
  Select(m_hWnd, kFirstWidth, s.edgeWidth[0]);
  Select(m_hWnd, kSecondWidth, s.edgeWidth[1]);
  Check(m_hWnd, kEdgeErase, s.edgeErase != 0);
  EnableEdgeControls(s.edgeErase != 0, topOnly);
}

void CImageOptionsDlg::OnPreviewListChange(int id) {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  // A reference into the live record, so the assignment below changes the setting itself. An id
  // that is neither sharpness nor descreen means rotation.
  int32_t& field = id == kSharpnessList ? s.sharpness : id == kDescreenList ? s.descreen : s.rotation;
  const int sel = Selection(m_hWnd, id);
  // Choosing the current item again must not cost another run over the preview.
  if (sel < 0 || sel == field) return;
  field = sel;
  // The preview is processed again and shown.
  m_pMainDialog->RefreshPreview();
}

// This button is enabled only while edge erase is on, so the width list can be enabled without
// testing edgeErase.
void CImageOptionsDlg::OnTopOnly() {
  if (!m_pMainDialog) return;
  m_pMainDialog->LiveSettings().edgeEraseSides = 1;
  Enable(m_hWnd, kFirstWidth, true);
  Enable(m_hWnd, kSecondWidth, false);
}

void CImageOptionsDlg::OnTopAndBottom() {
  if (!m_pMainDialog) return;
  m_pMainDialog->LiveSettings().edgeEraseSides = 0;
  Enable(m_hWnd, kFirstWidth, false);
  Enable(m_hWnd, kSecondWidth, true);
}

void CImageOptionsDlg::OnAutoFit() {
  if (m_pMainDialog) m_pMainDialog->LiveSettings().autoFit = Checked(m_hWnd, kAutoFit) ? 1 : 0;
}

// Switching edge erase off keeps the sides and widths in the record, so switching it on again
// brings back the same choice.
void CImageOptionsDlg::OnEdgeErase() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  s.edgeErase = Checked(m_hWnd, kEdgeErase) ? 1 : 0;
  EnableEdgeControls(s.edgeErase != 0, s.edgeEraseSides != 0);
}

void CImageOptionsDlg::OnFirstWidth() {
  int sel = Selection(m_hWnd, kFirstWidth);
  if (m_pMainDialog && sel >= 0) m_pMainDialog->LiveSettings().edgeWidth[0] = sel;
}

void CImageOptionsDlg::OnSecondWidth() {
  int sel = Selection(m_hWnd, kSecondWidth);
  if (m_pMainDialog && sel >= 0) m_pMainDialog->LiveSettings().edgeWidth[1] = sel;
}

void CImageOptionsDlg::OnDefaults() {
  if (!m_pMainDialog) return;
  ScanSettings& s = m_pMainDialog->LiveSettings();
  // The whole record is compared, so a change to a setting not on this page also lets the reset
  // run. A second press with nothing changed in between only moves the focus.
  if (std::memcmp(&s, &g_optionsDefaultsSnapshot, sizeof s) != 0) {
    s.sharpness = s.descreen = s.rotation = s.edgeErase = s.autoFit = 0;
    s.edgeEraseSides = 1;
    s.edgeWidth[0] = s.edgeWidth[1] = 3;  // 1.5 mm
    RefreshFromSettings();
    m_pMainDialog->RefreshPreview();
    // Taken after the preview refresh, so the snapshot matches the record as that call leaves it.
    g_optionsDefaultsSnapshot = s;
  }
  ::SetFocus(GetDlgItem(m_defaultsId));
}

// The image type decides which lists are enabled and is not set on this page, so the controls are
// brought up to date each time the page appears.
void CImageOptionsDlg::OnShowWindow(BOOL show, UINT) {
  Default();
  if (show) RefreshFromSettings();
}
