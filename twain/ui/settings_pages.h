// The three pages of the settings sheet: Basic Scanning (image type,
// resolution, scan size, port, favourites), Image Quality (tone levels per
// channel with the histogram view, or the black-and-white threshold, and
// sRGB) and Image Options (sharpness, descreen, rotation, edge erase). Each
// writes an accepted choice straight into the live record of its host and
// tells the host what to bring up to date. Windows only.
#pragma once
#include <string>
#include <vector>

#include <memory>

#include "core/mem_canvas_win32.h"
#include "ui/level_marker.h"
#include "ui/level_view.h"
#include "scan/scan_area.h"
#include "ui/settings_sheet.h"

// ---- Basic Scanning --------------------------------------------------------

class CBasicScanningDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10258;
  static constexpr UINT_PTR kTimerWatch = 30009;  // 300 ms
  static constexpr int kMaxFavorites = 19;
  explicit CBasicScanningDlg(CPageHost* mainDialog) noexcept;

  void RefreshFromSettings() override { RefreshFromSettings(false); }
  void RefreshFromSettings(bool snapshot);
  // Selects the size item of `slot` and nothing else.
  void SelectScanSize(int32_t slot);
  // Entries 9-11 of the resolution list into the record.
  void CopyCustomResolutionsOut();
  int SelectedFavorite() const noexcept { return m_selectedFavorite; }
  // The "Current Setting" watch, as the timer runs it.
  void WatchForChanges();

  // A remembered network device: the record's three port texts.
  struct PortTexts {
    char name[kPortTextSize] = {};
    char name2[kPortTextSize] = {};
    char address[kPortTextSize] = {};
  };
  const PortTexts& Device(int i) const noexcept { return m_devices[i]; }

 protected:
  void InitPage() override;
  void OnDefaults() override;
  bool RunButtonCommand(int id) override;
  void OnImageTypeChange();
  void OnResolutionChange();
  void OnScanSizeChange();
  void OnPortChange();
  void OnFavoriteChange();
  void OnPortButton();
  void OnFavoritesButton();
  void OnTimer(UINT_PTR id);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  void RefreshResolutionList();
  void RefreshSizeList();
  void RefreshPortList();
  int RebuildFavoriteList(const std::wstring& name);
  std::wstring FitTextToList(const std::wstring& text);
  std::wstring PortText(const char* text);
  static void CopyPortOut(const ScanSettings& record, PortTexts* device);
  std::wstring ListText(int id, int item);

  bool m_timerStarted = false;
  int m_selectedFavorite = 0;
  std::vector<FavoriteEntry> m_favorites;
  ScanSettings m_snapshot = {};
  PortTexts m_devices[2];  // port-list items 1 and 2
  int32_t m_sizeListSource = -1;
};

// ---- Image Quality ---------------------------------------------------------

class CImageQualityDlg;

// The histogram of the preview for the channel shown, the tone curve and
// the six markers (or the threshold step); a press on a marker drags it.
class CImageQualityStatic : public CStatic, public LevelMarkerView {
 public:
  CImageQualityStatic() = default;
  void InitView(CImageQualityDlg* page);
  void SetMarkerValue(int index, double value);
  void Redraw() { ::InvalidateRect(m_hWnd, nullptr, FALSE); }
  bool Dragging() const noexcept { return m_dragging; }
  const level_view::LevelGeometry& Geometry() const noexcept { return m_geometry; }

  // LevelMarkerView
  HWND MarkerWindow() const override { return m_hWnd; }
  void OnMarkerMoved(int index, float centreX, float centreY) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
  // The markers' places and limits after the geometry changed.
  void SyncMarkers();

  CImageQualityDlg* m_page = nullptr;
  CMemCanvas m_canvas;
  bool m_hasCanvas = false;
  level_view::LevelGeometry m_geometry;
  std::unique_ptr<LevelMarker> m_markers[level_view::kValueCount];
  bool m_dragging = false;
};

// The grey ramp under the threshold slider: white at the left, black at the
// right.
class CThresholdImageStatic : public CStatic {
 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CImageQualityDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10259;
  // Page re-renders skipped after the sheet brings the page to the front.
  static constexpr int kActivationSuppress = 13;
  explicit CImageQualityDlg(CPageHost* mainDialog) noexcept : CSettingsPage(IDD, 10151, mainDialog) {}

  void RefreshFromSettings() override;
  // Shows a value in its edit and stores it. The edit's change notification
  // runs inside and may show a warning, in which the application can
  // disable or close the source: false when the page went with it, and
  // then nothing of the page may be touched.
  bool SetLevelValue(int index, double value);
  int GetImageType() const;
  CPageHost* MainDialog() const noexcept { return m_pMainDialog; }
  CImageQualityStatic& View() noexcept { return m_view; }
  int RefreshSuppressCount() const noexcept { return m_refreshSuppress; }

 protected:
  void InitPage() override;
  // Binds the histogram view and the colour strip to their controls.
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDefaults() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnChannelChange();
  void OnIntegerChange(int edit);
  void OnIntegerKillFocus(int edit);
  void OnGammaChange();
  void OnGammaKillFocus();
  void OnThresholdChange();
  void OnSrgbClicked();
  void OnShowWindow(BOOL show, UINT status);
  void OnHScroll(UINT code, UINT pos, HWND bar);
  DECLARE_MESSAGE_MAP()

 private:
  void ResetQualitySettings();
  void ShowControlsForImageType();
  void Rerender();
  // The range warning, owned by the page; false when the page was
  // destroyed while the box was up (the application disabled the source).
  bool ShowWarning(UINT textId);
  // The record pushed into the controls; false when the page went meanwhile
  // (a warning of an edit's change notification, as SetLevelValue).
  bool Refresh();
  // SetDlgItemText for an edit whose change notification may warn; false
  // when the page went meanwhile.
  bool SetEditText(int id, const std::wstring& text);
  void FocusAndSelect(int id, int end);
  std::wstring EditText(int id) const;
  float* ChannelLevels(int channel);

  CImageQualityStatic m_view;
  CThresholdImageStatic m_strip;
  int m_refreshSuppress = 0;
  bool m_gammaWarningOpen = false;
  bool m_channelRefresh = false;
};

// ---- Image Options ---------------------------------------------------------

class CImageOptionsDlg : public CSettingsPage {
 public:
  static constexpr UINT IDD = 10260;
  explicit CImageOptionsDlg(CPageHost* mainDialog) noexcept : CSettingsPage(IDD, 10151, mainDialog) {}
  void RefreshFromSettings() override;

 protected:
  void InitPage() override;
  void OnDefaults() override;
  void OnSharpnessChange() { OnPreviewListChange(10148); }
  void OnDescreenChange() { OnPreviewListChange(10027); }
  void OnRotationChange() { OnPreviewListChange(10237); }
  void OnTopOnly();
  void OnTopAndBottom();
  void OnAutoFit();
  void OnEdgeErase();
  void OnFirstWidth();
  void OnSecondWidth();
  void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()

 private:
  void OnPreviewListChange(int id);
  void EnableEdgeControls(bool on, bool topOnly);
};

// The whole records the two Defaults buttons compare against.
extern ScanSettings g_qualityDefaultsSnapshot;
extern ScanSettings g_optionsDefaultsSnapshot;
