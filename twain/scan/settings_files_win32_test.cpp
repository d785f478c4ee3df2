// The settings files in the real settings folder and the launcher's
// hand-over from the real registry (the test prefix's), written the way a
// launcher writes it: wide texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/registry_win32.h"
#include "scan/settings_files.h"

namespace {

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  // REG_SZ data is sized in bytes including its terminator, so the ten digits of a time are stored
  // as (10 + 1) * 2 = 22 bytes.
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

TEST(SettingsFilesOnWindows, LauncherHandOverThroughTheRegistry) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "vx-settings-launcher";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLauncherKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetText(key, L"TWAINTIME", L"1765800000");
  // The spaces at both ends must be gone from the loaded address, while the %4 suffix must stay.
  SetText(key, L"TWAINIP", L" fe80::20c:29ff:fe12:3456%4 ");

  CFolderSettingsStore store(folder);
  CSettingsFiles files(store, SystemRegistry());
  AreaInches areas[2];
  ScanSettings live;
  // The reset leaves a USB port and the folder is empty, so the network port expected below has to
  // come from the registry.
  ResetSettings(&live, areas, true);
  files.LoadSettings(&live, areas);
  EXPECT_EQ(live.port.portKind, kPortNetwork);
  EXPECT_STREQ(live.port.portAddress, "fe80::20c:29ff:fe12:3456%4");
  EXPECT_EQ(files.ReadTwainTime(), 1765800000);
  // The second half needs this file, which supplies the address once the registry text is refused.
  EXPECT_TRUE(std::filesystem::exists(folder / kMainSettingsFile));

  // A text longer than 255 characters is refused whole; the time is still taken.
  SetText(key, L"TWAINTIME", L"1765800001");
  SetText(key, L"TWAINIP", std::wstring(300, L'1'));
  // Clears the address the first load left in the record, so the one expected below must have been
  // loaded again.
  ResetSettings(&live, areas, true);
  files.LoadSettings(&live, areas);
  EXPECT_STREQ(live.port.portAddress, "fe80::20c:29ff:fe12:3456%4");  // from the file
  EXPECT_EQ(files.ReadTwainTime(), 1765800001);

  RegCloseKey(key);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kLauncherKey);
  std::filesystem::remove_all(folder);
}

TEST(SettingsFilesOnWindows, SettingsFolderIsUnderApplicationData) {
  std::filesystem::path path = GetSettingsFilePath("temp.bin");
  EXPECT_EQ(path.filename(), "temp.bin");
  EXPECT_EQ(path.parent_path().filename(), "twaindata");
  EXPECT_TRUE(std::filesystem::is_directory(path.parent_path()));
  wchar_t appData[MAX_PATH];
  // A missing variable gives 0 and ends the test before the unfilled buffer is used as a path.
  ASSERT_EQ(GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH) > 0, true);
  // Compares the folders themselves, so another spelling of the same path still passes.
  EXPECT_EQ(std::filesystem::equivalent(path.parent_path().parent_path(), appData), true);
}
