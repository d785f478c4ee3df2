// The small files kept in the settings folder (core/data_folder.h, which
// gives the folder and the file operations per platform); tests give their
// own folder or a fake store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/data_folder.h"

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

// The store over SettingsFolder().
CSettingsStore& SystemSettingsStore();
