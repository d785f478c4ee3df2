// The scanner's lock across processes, with a second host program
// (devmon_sim_client) that loads the library on its own, and the driver
// choice a host program gets without the test setting.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "sim_fixture_win32.h"

namespace simtest {
namespace {

// Runs devmon_sim_client (beside this program) and answers its exit code.
int32_t RunClient(const std::string& arguments) { return dmtest::RunChild("devmon_sim_client.exe", arguments); }

const std::string kLockInOtherProcess = std::string("lock ") + kPortText;

TEST_F(SimulatedScanner, AnotherProcessIsRefusedWhileTheLockIsHeld) {
  EXPECT_EQ(RunClient(kLockInOtherProcess), 0) << "nobody holds the scanner yet";
  EXPECT_EQ(Get("commands"), std::string(kLockBlock) + " " + kUnlockBlock);
  ASSERT_NO_FATAL_FAILURE(Script({"clear-history"}));

  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Lock(), 0);
  EXPECT_EQ(RunClient(kLockInOtherProcess), DEVMON_ERROR_DRIVER_IN_USE);
  EXPECT_EQ(Get("commands"), kLockBlock) << "the refused process sent nothing";
  EXPECT_EQ(Get("locked"), "1 usb");

  ASSERT_EQ(Unlock(), 0);
  EXPECT_EQ(RunClient(kLockInOtherProcess), 0) << "free again after the unlock";
  EXPECT_EQ(Get("commands"), std::string(kLockBlock) + " " + kUnlockBlock + " " + kLockBlock + " " + kUnlockBlock);

  ASSERT_EQ(Lock(), 0);
  EXPECT_EQ(RunClient(kLockInOtherProcess), DEVMON_ERROR_DRIVER_IN_USE);
  ASSERT_EQ(dm_.close(), 0);
  EXPECT_EQ(RunClient(kLockInOtherProcess), 0) << "closing the session releases the lock";
}

// The unlock command is this session's only while it holds the lock: a
// second process that never locked sends nothing, and the scanner stays
// locked for the first.
TEST_F(SimulatedScanner, AnotherProcessDoesNotUnlockTheScanner) {
  ASSERT_EQ(Open(), 0);
  ASSERT_EQ(Lock(), 0);
  ASSERT_NO_FATAL_FAILURE(Script({"clear-history"}));
  EXPECT_EQ(RunClient(std::string("unlock ") + kPortText), 0);
  EXPECT_EQ(Get("commands"), "") << "no unlock block from the other process";
  EXPECT_EQ(Get("locked"), "1 usb");
  EXPECT_EQ(RunClient(kLockInOtherProcess), DEVMON_ERROR_DRIVER_IN_USE);
  ASSERT_EQ(Unlock(), 0);
  EXPECT_EQ(Get("commands"), kUnlockBlock);
  EXPECT_EQ(Get("locked"), "0");
}

// Without VEXOR_USB_STANDIN the library uses the real still-image driver,
// even with usbstandin.dll beside it: no scanner is found here, and the
// simulator hears nothing.
TEST_F(SimulatedScanner, TheRealDriverStaysTheDefault) {
  const auto before = Traffic();
  EXPECT_EQ(RunClient("default-driver"), DEVMON_ERROR_OPEN_FAILED);
  EXPECT_EQ(Get("timeouts"), "") << "no pipe was opened on the simulator";
  EXPECT_EQ(Traffic(), before);
}

}  // namespace
}  // namespace simtest
