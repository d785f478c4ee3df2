// A test with the platform faked, a scripted driver and one scanner of this
// system's model (row 47) on USB port 101 that answers every command "ready".
// Open() names that port, so the lock is "Global\101VEXOR": programs that
// share the Wine prefix and lock port 0 do not meet these tests.
// The library's own module file is named VEXORdm64.dll (VEXORdm.dll in a
// 32-bit build), so DevMon_Open chooses row 47. Any session left open is
// closed when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "devmon/devmon.h"
#include "devmon/platform.h"
#include "devmon/session.h"
#include "fake_platform.h"
#include "fake_usb.h"

namespace dmtest {

constexpr int kTestPort = 101;
constexpr char kTestPortText[] = "\\\\.\\Usbscan101";

// Whether another holder would find a lock name taken.
inline bool LockNameTaken(const std::string& name) {
  bool existed = false;
  uint32_t error = 0;
  void* h = dm::DefaultPlatform().createNamedEvent(name.c_str(), &existed, &error);
  if (h) dm::DefaultPlatform().closeHandle(h);
  return existed;
}

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usb.addDevice(kTestPort, FakeUsb::VexorDevice());
    usb.answer = FakeUsb::Answers();
  }
  void TearDown() override {
    if (dm::g_session) DevMon_Close();
    EXPECT_EQ(usb.openHandles(), 0) << "a handle of the driver was left open";
    EXPECT_EQ(platform.openEventsAndThreads(), 0u) << "a reader thread or start event was left open";
  }
  // An empty port text tries every port.
  int32_t Open(int32_t selection = 0, const char* portText = kTestPortText, int32_t pushScan = 0) {
    uint32_t logged = 7;
    capability = 0;
    return DevMon_Open(&logged, &capability, &pushScan, &selection, portText);
  }
  dm::DevMonSession& session() { return *dm::g_session; }

  FakePlatform platform;
  FakeUsb usb;
  uint32_t capability = 0;
};

}  // namespace dmtest
