/*
 * Fills three edits and their radio buttons from the caller's slot and values, then corrects the
 * edits as the user types or leaves them. Setting an edit's text sends EN_CHANGE back before the
 * call returns, so m_correcting is raised around SetNumber to keep OnChangeCustom from answering
 * its own change. Edited numbers stay in the controls until OnClickOk has accepted all three.
 */
#include "ui/custom_resolution_dialog.h"

#include <string>

#include "core/ds_services.h"
#include "ui/custom_resolution.h"
#include "ui/dialog_support.h"
#include "scan/scan_area.h"
#include "ui/tarpo_dialog.h"

BEGIN_MESSAGE_MAP(CCustomResolutionDlg, CDialog)
  ON_BN_CLICKED(IDOK, &CCustomResolutionDlg::OnClickOk)
  ON_BN_CLICKED(IDCANCEL, &CCustomResolutionDlg::OnClickCancel)
  ON_WM_TIMER()
  ON_EN_CHANGE(10233, &CCustomResolutionDlg::OnChange1)
  ON_EN_CHANGE(10116, &CCustomResolutionDlg::OnChange2)
  ON_EN_CHANGE(10117, &CCustomResolutionDlg::OnChange3)
  ON_EN_KILLFOCUS(10233, &CCustomResolutionDlg::OnKillFocus1)
  ON_EN_KILLFOCUS(10116, &CCustomResolutionDlg::OnKillFocus2)
  ON_EN_KILLFOCUS(10117, &CCustomResolutionDlg::OnKillFocus3)
END_MESSAGE_MAP()

int CCustomResolutionDlg::Maximum() const noexcept {
  return LimitsOfSource(m_feeder ? kSourceFeeder : kSourceGlass).maximumDpi;
}

CCustomResolutionDlg::CCustomResolutionDlg(CWnd* parent) noexcept : CDialog(IDD, parent) {
  AddInterfaceRtlStyles(*this);
}

BOOL CCustomResolutionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HFONT font = DialogFont()) SetFontOnChildren(font);
  KeepValueEditsLeftToRight(m_hWnd);
  LocalizeTexts();
  ShowRange();
  m_correcting = true;  // the values as given, without corrections
  for (int i = 0; i < 3; ++i) SetNumber(i, m_values[i]);
  m_correcting = false;
  // An out-of-range slot checks the first button; m_slot itself follows later, from the checked
  // button.
  int slot = m_slot >= 0 && m_slot < 3 ? m_slot : 0;
  ::CheckRadioButton(m_hWnd, kRadioIds[0], kRadioIds[2], kRadioIds[slot]);
  // Three digits hold the feeder's 600, four the 4800. The limit binds typing only, not text set
  // by SetNumber.
  for (int id : kEditIds) CEdit(GetDlgItem(id)).SetLimitText(m_feeder ? 3 : 4);
  // Returning TRUE lets the dialog manager place the focus after this method, so the move to the
  // checked button waits for a timer message.
  SetTimer(kFocusTimer, 10);
  return TRUE;
}

void CCustomResolutionDlg::LocalizeTexts() {
  SetWindowText(UiText(192).c_str());
  std::wstring custom = UiText(191);
  const wchar_t* suffixes[3] = {L"&1", L"&2", L"&3"};
  for (int i = 0; i < 3; ++i) SetDlgItemText(kRadioIds[i], (custom + suffixes[i]).c_str());
  SetDlgItemText(IDOK, UiText(207).c_str());
  SetDlgItemText(IDCANCEL, UiText(35).c_str());
}

void CCustomResolutionDlg::ShowRange() {
  std::wstring dpi = L" " + UiText(29);
  SetDlgItemText(10234, (std::to_wstring(kMinCustomResolution) + dpi).c_str());
  SetDlgItemText(10235, (std::to_wstring(Maximum()) + dpi).c_str());
}

void CCustomResolutionDlg::SetNumber(int slot, int value) {
  SetDlgItemText(kEditIds[slot], std::to_wstring(value).c_str());
}

std::string CCustomResolutionDlg::FieldText(int slot) {
  return DsPlatform().ToAnsi(ControlText(GetDlgItem(kEditIds[slot])));
}

void CCustomResolutionDlg::OnTimer(UINT_PTR id) {
  if (id == kFocusTimer) {
    // One shot: a repeating timer would keep pulling the focus out of the edits.
    KillTimer(kFocusTimer);
    for (int i = 0; i < 3; ++i) {
      if (::IsDlgButtonChecked(m_hWnd, kRadioIds[i]) == BST_CHECKED) {
        ::SetFocus(GetDlgItem(kRadioIds[i]));
        m_slot = i;
        break;
      }
    }
  }
  Default();
}

void CCustomResolutionDlg::OnChangeCustom(int slot) {
  if (m_correcting) return;  // our own correction's notification
  int value = 0;
  if (!CustomFieldNumber(FieldText(slot), &value)) return;
  bool changed = false;
  // With a maximum of 600, typing 601 shows 600, while 7 stays because it may be the start of 75.
  int shown = CorrectTypedResolution(value, Maximum(), &changed);
  if (!changed) return;
  m_correcting = true;
  SetNumber(slot, shown);
  m_correcting = false;
}

void CCustomResolutionDlg::OnKillFocusCustom(int slot) {
  int shown = ResolutionOnLeave(FieldText(slot), slot);
  if (shown < 0) return;
  m_correcting = true;
  SetNumber(slot, shown);
  m_correcting = false;
}

void CCustomResolutionDlg::OnClickOk() {
  for (int i = 0; i < 3; ++i) {
    if (::IsDlgButtonChecked(m_hWnd, kRadioIds[i]) == BST_CHECKED) m_slot = i;
  }
  int values[3];
  for (int i = 0; i < 3; ++i) {
    int value = 0;
    // Enter can bring the user here with the focus still in an edit, so OnKillFocusCustom may not
    // have raised a low number yet.
    if (!CustomFieldNumber(FieldText(i), &value) || value < kMinCustomResolution) {
      // Corrected in place; the dialog stays open for another look.
      m_correcting = true;
      SetNumber(i, kMinCustomResolution);
      m_correcting = false;
      return;
    }
    values[i] = value;
  }
  // Copied only after every field passed: with 300, 50 and 400 the second turns to 75 and m_values
  // keeps its old contents.
  for (int i = 0; i < 3; ++i) m_values[i] = values[i];
  EndDialog(IDOK);
}
