// The main scanning dialog: a modeless dialog inside the host application,
// fed by the host's message loop through MSG_PROCESSEVENT. It holds the
// settings sheet and its pages, the buttons, the preview area's controls,
// and binds the device monitor and the colour library while it lives.
// Windows only.
#pragma once
#include <functional>
#include <string>

#include "afxdlgs.h"
#include "core/korax_dll.h"
#include "core/ui_factory.h"
#include "scan/device_ops.h"
#include "ui/page_host.h"
#include "ui/preview_static.h"
#include "ui/scan_progress.h"
#include "ui/size_info_static.h"
#include "ui/skin_button.h"

class CSettingsSheet;
class CBasicScanningDlg;
class CImageQualityDlg;
class CImageOptionsDlg;

class CTarpoDialog : public CDialog, public CMainDialogLink, public CDeviceOpsHost, public PreviewOwner, public CPageHost {
 public:
  static constexpr UINT IDD = 10257;
  static constexpr UINT_PTR kTimerAboutReady = 30002;  // 200 ms
  static constexpr UINT_PTR kTimerDropTopMost = 30003;  // 100 ms
  static constexpr UINT_PTR kTimerClose = 30006;        // 1000 ms

  CTarpoDialog();
  ~CTarpoDialog() override;

  // Makes the window modeless under the host's window (null: none).
  BOOL CreateUnder(HWND parent) noexcept;
  // The host's message: true when the dialog took it (IsDialogMessage).
  // The dialog may be deleted by what the message runs: nothing of it is
  // touched afterwards unless it still lives.
  static bool ProcessHostMessage(CTarpoDialog* dialog, MSG* msg) noexcept;

  // What the core asks of the dialog.
  void ClearBusy() override { m_device.SetBusy(false); }
  void ShowProgress() override { m_process.ShowProgress(); }
  int ShowTransferProgress() override { return m_process.SetProgress(CurrentTransfer().ProgressPercent()); }
  void CloseProgress() override { m_process.CloseProgress(); }
  void Activate() override;
  int GetScanSource() override { return m_settings.scanSource == kSourceFeeder ? kScanSourceFeeder : kScanSourceGlass; }
  // Tells the user of a failed device step (nothing for status 0 unless
  // the operation is 5); the banknote notice for status -10.
  void ShowDeviceError(int operation, int status) override;
  // The final scan's set-up (see CDeviceOperations::SetupDeviceForScan).
  int SetupDeviceForScan(bool programDevice) override;
  int GetResolutionDpi() override;
  int GetImageType() override { return m_settings.imageType; }
  int GetRotation() override { return m_settings.rotation; }
  void MarkCloseOnActivation() override { m_closeOnActivation = true; }
  void SetTopMostForHost(bool on) override;
  int ScanWithoutUI() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;

  // Device operations: locate, open and lock (busy stays set on success).
  bool OpenDevice();
  // Whitens the erased margins of output line `index` of the final scan.
  void EraseLineEdges(uint8_t* line, uint32_t lineBytes, uint32_t index) override;
  // The scan job as the image transfers see it.
  void ClearActivationMarks() override { m_closeOnActivation = false; }
  // Unlocks and closes the device unless that was done for this job.
  void ReleaseDevice() { m_device.ReleaseDevice(); }
  CDeviceOperations& DeviceOperations() noexcept { return m_device; }
  ScanSettings& Settings() noexcept { return m_settings; }
  // The scan area of the live record, inches.
  ScanRect GetScanArea() const;
  bool Busy() const noexcept { return m_device.Busy(); }
  CKORAXDll& ColourLibrary() noexcept { return m_korax; }
  // The scan progress controller the transfer drives.
  CProcess& Progress() noexcept { return m_process; }

