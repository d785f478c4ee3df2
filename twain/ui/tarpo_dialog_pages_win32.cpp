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
#include "ui/scan_area.h"
#include "ui/settings_files.h"
#include "ui/settings_pages.h"
#include "ui/tarpo_dialog.h"
#include "ui/tone_curves.h"

void CTarpoDialog::RefreshPreview() {
  m_previewProcessing = true;
  const int32_t pixels = m_device.PreviewPixels(), lines = m_device.PreviewLines();
  if (pixels > 0 && lines > 0 && ReprocessPreview() == 0 && m_preview.m_hWnd) {
    CImage& processed = m_device.ProcessedPreview();
    m_preview.SetImage(&processed);
    m_preview.InvalidateLines(0, lines, lines);
    // The histograms take rows of red, green, blue without padding.
    std::vector<uint8_t> rgb(static_cast<size_t>(pixels) * 3 * static_cast<size_t>(lines));
    const uint64_t stride = processed.LineBytes();
    if (stride >= static_cast<uint64_t>(pixels) * 3) {
      for (int32_t y = 0; y < lines; ++y) {
        std::memcpy(&rgb[static_cast<size_t>(y) * pixels * 3], processed.GetBits() + y * stride, static_cast<size_t>(pixels) * 3);
      }
      m_preview.ComputeRedHistogram(rgb.data(), pixels, lines);
      m_preview.ComputeGreenHistogram(rgb.data(), pixels, lines);
      m_preview.ComputeBlueHistogram(rgb.data(), pixels, lines);
      m_preview.ComputeGreyHistogram(rgb.data(), pixels, lines);
    }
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

bool CTarpoDialog::RunPortDialog() {
  CPortSettingDlg dialog(&m_settings, nullptr);
  return dialog.DoModal() == IDOK;
}

bool CTarpoDialog::RunFavoritesDialog(std::wstring* name) {
  CFavoriteDlg dialog(&m_settings, nullptr);
  dialog.m_units = m_unitsIndex;
  dialog.m_currentFavorite = *name;
  const bool ok = dialog.DoModal() == IDOK;
  *name = dialog.m_currentFavorite;
  return ok;
}

std::vector<FavoriteEntry> CTarpoDialog::LoadFavorites() {
  std::vector<FavoriteEntry> entries;
  for (const Favorite& f : LoadFavoritesFile(SystemSettingsStore(), kMaxFavoritesRead).favorites) {
    entries.push_back({std::wstring(f.name.begin(), f.name.end()), f.settings});
  }
  return entries;
}
