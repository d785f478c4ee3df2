// The registry seam on the real registry (the test prefix's): the office
// adjustment end to end.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/host_flags.h"
#include "core/registry_win32.h"

namespace {

const char* kKey = "Software\\Microsoft\\Office\\29.0\\Common\\Scan";

// The query's result is ignored, so a missing value reads as 0. That cannot pass for either
// expected number below, as both are nonzero.
DWORD ReadDword(HKEY key, const char* name) {
  DWORD value = 0, size = sizeof value, type = 0;
  RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  return value;
}

TEST(SystemRegistry, OfficeAdjustmentChangesDwordValuesOnly) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Each start value has a bit outside the ones expected to be added, which shows that old bits
  // are kept: 0x20 with 0xF gives 0x2F, and 0x1 with 0xF0000 gives 0xF0001.
  DWORD flags3 = 0x20, resolution = 0x1;
  RegSetValueExA(key, "FLAGS3", 0, REG_DWORD, reinterpret_cast<BYTE*>(&flags3), 4);
  RegSetValueExA(key, "Resolution", 0, REG_DWORD, reinterpret_cast<BYTE*>(&resolution), 4);
  // Stored as text under a flag name, 5 bytes with the closing zero, to show that a value of
  // another type keeps both its type and its data.
  RegSetValueExA(key, "FLAGS4", 0, REG_SZ, reinterpret_cast<const BYTE*>("text"), 5);

  AdjustOfficeScanFlags(SystemRegistry());

  EXPECT_EQ(ReadDword(key, "FLAGS3"), 0x2Fu);
  EXPECT_EQ(ReadDword(key, "Resolution"), 0xF0001u);
  char text[16] = {};
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "FLAGS4", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, "text");
  // FLAGS0 was never written, so finding it now would mean the adjustment creates values instead
  // of only changing existing ones.
  EXPECT_NE(RegQueryValueExA(key, "FLAGS0", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

}  // namespace
