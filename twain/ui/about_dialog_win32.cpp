/*
 * Fills the two modal dialogs with their texts as they open and answers their buttons. A button
 * either ends its dialog or opens a web page. The banknote notice loads, draws and frees its
 * picture at each paint, so no bitmap is held between paints.
 */
#include "ui/about_dialog.h"

#include "ui/dialog_support.h"
#include "ui/tarpo_dialog.h"

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
  ON_BN_CLICKED(10182, &CAboutDlg::OnClickOk)
  ON_BN_CLICKED(10243, &CAboutDlg::OnClickWebsite)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) noexcept : CDialog(IDD, parent) { AddInterfaceRtlStyles(*this); }

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The common font goes to the children first. The product line gets its own large font
  // afterwards, which the other order would overwrite.
  if (HFONT font = DialogFont()) SetFontOnChildren(font);
  m_logo.m_hWnd = GetDlgItem(10242);
  // Large and bold, 48 high: the dialog is wider than its 250 units to hold it.
  m_productFont.CreateFont(kProductFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
  ::SendDlgItemMessageW(m_hWnd, 10245, WM_SETFONT, reinterpret_cast<WPARAM>(HFONT(m_productFont)), TRUE);
  SetDlgItemText(10245, kProductName);
  SetWindowText((std::wstring(kProductName) + L" TWAIN Driver").c_str());
  SetDlgItemText(10244, UiText(302).c_str());
  // Two blanks end up before the number, since kVersionText brings one of its own.
  SetDlgItemText(10241, (UiText(300) + L" " + kVersionText).c_str());
  SetDlgItemText(10256, UiText(301).c_str());
  SetDlgItemText(10243, UiText(305).c_str());
  SetDlgItemText(10182, UiText(207).c_str());
  return TRUE;
}

void CAboutDlg::OnClickWebsite() { OpenWebAddress(m_hWnd, kSupportPageAddress); }

// CPaintDC validates the window; without it Windows would keep sending WM_PAINT.
void CAboutDlg::OnPaint() { CPaintDC dc(m_hWnd); }

BEGIN_MESSAGE_MAP(CFlashInfomation, CDialog)
  ON_BN_CLICKED(10003, &CFlashInfomation::OnClickCancel)
  ON_BN_CLICKED(10257, &CFlashInfomation::OnClickInformation)
  ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CFlashInfomation::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(UiText(30000).c_str());
  for (auto [control, text] : {std::pair{10258, 30001u}, {10259, 30002u}, {10260, 30003u}, {10257, 30004u},
                               {10003, 208u}}) {
    SetDlgItemText(control, UiText(text).c_str());
  }
  return TRUE;
}

void CFlashInfomation::OnClickInformation() { OpenWebAddress(m_hWnd, kBanknoteInfoAddress); }

void CFlashInfomation::OnPaint() {
  CPaintDC dc(m_hWnd);
  HBITMAP picture = static_cast<HBITMAP>(
      ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kPictureId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!picture) return;
  BITMAP info = {};
  ::GetObjectW(picture, sizeof info, &info);
  RECT client;
  GetClientRect(&client);
  HDC memory = ::CreateCompatibleDC(dc);
  if (memory) {
    // Centred across the client area: 400 wide with a 300 wide picture starts at 50. SRCAND leaves
    // the background as it is where the picture is white. The old bitmap is selected back because
    // a selected one cannot be deleted.
    HGDIOBJ old = ::SelectObject(memory, picture);
    ::BitBlt(dc, (client.right - info.bmWidth) / 2, 10, info.bmWidth, info.bmHeight, memory, 0, 0, SRCAND);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
  }
  ::DeleteObject(picture);
}
