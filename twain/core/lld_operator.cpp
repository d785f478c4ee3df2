/*
 * Binds the device monitor's entries and passes each call through Guarded and Called, which turn a
 * missing entry or a fault into an ordinary error answer. LoadDeviceMonitor must come first, as
 * until then every slot is null. The scan parameter calls also reset the scales and line counters
 * that ReadScanData works from, so they have to precede the reading of lines. ReadScanData then
 * either fetches a device line into the cache, widened by StretchDeviceLine if needed, or hands
 * out the cached one again.
 */
#include "core/lld_operator.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ds_globals.h"
#include "core/fault_guard.h"
#include "core/library_loader.h"
#include "core/library_names.h"

CLLDOperator g_lldOperator;

namespace {

constexpr int32_t kFailure = -1;
constexpr int32_t kDeviceDpiLimit = 1200;

// Makes a call into the device monitor: true when the entry is bound and
// the call returned, with its result in *result; false when it threw or
// faulted (the fault guard catches access violations and the like).
template <class R, class Fn, class Call>
bool Called(Fn entry, R* result, Call call) noexcept {
  if (!entry) return false;
  R value{};
  // The value goes to a local first, so *result keeps what the caller put there when the call does
  // not return.
  if (!CallFaultGuarded([&] { value = call(entry); })) return false;
  *result = value;
  return true;
}

// The same: the call's result, or `failure`.
template <class R, class Fn, class Call>
R Guarded(Fn entry, R failure, Call call) noexcept {
  R result = failure;
  return Called(entry, &result, call) ? result : failure;
}

}  // namespace

// The order must match the slots in Slot: LoadDeviceMonitor stores the address found for name i in
// slot i, and a mismatch would call an entry through the wrong signature.
const char* const CLLDOperator::kEntryNames[19] = {
    "UsbInitializeMFP",          "BroadcastMFPComm",         "DetectNetMFPComm",  "LocateMFP",
    "DevMon_Open",               "DevMon_Close",             "DevMon_SetScanParameter",
    "DevMon_SetScanParameterEx", "DevMon_GetScanParameter",  "DevMon_StartScan",  "DevMon_AbortScan",
    "DevMon_AbortScanEx",        "DevMon_ReadScanData",      "DevMon_WriteCommand", "ReadPushButton",
    "BillDetector",              "DevMon_SetScanParameterAdj", "DevMon_SetScanAdjustment", "CreateRGBCurve"};

// If a library is still loaded, this calls the loader in force, so a loader set by
// SetLibraryLoader has to outlive the binding or be reset first.
CLLDOperator::~CLLDOperator() {
  std::free(m_lineCache);
  m_lineCache = nullptr;
  UnloadDeviceMonitor();
}

void** CLLDOperator::Slot(int index) noexcept {
  void** slots[19] = {
      reinterpret_cast<void**>(&m_usbInitializeMFP),    reinterpret_cast<void**>(&m_broadcastMFPComm),
      reinterpret_cast<void**>(&m_detectNetMFPComm),    reinterpret_cast<void**>(&m_locateMFP),
      reinterpret_cast<void**>(&m_open),                reinterpret_cast<void**>(&m_close),
      reinterpret_cast<void**>(&m_setScanParameter),    reinterpret_cast<void**>(&m_setScanParameterEx),
      reinterpret_cast<void**>(&m_getScanParameter),    reinterpret_cast<void**>(&m_startScan),
      reinterpret_cast<void**>(&m_abortScan),           reinterpret_cast<void**>(&m_abortScanEx),
      reinterpret_cast<void**>(&m_readScanData),        reinterpret_cast<void**>(&m_writeCommand),
      reinterpret_cast<void**>(&m_readPushButton),      reinterpret_cast<void**>(&m_billDetector),
      reinterpret_cast<void**>(&m_setScanParameterAdj), reinterpret_cast<void**>(&m_setScanAdjustment),
      reinterpret_cast<void**>(&m_createRGBCurve)};
  return slots[index];
}

