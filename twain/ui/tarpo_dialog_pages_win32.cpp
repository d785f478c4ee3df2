// The main dialog's side of the settings pages: the live record and the
// operations the pages call after a change. The preview is processed again
// from its raw image whenever a setting that shows in it has changed.
#include <cstring>

#include "core/ds_services.h"
#include "ui/main_layout.h"
#include "ui/settings_files.h"
#include "ui/tarpo_dialog.h"
#include "ui/tone_curves.h"

void CTarpoDialog::RefreshPreview() {
  m_previewProcessing = true;
  if (m_device.PreviewPixels() > 0 && m_device.PreviewLines() > 0 && ReprocessPreview() == 0) {
    if (HWND preview = GetDlgItem(ui_layout::kPreview)) ::InvalidateRect(preview, nullptr, FALSE);
  }
  m_previewProcessing = false;
}

int CTarpoDialog::ReprocessPreview() {
  CImage& raw = m_device.RawPreview();
  CImage& processed = m_device.ProcessedPreview();
  const int32_t pixels = m_device.PreviewPixels(), lines = m_device.PreviewLines();
  if (!raw.GetBits() || !processed.GetBits() || pixels <= 0 || lines <= 0) return -1;
  LastProcessedCache& cache = m_device.ProcessedCache();
  if (cache.Matches(m_settings)) return -1;
  const uint64_t bytes = raw.LineBytes() * static_cast<uint64_t>(lines);
  if (processed.LineBytes() != raw.LineBytes() || processed.GetHeight() < static_cast<uint32_t>(lines)) return -1;
  std::memcpy(processed.GetBits(), raw.GetBits(), bytes);
  ColourJobSettings job;
  job.bytesPerPixelCode = 2;
  job.imageType = m_settings.imageType;
  job.threshold = m_settings.threshold;
  job.create = true;
  job.end = true;
  if (m_settings.imageType != 0) {
    ColourCurveRecord rgb, perChannel;
    BuildPreviewCurveBlocks(m_settings, &rgb, &perChannel);
    job.sharpness = m_settings.sharpness;
    job.descreen = m_settings.descreen;
    job.gamma = m_settings.levels[0][kLevelGamma];
    m_korax.RunColorJob(processed.GetBits(), pixels, lines, job, rgb, perChannel, m_settings.useSRGB != 0);
  } else {
    job.gamma = 1.0f;
    m_korax.RunAdjustJob(processed.GetBits(), pixels, lines, job);
  }
  cache.Store(m_settings);
  return 0;
}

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
