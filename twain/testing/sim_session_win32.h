// The source's side of a simulator test: the simulated scanner on a USB
// port of the test's own, the device monitor loaded beside the program, and
// the page the simulator sends as the colour job hands it out. Windows
// only; run through scripts/with-simulator (skipped without it).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/acquisition.h"
#include "core/lld_operator.h"
#include "sim_control.h"
#include "sim_pattern.h"

template <class Base = ::testing::Test>
class SimulatedScanner : public Base {
 protected:
  // `port` names the lock (and must differ between test programs); the
  // page is the noise pattern of `seed`.
  SimulatedScanner(int port, uint32_t seed) : m_port(port), m_pattern{simlink::PatternKind::Noise, seed} {}

  void SetUp() override {
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", "1");
    if (!m_sim.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    const std::string lines[] = {"reset", "set usb-port " + std::to_string(m_port), "set vid 0xfff0",
                                 "set pid 0x012f", "data pattern noise " + std::to_string(m_pattern.value)};
    for (const std::string& line : lines) ASSERT_TRUE(m_sim.Ok(line)) << line << ": " << m_sim.Send("get errors");
    ASSERT_EQ(g_lldOperator.LoadDeviceMonitor(), 1) << "VEXORdm64.dll beside the program";
  }
  void TearDown() override {
    g_lldOperator.Close();
    g_lldOperator.UnloadDeviceMonitor();
  }

  std::string PortText() const { return "\\\\.\\Usbscan" + std::to_string(m_port); }
  std::string Get(const std::string& key) {
    const std::string reply = m_sim.Send("get " + key);
    return reply.rfind("ok ", 0) == 0 ? reply.substr(3) : reply;
  }
  // Opens and reserves the scanner, as the dialog's device steps do.
  void OpenAndLock() {
    uint32_t logged = 1, capability = 0;
    int32_t pushScan = 0, selection = 0;
    ASSERT_EQ(g_lldOperator.Open(&logged, &capability, &pushScan, &selection, PortText().c_str()), 0);
    int32_t reserved = 3;
    for (int tries = 0; reserved == 3 && tries < 50; ++tries) reserved = g_lldOperator.WriteCommand(kCommandReserve);
    ASSERT_EQ(reserved, 0);
    EXPECT_EQ(Get("locked").substr(0, 1), "1");
  }
  // The page the simulator sent, packed lines: grey and colour unchanged,
  // black and white thresholded by the colour job (1 = at or above 128).
  std::vector<uint8_t> SimulatorPage(int imageType, uint32_t pixels, uint32_t lines) const {
    const uint64_t lineBytes = LineBytesForType(imageType, pixels);
    std::vector<uint8_t> page(lineBytes * lines, 0);
    for (uint32_t y = 0; y < lines; ++y) {
      uint8_t* want = page.data() + y * lineBytes;
      if (imageType == 0) {
        std::vector<uint8_t> grey(pixels);
        m_pattern.FillLine(0, y, pixels, 8, grey.data());
        for (uint32_t x = 0; x < pixels; ++x)
          if (grey[x] >= 128) want[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else {
        m_pattern.FillLine(0, y, pixels, imageType == 2 ? 24 : 8, want);
      }
    }
    return page;
  }

  simlink::SimControl m_sim;

 private:
  int m_port;
  simlink::Pattern m_pattern;
};