// Null stands both for an unknown name and for an entry the library lacks. The const_cast is
// needed because Slot hands out writable addresses; the slot is only read here.
void* CLLDOperator::BoundEntry(const char* name) const noexcept {
  for (int i = 0; i < 19; ++i)
    if (std::strcmp(kEntryNames[i], name) == 0) return *const_cast<CLLDOperator*>(this)->Slot(i);
  return nullptr;
}

int CLLDOperator::LoadDeviceMonitor() {
  if (m_module) return 1;
  m_module = LibraryLoader().LoadBesideSource(std::string(g_modulePrefix) + kDeviceMonitorSuffix);
  if (!m_module) return 0;
  // A missing export leaves its slot null without failing the load; just the wrapper for that
  // entry then answers with its error value.
  for (int i = 0; i < 19; ++i) *Slot(i) = LibraryLoader().Find(m_module, kEntryNames[i]);
  return 1;
}

void CLLDOperator::UnloadDeviceMonitor() {
  // The slots are cleared before the library is freed, so no wrapper can call into unloaded code.
  for (int i = 0; i < 19; ++i) *Slot(i) = nullptr;
  if (!m_module) return;
  LibraryLoader().Free(m_module);
  m_module = nullptr;
}

// With counter and mark both 0 the next ReadScanData must fetch a line. The scales fall back to 1
// too, so SetStretchScales has an effect only when called after the scan parameters are set.
void CLLDOperator::StartLineSequence() noexcept {
  m_xScale = 1.0f;
  m_yScale = 1.0f;
  m_nextReadMark = 0.0f;
  m_lineCounter = 0.0f;
}

int32_t CLLDOperator::UsbInitializeMFP() {
  // The port text and model are optional: null asks for the first scanner.
  return Guarded(m_usbInitializeMFP, kFailure, [](UsbInitializeMFPFn f) { return f(nullptr, nullptr); });
}

int32_t CLLDOperator::BroadcastMFPComm(uint32_t* count, char** answers, const char* community) {
  return Guarded(m_broadcastMFPComm, kFailure, [&](BroadcastFn f) { return f(count, answers, community); });
}

int32_t CLLDOperator::DetectNetMFPComm(const char* address, const char* community) {
  return Guarded(m_detectNetMFPComm, kFailure, [&](DetectFn f) { return f(address, community); });
}

int32_t CLLDOperator::LocateMFP(const char* address, const char* community) {
  DetectNetMFPComm(address, community);
  return Guarded(m_locateMFP, kFailure, [&](LocateFn f) { return f(address); });
}

int32_t CLLDOperator::Open(uint32_t* logged, uint32_t* capability, int32_t* pushScan, int32_t* deviceSelection,
                           const char* portText) {
  return Guarded(m_open, kFailure,
                 [&](DevMon_OpenFn f) { return f(logged, capability, pushScan, deviceSelection, portText); });
}

int32_t CLLDOperator::Close() {
  return Guarded(m_close, kFailure, [](DevMon_VoidFn f) { return f(); });
}

int32_t CLLDOperator::SetScanParameter(int32_t xDpi, int32_t yDpi, int32_t imageType, int32_t startX, int32_t startY,
                                       int32_t endX, int32_t endY, int32_t threshold, int32_t scanSource) {
  // Leaves before any state changes, so a missing entry does not disturb the current line
  // sequence.
  if (!m_setScanParameter) return kFailure;
  m_xResolution = xDpi;
  m_yResolution = yDpi;
  m_imageType = imageType;
  StartLineSequence();
  // The axes are limited separately: 2400 by 600 goes out as 1200 by 600. The scales stay at 1, so
  // the line reader does not enlarge these scans by itself.
  const int32_t deviceX = xDpi > kDeviceDpiLimit ? kDeviceDpiLimit : xDpi;
  const int32_t deviceY = yDpi > kDeviceDpiLimit ? kDeviceDpiLimit : yDpi;
  return Guarded(m_setScanParameter, kFailure, [&](DevMon_SetScanParameterFn f) {
    return f(deviceX, deviceY, imageType, startX, startY, endX, endY, threshold, scanSource);
  });
}

