// The main dialog's side of the settings pages: the live record and the
// operations the pages call after a change. The preview is processed again
// from its raw image whenever a setting that shows in it has changed.
#include <cstring>
#include <vector>

#include "core/ds_services.h"
#include "ui/custom_resolution_dialog.h"
#include "ui/favorite_dialog.h"
#include "ui/favorites.h"
#include "ui/main_layout.h"
#include "ui/port_setting_dialog.h"
#include "scan/scan_area.h"
#include "scan/settings_files.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"
#include "scan/tone_curves.h"

// The device operations keep the preview images and their last-processed
// settings; PreviewReprocessed (device_ops_win32.cpp) redraws.
void CTarpoDialog::RefreshPreview() {
  m_previewProcessing = true;
  m_device.RefreshPreview();
  m_previewProcessing = false;
}

int CTarpoDialog::ReprocessPreview() { return m_device.ReprocessPreview(); }

void CTarpoDialog::UpdatePreviewArea() {
  if (!m_preview.m_hWnd) return;
  const int source = m_settings.scanSource == kSourceFeeder ? kSourceFeeder : kSourceGlass;
  AreaInches a = PaperArea(source, m_settings.scanSizeIndex, g_customScanArea);
  if (a.width <= 0 || a.height <= 0) a = AreaInches{0, 0, CAreaMarquee::kPageWidth, CAreaMarquee::kGlassHeight};
  const float area[4] = {a.left, a.top, a.width, a.height};
  m_preview.SetScanArea(source, m_settings.scanSizeIndex, area);
}

void CTarpoDialog::ApplyUnits() {
  if (m_preview.m_hWnd) m_preview.SetRulerUnit(m_unitsIndex, GetResolutionDpi());
}

void CTarpoDialog::InvalidateHistogramView() {
  if (m_pQuality && m_pQuality->m_hWnd) m_pQuality->View().Redraw();
}

void CTarpoDialog::SaveMainSettings() {
  CSettingsFiles(SystemSettingsStore(), DsPlatform().Registry()).SaveMainSettings(&m_settings, g_customScanArea);
}

const int32_t* CTarpoDialog::PreviewHistogram(int channel) {
  if (!m_preview.m_hWnd) return nullptr;
  switch (channel) {
    case 1: return m_preview.GetRedHistogram();
    case 2: return m_preview.GetGreenHistogram();
    case 3: return m_preview.GetBlueHistogram();
    default: return m_preview.GetGreyHistogram();
  }
}

bool CTarpoDialog::RunCustomResolutionDialog(int32_t values[3], int* slot, bool feeder) {
  CCustomResolutionDlg dialog(this);
  dialog.m_feeder = feeder;
  dialog.m_slot = *slot;
  for (int k = 0; k < 3; ++k) dialog.m_values[k] = values[k];
  if (dialog.DoModal() != IDOK) return false;
  for (int k = 0; k < 3; ++k) values[k] = dialog.m_values[k];
  *slot = dialog.m_slot;
  return true;
}

template <class Dialog>
INT_PTR CTarpoDialog::RunUnownedDialog(Dialog& dialog, bool* alive) {
  CWndLiveness self(this);
  m_endUnownedDialog = [&dialog] {
    dialog.DropSettings();
    if (dialog.m_hWnd) dialog.DestroyWindow();
  };
  const INT_PTR result = dialog.DoModal();
  *alive = self.Alive();
  if (*alive) m_endUnownedDialog = nullptr;
  return *alive ? result : IDCANCEL;
}

// Both dialogs are made without a parent, as they always were; they end
// with this dialog (OnDestroy).
bool CTarpoDialog::RunPortDialog() {
  CPortSettingDlg dialog(&m_settings, nullptr);
  bool alive = false;
  return RunUnownedDialog(dialog, &alive) == IDOK;
}

bool CTarpoDialog::RunFavoritesDialog(std::wstring* name) {
  CFavoriteDlg dialog(&m_settings, nullptr);
  dialog.m_units = m_unitsIndex;
  dialog.m_currentFavorite = *name;
  bool alive = false;
  const bool ok = RunUnownedDialog(dialog, &alive) == IDOK;
  if (alive) *name = dialog.m_currentFavorite;
  return ok;
}

std::vector<FavoriteEntry> CTarpoDialog::LoadFavorites() {
  std::vector<FavoriteEntry> entries;
  for (const Favorite& f : LoadFavoritesFile(SystemSettingsStore(), kMaxFavoritesRead).favorites) {
    entries.push_back({std::wstring(f.name.begin(), f.name.end()), f.settings});
  }
  return entries;
}
