// The About box (product, version, notice, a button to the support page)
// and the banknote notice the main dialog shows when the device refused to
// scan a banknote. Both are modal and change no setting. Windows only.
#pragma once
#include "afxwin.h"

class CAboutDlg : public CDialog {
 public:
  static constexpr UINT IDD = 10146;
  static constexpr const wchar_t* kProductName = L"ORVEX LX 300SC";
  static constexpr const wchar_t* kVersionText = L" 1.011";  // starts with a blank
  static constexpr int kProductFontHeight = 48;              // logical units

  explicit CAboutDlg(CWnd* parent = nullptr) noexcept;

 protected:
  BOOL OnInitDialog() override;
  void OnClickOk() { EndDialog(IDOK); }
  void OnClickWebsite();
  void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_productFont;
  CStatic m_logo;  // an empty area: no picture is loaded into it
};

class CFlashInfomation : public CDialog {
 public:
  static constexpr UINT IDD = 10354;
  static constexpr UINT kPictureId = 10355;

  explicit CFlashInfomation(CWnd* parent = nullptr) noexcept : CDialog(IDD, parent) {}

 protected:
  BOOL OnInitDialog() override;
  void OnClickCancel() { EndDialog(IDCANCEL); }
  void OnClickInformation();
  void OnPaint();
  DECLARE_MESSAGE_MAP()
};
