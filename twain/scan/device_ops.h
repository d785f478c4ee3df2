// The main dialog's device steps: open and lock the scanner (waiting out
// its warm-up), the 75-dpi preview scan, the set-up of the final scan that
// the transfer then reads, the release that happens once per job, and the
// edge erase of the lines the transfer receives. The steps reach the device
// through CScanDevice and the dialog around them through CDeviceOpsHost, so
// that they run natively against fakes and under Wine against the device
// monitor and the scanner simulator.
//
// Host thread only.
#pragma once
#include <cstdint>

#include "core/image.h"
#include "core/image_frame.h"
#include "core/korax_dll.h"
#include "core/liveness.h"
#include "core/scan_device.h"
#include "core/scan_settings.h"
#include "core/scan_transfer.h"
#include "scan/settings_record.h"
#include "scan/tone_curves.h"

// Set by a final-scan set-up whose area was cut by the erased margins: the
// edge erase then leaves the lines alone.
extern int32_t g_edgeCut;

// What the steps ask of the dialog around them.
class CDeviceOpsHost {
 public:
  virtual ~CDeviceOpsHost() = default;
  // Tells the user of a failed step (CTarpoDialog::ShowDeviceError). The
  // box hands out the host application's messages: the host (and the steps
  // it owns) may be gone when it returns, which HostLiveness tells.
  virtual void ShowDeviceError(int32_t operation, int32_t status) = 0;
  // Lives exactly as long as the host.
  const CLiveness& HostLiveness() const noexcept { return m_hostLiveness; }
  // Without user interface: asks the application to close the source.
  virtual void SendCloseRequest() {}
  // The scanner is warming up: show that it is, with a way to cancel.
  virtual void BeginWarmUp() {}
  // How a wait of the warm-up ended.
  enum class WarmUpWait {
    kElapsed,    // the time went by: try the lock again
    kCancelled,  // the user cancelled the wait
    kHostGone,   // a message it handed out destroyed the dialog (and the steps with it)
  };
  // Waits `ms` while keeping the host responsive.
  virtual WarmUpWait WaitWarmUp(uint32_t ms) = 0;
  virtual void EndWarmUp() {}

  // The preview is starting (busy is set): the marquee tool selected, the
  // zoom reset and the host's waiting messages handled. False when one of
  // those messages destroyed the dialog.
  virtual bool PreviewStarting() { return true; }
  // The preview scan. Both images exist and the processed one is white:
  // show it from line 0.
  virtual void PreviewStarted(CImage& processed, int32_t lines) { (void)processed, (void)lines; }
  // Runs the colour job over `count` processed lines at `bits`.
  virtual void RunColourJob(uint8_t* bits, int32_t pixels, int32_t count, const ColourJobSettings& job,
                            const ColourCurveRecord& rgb, const ColourCurveRecord& perChannel, bool srgb) {
    (void)bits, (void)pixels, (void)count, (void)job, (void)rgb, (void)perChannel, (void)srgb;
  }
  // Lines [from, to] of `lines` are ready: draw them, bring the dialog
  // forward and pump the host's messages. False when one of those messages
  // destroyed the dialog.
  virtual bool PreviewLinesReady(int32_t from, int32_t to, int32_t lines) {
    (void)from, (void)to, (void)lines;
    return true;
  }
  // The black-and-white preview's adjust job over the whole image.
  virtual void RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& job) {
    (void)bits, (void)pixels, (void)lines, (void)job;
  }
  // The processed preview was made anew from the raw one: redraw all
  // `lines` and recompute the histograms.
  virtual void PreviewReprocessed(int32_t lines) { (void)lines; }
  // The read loop is over: compute the histograms of the processed image.
  virtual void PreviewFinished() {}
  virtual void EnableDialog(bool enable) { (void)enable; }
  // The colour library's tone-curve builder (CKORAXDll::CreateRGBCurve);
  // negative on failure.
  virtual int32_t CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* shadow, const int32_t* highlight,
                                 const int32_t* minimum, const int32_t* maximum, RgbCurveTable* table) {
    (void)kind, (void)gamma, (void)shadow, (void)highlight, (void)minimum, (void)maximum, (void)table;
    return -1;
  }

 private:
  CLiveness m_hostLiveness;
};

// The device-setup filter value of a sharpness choice: 0, 20 or 50.
uint32_t DeviceFilterValue(int32_t sharpness) noexcept;

// The final-scan geometry of the settings: output size, the device area in
// 1/1200 inch and the stretch scale of an auto-fit edge cut.
struct ScanGeometry {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device area, y1 rounded up to 16
  float scale = 1.0f;
  bool edgeCut = false;
  uint32_t outputPixels = 0, outputLines = 0;
  uint32_t areaWidth = 0, areaHeight = 0;  // 1/1200 inch, above 1200 dpi only
};
// `area` in inches (top, left, right, bottom) at `dpi`. The output size is
// the area's, without the host adjustments (see ScanOutputSize).
ScanGeometry ComputeScanGeometry(const ScanSettings& settings, const ScanRect& area, int32_t dpi);

// The output size of the final image: `area` at `dpi`, rounded, with the
// host adjustments. Office hosts get even sizes, two lines fewer without
// user interface; then align-width hosts get the width as delivered (the
// lines after a quarter turn, `rotation` 1 or 2) rounded down to a multiple
// of 4, which keeps it even as well. The Scan button's checks and the
// final-scan set-up both take their size from here.
void ScanOutputSize(const ScanRect& area, int32_t dpi, int32_t rotation, uint32_t* pixels, uint32_t* lines);

