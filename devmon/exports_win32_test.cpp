// The built library as its callers see it: every entry by name and by
// ordinal, the shared entries, and a first call through the table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "bin_folder_win32.h"
#include "devmon/devmon.h"

namespace {

using dmtest::BinFolder;

const char kLibrary[] = "VEXORdm64.dll";

template <class Fn>
Fn Proc(HMODULE module, const char* name) {
  // The step through void* keeps compilers from warning about a cast between unlike function
  // types, and lets Fn be void* where only the address matters. A name the library lacks gives
  // null, so calling the result would crash the test.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Export {
  int ordinal;
  const char* name;
};
// The ordinals run from 1 to 33 without a gap; an entry added here also moves the check for 34
// below.
const Export kExports[] = {
    {1, "DevMon_Open"},
    {2, "DevMon_Close"},
    {3, "DevMon_WriteCommand"},
    {4, "DevMon_ReadScanData"},
    {5, "DevMon_SetScanParameter"},
    {6, "DevMon_GetScanParameter"},
    {7, "DevMon_StartScan"},
    {8, "DevMon_AbortScan"},
    {9, "DevMon_AbortScanEx"},
    {10, "DevMon_SetScanParameterEx"},
    {11, "UsbInitializeMFP"},
    {12, "BroadcastMFP"},
    {13, "LocateMFP"},
    {14, "ReadPushButton"},
    {15, "FlashBinFileName"},
    {16, "FileIOCompletion"},
    {17, "writeESCCommand"},
    {18, "BillDetector"},
    {19, "GammaDownload"},
    {20, "DetectNetMFP"},
    {21, "CheckUsbSerialNumber"},
    {22, "DevMon_SetScanParameterAdj"},
    {23, "DevMon_SetScanAdjustment"},
    {24, "DevMon_GetThreadData"},
    {25, "DevMon_SetThreadData"},
    {26, "BroadcastMFPCommOID"},
    {27, "DevMon_GetScannerConfig"},
    {28, "BroadcastMFPComm"},
    {29, "DetectNetMFPComm"},
    {30, "DevMon_SetData2Device"},
    {31, "DevMon_SetZipGapInfo"},
    {32, "BroadcastIP"},
    {33, "BroadcastUnicastOID"},
};

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", nullptr);
    // BinFolder() must end in a separator, since the file name is appended directly.
    dll = LoadLibraryA((BinFolder() + kLibrary).c_str());
    ASSERT_NE(dll, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and dll is then null.
    if (dll) FreeLibrary(dll);
  }
  template <class Fn>
  Fn Entry(const char* name) {
    return Proc<Fn>(dll, name);
  }
  HMODULE dll = nullptr;
};

TEST_F(Library, EveryEntryByNameAndOrdinal) {
  for (const auto& e : kExports) {
    FARPROC byName = GetProcAddress(dll, e.name);
    // Checked first because two failed lookups would compare equal below.
    EXPECT_NE(byName, nullptr) << e.name;
    // MAKEINTRESOURCEA carries the ordinal in the pointer's low word, which GetProcAddress takes
    // as a number instead of a name.
    EXPECT_EQ(byName, GetProcAddress(dll, MAKEINTRESOURCEA(e.ordinal))) << e.name;
  }
  EXPECT_EQ(GetProcAddress(dll, MAKEINTRESOURCEA(34)), nullptr);
}

TEST_F(Library, SharedEntries) {
  EXPECT_EQ(Entry<void*>("DevMon_AbortScan"), Entry<void*>("DevMon_AbortScanEx"));
  // Only addresses are compared here; nothing is called through these pointers.
  void* const idle = Entry<void*>("DevMon_SetScanParameterEx");
  for (const char* name : {"FlashBinFileName", "FileIOCompletion", "writeESCCommand", "BillDetector", "GammaDownload",
                           "CheckUsbSerialNumber"})
    EXPECT_EQ(Entry<void*>(name), idle) << name;
  // ReadPushButton waits 100 ms before it answers, so it cannot share the entry that returns at
  // once.
  EXPECT_NE(Entry<void*>("ReadPushButton"), idle);
}

