// The page transfer's own state, kept by the core: the sizes the final-scan
// set-up computed (the output image, and the device's counts at 1200 dpi),
// the lines acquired so far, the output line the memory transfer hands out
// next, and whether the transfer must program the device first. The
// main dialog's scan flow and set-up fill it in; the image transfers read
// and advance it, and the progress the dialog shows is its share of the
// page acquired.
//
// There is one source and one page at a time: one record per process.
// Host thread only.
#pragma once
#include <cstdint>

// Set by the scan flow and by every final-scan set-up: the next transfer
// must start the device; cleared by the transfer that started it.
extern int32_t g_scanJobPending;

class CScanTransfer {
 public:
  uint32_t OutputPixels() const noexcept { return m_outputPixels; }
  uint32_t OutputLines() const noexcept { return m_outputLines; }
  void SetOutputSize(uint32_t pixels, uint32_t lines) noexcept {
    m_outputPixels = pixels;
    m_outputLines = lines;
  }
  // The device's pixel and line counts as computed for 1200 dpi (0 until
  // the device was programmed).
  uint32_t DevicePixels() const noexcept { return m_devicePixels; }
  uint32_t DeviceLines() const noexcept { return m_deviceLines; }
  void SetDeviceSize(uint32_t pixels, uint32_t lines) noexcept {
    m_devicePixels = pixels;
    m_deviceLines = lines;
  }
  // A new page: nothing acquired, nothing handed out.
  void StartPage() noexcept;
  // `lines` of the page's `of` are in the image.
  void SetAcquired(uint32_t lines, uint32_t of) noexcept {
    m_acquired = lines;
    m_acquiring = of;
  }
  // The acquired share of the page, 0 to 100.
  int ProgressPercent() const noexcept;

  // The output line the memory transfer delivers next.
  uint32_t CurrentLine() const noexcept { return m_currentLine; }
  void SetCurrentLine(uint32_t line) noexcept { m_currentLine = line; }

  // The device-setup-pending flag. Clear: the device has just been
  // programmed, and the transfer only sets the flag; set: the transfer
  // programs the device before it starts the scan.
  bool DeviceSetupPending() const noexcept { return m_deviceSetupPending; }
  void SetDeviceSetupPending(bool pending) noexcept { m_deviceSetupPending = pending; }

 private:
  uint32_t m_outputPixels = 0, m_outputLines = 0;
  uint32_t m_devicePixels = 0, m_deviceLines = 0;
  uint32_t m_acquired = 0, m_acquiring = 0;
  uint32_t m_currentLine = 0;
  bool m_deviceSetupPending = true;
};

// The process's transfer record.
CScanTransfer& CurrentTransfer();
