#include "scan/settings_store.h"

#include <system_error>

int64_t CFolderSettingsStore::Read(const std::string& name, void* data, size_t size) {
  return ReadFileStart(folder_ / name, data, size);
}

bool CFolderSettingsStore::Replace(const std::string& name, const void* data, size_t size) {
  // The folder is made again when it has gone since the last save (removed
  // while a host runs): a failure to make it shows as the failed write.
  std::error_code ignored;
  std::filesystem::create_directories(folder_, ignored);
  std::filesystem::path target = folder_ / name;
  // One temporary name per process: two hosts saving at once never write
  // into each other's temporary file.
  std::filesystem::path temp = folder_ / (name + "." + std::to_string(ProcessTag()) + ".tmp");
  if (WriteWhole(temp, data, size) && MoveOver(temp, target)) return true;
  std::filesystem::remove(temp, ignored);
  return false;
}

bool CFolderSettingsStore::WriteWhole(const std::filesystem::path& path, const void* data, size_t size) {
  return WriteFileFlushed(path, data, size);
}

bool CFolderSettingsStore::MoveOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return RenameOver(from, to);
}

CSettingsStore& SystemSettingsStore() {
  static CFolderSettingsStore store(SettingsFolder());
  return store;
}