int32_t CLLDOperator::SetScanParameterEx(int32_t dpi, int32_t imageType, int32_t a, int32_t b, int32_t c, int32_t d,
                                         int32_t e) {
  if (!m_setScanParameterEx) return kFailure;
  m_xResolution = dpi;
  m_yResolution = dpi;
  m_imageType = imageType;
  StartLineSequence();
  int32_t device = dpi;
  // At 2400 dpi in type 0 the device gets 1200 and both scales become 2.0. Other image types send
  // the dpi as asked and keep scales of 1.
  if (imageType == 0 && dpi > kDeviceDpiLimit) {
    m_xScale = m_yScale = static_cast<float>(dpi) / kDeviceDpiLimit;
    device = kDeviceDpiLimit;
  }
  return Guarded(m_setScanParameterEx, kFailure,
                 [&](DevMon_SetScanParameterExFn f) { return f(device, imageType, a, b, c, d, e); });
}

// The device's counts as it reported them, in every image type. Above 1200
// dpi the device scans at 1200 dpi and sends that many lines, which the
// transfers enlarge; black and white is no exception (its counts scaled
// up here would have the acquisition wait for lines the device never
// sends).
int32_t CLLDOperator::GetScanParameter(int32_t* pixels, int32_t* lines) {
  int32_t r = kFailure;
  if (!Called(m_getScanParameter, &r, [&](DevMon_GetScanParameterFn f) { return f(pixels, lines); }))
    return kFailure;
  return r;
}

int32_t CLLDOperator::StartScan() {
  g_bScanStopped = 0;
  return Guarded(m_startScan, kFailure, [](DevMon_VoidFn f) { return f(); });
}

int32_t CLLDOperator::AbortScan() {
  return Guarded(m_abortScan, kFailure, [](DevMon_VoidFn f) { return f(); });
}

int32_t CLLDOperator::AbortScanEx() {
  return Guarded(m_abortScanEx, kFailure, [](DevMon_VoidFn f) { return f(); });
}

int32_t CLLDOperator::ReadScanData(uint8_t* buffer, int32_t count, int32_t* bytesOut, int32_t* side, int32_t) {
  if (count <= 0 || !buffer) return kFailure;
  if (!m_lineCache || m_lineCacheSize != count) {
    std::free(m_lineCache);
    // Size and pointer change together, so a failed allocation leaves a null cache of size 0 and
    // the next call tries again.
    m_lineCacheSize = 0;
    m_lineCache = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), 1));
    if (!m_lineCache) return kFailure;
    m_lineCacheSize = count;
  }
  // A repeated line answers 0 and leaves *side untouched, since the device is not asked.
  int32_t result = 0;
  if (!(m_lineCounter < m_nextReadMark)) {
    if (!m_readScanData) return kFailure;
    // For 600 bytes at an x scale of 2, 300 are asked for. The limits below keep the request
    // within the cache even when the scale is under 1.
    int32_t n = static_cast<int32_t>(static_cast<float>(count) / m_xScale);
    if (n > count) n = count;
    if (n < 0) n = 0;
    int32_t delivered = 0;
    if (!Called(m_readScanData, &result, [&](DevMon_ReadScanDataFn f) {
          return f(m_lineCache, n, bytesOut ? bytesOut : &delivered, side);
        }))
      return kFailure;
    if (m_xScale > 1.0f) StretchDeviceLine(m_lineCache, n, count, m_imageType, m_xScale);
    // Mark and counter move only after the call has returned; when it faults, the next call tries
    // the same output line again.
    m_nextReadMark += m_yScale;
  }
  m_lineCounter += 1.0f;
  std::memcpy(buffer, m_lineCache, static_cast<size_t>(count));
  if (bytesOut) *bytesOut = count;
  return result;
}

int32_t CLLDOperator::WriteCommand(int32_t command) {
  return Guarded(m_writeCommand, kFailure, [&](DevMon_WriteCommandFn f) { return f(command); });
}

uint8_t CLLDOperator::ReadPushButton(int32_t value) {
  // The answer is an unsigned byte, so 255 takes the place of -1.
  return Guarded(m_readPushButton, uint8_t{255}, [&](ReadPushButtonFn f) { return f(value); });
}

