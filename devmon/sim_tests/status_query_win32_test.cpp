// The status query against the scanner simulator: model, version, sensor
// offsets and the gap table. No entry runs it on its own (the scan set-up
// and the service entries do), so this case runs the library's code linked
// into this program, over the same driver choice: usbstandin.dll from the
// program's folder when VEXOR_USB_STANDIN is 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devmon/commands.h"
#include "devmon/devmon.h"
#include "devmon/session.h"
#include "sim_control.h"

namespace simtest {
namespace {

constexpr char kPortText[] = "\\\\.\\Usbscan42";
constexpr int kVexorRow = 47;

std::string Hex(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += std::string{digits[p[i] >> 4], digits[p[i] & 15]};
  return s;
}

// A gap table whose values all differ, with negative low offsets.
GapInfo DistinctGapTable() {
  GapInfo g{};
  for (int k = 0; k < 15; ++k) {
    const int16_t position = static_cast<int16_t>(344 * (k + 1) + k);
    g.a[k] = GapTriple{static_cast<int16_t>(-1 - k), position, static_cast<int16_t>(3 + k)};
    g.b[k] = GapTriple{static_cast<int16_t>(-20 - k), static_cast<int16_t>(2 * position), static_cast<int16_t>(30 + k)};
  }
  return g;
}

class StatusQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sim_.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", "1");
    ASSERT_NO_FATAL_FAILURE(OpenAndLock());
  }
  void TearDown() override { Close(); }

  // A fresh simulator; a session as DevMon_Open makes it for this library's
  // model, on the simulator's port and locked.
  void OpenAndLock() {
    for (const char* line : {"reset", "set usb-port 42", "set vid 0xfff0", "set pid 0x012f"})
      ASSERT_TRUE(sim_.Ok(line)) << line;
    dm::g_session = dm::NewSession();
    ASSERT_NE(dm::g_session, nullptr);
    dm::g_session->modelIndex = kVexorRow;
    dm::g_session->flatbedOffset = -1;
    ASSERT_EQ(UsbInitializeMFP(kPortText, "VEXOR"), 42);
    ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  }
  void Close() {
    if (!dm::g_session) return;
    DevMon_WriteCommand(DEVMON_CMD_UNLOCK);
    DevMon_Close();
  }
  dm::DevMonSession& session() { return *dm::g_session; }

  simlink::SimControl sim_;
};

TEST_F(StatusQuery, StoresModelVersionOffsetsAndGapTable) {
  const GapInfo gap = DistinctGapTable();
  for (const std::string& line : {std::string("set model 0x12"), std::string("set version 3"),
                                  std::string("set fb-offset 272"), std::string("set adf-offset 40000"),
                                  "set gap " + Hex(&gap, sizeof gap)})
    ASSERT_TRUE(sim_.Ok(line)) << line;

  EXPECT_EQ(dm::writeStatusCommand(dm::g_session), 0);
  EXPECT_EQ(sim_.Value("get last-command"), "5367040000000000");
  EXPECT_EQ(session().modelAndVersion, 0x1203);
  EXPECT_EQ(session().flatbedOffset, 272);
  EXPECT_EQ(session().feederOffset, 40000) << "unsigned 16-bit on the wire";
  EXPECT_EQ(Hex(&session().gapInfo, sizeof(GapInfo)), Hex(&gap, sizeof gap));
  EXPECT_EQ(session().gapInfo.a[14].low, -15);
  EXPECT_EQ(session().gapInfo.b[0].position, 2 * 344);

  // All 196 bytes were taken: the next command reads its own reply.
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), DEVMON_STATUS_ADF_OK);
}

// Refused or cut short: the query fails, stores what it read whole and
// nothing else, and leaves the pipe in step for the next command.
TEST_F(StatusQuery, RefusedOrCutShort) {
  struct Case {
    std::vector<std::string> setup;
    int32_t status;
    bool informationStored;
  };
  const Case cases[] = {
      {{"fault busy"}, DEVMON_ERROR, false},
      {{"fault reply g 0 1"}, DEVMON_ERROR, false},  // a feeder state in the reply: nothing follows it
      {{"set read-timeout 100", "fault short-reply 12"}, DEVMON_ERROR_USB_INTRP, false},
      {{"set read-timeout 100", "fault short-reply 100"}, DEVMON_ERROR_USB_INTRP, true},  // the gap table cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup.back());
    Close();
    ASSERT_NO_FATAL_FAILURE(OpenAndLock());
    for (const std::string& line : c.setup) ASSERT_TRUE(sim_.Ok(line)) << line;
    EXPECT_EQ(dm::writeStatusCommand(dm::g_session), c.status);
    EXPECT_EQ(session().flatbedOffset, c.informationStored ? 32 : -1);
    EXPECT_EQ(session().modelAndVersion, c.informationStored ? 0x4701 : 0);
    EXPECT_EQ(Hex(&session().gapInfo, sizeof(GapInfo)), std::string(360, '0')) << "no table read in part";
    ASSERT_TRUE(sim_.Ok("set read-timeout 0"));
    EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE), DEVMON_STATUS_ADF_OK);
  }
}

}  // namespace
}  // namespace simtest
