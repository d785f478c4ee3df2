// The lock across processes: a second process that asks for the scanner
// while this one holds it is refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "child_process_win32.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

// Runs devmon_lock_helper (beside this program) and answers its lock status.
int32_t LockFromAnotherProcess(int port, int row) {
  return dmtest::RunChild("devmon_lock_helper.exe", std::to_string(port) + " " + std::to_string(row));
}

class CrossProcessLock : public dmtest::ScannerTest {
 protected:
  void SetUp() override {
    usb.addDevice(77, dmtest::FakeUsb::VexorDevice());  // a port of its own: "Global\77VEXOR"
    usb.answer = dmtest::FakeUsb::Answers();
  }
};

TEST_F(CrossProcessLock, AnotherProcessIsRefusedWhileTheLockIsHeld) {
  EXPECT_EQ(LockFromAnotherProcess(77, 47), 0) << "nobody holds the scanner yet";
  ASSERT_EQ(Open(0, "\\\\.\\Usbscan77"), 0);
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  EXPECT_EQ(LockFromAnotherProcess(77, 47), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(LockFromAnotherProcess(78, 47), 0) << "another port is another scanner";

  // A refused second lock in this process keeps the first one.
  EXPECT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(LockFromAnotherProcess(77, 47), DEVMON_ERROR_DRIVER_IN_USE);

  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_UNLOCK), 0);
  EXPECT_EQ(LockFromAnotherProcess(77, 47), 0);

  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(LockFromAnotherProcess(77, 47), 0) << "closing the session releases the lock";
}

}  // namespace
}  // namespace dm
