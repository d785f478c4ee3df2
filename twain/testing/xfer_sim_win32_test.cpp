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
#include "testing/ds_fakes.h"
#include "testing/sim_session_win32.h"

namespace {

using Bytes = std::vector<uint8_t>;

class TransfersAgainstSimulator : public SimulatedScanner<::testing::TestWithParam<std::tuple<TW_UINT16, int>>> {
 protected:
  TransfersAgainstSimulator() : SimulatedScanner(45, 9) {}
};

TEST_P(TransfersAgainstSimulator, ApplicationReceivesTheSimulatorsPage) {
  const TW_UINT16 dat = std::get<0>(GetParam());
  const int type = std::get<1>(GetParam());
  DsBench bench;
  SetDeviceBinding(nullptr);  // the device monitor itself

  // The set-up the Scan button and the dialog leave: the device open,
  // locked and programmed for a 2 x 1 inch page at 300 dpi.
  OpenAndLock();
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
  EXPECT_EQ(Get("locked"), "0");
}

INSTANTIATE_TEST_SUITE_P(EveryMechanismAndPixelType, TransfersAgainstSimulator,
                         ::testing::Combine(::testing::Values(DAT_IMAGENATIVEXFER, DAT_IMAGEMEMXFER, DAT_IMAGEFILEXFER),
                                            ::testing::Values(0, 1, 2)));

}  // namespace