  // CDeviceOpsHost
  void SendCloseRequest() override;
  void BeginWarmUp() override;
  WarmUpWait WaitWarmUp(uint32_t ms) override;
  void EndWarmUp() override;
  void PreviewStarted(CImage& processed, int32_t lines) override;
  void RunColourJob(uint8_t* bits, int32_t pixels, int32_t count, const ColourJobSettings& job,
                    const ColourCurveRecord& rgb, const ColourCurveRecord& perChannel, bool srgb) override;
  bool PreviewStarting() override;
  bool PreviewLinesReady(int32_t from, int32_t to, int32_t lines) override;
  void PreviewFinished() override;
  void RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& job) override;
  void PreviewReprocessed(int32_t lines) override;
  void EnableDialog(bool enable) override;
  int32_t CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* shadow, const int32_t* highlight,
                         const int32_t* minimum, const int32_t* maximum, RgbCurveTable* table) override;

  bool ApplySettings(bool reload) override;
  // The negotiated pixel type (bit depth) and feeder choice into the record.
  void ApplyNegotiatedSettings(int32_t bitDepth, int32_t feeder);
  void UpdateTitle() override;
  void EnableZoomButtons(bool zoomIn, bool zoomOut) override;
  void EnablePreviewButton(bool enable) override;

  // What the settings pages ask of the dialog (tarpo_dialog_pages_win32.cpp).
  ScanSettings& LiveSettings() override { return m_settings; }
  void RefreshPreview() override;
  int ReprocessPreview() override;
  // The preview's side: the size bar (also the pages'), the custom area
  // drawn on the preview, the histogram view after new histograms.
  void UpdateSizeInfo() override;
  void UseCustomAreaFromPreview() override;
  void InvalidateHistogramView() override;
  void UpdatePreviewArea() override;
  void ApplyUnits() override;
  void SaveMainSettings() override;
  const int32_t* PreviewHistogram(int channel) override;
  int UnitsIndex() override { return m_unitsIndex; }
  bool RunCustomResolutionDialog(int32_t values[3], int* slot, bool feeder) override;
  bool RunPortDialog() override;
  bool RunFavoritesDialog(std::wstring* name) override;
  std::vector<FavoriteEntry> LoadFavorites() override;
  void RequestClose();

  CSettingsSheet* Sheet() const noexcept { return m_pSheet; }
  CBasicScanningDlg* BasicPage() const noexcept { return m_pBasic; }
  CImageQualityDlg* QualityPage() const noexcept { return m_pQuality; }
  CImageOptionsDlg* OptionsPage() const noexcept { return m_pOptions; }
  int PreviewTool() const noexcept { return m_previewTool; }
  CPreviewStatic& Preview() noexcept { return m_preview; }
  CSizeInfoStatic& SizeInfo() noexcept { return m_sizeInfo; }
  CxSkinButton& ToolButton(int tool) noexcept { return m_toolButtons[tool]; }
  int PaperSlot() const noexcept { return m_settings.scanSizeIndex; }
  bool AboutReady() const noexcept { return m_aboutReady; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  // The close request: the window's close (WM_CLOSE, then its default
  // handling), the Close button (the request alone) and Escape (OnCancel:
  // the request, then the base cancel).
  void OnClose();
  void OnCloseButton();
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  void OnActivate(UINT state, HWND other, BOOL minimized);
  void OnHScroll(UINT code, UINT pos, HWND bar);
  void OnVScroll(UINT code, UINT pos, HWND bar);
  void OnAbout();
  void OnHelp();
  void OnPreview();
  // The Scan button (scan_flow_win32.cpp).
  void OnScan() { StartScanJob(); }
  // The scan flow: true when the application was told a transfer is ready.
  bool StartScanJob();
  void OnToolMarquee() { SelectTool(0); }
  void OnToolZoomIn() { SelectTool(1); }
  void OnToolZoomOut() { SelectTool(2); }
  // The units combo's choice: the rulers and the size bar follow.
  void OnUnitsChange();
  LRESULT OnDrawItem(WPARAM, LPARAM lParam) { return CxSkinButton::ReflectDrawItem(lParam); }
  DECLARE_MESSAGE_MAP()

 private:
  // Steps of a close request: false when the focus would not move to Close.
  bool HandleCloseRequest();
  void SelectTool(int tool);
  void Scroll(HWND bar, UINT code);
  // The captions of the seven buttons and the units label.
  void SetButtonCaptions();
  // The units combo: the three unit names in place of the template's items.
  void FillUnitsCombo();
  void CreateSettingsSheet();
  void PlaceControls();
  void CheckUsbDevice();
  void SetUpPreview();

  CSettingsSheet* m_pSheet = nullptr;
  CBasicScanningDlg* m_pBasic = nullptr;
  CImageQualityDlg* m_pQuality = nullptr;
  CImageOptionsDlg* m_pOptions = nullptr;
  CKORAXDll m_korax;
  ScanSettings m_settings{};
  CDeviceOperations m_device;
  CProcess m_process{this};
  int m_unitsIndex = 2;  // 0 inches, 1 millimetres, 2 pixels
  int m_previewTool = 0;
  bool m_aboutReady = true;
  // While the port or favourites dialog runs: it is made without a parent
  // and writes into m_settings, so it must not outlive this dialog. Drops
  // its record and destroys its window (which ends its modal loop).
  std::function<void()> m_endUnownedDialog;
  // Runs `dialog` modally as the one dialog of this kind: IDOK, or IDCANCEL
  // also when this dialog was destroyed meanwhile (`*alive` false then).
  template <class Dialog>
  INT_PTR RunUnownedDialog(Dialog& dialog, bool* alive);
  bool m_previewProcessing = false;
  bool m_closeOnActivation = false;
  CPreviewStatic m_preview;
  CSizeInfoStatic m_sizeInfo;
  CxSkinButton m_toolButtons[3];  // marquee, zoom in, zoom out
};

// Brings `window` to the foreground, also when another thread's window is
// there, without changing the session's foreground settings.
void ForceForeground(HWND window);

// The screen scale of the dialogs (horizontal pixels per inch / 96).
extern float g_dpiScale;

// Loads a text of the interface language (at most `count` - 1 units).
std::wstring UiText(UINT id);
// The shared dialog font (null before the first dialog).
HFONT DialogFont() noexcept;
