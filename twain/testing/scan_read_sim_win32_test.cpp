// The data source's scanning path end to end: its device monitor binding
// loads VEXORdm64.dll from the program's folder (with usbstandin.dll as the
// USB driver, the scanner simulator behind it), locks the simulated scanner,
// sets a page up and reads it line by line into an image buffer, which must
// then hold exactly the page the simulator sent. Runs through
// scripts/with-simulator; skipped without the simulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/lld_operator.h"
#include "testing/sim_session_win32.h"

namespace {

// A port of its own (the lock is named after it: the device monitor's own
// simulator tests take another), and the noise pattern of seed 7.
class SourceAgainstSimulator : public SimulatedScanner<> {
 protected:
  SourceAgainstSimulator() : SimulatedScanner(44, 7) {}
};

TEST_F(SourceAgainstSimulator, ReadsAPageIntoAnImageBuffer) {
  OpenAndLock();
  struct Case {
    int32_t type, dpi;
    int32_t right, bottom;  // the area from the top left corner, 1/1200 inch
    int32_t pixels, lines;
  } cases[] = {
      {1, 300, 2400, 1200, 608, 300},
      {2, 300, 2400, 800, 608, 200},
      {0, 300, 2400, 400, 608, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("image type " + std::to_string(c.type));
    ASSERT_EQ(g_lldOperator.SetScanParameter(c.dpi, c.dpi, c.type, 0, 0, c.right, c.bottom, 128, 0), 0);
    int32_t pixels = 0, lines = 0;
    ASSERT_EQ(g_lldOperator.GetScanParameter(&pixels, &lines), 0);
    ASSERT_EQ(pixels, c.pixels);
    ASSERT_EQ(lines, c.lines);
    CImage image;
    ASSERT_EQ(image.Create(c.type == 2 ? 3 : 1, c.type == 0 ? 1 : 8, static_cast<uint32_t>(pixels),
                           static_cast<uint32_t>(lines), static_cast<uint32_t>(c.dpi), static_cast<uint32_t>(c.dpi)),
              1);
    ASSERT_EQ(g_lldOperator.StartScan(), DEVMON_STATUS_SCANNING);
    const uint32_t lineBytes = static_cast<uint32_t>(image.LineBytes());
    for (int32_t y = 0; y < lines; ++y) {
      int32_t out = 0, side = 0;
      ASSERT_EQ(g_lldOperator.ReadScanData(image.GetBits() + uint64_t{static_cast<uint32_t>(y)} * lineBytes,
                                           static_cast<int32_t>(lineBytes), &out, &side, 0),
                0)
          << "line " << y;
      ASSERT_EQ(out, static_cast<int32_t>(lineBytes));
    }
    std::vector<uint8_t> spare(lineBytes);
    int32_t out = 0, side = 0;
    EXPECT_EQ(g_lldOperator.ReadScanData(spare.data(), static_cast<int32_t>(lineBytes), &out, &side, 0),
              DEVMON_PAGE_FINISHED);
    EXPECT_EQ(g_lldOperator.WriteCommand(kCommandEndScan), 0);

    // The buffer holds the simulator's page.
    image.ResetRead(nullptr);
    std::vector<uint8_t> all(uint64_t{lineBytes} * static_cast<uint32_t>(lines));
    uint32_t n = 0;
    image.ReadData(all.data(), static_cast<uint32_t>(all.size()), &n, 0);
    ASSERT_EQ(n, all.size());
    EXPECT_EQ(all, SimulatorPage(c.type, static_cast<uint32_t>(pixels), static_cast<uint32_t>(lines)));
  }

  EXPECT_EQ(g_lldOperator.WriteCommand(kCommandRelease), 0);
  EXPECT_EQ(Get("locked"), "0");
  EXPECT_EQ(g_lldOperator.Close(), 0);
}

// The device monitor gone in the middle: the error path stops the scan
// and the wrappers answer -1 without a crash.
TEST_F(SourceAgainstSimulator, WrappersFailCleanlyWithoutTheLibrary) {
  g_lldOperator.UnloadDeviceMonitor();
  uint8_t line[16];
  int32_t out = 0, side = 0;
  EXPECT_EQ(g_lldOperator.ReadScanData(line, 16, &out, &side, 0), -1);
  EXPECT_EQ(g_lldOperator.WriteCommand(kCommandReserve), -1);
  EXPECT_EQ(Get("locked"), "0");
}

}  // namespace
