// The port dialog's network search through the device monitor, the network
// library stand-in and the simulator's SNMP answers: every answer is an
// address the dialog takes, stored as its bare address. Runs through
// scripts/with-simulator; skipped without the simulator.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lld_operator.h"
#include "sim_control.h"
#include "ui/port_choice.h"

namespace {

std::string Environment(const char* name) {
  char value[64] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

int32_t DeviceMonitorSearch(uint32_t* count, char** answers, const char* community) {
  return g_lldOperator.BroadcastMFPComm(count, answers, community);
}

TEST(PortSearchAgainstSimulator, FindsTheSimulatedScanner) {
  simlink::SimControl sim;
  if (!sim.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
  ASSERT_TRUE(sim.Ok("reset"));
  SetEnvironmentVariableA("VEXOR_NET_SNMP_PORT", Environment("VEXOR_SIMULATOR_SNMP_PORT").c_str());
  SetEnvironmentVariableA("VEXOR_NET_SEARCH_WAIT_MS", "2000");
  ASSERT_EQ(g_lldOperator.LoadDeviceMonitor(), 1) << "VEXORdm64.dll beside the program";

  // The simulator answers on the loopback address, which the dialog refuses
  // unless told otherwise.
  AllowLoopbackForTesting(true);
  std::vector<std::string> answers;
  ASSERT_EQ(RunNetworkSearch(DeviceMonitorSearch, "tondik", &answers), 0);
  ASSERT_GE(answers.size(), 1u);
  EXPECT_EQ(answers[0].rfind("127.0.0.1", 0), 0u) << answers[0];
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    EXPECT_TRUE(IsAcceptedDeviceText(answer));
    EXPECT_EQ(StoredDeviceAddress(answer, answers), DeviceAddressPart(answer));
    EXPECT_EQ(StoredDeviceAddress(answer, answers).find('('), std::string::npos);
  }
  // Another community: nobody answers.
  ASSERT_EQ(RunNetworkSearch(DeviceMonitorSearch, "public", &answers), 0);
  EXPECT_TRUE(answers.empty());
  AllowLoopbackForTesting(false);
  g_lldOperator.UnloadDeviceMonitor();
}

}  // namespace
