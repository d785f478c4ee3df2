// What the settings pages ask of the window that holds them (the main
// scanning dialog): its live settings record, and the operations that bring
// the preview, the rulers, the size information, the title and the stored
// settings up to date after a page has changed the record. Tests put their
// own host behind the pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/scan_settings.h"

struct FavoriteEntry {
  std::wstring name;
  ScanSettings record;
};

class CPageHost {
 public:
  virtual ~CPageHost() = default;
  virtual ScanSettings& LiveSettings() = 0;
  // Pushes the record into the pages; with reload, the defaults and the
  // stored port first. False when the dialog went meanwhile: a page's edit
  // can show a warning for a value of the record, and the application may
  // disable or close the source inside it; nothing of the dialog or its
  // pages may be touched then.
  virtual bool ApplySettings(bool reload) = 0;
  virtual void RefreshPreview() = 0;
  virtual int ReprocessPreview() = 0;
  virtual void UpdateSizeInfo() = 0;
  virtual void UpdatePreviewArea() = 0;
  virtual void ApplyUnits() = 0;
  virtual void SaveMainSettings() = 0;
  virtual void UpdateTitle() = 0;
  virtual void EnableDialog(bool enable) = 0;
  virtual void EnablePreviewButton(bool enable) = 0;
  // The preview's histogram of a channel (0 grey, 1 red, 2 green, 3 blue):
  // 256 counts, or null before there is a preview.
  virtual const int32_t* PreviewHistogram(int channel) = 0;
  // 0 inches, 1 millimetres, 2 pixels.
  virtual int UnitsIndex() = 0;

  // The dialogs the Basic Scanning page opens. Each answers true for OK.
  // Custom resolutions: `values` the three custom entries, `slot` the one
  // to show first; on OK both hold the user's choice.
  virtual bool RunCustomResolutionDialog(int32_t values[3], int* slot, bool feeder) = 0;
  virtual bool RunPortDialog() = 0;
  // `name` in: the favourite shown; out: the favourite current when the
  // dialog ended.
  virtual bool RunFavoritesDialog(std::wstring* name) = 0;
  // The favourites file's entries (at most 19).
  virtual std::vector<FavoriteEntry> LoadFavorites() = 0;
};
