// The spooler and disk calls of the session and page operators against the
// system's own spooler (Wine's under the tests).
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <string>

#include "base/platform.h"
#include "job/printer_writer.h"

namespace rm {
namespace {

// A printer of the system's PostScript driver printing to a file; removed again.
class ScratchPrinter {
 public:
  // The result of adding the driver is not looked at; whether the printer itself could be added
  // decides, through the handle that ok() tests.
  ScratchPrinter() {
    DRIVER_INFO_3A driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<char*>("Wine PostScript Driver");
    driver.pDriverPath = const_cast<char*>("wineps.drv");
    driver.pConfigFile = const_cast<char*>("wineps.drv");
    driver.pDataFile = const_cast<char*>("generic.ppd");
    AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver));
    PRINTER_INFO_2A info = {};
    info.pPrinterName = const_cast<char*>(kName);
    info.pPortName = const_cast<char*>("FILE:");
    info.pDriverName = driver.pName;
    info.pPrintProcessor = const_cast<char*>("WinPrint");
    info.pDatatype = const_cast<char*>("RAW");
    handle_ = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  }
  ~ScratchPrinter() {
    // DeletePrinter works on an open handle, so it must come before ClosePrinter.
    if (handle_) {
      DeletePrinter(handle_);
      ClosePrinter(handle_);
    }
  }
  bool ok() const { return handle_ != nullptr; }
  static constexpr const char* kName = "VX render seam test printer";

 private:
  HANDLE handle_ = nullptr;
};

TEST(PlatformWin32, SpoolerJobIsDeletedThroughTheSeam) {
  ResetPlatform();
  ScratchPrinter printer;
  if (!printer.ok()) GTEST_SKIP() << "no printer can be added here (error " << GetLastError() << ")";
  void* handle = g_platform.openPrinter(ScratchPrinter::kName);
  ASSERT_NE(handle, nullptr);
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  // The temporary path already ends in a backslash, so the file name follows it directly.
  std::string output = std::string(path) + "vx-seam-test.prn";
  // The FILE: port asks the user for a file name when none is given; naming the output here keeps
  // the test from waiting on a dialog.
  DOC_INFO_1A doc = {const_cast<char*>("seam test"), output.data(), const_cast<char*>("RAW")};
  const DWORD job = StartDocPrinterA(static_cast<HANDLE>(handle), 1, reinterpret_cast<BYTE*>(&doc));
  ASSERT_NE(job, 0u);
  uint32_t written = 0;
  EXPECT_NE(g_platform.writePrinter(handle, "data", 4, &written), 0);
  // The document is still open, so its job is still in the spooler; after EndDocPrinter it could
  // finish first and leave nothing to delete.
  EXPECT_NE(g_platform.deleteSpoolerJob(handle, job), 0);
  EndDocPrinter(static_cast<HANDLE>(handle));
  g_platform.closePrinter(handle);
  DeleteFileA(output.c_str());
  EXPECT_EQ(g_platform.openPrinter("VX no such printer"), nullptr);
}

TEST(PlatformWin32, WindowsDriveHasKnownFreeSpace) {
  ResetPlatform();
  const std::string root = WindowsDriveRoot();
  ASSERT_GE(root.size(), 3u);
  // Only the drive letter may vary: "C:\" has three characters, and dropping the first leaves
  // ":\".
  EXPECT_EQ(root.substr(1), ":\\");
  uint64_t bytes = 0;
  EXPECT_TRUE(g_platform.freeDiskBytes(root.c_str(), &bytes));
  EXPECT_GT(bytes, 0u);
  // The path does not exist, so the query fails and the call returns false.
  EXPECT_FALSE(g_platform.freeDiskBytes("Q:\\no\\such\\drive\\", &bytes));
  EXPECT_EQ(CheckDiskFreeSpace("Q:\\no\\such\\drive\\"), 1);  // unknown counts as enough
}

}  // namespace
}  // namespace rm
