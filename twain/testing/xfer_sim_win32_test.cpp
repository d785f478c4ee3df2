// The image transfers against the scanner simulator: the device monitor
// binding (VEXORdm64.dll with usbstandin.dll) starts and reads the page
// that the test has set up, and what the application receives by each
// mechanism in each pixel type must be the simulator's page. The main
// dialog is the core's fake; the device is real. Runs through
// scripts/with-simulator; skipped without the simulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/lld_operator.h"
#include "sim_control.h"
#include "sim_pattern.h"
#include "testing/ds_fakes.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kPortText[] = "\\\\.\\Usbscan45";

// The packed lines of a bitmap block, top line first, colour red first.
Bytes LinesOfDib(const uint8_t* block, int type, uint32_t pixels, uint32_t lines) {
  const DibLayout d = DibLayoutFor(type, pixels, lines);
  const uint8_t* rows = block + DibLayout::kHeaderBytes + d.paletteBytes;
  Bytes page(d.lineBytes * lines);
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* line = page.data() + y * d.lineBytes;
    std::memcpy(line, rows + uint64_t{lines - 1 - y} * d.stride, d.lineBytes);
    if (type == 2)
      for (uint64_t x = 0; x + 2 < d.lineBytes; x += 3) std::swap(line[x], line[x + 2]);
  }
  return page;
}

// The simulator's page as the colour job hands it out: grey and colour
// unchanged, black and white thresholded at 128.
Bytes SimulatorPage(int type, uint32_t pixels, uint32_t lines) {
  const simlink::Pattern pattern{simlink::PatternKind::Noise, 9};
  const uint64_t lineBytes = LineBytesForType(type, pixels);
  Bytes page(lineBytes * lines, 0);
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* want = page.data() + y * lineBytes;
    if (type == 0) {
      Bytes grey(pixels);
      pattern.FillLine(0, y, pixels, 8, grey.data());
      for (uint32_t x = 0; x < pixels; ++x)
        if (grey[x] >= 128) want[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    } else {
      pattern.FillLine(0, y, pixels, type == 2 ? 24 : 8, want);
    }
  }
  return page;
}

class TransfersAgainstSimulator : public ::testing::TestWithParam<std::tuple<TW_UINT16, int>> {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", "1");
    if (!sim_.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    for (const char* line : {"reset", "set usb-port 45", "set vid 0xfff0", "set pid 0x012f", "data pattern noise 9"})
      ASSERT_TRUE(sim_.Ok(line)) << line << ": " << sim_.Send("get errors");
    ASSERT_EQ(g_lldOperator.LoadDeviceMonitor(), 1) << "VEXORdm64.dll beside the program";
  }
  void TearDown() override {
    g_lldOperator.Close();
    g_lldOperator.UnloadDeviceMonitor();
  }
  simlink::SimControl sim_;
};

TEST_P(TransfersAgainstSimulator, ApplicationReceivesTheSimulatorsPage) {
  const TW_UINT16 dat = std::get<0>(GetParam());
  const int type = std::get<1>(GetParam());
  DsBench bench;
  SetDeviceBinding(nullptr);  // the device monitor itself

  // The set-up the Scan button and the dialog leave: the device open,
  // locked and programmed for a 2 x 1 inch page at 300 dpi.
  uint32_t logged = 1, capability = 0;
  int32_t pushScan = 0, selection = 0;
  ASSERT_EQ(g_lldOperator.Open(&logged, &capability, &pushScan, &selection, kPortText), 0);
  int32_t reserved = 3;
  for (int tries = 0; reserved == 3 && tries < 50; ++tries) reserved = g_lldOperator.WriteCommand(kCommandReserve);
  ASSERT_EQ(reserved, 0);
  ASSERT_EQ(g_lldOperator.SetScanParameter(300, 300, type, 0, 0, 2400, 1200, 128, 0), 0);
  int32_t pixels = 0, lines = 0;
  ASSERT_EQ(g_lldOperator.GetScanParameter(&pixels, &lines), 0);
  const uint32_t p = static_cast<uint32_t>(pixels), l = static_cast<uint32_t>(lines);
  bench.PutPageReady(type, p, l);
  const std::filesystem::path file = bench.platform.transferFolder / "page.bmp";
  bench.assistor().SetFileName(CStringW(file.wstring().c_str()));

  Bytes received;
  if (dat == DAT_IMAGENATIVEXFER) {
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(bench.Call(DG_IMAGE, dat, MSG_GET, &dib), TWRC_XFERDONE);
    received = LinesOfDib(static_cast<uint8_t*>(bench.memory.Lock(dib)), type, p, l);
    bench.memory.Unlock(dib);
  } else if (dat == DAT_IMAGEFILEXFER) {
    ASSERT_EQ(bench.Call(DG_IMAGE, dat, MSG_GET, nullptr), TWRC_XFERDONE);
    std::ifstream in(file, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), DibLayoutFor(type, p, l).blockBytes + 14);
    received = LinesOfDib(bytes.data() + 14, type, p, l);
  } else {
    const uint64_t lineBytes = LineBytesForType(type, p);
    received.assign(lineBytes * l, 0);
    Bytes buffer(kMinMemBufferSize);
    TW_UINT16 rc = TWRC_SUCCESS;
    for (int strips = 0; rc == TWRC_SUCCESS && strips < 1000; ++strips) {
      TW_IMAGEMEMXFER x = {};
      x.Memory = {TWMF_APPOWNS | TWMF_POINTER, kMinMemBufferSize, buffer.data()};
      rc = bench.Call(DG_IMAGE, dat, MSG_GET, &x);
      ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
      const uint32_t rows = x.Rows, bytesPerRow = x.BytesPerRow, yOffset = x.YOffset;
      for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(&received[(yOffset + r) * lineBytes], &buffer[r * bytesPerRow], lineBytes);
    }
    EXPECT_EQ(rc, TWRC_XFERDONE);
  }
  EXPECT_EQ(received, SimulatorPage(type, p, l));
  EXPECT_EQ(bench.assistor().GetState(), 700);
  // The glass page ends the scan: the scanner is unlocked again.
  EXPECT_EQ(sim_.Send("get locked").substr(0, 4), "ok 0");
}

INSTANTIATE_TEST_SUITE_P(EveryMechanismAndPixelType, TransfersAgainstSimulator,
                         ::testing::Combine(::testing::Values(DAT_IMAGENATIVEXFER, DAT_IMAGEMEMXFER, DAT_IMAGEFILEXFER),
                                            ::testing::Values(0, 1, 2)));

}  // namespace
