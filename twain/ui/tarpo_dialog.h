// The main scanning dialog: a modeless dialog inside the host application,
// fed by the host's message loop through MSG_PROCESSEVENT. It holds the
// settings sheet and its pages, the buttons, the preview area's controls,
// and binds the device monitor and the colour library while it lives.
// Windows only.
#pragma once
#include <string>

#include "afxdlgs.h"
#include "core/korax_dll.h"
#include "core/ui_factory.h"
#include "ui/preview_static.h"
#include "ui/size_info_static.h"
#include "ui/skin_button.h"

class CSettingsSheet;
class CBasicScanningDlg;
class CImageQualityDlg;
class CImageOptionsDlg;

class CTarpoDialog : public CDialog, public CMainDialogLink, public PreviewOwner {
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
  void ClearBusy() override { m_busy = false; }
  void CloseProgress() override {}
  void EnableDialog(bool enable) override;
  void Activate() override;
  int GetScanSource() override { return kScanSourceGlass; }
  void ShowDeviceError(int, int) override {}
  int SetupDeviceForScan(bool) override { return -1; }
  uint32_t OutputPixels() override { return m_outputPixels; }
  uint32_t OutputLines() override { return m_outputLines; }
  int GetResolutionDpi() override { return 300; }
  int GetImageType() override { return 2; }
  int GetRotation() override { return 0; }
  void MarkCloseOnActivation() override { m_closeOnActivation = true; }
  void SetTopMostForHost(bool on) override;
  int ScanWithoutUI() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;
  void ApplySettings(bool reload);
  void UpdateTitle();
  void EnableZoomButtons(bool zoomIn, bool zoomOut) override;
  // The preview's side: the size bar, the custom area drawn on the preview.
  void UpdateSizeInfo() override;
  void UseCustomAreaFromPreview() override;
  void InvalidateHistogramView() override {}
  void EnablePreviewButton(bool enable);
  void RequestClose();

  CSettingsSheet* Sheet() const noexcept { return m_pSheet; }
  CBasicScanningDlg* BasicPage() const noexcept { return m_pBasic; }
  CImageQualityDlg* QualityPage() const noexcept { return m_pQuality; }
  CImageOptionsDlg* OptionsPage() const noexcept { return m_pOptions; }
  int PreviewTool() const noexcept { return m_previewTool; }
  CPreviewStatic& Preview() noexcept { return m_preview; }
  CSizeInfoStatic& SizeInfo() noexcept { return m_sizeInfo; }
  CxSkinButton& ToolButton(int tool) noexcept { return m_toolButtons[tool]; }
  int PaperSlot() const noexcept { return m_paperSlot; }
  bool AboutReady() const noexcept { return m_aboutReady; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;
  void OnClose();
  void OnDestroy();
  void OnTimer(UINT_PTR id);
  void OnActivate(UINT state, HWND other, BOOL minimized);
  void OnHScroll(UINT code, UINT pos, HWND bar);
  void OnVScroll(UINT code, UINT pos, HWND bar);
  void OnAbout();
  void OnHelp();
  void OnToolMarquee() { SelectTool(0); }
  void OnToolZoomIn() { SelectTool(1); }
  void OnToolZoomOut() { SelectTool(2); }
  void OnUnitsChanged();
  LRESULT OnDrawItem(WPARAM, LPARAM lParam) { return CxSkinButton::ReflectDrawItem(lParam); }
  DECLARE_MESSAGE_MAP()

 private:
  // Steps of a close request: false when the focus would not move to Close.
  bool HandleCloseRequest();
  void SelectTool(int tool);
  void Scroll(HWND bar, UINT code);
  void CreateSettingsSheet();
  void PlaceControls();
  void CheckUsbDevice();
  void SetUpPreview();

  CSettingsSheet* m_pSheet = nullptr;
  CBasicScanningDlg* m_pBasic = nullptr;
  CImageQualityDlg* m_pQuality = nullptr;
  CImageOptionsDlg* m_pOptions = nullptr;
  CKORAXDll m_korax;
  int m_unitsIndex = 2;  // 0 inches, 1 millimetres, 2 pixels
  uint32_t m_outputPixels = 0, m_outputLines = 0;
  int m_previewTool = 0;
  int m_portKind = 0;  // 0 USB; 1 and 2 network ports (the settings record's)
  std::wstring m_portName, m_portName2;
  bool m_busy = false;
  bool m_aboutReady = true;
  bool m_previewProcessing = false;
  bool m_closeOnActivation = false;
  bool m_deviceSetupPending = true;
  CPreviewStatic m_preview;
  CSizeInfoStatic m_sizeInfo;
  CxSkinButton m_toolButtons[3];  // marquee, zoom in, zoom out
  int m_paperSlot = 5;            // the glass's custom area until the pages choose
};

// The screen scale of the dialogs (horizontal pixels per inch / 96).
extern float g_dpiScale;

// Loads a text of the interface language (at most `count` - 1 units).
std::wstring UiText(UINT id);
// The shared dialog font (null before the first dialog).
HFONT DialogFont() noexcept;
