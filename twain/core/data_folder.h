// The data source's data folder ("twaindata" under the user's
// application-data folder, or under the temporary folder when that is
// unavailable) and the file operations under it, one form per platform
// (data_folder_posix.cpp, data_folder_win32.cpp). The settings files
// (scan/settings_store.h) and the transfer's temporary files both live
// there, so the folder belongs to the core, the lowest of the two.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The settings folder, created when missing (an existing folder or a
// failure to create it is ignored).
std::filesystem::path SettingsFolder();
// Folder + file name: the settings files, and the transfer's temporary files.
std::filesystem::path GetSettingsFilePath(const std::string& name);
// The settings folder under the application-data folder, or under the
// temporary folder when the application-data folder is unknown (empty).
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& appData, const std::filesystem::path& temp);

// Up to `size` bytes from the start of the file; -1 when it does not open.
int64_t ReadFileStart(const std::filesystem::path& path, void* data, size_t size);
// Creates or truncates the file, writes every byte and flushes it to disk.
bool WriteFileFlushed(const std::filesystem::path& path, const void* data, size_t size);
// Renames `from` over `to`, replacing it.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);
// A number that tells this process from others.
uint64_t ProcessTag();
