/*
 * Does the folder's file work with plain POSIX calls, holding no state between them. Reads and
 * writes loop until the whole size is handled, since one call may move fewer bytes. The folder
 * search prefers XDG_DATA_HOME, then HOME, then the temporary folder.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "core/data_folder.h"

int64_t ReadFileStart(const std::filesystem::path& path, void* data, size_t size) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, static_cast<char*>(data) + got, size - got);
    // A signal may interrupt the call before any byte moves; it is retried, not taken as a
    // failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<int64_t>(got);
}

bool WriteFileFlushed(const std::filesystem::path& path, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t put = 0;
  while (put < size) {
    ssize_t n = write(fd, static_cast<const char*>(data) + put, size - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    put += static_cast<size_t>(n);
  }
  bool ok = put == size && fsync(fd) == 0;
  // Closing comes first in the test, so the descriptor is released even when the write failed.
  return close(fd) == 0 && ok;
}

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

uint64_t ProcessTag() { return static_cast<uint64_t>(getpid()); }

std::filesystem::path SettingsFolder() {
  std::filesystem::path appData;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
    appData = data;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    appData = std::filesystem::path(home) / ".local" / "share";
  }
  std::error_code ec;
  if (!appData.empty()) std::filesystem::create_directories(appData, ec);
  // A folder that cannot be created counts as unknown, so the temporary folder is chosen.
  if (ec) appData.clear();
  std::filesystem::path folder = ChooseSettingsFolder(appData, std::filesystem::temp_directory_path(ec));
  std::filesystem::create_directory(folder, ec);
  return folder;
}
