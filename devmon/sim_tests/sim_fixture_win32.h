// A test against the scanner simulator (started by scripts/with-simulator,
// reached through SimControl) with VEXORdm64.dll loaded as a host program
// loads it, set to take usbstandin.dll as its USB driver. Each case begins
// with the simulator reset, its scanner on USB port 42 with the ids of this
// system's first model row; the port names the lock "Global\42VEXOR", which
// no other test program in the Wine prefix takes. A session left open is
// closed when the case ends.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "library_win32.h"
#include "sim_control.h"

namespace simtest {

constexpr int kPort = 42;
constexpr char kPortText[] = "\\\\.\\Usbscan42";

// Command blocks as the device receives them, in hex.
constexpr char kLockBlock[] = "536c000000000000";
constexpr char kUnlockBlock[] = "5375000000000000";
constexpr char kFeederBlock[] = "5366000000000000";
constexpr char kAbortBlock[] = "5361000000000000";
constexpr char kStatusQueryBlock[] = "5367040000000000";

class SimulatedScanner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetEnvironmentVariableA(kStandInSetting, "1");
    if (!dm_.module) loaded_ = dm_.Load();
  }

  void SetUp() override {
    ASSERT_TRUE(loaded_) << kLibraryFile << " or one of its entries is missing";
    if (!sim_.Connected()) GTEST_SKIP() << "no simulator (run through scripts/with-simulator)";
    ResetSimulator();
  }

  void TearDown() override { dm_.close(); }  // -99 when no session is open

  // The simulator as each case begins.
  void ResetSimulator() { Script({"reset", "set usb-port 42", "set vid 0xfff0", "set pid 0x012f"}); }

  void Script(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ASSERT_TRUE(sim_.Ok(line)) << line << ": " << sim_.Send("get errors");
  }
  // What the simulator reports for "get KEY"; "ok" alone gives "".
  std::string Get(const std::string& key) {
    const std::string reply = sim_.Send("get " + key);
    if (reply == "ok") return "";
    if (reply.rfind("ok ", 0) == 0) return reply.substr(3);
    ADD_FAILURE() << "get " << key << ": " << reply;
    return reply;
  }
  int Commands() { return std::stoi(Get("command-count")); }
  // The bytes the device has received and sent since it started.
  std::pair<long, long> Traffic() {
    long in = -1, out = -1;
    std::sscanf(Get("bytes").c_str(), "in=%ld out=%ld", &in, &out);
    return {in, out};
  }

  int32_t Open(const char* portText = kPortText, int32_t selection = 0, int32_t pushScan = 0) {
    capability_ = 0;
    return dm_.Open(portText, selection, pushScan, &capability_);
  }
  int32_t Lock() { return dm_.writeCommand(DEVMON_CMD_LOCK); }
  int32_t Unlock() { return dm_.writeCommand(DEVMON_CMD_UNLOCK); }
  int32_t Feeder() { return dm_.writeCommand(DEVMON_CMD_FEEDER_STATE); }

  static inline DevMonLibrary dm_;
  static inline bool loaded_ = false;
  simlink::SimControl sim_;
  uint32_t capability_ = 0;
};

}  // namespace simtest
