// The binding with the platform's own loader and colour directory: the
// session loads the built colour library from the device monitor's folder and
// the page's job runs in it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "bin_folder_win32.h"
#include "devmon/colour_binding.h"
#include "devmon/devmon.h"
#include "devmon/platform.h"
#include "devmon/session.h"
#include "scanner_fixture.h"

namespace dm {
namespace {

using dmtest::BinFolder;

using BuiltLibrary = dmtest::ScannerTest;

// Swaps four of the fixture's platform functions for the real ones and follows one session from
// loading to unloading. The swap has to come before Open, which does the binding.
TEST_F(BuiltLibrary, ServesTheSession) {
  platform.moduleName = BinFolder() + "VEXORdm64.dll";
  g_platform.loadLibrary = DefaultPlatform().loadLibrary;
  g_platform.findSymbol = DefaultPlatform().findSymbol;
  g_platform.freeLibrary = DefaultPlatform().freeLibrary;
  g_platform.colourDirectory = DefaultPlatform().colourDirectory;

  ASSERT_EQ(Open(), 0);
  // GetModuleHandleA adds no reference, so this look-up does not keep the library loaded and the
  // last check can see it go.
  HMODULE library = GetModuleHandleA((BinFolder() + "VEXORcl64.dll").c_str());
  ASSERT_NE(library, nullptr) << "loaded from the device monitor's folder";
  EXPECT_EQ(session().colourLibrary, library);
  const std::string folder = session().colourProfileFolder;
  // Only the end is compared, since the Windows folder differs between machines.
  EXPECT_NE(folder.find("\\spool\\drivers\\color\\VEXOR"), std::string::npos) << folder;

  // These two are not among the bound entries, so they are fetched by name. They may not be called
  // after the close unloads the library.
  auto callLog = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "VexorCl_CallLog")));
  auto reset = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "VexorCl_Reset")));
  ASSERT_NE(callLog, nullptr);
  reset();
  ASSERT_EQ(DevMon_WriteCommand(DEVMON_CMD_LOCK), 0);
  ASSERT_EQ(DevMon_SetScanParameter(600, 600, 1, 0, 0, 5100, 1200, 128, 0), 0);
  std::string log = callLog();
  // A match at position 0 means InitKORAX came first. Resolution 12 is 600 / 50.
  EXPECT_EQ(log.rfind("InitKORAX(flags=0x8,width=2560,xscale=10000,yscale=10000,mode=5,resolution=12,", 0), 0u) << log;
  EXPECT_NE(log.find("CreateKORAX(job=1) -> 0"), std::string::npos) << log;

  const std::string line(2560, '\x40');
  g_colour.korax(session().colourJob, reinterpret_cast<const uint8_t*>(line.data()), 0, 1, 0);
  EXPECT_EQ(session().colourOutputHeld, 2560u);
  // The last byte of the line shows that its full width was written.
  EXPECT_EQ(session().colourOutput[2559], 0x40);

  ASSERT_EQ(DevMon_Close(), 0);
  EXPECT_EQ(GetModuleHandleA((BinFolder() + "VEXORcl64.dll").c_str()), nullptr) << "freed with the session";
}

}  // namespace
}  // namespace dm
