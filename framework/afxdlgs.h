// Property sheets and their pages. A page owns its PROPSHEETPAGE, whose
// lParam points back at the page: the page's procedure finds its object
// there on WM_INITDIALOG. A sheet made with Create is modeless; made with a
// child style it sits inside another window without OK, Cancel or Apply.
#pragma once
#include "afxwin.h"

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0) noexcept;
  ~CPropertyPage() override = default;

  // The page's PROPSHEETPAGE, its template found (false when there is none).
  bool PreparePage() noexcept;
  const PROPSHEETPAGEW& GetPSP() const noexcept { return m_psp; }

 protected:
  PROPSHEETPAGEW m_psp;
  friend INT_PTR CALLBACK AfxPropPageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};

INT_PTR CALLBACK AfxPropPageProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  explicit CPropertySheet(LPCWSTR pszCaption = nullptr, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override = default;

  // Adds a page before Create; a page without a template is not added.
  BOOL AddPage(CPropertyPage* page);
  int GetPageCount() const noexcept { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const noexcept;
  // Makes the sheet modeless under `pParentWnd` with `dwStyle` and
  // `dwExStyle` in place of the template's styles: a child style makes it
  // a part of its parent. The standard buttons are hidden.
  virtual BOOL Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle);
  virtual BOOL OnInitDialog();

  // The shown page (its window made on first activation); FALSE if none.
  BOOL SetActivePage(int index) noexcept;
  BOOL SetActivePage(CPropertyPage* page) noexcept;
  CPropertyPage* GetActivePage() const noexcept;
  int GetActiveIndex() const noexcept;
  HWND GetTabControl() const noexcept;

 protected:
  DECLARE_MESSAGE_MAP()
  CStringW m_strCaption;
  CWnd* m_pParentWnd;
  UINT m_nStartPage;
  DWORD m_createStyle = 0;
  DWORD m_createExStyle = 0;
  std::vector<CPropertyPage*> m_pages;
  friend int CALLBACK AfxPropSheetCallback(HWND hWnd, UINT message, LPARAM lParam);
};
