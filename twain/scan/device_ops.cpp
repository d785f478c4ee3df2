/*
 * Drives the scanner for the dialog: preview scan, final-scan set-up, release, and the geometry
 * and margin whitening that go with them. Open reserves the device; RunPreview reads raw lines
 * into one image and processes a copy in batches, so that later settings changes can start again
 * from the raw lines. SetupDeviceForScan programs the device and leaves the page sizes in the
 * transfer record and in members that EraseLineEdges reads later. Host calls that hand out
 * messages can destroy this object, so after each of them its survival is checked before a member
 * is touched.
 */
#include "scan/device_ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/capabilities.h"
#include "core/device_errors.h"
#include "core/ds_globals.h"
#include "core/host_flags.h"
#include "core/lld_operator.h"
#include "core/pixel_counts.h"
#include "scan/scan_area.h"

int32_t g_edgeCut = 0;

// --- arithmetic -------------------------------------------------------------

uint32_t DeviceFilterValue(int32_t sharpness) noexcept { return sharpness == 1 ? 20 : sharpness == 2 ? 50 : 0; }

bool IsReportedDeviceStatus(int32_t operation, int32_t status) noexcept {
  return operation == kOpScanning || status != 0;
}

namespace {

// Inches to 1/1200 inch, truncated toward zero, within the int32 range.
int32_t DeviceUnits(double inches) {
  double v = inches * 1200.0;
  // The negated comparisons also catch NaN, which ends as INT32_MIN; casting a value outside the
  // int32 range would be undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool StartsAtGlassEdge(const ScanRect& r, float limit) { return r.top < limit || r.left < limit; }

}  // namespace

ScanGeometry ComputeScanGeometry(const ScanSettings& settings, const ScanRect& r, int32_t dpi) {
  ScanGeometry g;
  ScanRect a = r;
  if (settings.edgeErase && settings.autoFit && (r.top < 0.00001f || r.left < 0.0001f)) {
    const int32_t width = settings.edgeWidth[settings.edgeEraseSides ? 0 : 1];
    // The width counts half millimetres: 10 is 5 mm, or about 0.197 inch.
    const float w = static_cast<float>(width) / 2.0f / 25.4f;
    const float h = r.bottom - r.top;
    // The strict test keeps the divisor below positive and refuses an empty area, where h is 0.
    // For h = 10 inches and a width of 10, the scale is 10 / (10 - 0.394), about 1.041.
    if (w >= 0 && 2 * w < h) {
      g.scale = h / (h - 2 * w);
      a.left = r.left + (r.right - r.left) * w / h;
      a.top = r.top + w;
      g.edgeCut = true;
    }
  }
  g.x0 = DeviceUnits(a.left);
  g.y0 = DeviceUnits(a.top);
  g.x1 = DeviceUnits(a.right);
  g.y1 = DeviceUnits(a.bottom);
  // Rounds the bottom edge up to a multiple of 16: 14028 becomes 14032, while 13200 stays. The
  // upper bound keeps the addition from overflowing.
  if (g.y1 > 0 && g.y1 % 16 != 0 && g.y1 < INT32_MAX - 16) g.y1 += 16 - g.y1 % 16;
  // Taken from r and not from the cut area a, so an edge cut changes what the device scans but not
  // the size of the output.
  g.outputPixels = RoundedCount<uint32_t>(static_cast<double>(r.right - r.left) * dpi);
  g.outputLines = RoundedCount<uint32_t>(static_cast<double>(r.bottom - r.top) * dpi);
  if (dpi > kMaxDeviceDpi) {
    g.areaWidth = RoundedCount<uint32_t>(static_cast<double>(r.right - r.left) * 1200.0);
    g.areaHeight = RoundedCount<uint32_t>(static_cast<double>(r.bottom - r.top) * 1200.0);
  }
  return g;
}

// Worked example: 8.5 x 11 inches at 300 dpi gives 2550 x 3300. An Office host without user
// interface gets 2550 x 3298. If the host also aligns widths, the result is 2548 x 3298, or 2550 x
// 3296 with rotation 1 or 2.
void ScanOutputSize(const ScanRect& area, int32_t dpi, int32_t rotation, uint32_t* pixels, uint32_t* lines) {
  uint32_t p = RoundedCount<uint32_t>(static_cast<double>(area.right - area.left) * dpi);
  uint32_t l = RoundedCount<uint32_t>(static_cast<double>(area.bottom - area.top) * dpi);
  if (g_bOfficeHost) {
    p &= ~1u;
    l &= ~1u;
    // The sizes are unsigned, so the test keeps 0 lines from wrapping to a huge count.
    if (g_bNoUI) l = l >= 2 ? l - 2 : 0;
  }
  // Last, so that a host that is both keeps its multiple of 4.
  if (g_bAlignWidthHost) {
    if (rotation == 1 || rotation == 2) {
      l &= ~3u;
    } else {
      p &= ~3u;
    }
  }
  *pixels = p;
  *lines = l;
}

void EraseLineEdgesOf(const ScanSettings& settings, const ScanRect& area, uint32_t outputPixels,
                      uint32_t outputLines, int32_t dpi, uint8_t* line, uint32_t lineBytes, uint32_t index) {
  if (!line || lineBytes == 0) return;
  uint64_t L = outputLines, P = outputPixels;
  int64_t D = dpi;
  // Above the device's limit the margins are measured on a 1200-dpi page: 26400 lines at 2400 dpi
  // count as 13200. The 64-bit types keep the products from overflowing.
  if (D > kMaxDeviceDpi) {
    L = L * 1200 / static_cast<uint64_t>(D);
    P = P * 1200 / static_cast<uint64_t>(D);
    D = 1200;
  }
  // An edge cut has already moved the margins out of the scanned area. L must not be 0 because it
  // divides below.
  if (g_edgeCut || !settings.edgeErase || !StartsAtGlassEdge(area, 0.000001f) || L == 0 || D <= 0) return;

  uint64_t first = 0, last = L, side = 0, right = P;
  const int32_t width = settings.edgeWidth[settings.edgeEraseSides ? 0 : 1];
  if (width > 0) {
    // A width of 10 at 300 dpi gives 59 lines. On a page of 2550 x 3300 the side margin is then 59
    // * 2550 / 3300 = 45 pixels, in proportion to the page.
    const double edgeLines = static_cast<double>(width) / 2.0 / 25.4 * static_cast<double>(D);
    const uint64_t tl = std::min(RoundedCount<uint64_t>(edgeLines), L);
    first = tl;
    side = tl * P / L;
    if (!settings.edgeEraseSides) {
      last = L - tl;
      right = side > P ? 0 : P - side;
    }
  }
  // Lines in the top or bottom margin become white as a whole, and so does an index beyond the
  // page.
  if (index < first || index >= last) {
    std::memset(line, 255, lineBytes);
    return;
  }
  if (side == 0) return;
  // Clamps to the buffer, so a line shorter than the computed page is not overrun.
  auto fill = [&](uint64_t from, uint64_t to) {
    if (to > lineBytes) to = lineBytes;
    if (from < to) std::memset(line + from, 255, to - from);
  };
  switch (settings.imageType) {
    // One bit a pixel, the leftmost in the high bit, and a set bit is white. A left margin of 45
    // fills 5 bytes and sets the top 5 bits of the next (0xF8). A right margin from pixel 2505
    // fills from byte 314 and sets the low 7 bits of byte 313 (0x7F), keeping pixel 2504.
    case 0: {
      uint64_t n = side / 8;
      fill(0, n);
      if (side % 8 && n < lineBytes) line[n] |= static_cast<uint8_t>(0xFF << (8 - side % 8));
      uint64_t p = (right + 7) / 8;
      fill(p, lineBytes);
      if (right < P && p > 0 && right % 8 && p - 1 < lineBytes) line[p - 1] |= static_cast<uint8_t>(0xFF >> (right % 8));
      break;
    }
    case 1:
      fill(0, side);
      if (right < P) fill(right, right + side);
      break;
    default:
      fill(0, side * 3);
      if (right < P) fill(right * 3, (right + side) * 3);
      break;
  }
}

// --- CDeviceOperations --------------------------------------------------

void CDeviceOperations::ReleaseDevice() {
  // Open and RunPreview clear this flag. The results of the two calls below are ignored, so a
  // failed unlock or close is not tried again.
  if (g_bDeviceClosed) return;
  m_device.WriteCommand(kCommandRelease);
  m_device.Close();
  g_bDeviceClosed = 1;
}

void CDeviceOperations::CloseRequestWithoutUI() {
  if (g_bNoUI) m_host.SendCloseRequest();
}

bool CDeviceOperations::Report(int32_t operation, int32_t status) {
  // The watch is a local made before the box opens, so it can still be asked when the host and
  // this object are gone.
  const CLivenessWatch alive(m_host.HostLiveness());
  m_host.ShowDeviceError(operation, status);
  return alive.Alive();
}

// The report comes last: the device is released and busy is cleared while this object surely
// exists, and nothing is touched after the box.
bool CDeviceOperations::Fail(int32_t operation, int32_t status) {
  ReleaseDevice();
  CloseRequestWithoutUI();
  m_busy = false;
  return Report(operation, status);
}

int32_t CDeviceOperations::Locate() {
  char address[kPortTextSize], community[kPortTextSize];
  std::memcpy(address, m_settings.port.portAddress, sizeof address);
  std::memcpy(community, m_settings.port.community, sizeof community);
  // The copies are terminated by force, since a text that fills its field in the settings may have
  // no terminator.
  address[kPortTextSize - 1] = community[kPortTextSize - 1] = 0;
  return m_device.LocateMFP(address, community);
}

CDeviceOperations::OpenEnd CDeviceOperations::Open() {
  m_busy = true;
  m_warmUpCancelled = false;
  const bool network = m_settings.port.portKind == kPortNetwork || m_settings.port.portKind == kPortNetworkShownByName2;
  if (network) {
    if (int32_t r = Locate(); r != 0) {
      // The dialog's end, inside the box, has let the device go.
      if (!Report(kOpLocate, r)) return OpenEnd::kHostGone;
      CloseRequestWithoutUI();
      m_busy = false;
      return OpenEnd::kFailed;
    }
  }
  if (int32_t r = m_device.Open(); r != 0) {
    // Nothing is locked yet: closing is all there is to undo.
    m_device.Close();
    g_bDeviceClosed = 1;
    if (!Report(kOpOpen, r)) return OpenEnd::kHostGone;
    CloseRequestWithoutUI();
    m_busy = false;
    return OpenEnd::kFailed;
  }
  g_bDeviceClosed = 0;

  int32_t status = m_device.WriteCommand(kCommandReserve);
  bool waited = false;
  // At most 500 waits of 200 ms, so about 100 seconds plus the time of the commands. A device
  // still warming up after that falls through to the failure at the end with its warm-up status.
  for (int32_t tries = 0; status == DEVMON_STILL_WARMUP && tries < kWarmUpTries; ++tries) {
    if (!waited) m_host.BeginWarmUp();
    waited = true;
    const CDeviceOpsHost::WarmUpWait wait = m_host.WaitWarmUp(kWarmUpPollMs);
    // The dialog, and this object with it, was destroyed by a message of
    // the wait: nothing of it may be touched any more.
    if (wait == CDeviceOpsHost::WarmUpWait::kHostGone) return OpenEnd::kHostGone;
    if (wait == CDeviceOpsHost::WarmUpWait::kCancelled) {
      m_warmUpCancelled = true;
      break;
    }
    if (network) {
      // A network scanner is located anew before each further attempt to reserve it.
      if (int32_t r = Locate(); r != 0) {
        // Ends the warm-up display before the error box opens, because the host may not outlive
        // that box.
        m_host.EndWarmUp();
        return Fail(kOpLocate, r) ? OpenEnd::kFailed : OpenEnd::kHostGone;
      }
    }
    status = m_device.WriteCommand(kCommandReserve);
  }
  if (waited) m_host.EndWarmUp();
  if (m_warmUpCancelled) {
    // The device is open at this point, so it must be released, but a cancel by the user is not
    // reported as an error.
    ReleaseDevice();
    CloseRequestWithoutUI();
    m_busy = false;
    return OpenEnd::kFailed;
  }
  if (status == 0) return OpenEnd::kLocked;
  // A refused lock may still have left the device reserved (a reply with
  // a positive feeder byte): unlock as well as close.
  return Fail(kOpStatus, status) ? OpenEnd::kFailed : OpenEnd::kHostGone;
}

void CDeviceOperations::ColourBatch(int32_t first, int32_t count, bool create, bool end,
                                    const ColourCurveRecord& rgb, const ColourCurveRecord& perChannel) {
  if (count <= 0) return;
  ColourJobSettings job;
  job.bytesPerPixelCode = 2;
  job.imageType = m_settings.imageType;
  job.threshold = m_settings.threshold;
  job.gamma = m_settings.levels[0][kLevelGamma];
  job.create = create;
  job.end = end;
  // The 64-bit product is the byte offset of the batch's first line.
  uint8_t* bits = m_processedPreview.GetBits() + static_cast<uint64_t>(first) * m_processedPreview.LineBytes();
  m_host.RunColourJob(bits, m_previewPixels, count, job, rgb, perChannel, m_settings.useSRGB != 0);
}

bool CDeviceOperations::RunPreview() {
  if (m_busy) return false;
  // Busy before the first message is handed out: a second click on
  // Preview meanwhile finds the preview running.
  m_busy = true;
  g_bDeviceClosed = 0;
  // The processed image is about to be replaced. Without this, ReprocessPreview at the end could
  // find unchanged settings and skip its work.
  m_cache.Invalidate();
  if (!m_host.PreviewStarting()) return false;
  switch (Open()) {
    case OpenEnd::kLocked: break;
    case OpenEnd::kHostGone: return false;
    case OpenEnd::kFailed: m_busy = false; return false;
  }
  // The area is in 1/1200 inch: 10200 x 14028 is 8.5 x 11.69 inches. At 75 dpi that is 637.5 x
  // 876.75, which the limits of 638 x 877 below round up.
  if (int32_t r = m_device.SetScanParameter(kPreviewDpi, kPreviewDpi, 3, 0, 0, 10200, 14028, 128, 0); r != 0) {
    Fail(kOpSetParameters, r);
    return false;
  }
  int32_t pixels = 0, lines = 0;
  if (int32_t r = m_device.GetScanParameter(&pixels, &lines); r != 0) {
    Fail(kOpGetParameters, r);
    return false;
  }
  if (pixels > kPreviewMaxPixels) pixels = kPreviewMaxPixels;
  if (lines > kPreviewMaxLines) lines = kPreviewMaxLines;
  if (pixels < 0) pixels = 0;
  if (lines < 0) lines = 0;
  // Success is the scanning status here, not 0 as with the calls before it.
  if (int32_t r = m_device.StartScan(); r != DEVMON_STATUS_SCANNING) {
    Fail(kOpStatus, r);
    return false;
  }
  m_host.EnableDialog(false);
  m_previewPixels = pixels;
  m_previewLines = lines;
  m_rawPreview.Free();
  m_processedPreview.Free();
  bool made = pixels > 0 && lines > 0 &&
              m_rawPreview.Create(3, 8, static_cast<uint32_t>(pixels), static_cast<uint32_t>(lines), kPreviewDpi,
                                  kPreviewDpi) &&
              m_processedPreview.Create(3, 8, static_cast<uint32_t>(pixels), static_cast<uint32_t>(lines),
                                        kPreviewDpi, kPreviewDpi);
  if (!made) {
    // Zero sizes make RefreshPreview and ReprocessPreview do nothing while there is no usable
    // image.
    m_previewPixels = m_previewLines = 0;
    m_host.EnableDialog(true);
    Fail(kOpReadData, -1);
    return false;
  }
  // Serves both images, which were created with the same size and depth.
  const uint64_t lineBytes = m_processedPreview.LineBytes();
  std::memset(m_processedPreview.GetBits(), 255, lineBytes * static_cast<uint64_t>(lines));
  m_host.PreviewStarted(m_processedPreview, lines);

  ColourCurveRecord rgb, perChannel;
  BuildPreviewCurveBlocks(m_settings, &rgb, &perChannel);
  int32_t read = 0, lastBatch = -1;
  bool first = true;
  for (int32_t i = 0; i < lines; ++i) {
    uint8_t* raw = m_rawPreview.GetBits() + static_cast<uint64_t>(i) * lineBytes;
    int32_t delivered = 0, side = lines;
    if (int32_t r = m_device.ReadScanData(raw, static_cast<int32_t>(lineBytes), &delivered, &side); r != 0) {
      // What was read is still processed and shown, unless the box's
      // messages destroyed the dialog (and this object).
      if (!Report(kOpReadData, r)) return false;
      break;
    }
    std::memcpy(m_processedPreview.GetBits() + static_cast<uint64_t>(i) * lineBytes, raw, lineBytes);
    read = i + 1;
    if ((i + 1) % kPreviewBatch == 0) {
      ColourBatch(i + 1 - kPreviewBatch, kPreviewBatch, first, false, rgb, perChannel);
      first = false;
      // The range starts at the last line already drawn, so neighbouring ranges share one line: 0
      // to 19, then 19 to 39. A false return must leave at once without cleaning up.
      if (!m_host.PreviewLinesReady(lastBatch < 0 ? 0 : lastBatch, i, lines)) return false;  // this object is gone
      lastBatch = i;
    }
  }
  // Handles the lines short of a full batch, also after a read error. With 877 lines, lastBatch is
  // 859 and 17 lines remain; if the very first read fails, 0 - (-1) - 1 = 0 and nothing is
  // processed.
  if (read - lastBatch - 1 > 0) {
    ColourBatch(lastBatch + 1, read - lastBatch - 1, first, true, rgb, perChannel);
    if (!m_host.PreviewLinesReady(lastBatch < 0 ? 0 : lastBatch, read, lines)) return false;
  }
  // Sharpening and descreening apply to the whole picture at once.
  if (m_settings.imageType != 0 && (m_settings.sharpness > 0 || m_settings.descreen > 0)) ReprocessPreview();
  m_host.PreviewFinished();
  m_host.EnableDialog(true);
  // The device may have been released while the host handled messages; the end command is then
  // left out.
  if (!g_bDeviceClosed) {
    m_device.WriteCommand(kCommandEndScan);
    ReleaseDevice();
  }
  m_busy = false;
  g_bDeviceClosed = 1;
  return true;
}

int CDeviceOperations::ReprocessPreview() {
  if (!m_rawPreview.GetBits() || m_previewPixels <= 0 || m_previewLines <= 0) return -1;
  if (m_cache.Matches(m_settings)) return -1;
  // Starts from the raw lines each time, so that adjustments do not pile up on an image already
  // adjusted.
  std::memcpy(m_processedPreview.GetBits(), m_rawPreview.GetBits(),
              m_rawPreview.LineBytes() * static_cast<uint64_t>(m_previewLines));
  ColourJobSettings job;
  job.bytesPerPixelCode = 2;
  job.imageType = m_settings.imageType;
  job.threshold = m_settings.threshold;
  job.create = job.end = true;
  if (m_settings.imageType == 1 || m_settings.imageType == 2) {
    ColourCurveRecord rgb, perChannel;
    BuildPreviewCurveBlocks(m_settings, &rgb, &perChannel);
    job.sharpness = m_settings.sharpness;
    job.descreen = m_settings.descreen;
    job.gamma = m_settings.levels[0][kLevelGamma];
    m_host.RunColourJob(m_processedPreview.GetBits(), m_previewPixels, m_previewLines, job, rgb, perChannel,
                        m_settings.useSRGB != 0);
  } else {
    job.gamma = 1.0f;
    m_host.RunAdjustJob(m_processedPreview.GetBits(), m_previewPixels, m_previewLines, job);
  }
  m_cache.Store(m_settings);
  return 0;
}

void CDeviceOperations::RefreshPreview() {
  if (m_previewPixels > 0 && m_previewLines > 0 && ReprocessPreview() == 0) m_host.PreviewReprocessed(m_previewLines);
}

int CDeviceOperations::SetupDeviceForScan(bool programDevice, const ScanRect& area, int32_t dpi) {
  g_scanJobPending = 1;
  const uint32_t filter = DeviceFilterValue(m_settings.sharpness);
  const uint32_t descreen = static_cast<uint8_t>(m_settings.descreen);
  // Black and white skips this block; its threshold goes out with the scan parameters below.
  if (programDevice && (m_settings.imageType == 1 || m_settings.imageType == 2)) {
    int32_t status = 0;
    if (!g_bNoUI) {
      if (!NeedsNoAdjustment(m_settings)) {
        RgbCurveTable table;
        std::memset(&table, 0, sizeof table);
        auto create = [this](int32_t kind, const int32_t* gamma, const int32_t* shadow, const int32_t* highlight,
                             const int32_t* minimum, const int32_t* maximum, RgbCurveTable* t) {
          return m_host.CreateRGBCurve(kind, gamma, shadow, highlight, minimum, maximum, t);
        };
        // A table that could not be built is not sent; the -1 takes the same failure path as a
        // refused download.
        status = BuildRgbCurveTable(m_settings, create, &table) < 0
                     ? -1
                     : m_device.SetScanAdjustment(m_settings.useSRGB ? 0 : 10, filter, descreen, &table);
      }
    } else {
      ScanAdjustBlock block;
      std::memset(&block, 0, sizeof block);
      block.flag = 5;
      block.gamma = 100;
      // Without user interface the tone comes from the negotiated capabilities, with the same
      // brightness and contrast in all four entries.
      for (int i = 0; i < 4; ++i) {
        block.brightness[i] = g_capBrightness;
        block.contrast[i] = g_capContrast;
      }
      status = m_device.SetScanParameterAdj(0, filter, descreen, &block);
    }
    if (status != 0) {
      Fail(kOpDownloadAdjustment, status);
      return -1;
    }
  }

  // Kept for EraseLineEdges, which runs line by line after this call has returned.
  m_area = area;
  m_dpi = dpi;
  // Cleared for every set-up, so that a cut on an earlier page does not switch off the edge erase
  // of this one.
  g_edgeCut = 0;
  ScanGeometry g = ComputeScanGeometry(m_settings, area, dpi);
  int32_t status = 0;
  if (programDevice) {
    g_edgeCut = g.edgeCut ? 1 : 0;
    // A failure is held in status and handled after the output size has been worked out.
    status = m_device.SetScanParameter(dpi, dpi, m_settings.imageType, g.x0, g.y0, g.x1, g.y1, m_settings.threshold,
                                       m_settings.scanSource);
    m_device.SetStretchScales(g.scale);
  }
  ScanOutputSize(area, dpi, m_settings.rotation, &m_outputPixels, &m_outputLines);
  int32_t devicePixels = 0, deviceLines = 0;
  if (programDevice) {
    if (status != 0) {
      Fail(kOpSetParameters, status);
      return -1;
    }
    if (int32_t r = m_device.GetScanParameter(&devicePixels, &deviceLines); r != 0) {
      Fail(kOpGetParameters, r);
      return -1;
    }
  }
  m_areaWidth = g.areaWidth;
  m_areaHeight = g.areaHeight;
  m_transfer.SetOutputSize(m_outputPixels, m_outputLines);
  // A geometry-only set-up asks the device nothing and records a device size of 0 x 0; negative
  // answers become 0 too.
  m_transfer.SetDeviceSize(static_cast<uint32_t>(devicePixels > 0 ? devicePixels : 0),
                           static_cast<uint32_t>(deviceLines > 0 ? deviceLines : 0));
  // The transfer starts the scan once it has shown its progress (one start
  // a page: a second one would reset the rings the reader is filling).
  m_transfer.StartPage();
  return 0;
}

void CDeviceOperations::EraseLineEdges(uint8_t* line, uint32_t lineBytes, uint32_t index) const {
  EraseLineEdgesOf(m_settings, m_area, m_outputPixels, m_outputLines, m_dpi, line, lineBytes, index);
}
