// The device steps with outside input: a settings record as a settings file
// may hold it (any bits, NaN levels and areas among them), the scan area
// and resolution, and a device whose every answer, size and scan line comes
// from the input. Nothing may crash, overflow or read outside a buffer.
//
// Seeds reach: CDeviceOperations::Open CDeviceOperations::SetupDeviceForScan CDeviceOperations::RunPreview ComputeScanGeometry EraseLineEdgesOf
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/ds_globals.h"
#include "scan/device_ops.h"
#include "scan/tone_curves.h"

namespace {

// A cursor over the fuzz input. The order of the reads fixes which bytes drive which value, so
// moving one changes the meaning of existing inputs.
struct Input {
  const uint8_t* data;
  size_t size;
  void Fill(void* out, size_t n) {
    // Zeroing first gives a defined value when the input runs short: an Int() with nothing left is
    // 0, and a partly filled one has zero bytes at its end.
    std::memset(out, 0, n);
    size_t k = n < size ? n : size;
    std::memcpy(out, data, k);
    data += k;
    size -= k;
  }
  int32_t Int() {
    int32_t v;
    Fill(&v, sizeof v);
    return v;
  }
};

// Shares the harness's cursor, so its answers come from the bytes left after the settings and
// parameters.
struct FuzzDevice : CScanDevice {
  Input* in;
  explicit FuzzDevice(Input* input) : in(input) {}
  // The remainder keeps its sign, so answers run from -11 to 3: -9 gives -1 - 4 = -5. Spent input
  // answers 0.
  int32_t Answer() { return in->size ? in->Int() % 8 - 4 : 0; }
  int32_t LocateMFP(const char*, const char*) override { return Answer(); }
  int32_t Open() override { return Answer(); }
  int32_t Close() override { return 0; }
  int32_t WriteCommand(int32_t) override { return in->size ? in->Int() % 5 : 0; }
  int32_t SetScanParameter(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return Answer();
  }
  // The first value may be any 32-bit number, while the second stays within -63 to 63, negatives
  // included.
  int32_t GetScanParameter(int32_t* p, int32_t* l) override {
    *p = in->Int();
    *l = in->Int() % 64;  // keep the preview small
    return Answer();
  }
  // Looks at the next byte without consuming it; when its low bit is set, Answer() reads that same
  // byte again as part of its number.
  int32_t StartScan() override { return in->size && in->data[0] & 1 ? Answer() : DEVMON_STATUS_SCANNING; }
  int32_t AbortScanEx() override { return 0; }
  int32_t ReadScanData(uint8_t* buffer, int32_t count, int32_t*, int32_t*) override {
    if (count > 0) in->Fill(buffer, static_cast<size_t>(count));
    // The read that takes the last byte already answers -6. Reads with a positive count use up
    // input, so their successes must come to an end.
    return in->size ? 0 : -6;
  }
  int32_t SetScanAdjustment(uint32_t, uint32_t, uint32_t, const RgbCurveTable*) override { return Answer(); }
  int32_t SetScanParameterAdj(uint32_t, uint32_t, uint32_t, const ScanAdjustBlock*) override { return Answer(); }
  void SetStretchScales(float) override {}
};

struct FuzzHost : CDeviceOpsHost {
  int waits = 0;
  void ShowDeviceError(int32_t, int32_t) override {}
  // Three waits elapse and all later ones are cancelled, without sleeping, so a device that never
  // gets ready cannot hold up the run. The count is shared by the preview and the later open.
  WarmUpWait WaitWarmUp(uint32_t) override { return ++waits > 3 ? WarmUpWait::kCancelled : WarmUpWait::kElapsed; }
  int32_t CreateRGBCurve(int32_t, const int32_t*, const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                         RgbCurveTable* table) override {
    std::memset(table, 0, sizeof *table);
    return 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  ScanSettings settings;
  in.Fill(&settings, sizeof settings);
  // Masking maps any value to 0 to 3, negative ones too: -1 becomes 3.
  settings.channel &= 3;  // the record's channel indexes the levels
  ScanRect area;
  in.Fill(&area, sizeof area);
  const int32_t dpi = in.Int();
  // Converting to unsigned before the remainder keeps the width within 0 to 4999; -1 becomes 2295.
  const uint32_t pixels = static_cast<uint32_t>(in.Int()) % 5000;
  const uint32_t lines = static_cast<uint32_t>(in.Int());
  const uint32_t index = static_cast<uint32_t>(in.Int());

  ColourCurveRecord rgb, perChannel;
  BuildPreviewCurveBlocks(settings, &rgb, &perChannel);
  (void)NeedsNoAdjustment(settings);
  LastProcessedCache cache;
  cache.Store(settings);
  (void)cache.Matches(settings);
  (void)ComputeScanGeometry(settings, area, dpi);

  g_edgeCut = 0;
  // The extra byte leaves a real buffer to point at when the width is 0.
  std::vector<uint8_t> line(pixels * 3 + 1);
  EraseLineEdgesOf(settings, area, pixels, lines, dpi, line.data(), static_cast<uint32_t>(line.size()), index);

  FuzzDevice device(&in);
  FuzzHost host;
  CScanTransfer transfer;
  CDeviceOperations ops(settings, device, host, transfer);
  g_bDeviceClosed = 0;
  g_bNoUI = static_cast<int32_t>(index & 1);
  ops.RunPreview();
  // The preview can leave this flag at 1, so it is cleared before the device is opened again.
  g_bDeviceClosed = 0;
  if (ops.OpenDevice()) ops.SetupDeviceForScan(true, area, dpi);
  // Runs even when opening or set-up failed, so it meets whatever state those steps left in ops.
  ops.EraseLineEdges(line.data(), static_cast<uint32_t>(line.size()), index / 3);
  // Globals outlive this call, and the next input in the same process must not inherit them.
  g_bNoUI = 0;
  g_bDeviceClosed = 0;
  return 0;
}
