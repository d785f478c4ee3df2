/*
 * Checks the path helpers against the running test program and the real system folders, then the
 * sending of messages to the source manager. The expected names tie it to its surroundings: the
 * program must be called twain_tests.exe and the data source must lie beside it.
 */
#include <gtest/gtest.h>

#include "core/module_path.h"
#include "core/source_manager.h"

namespace {

// Ignores case, as Windows file names do. The size test comes first, so the pointer never starts
// before the string.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && _wcsicmp(s.c_str() + s.size() - tail.size(), tail.c_str()) == 0;
}

TEST(ModulePath, WholePathsAndFolders) {
  std::wstring path, folder;
  ASSERT_TRUE(GetModuleFilePath(nullptr, &path));
  EXPECT_TRUE(EndsWith(path, L"\\twain_tests.exe")) << path.c_str();
  ASSERT_TRUE(GetModuleFolder(nullptr, &folder));
  EXPECT_EQ(folder + L"twain_tests.exe", path);
  std::wstring file;
  ASSERT_TRUE(SystemFolderFile(L"TWAIN_32.DLL", &file));
  EXPECT_TRUE(EndsWith(file, L"\\TWAIN_32.DLL"));
  ASSERT_TRUE(WindowsFolderFile(L"x.ini", &file));
  EXPECT_TRUE(EndsWith(file, L"\\x.ini"));
}

TEST(ModulePath, LibrariesOnlyFromTheModulesFolder) {
  HMODULE ds = LoadLibraryBesideModule(nullptr, L"VEXORtwn.ds");  // built beside the test program
  ASSERT_NE(ds, nullptr);
  std::wstring loaded;
  ASSERT_TRUE(GetModuleFilePath(ds, &loaded));
  std::wstring folder;
  ASSERT_TRUE(GetModuleFolder(nullptr, &folder));
  EXPECT_EQ(_wcsicmp(loaded.c_str(), (folder + L"VEXORtwn.ds").c_str()), 0);
  FreeLibrary(ds);
  // A system library is not found through the search path.
  EXPECT_EQ(LoadLibraryBesideModule(nullptr, L"kernel32.dll"), nullptr);
  // A null name is refused before any path is built.
  EXPECT_EQ(LoadLibraryBesideModule(nullptr, nullptr), nullptr);
}

TEST(SourceManager, ReachedInTheSystemFolderOrAlreadyLoaded) {
  TW_IDENTITY own = {}, app = {};
  own.Id = 1234;  // unknown to the manager, which refuses the message; its answer is not used
  EXPECT_TRUE(SendToSourceManager(&own, &app, MSG_CLOSEDSREQ));
  std::wstring path;
  ASSERT_TRUE(SystemFolderFile(L"TWAIN_32.DLL", &path));
  // Holds the manager loaded during the second message, so both ways of reaching it are tried: not
  // held by this test, then already in the process.
  HMODULE manager = LoadLibraryW(path.c_str());
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(SendToSourceManager(&own, &app, MSG_XFERREADY));
  FreeLibrary(manager);
}

}  // namespace