TEST_F(Library, FirstCallsThroughTheTable) {
  // Must come before UsbInitializeMFP below, which leaves a session behind.
  EXPECT_EQ(Entry<DevMon_VoidFn>("DevMon_Close")(), DEVMON_ERROR_NO_SESSION);
  void* record = nullptr;
  EXPECT_EQ(Entry<DevMon_GetThreadDataFn>("DevMon_GetThreadData")(&record), DEVMON_ERROR_NO_SESSION);
  EXPECT_EQ(Entry<ReadPushButtonFn>("ReadPushButton")(0), 0);
  EXPECT_EQ(Entry<DevMon_OneValueFn>("BillDetector")(1), 0);
  // No scanner is attached: the still-image driver opens no port.
  uint32_t logged = 0, capability = 0;
  int32_t push = 0, selection = DEVMON_ANY_DEVICE;
  EXPECT_EQ(Entry<DevMon_OpenFn>("DevMon_Open")(&logged, &capability, &push, &selection, ""), DEVMON_ERROR_OPEN_FAILED);
  // The capability is filled in even though the open failed.
  EXPECT_EQ(capability, DEVMON_CAPABILITY);
  // A failed open leaves no session, so the command is refused.
  EXPECT_EQ(Entry<DevMon_WriteCommandFn>("DevMon_WriteCommand")(DEVMON_CMD_LOCK), DEVMON_ERROR_NO_SESSION);
  EXPECT_EQ(Entry<UsbInitializeMFPFn>("UsbInitializeMFP")(nullptr, "AllDevice"), -1);
  // The answer 0, against the no-session error of the first Close, shows that a session existed
  // although UsbInitializeMFP answered -1.
  EXPECT_EQ(Entry<DevMon_VoidFn>("DevMon_Close")(), 0) << "UsbInitializeMFP made a session";
}

// The library takes usbstandin.dll from its own folder, and only when
// VEXOR_USB_STANDIN is "1". Each case loads a copy of the library from a
// folder of its own, beside a counting stand-in.
TEST(UsbStandIn, TakenFromTheLibrarysFolderOnlyWhenAsked) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  const std::string bin = BinFolder();
  // The "0" case shows that a variable merely being set is not enough.
  for (const char* setting : {"0", "1"}) {
    // GetTempPathA ends its path with a backslash. Process 1234 with setting "1" gets
    // devmon_standin_1234_1, so parallel runs and the two cases never share a folder.
    const std::string folder =
        std::string(temp) + "devmon_standin_" + std::to_string(GetCurrentProcessId()) + "_" + setting + "\\";
    // The result is not checked, as the folder may already exist; a folder that could not be made
    // shows up in the copies below, which overwrite old files.
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((bin + kLibrary).c_str(), (folder + kLibrary).c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "devmon_fake_standin.dll").c_str(), (folder + "usbstandin.dll").c_str(), FALSE));
    // Set before the load, so the library sees it whenever it looks.
    SetEnvironmentVariableA("VEXOR_USB_STANDIN", setting);
    HMODULE dll = LoadLibraryA((folder + kLibrary).c_str());
    ASSERT_NE(dll, nullptr);
    auto init = Proc<UsbInitializeMFPFn>(dll, "UsbInitializeMFP");
    EXPECT_EQ(init(nullptr, "AllDevice"), -1);
    Proc<DevMon_VoidFn>(dll, "DevMon_Close")();
    // The full path tells this copy from any other module named usbstandin.dll; the lookup takes
    // no reference, so there is nothing to free.
    HMODULE standIn = GetModuleHandleA((folder + "usbstandin.dll").c_str());
    if (std::string(setting) == "1") {
      ASSERT_NE(standIn, nullptr) << "the stand-in was loaded from the library's folder";
      auto opens = Proc<LONG (*)()>(standIn, "FakeStandIn_Opens");
      EXPECT_EQ(opens(), 127) << "every port was asked of the stand-in";
    } else {
      EXPECT_EQ(standIn, nullptr) << "the real driver, not the stand-in";
    }
    FreeLibrary(dll);
  }
  // The environment belongs to the whole process, so the setting is removed for tests that run
  // later.
  SetEnvironmentVariableA("VEXOR_USB_STANDIN", nullptr);
}

}  // namespace
