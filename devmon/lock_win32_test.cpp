// The lock across processes: a second process that asks for the scanner
// while this one holds it is refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "scanner_fixture.h"

namespace dm {
namespace {

// Runs devmon_lock_helper (beside this program) and answers its lock status.
int32_t LockFromAnotherProcess(int port, int row) {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, n);
  folder.resize(folder.find_last_of('\\') + 1);
  std::string command = "\"" + folder + "devmon_lock_helper.exe\" " + std::to_string(port) + " " + std::to_string(row);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    ADD_FAILURE() << "cannot start " << command << ": " << GetLastError();
    return 1;
  }
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int32_t>(code);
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
