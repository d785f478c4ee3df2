// Fuzzes the scan data path: the input is what the scanner sends on its
// data channel for a page (data blocks, the end block, anything else), read
// by the block reader into the rings on this thread, then drained through
// DevMon_ReadScanData by the worker of the set-up the first byte chooses
// (raw grey lines, JPEG bands of grey or colour, two raw streams, the JPEG
// page bytes, black and white lines, two JPEG streams). The next byte cuts the reads.
//
// Seeds reach: dm::SetScanParameter dm::ReadDataBlock dm::DecodeStream dm::JpegOutputBand
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devmon/devmon.h"
#include "devmon/jpeg_band_decoder.h"
#include "devmon/reader_thread.h"
#include "devmon/session.h"
#include "fake_platform.h"
#include "fake_usb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  dm::SetJpegTrace(nullptr);
  const uint8_t mode = data[0], cuts = data[1];
  data += 2;
  size -= 2;
  struct SetUp {
    int32_t mode, source;
    uint32_t lineBytes;
  } const setUps[] = {{1, 0, 64}, {1, 0x10, 64}, {2, 0x10, 192}, {1, 3, 64}, {2, 0x20, 192}, {0, 0, 64}, {1, 0x13, 64}};
  const SetUp& setUp = setUps[mode % 7];

  dmtest::FakePlatform platform;
  dmtest::FakeUsb usb;
  usb.addDevice(0, dmtest::FakeUsb::VexorDevice());
  usb.answer = dmtest::FakeUsb::Answers();
  uint32_t capability = 0;
  int32_t push = 0, selection = 47;
  if (DevMon_Open(nullptr, &capability, &push, &selection, nullptr) != 0) return 0;
  // This thread plays the reader's part.
  dm::DevMonSession& s = *dm::g_session;
  if (!dm::StopReader(s)) return 0;
  s.readerState = dm::kReaderRunning;
  // 64 pixels, 40 lines (the area is in 1/1200 inch at 300 dpi).
  if (DevMon_WriteCommand(DEVMON_CMD_LOCK) != 0 ||
      DevMon_SetScanParameter(300, 300, setUp.mode, 0, 0, 220, 160, 128, setUp.source) != 0) {
    DevMon_Close();
    return 0;
  }
  usb.queue(dmtest::Bytes(data, data + size));
  for (int i = 0; i < 64 && (cuts & 0x80); ++i) usb.readScript.push_back(1 + ((cuts + i * 7) & 0x3F));
  if (DevMon_StartScan() != DEVMON_STATUS_SCANNING) {
    DevMon_Close();
    return 0;
  }
  // Bytes that find no room in a ring are dropped as during an abort: with
  // no caller draining the rings, the reader would otherwise wait for room.
  s.abortFlag = 1;
  for (int blocks = 0; blocks < 4096; ++blocks) {
    const int32_t r = dm::Block2Buffer(s);
    s.endState = dm::EndStateAfter(s.endState.load(), r);
    s.scanStatus = r;
    if (r != DEVMON_STATUS_SCANNING) break;
    // Drain a little between blocks, as the caller would while the page runs.
    if (dm::RingFree(s.ringSize, s.ringIn[0].load(), s.ringOut[0].load()) < dm::kReaderGate) break;
  }
  if (s.scanStatus.load() == DEVMON_STATUS_SCANNING) s.scanStatus = DEVMON_ERROR_USB_INTRP;
  std::vector<uint8_t> line(2 * setUp.lineBytes + 16);
  for (int i = 0; i < 100000; ++i) {
    int32_t delivered = 0, side = i & 1;
    const int32_t r = DevMon_ReadScanData(line.data(), static_cast<int32_t>(line.size()), &delivered, &side);
    if (delivered < 0 || static_cast<size_t>(delivered) > line.size()) __builtin_trap();
    if (r != 0) break;
  }
  DevMon_Close();
  return 0;
}