int32_t CLLDOperator::BillDetector(int32_t value) {
  return Guarded(m_billDetector, kFailure, [&](OneValueFn f) { return f(value); });
}

int32_t CLLDOperator::SetScanParameterAdj(uint32_t media, uint32_t filter, uint32_t descreen,
                                          const ScanAdjustBlock* block) {
  return Guarded(m_setScanParameterAdj, kFailure, [&](DevMon_SetScanParameterAdjFn f) {
    // Only the low byte of each setting reaches the device: 0x102 arrives as 2.
    return f(media & 0xFF, filter & 0xFF, descreen & 0xFF, block);
  });
}

int32_t CLLDOperator::SetScanAdjustment(uint32_t media, uint32_t filter, uint32_t descreen,
                                        const RgbCurveTable* curve) {
  return Guarded(m_setScanAdjustment, kFailure, [&](DevMon_SetScanAdjustmentFn f) {
    return f(media & 0xFF, filter & 0xFF, descreen & 0xFF, curve);
  });
}

int32_t CLLDOperator::CreateRGBCurve(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) {
  return Guarded(m_createRGBCurve, kFailure, [&](SevenValueFn fn) { return fn(a, b, c, d, e, f, g); });
}

// Builds the wide line in a scratch buffer, because writing in place would overwrite source bytes
// still to be read, and copies it back at the end. The caller's buffer must therefore have room
// for count bytes, though only n hold device data. Sizes that leave nothing to do count as
// success.
bool StretchDeviceLine(uint8_t* line, int32_t n, int32_t count, int32_t imageType, float xScale) {
  if (!line || n <= 0 || count <= 0 || n > count) return true;
  std::vector<uint8_t> out;
  try {
    out.assign(static_cast<size_t>(count), 0);
  } catch (...) {
    return false;
  }
  if (imageType == 0) {
    const uint64_t sourceBits = uint64_t{static_cast<uint32_t>(n)} * 8;
    const uint64_t outputBits = uint64_t{static_cast<uint32_t>(count)} * 8;
    uint64_t taken = 0;
    int bit = 0;
    float mark = 0.0f;
    float k = 0.0f;
    for (uint64_t o = 0; o < outputBits; ++o, k += 1.0f) {
      // The mark is the output bit at which the next source bit is taken. At a scale of 1.5 the
      // output takes source bits 0, 0, 1, 2, 2. Bits run from the highest in each byte, and those
      // left after the source runs out stay 0.
      if (k >= mark) {
        if (taken == sourceBits) break;  // every source bit consumed
        bit = (line[taken / 8] >> (7 - taken % 8)) & 1;
        ++taken;
        mark += xScale;
      }
      if (bit) out[o / 8] |= static_cast<uint8_t>(0x80 >> (o % 8));
    }
  } else if (imageType == 1) {
    for (int32_t i = 0; i < count; ++i) {
      // At a scale of 2, outputs 0 to 5 take bytes 0, 0, 1, 1, 2, 2; the limit below repeats the
      // last byte if the division lands past it.
      int32_t from = static_cast<int32_t>(static_cast<float>(i) / xScale);
      if (from >= n) from = n - 1;
      out[static_cast<size_t>(i)] = line[from];
    }
  } else {
    const int32_t pixels = count / 3;
    for (int32_t i = 0; i < pixels; ++i) {
      // The scaled byte offset is brought to the start of a pixel, and the added 1 rounds a
      // remainder of 2 up. At a scale of 1.5, pixel 1 gives 3 / 1.5 = 2, then offset 3, the second
      // source pixel.
      int32_t from = (static_cast<int32_t>(static_cast<float>(3 * i) / xScale) + 1) / 3 * 3;
      // Falls back to the last whole pixel: with n = 7 that starts at byte 3. Under three bytes
      // there is none, and the output stays zero.
      if (from + 3 > n) from = n >= 3 ? (n / 3 - 1) * 3 : -1;  // never past the bytes read
      if (from < 0) break;
      std::memcpy(&out[static_cast<size_t>(3 * i)], line + from, 3);
    }
  }
  std::memcpy(line, out.data(), out.size());
  return true;
}
