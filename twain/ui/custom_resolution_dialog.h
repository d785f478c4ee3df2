// The dialog in which the user edits the three custom resolutions and
// picks one. The caller sets the feeder flag, the slot and the values and
// takes them back after IDOK (all values at least 75). Windows only.
#pragma once
#include "afxwin.h"

class CCustomResolutionDlg : public CDialog {
 public:
  static constexpr UINT IDD = 10297;
  static constexpr UINT_PTR kFocusTimer = 1680;
  static constexpr int kEditIds[3] = {10233, 10116, 10117};
  static constexpr int kRadioIds[3] = {10111, 10112, 10113};

  explicit CCustomResolutionDlg(CWnd* parent = nullptr) noexcept;

  bool m_feeder = false;  // the feeder as source: at most 600 dpi, else 4800
  int m_slot = 0;         // 0, 1 or 2
  int m_values[3] = {125, 250, 400};

  BOOL PreTranslateMessage(MSG* pMsg) override { return CDialog::PreTranslateMessage(pMsg); }

 protected:
  BOOL OnInitDialog() override;
  void OnClickOk();
  void OnClickCancel() { EndDialog(IDCANCEL); }
  void OnTimer(UINT_PTR id);
  void OnChange1() { OnChangeCustom(0); }
  void OnChange2() { OnChangeCustom(1); }
  void OnChange3() { OnChangeCustom(2); }
  void OnKillFocus1() { OnKillFocusCustom(0); }
  void OnKillFocus2() { OnKillFocusCustom(1); }
  void OnKillFocus3() { OnKillFocusCustom(2); }
  DECLARE_MESSAGE_MAP()

 private:
  int Maximum() const noexcept;
  void OnChangeCustom(int slot);
  void OnKillFocusCustom(int slot);
  void SetNumber(int slot, int value);
  std::string FieldText(int slot);
  void LocalizeTexts();
  void ShowRange();

  bool m_correcting = false;
};
