// The settings folder ("twaindata" under the user's application-data
// folder, or under the temporary folder when that is unavailable) and the
// small files kept in it. A thin seam: settings_store_win32.cpp and
// settings_store_posix.cpp give the folder; tests give their own folder or a
// fake store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

class CSettingsStore {
 public:
  virtual ~CSettingsStore() = default;
  // Reads up to `size` bytes from the start of the file `name`: the number
  // of bytes read, or -1 when the file does not open.
  virtual int64_t Read(const std::string& name, void* data, size_t size) = 0;
  // Replaces the file `name` with `size` bytes. False on any failure, and
  // the previous file then stays as it was.
  virtual bool Replace(const std::string& name, const void* data, size_t size) = 0;
};

// The files of one folder. A replacement is written to a temporary file
// beside the old one, flushed, and renamed over it, so a crash or a full
// disk leaves either the old file or the new one, never a part.
class CFolderSettingsStore : public CSettingsStore {
 public:
  explicit CFolderSettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  int64_t Read(const std::string& name, void* data, size_t size) override;
  bool Replace(const std::string& name, const void* data, size_t size) override;
  const std::filesystem::path& Folder() const { return folder_; }

 protected:
  // The two steps of a replacement, apart so tests can stop between them.
  virtual bool WriteWhole(const std::filesystem::path& path, const void* data, size_t size);
  virtual bool MoveOver(const std::filesystem::path& from, const std::filesystem::path& to);

 private:
  std::filesystem::path folder_;
};

// The settings folder, created when missing (an existing folder or a
// failure to create it is ignored).
std::filesystem::path SettingsFolder();
// Folder + file name: the settings files, and the transfer's temporary files.
std::filesystem::path GetSettingsFilePath(const std::string& name);
// The store over SettingsFolder().
CSettingsStore& SystemSettingsStore();

// The settings folder under the application-data folder, or under the
// temporary folder when the application-data folder is unknown (empty).
std::filesystem::path ChooseSettingsFolder(const std::filesystem::path& appData, const std::filesystem::path& temp);