// Whitens the erased margins of output line `index` (see EraseLineEdges).
// `outputLines`, `outputPixels` and `dpi` are the final image's; `area`
// its area in inches.
void EraseLineEdgesOf(const ScanSettings& settings, const ScanRect& area, uint32_t outputPixels,
                      uint32_t outputLines, int32_t dpi, uint8_t* line, uint32_t lineBytes, uint32_t index);

// Whether ShowDeviceError reports anything for this operation and status:
// every failure, positive statuses included; status 0 only for operation 5.
bool IsReportedDeviceStatus(int32_t operation, int32_t status) noexcept;

class CDeviceOperations {
 public:
  static constexpr int32_t kWarmUpTries = 500;
  static constexpr uint32_t kWarmUpPollMs = 200;
  static constexpr int32_t kPreviewDpi = 75;
  static constexpr int32_t kPreviewMaxPixels = 638;
  static constexpr int32_t kPreviewMaxLines = 877;
  static constexpr int32_t kPreviewBatch = 20;

  // The final-scan set-up writes the page's sizes into `transfer`.
  CDeviceOperations(ScanSettings& settings, CScanDevice& device, CDeviceOpsHost& host,
                    CScanTransfer& transfer) noexcept
      : m_settings(settings), m_device(device), m_host(host), m_transfer(transfer) {}

  // Locates (network ports), opens and locks the device, waiting out its
  // warm-up. True with the device locked and busy set; false with the
  // device released and closed, busy cleared and the failure reported
  // (nothing is reported when the user cancelled the warm-up). False as
  // well when the dialog was destroyed during the warm-up: this object is
  // then gone (the dialog's end released the device).
  bool OpenDevice() { return Open() == OpenEnd::kLocked; }
  // The preview scan into the two preview images (75 dpi colour of the
  // whole glass). False when it did not run (busy, or the device failed
  // before reading); a read error keeps and shows what was read. False as
  // well when the dialog was destroyed by a message the preview handed out
  // (this object is then gone).
  bool RunPreview();
  // Sets the final scan up: tone table or adjustment block (programDevice
  // and grey or colour), scan area, and into the transfer record the output
  // size, the device size and a new page (the transfer starts the scan). 0,
  // or -1 with the device released and the failure reported.
  int SetupDeviceForScan(bool programDevice, const ScanRect& area, int32_t dpi);
  // The edge erase of output line `index` of the last set-up.
  void EraseLineEdges(uint8_t* line, uint32_t lineBytes, uint32_t index) const;

  // The processed preview made anew from the raw one with the current
  // settings: 0 when it ran, -1 when there is no preview or the settings
  // are those it was last processed with.
  int ReprocessPreview();
  // After a settings change: reprocess and, when that ran, have the
  // preview redrawn.
  void RefreshPreview();

  // Unlock and close, at most once per job (g_bDeviceClosed): the device
  // monitor answers a second close with an error and nothing else.
  void ReleaseDevice();

  bool Busy() const noexcept { return m_busy; }
  void SetBusy(bool busy) noexcept { m_busy = busy; }
  // The area of the last set-up in 1/1200 inch, above 1200 dpi only.
  uint32_t AreaWidth() const noexcept { return m_areaWidth; }
  uint32_t AreaHeight() const noexcept { return m_areaHeight; }
  bool WarmUpCancelled() const noexcept { return m_warmUpCancelled; }

  CImage& RawPreview() noexcept { return m_rawPreview; }
  CImage& ProcessedPreview() noexcept { return m_processedPreview; }
  int32_t PreviewPixels() const noexcept { return m_previewPixels; }
  int32_t PreviewLines() const noexcept { return m_previewLines; }
  LastProcessedCache& ProcessedCache() noexcept { return m_cache; }

 private:
  // A failed step: released once, the application asked to close without
  // user interface, busy cleared, reported. False when the report's box
  // destroyed the host: this object is then gone.
  bool Fail(int32_t operation, int32_t status);
  // The report of a failed step alone: false when its box destroyed the
  // host (and this object).
  bool Report(int32_t operation, int32_t status);
  enum class OpenEnd { kLocked, kFailed, kHostGone };
  OpenEnd Open();
  void CloseRequestWithoutUI();
  int32_t Locate();
  void ColourBatch(int32_t first, int32_t count, bool create, bool end, const ColourCurveRecord& rgb,
                   const ColourCurveRecord& perChannel);

  ScanSettings& m_settings;
  CScanDevice& m_device;
  CDeviceOpsHost& m_host;
  CScanTransfer& m_transfer;
  bool m_busy = false;
  bool m_warmUpCancelled = false;
  // The last set-up's page as the edge erase sees it (the transfer record
  // may be turned by then).
  uint32_t m_outputPixels = 0, m_outputLines = 0;
  uint32_t m_areaWidth = 0, m_areaHeight = 0;
  int32_t m_dpi = 300;
  ScanRect m_area;
  CImage m_rawPreview;
  CImage m_processedPreview;
  int32_t m_previewPixels = 0, m_previewLines = 0;
  LastProcessedCache m_cache;
};
