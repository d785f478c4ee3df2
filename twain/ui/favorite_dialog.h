// The favourites dialog: the user saves the live settings under a name,
// renames and deletes favourites, sees a summary of each and applies one.
// Entry 0 of the list is the live settings; the others come from the
// favourites file, which every save, rename and deletion rewrites.
// Windows only.
#pragma once
#include <string>
#include <vector>

#include "afxwin.h"
#include "core/scan_settings.h"
#include "ui/favorites.h"

class CSettingsStore;

// A list box that keeps its horizontal extent as wide as its widest text.
class CHSListBox : public CListBox {
 public:
  using CListBox::CListBox;
  int AddString(const wchar_t* text);
  int DeleteString(int index);
  void ResetContent();
  std::wstring GetText(int index) const;
  int WidestTextWidth() const noexcept { return m_widest; }

 private:
  int TextWidth(const wchar_t* text) const;
  int m_widest = 0;
};

class CFavoriteDlg : public CDialog {
 public:
  static constexpr UINT IDD = 10265;
  static constexpr int kList = 10153, kNameEdit = 10115, kNameLabel = 10252;
  static constexpr int kDelete = 3, kSaveRename = 4, kApply = 10152, kCloseButton = 10141;
  static constexpr int kMaxEntries = kMaxFavorites + 1;

  // `live` stays the caller's; `store` holds the favourites file (the
  // settings folder when null).
  explicit CFavoriteDlg(ScanSettings* live, CWnd* parent = nullptr, CSettingsStore* store = nullptr) noexcept;

  int m_units = 0;                 // 0 inches, 1 millimetres, 2 pixels
  std::wstring m_currentFavorite;  // in: the name in use; out: the applied one

  // The caller's record is going away: nothing reads or writes it from now on.
  void DropSettings() noexcept { m_live = nullptr; }
  int EntryCount() const noexcept { return static_cast<int>(m_favorites.size()) + 1; }
  const std::vector<Favorite>& Favorites() const noexcept { return m_favorites; }
  int SelectedIndex() const noexcept { return m_selected; }
  CHSListBox& List() noexcept { return m_list; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnApply();
  void OnClose() { EndDialog(IDCANCEL); }
  void OnDelete();
  void OnSaveOrRename();
  void OnSelChangeList() { UpdateControls(); }
  void OnChangeName();
  void OnSetFocusName();
  DECLARE_MESSAGE_MAP()

 private:
  void LoadFavorites();
  void SaveFavorites();
  void RefillList();
  void UpdateControls();
  void ShowSummary(int entry, bool show);
  void ShowImageTypeRows(int imageType);
  void LocalizeTexts();
  std::wstring EntryName(int entry) const;
  const ScanSettings& EntryRecord(int entry) const;
  void EnableNameControls(bool enable);

  ScanSettings* m_live;
  CSettingsStore* m_store;
  std::vector<Favorite> m_favorites;  // entries 1 and up
  CHSListBox m_list;
  int m_selected = 0;
  std::wstring m_nameScratch;
};
