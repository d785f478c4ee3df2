// The main dialog's side of the settings pages: the live record and the
// operations the pages call after a change. The preview, its processing and
// the favourites, custom resolution and port dialogs answer here as far as
// they exist.
#include "core/ds_services.h"
#include "ui/settings_files.h"
#include "ui/tarpo_dialog.h"

void CTarpoDialog::RefreshPreview() {
  m_previewProcessing = true;
  ReprocessPreview();
  m_previewProcessing = false;
}

int CTarpoDialog::ReprocessPreview() { return -1; }  // no preview image yet

void CTarpoDialog::UpdateSizeInfo() {}

void CTarpoDialog::UpdatePreviewArea() {}

void CTarpoDialog::ApplyUnits() {}

void CTarpoDialog::SaveMainSettings() {
  CSettingsFiles(SystemSettingsStore(), DsPlatform().Registry()).SaveMainSettings(&m_settings, g_customScanArea);
}

const int32_t* CTarpoDialog::PreviewHistogram(int) { return nullptr; }

bool CTarpoDialog::RunCustomResolutionDialog(int32_t*, int*, bool) { return false; }

bool CTarpoDialog::RunPortDialog() { return false; }

bool CTarpoDialog::RunFavoritesDialog(std::wstring*) { return false; }

std::vector<FavoriteEntry> CTarpoDialog::LoadFavorites() { return {}; }
