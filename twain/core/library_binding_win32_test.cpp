// The two bindings against the libraries as built, loaded from the test
// program's folder by their full paths, and a device error message from
// the string table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/device_errors.h"
#include "core/korax_dll.h"
#include "core/lld_operator.h"

namespace {

TEST(BuiltLibraries, BindByNameFromTheProgramsFolder) {
  CLLDOperator dm;
  ASSERT_EQ(dm.LoadDeviceMonitor(), 1);
  for (const char* name : CLLDOperator::kEntryNames)
    EXPECT_EQ(dm.BoundEntry(name) != nullptr, std::string(name) != "CreateRGBCurve") << name;
  EXPECT_EQ(dm.CreateRGBCurve(0, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(dm.Close(), DEVMON_ERROR_NO_SESSION) << "the real entry answered";
  dm.UnloadDeviceMonitor();

  CKORAXDll colour;
  ASSERT_EQ(colour.LoadColorLibrary(), 1);
  for (const char* name : CKORAXDll::kEntryNames) EXPECT_NE(colour.BoundEntry(name), nullptr) << name;
}

TEST(BuiltLibraries, DeviceErrorTextComesFromTheStringTable) {
  EXPECT_EQ(GetDeviceErrorText(0, 0), L"Succeed.");
  EXPECT_EQ(GetDeviceErrorText(14, 177), L"Button is pressed.");
  EXPECT_EQ(GetDeviceErrorText(6, -12),
            L"Unexpected error occurred. \nPlease pull out USB cable with computer and scanner, then plug in it again.");
}

}  // namespace
