/*
 * Points the platform's two temporary-file entries at functions that hand out memory files by
 * path. Those functions carry no object, so they find the live one through g_current, which holds
 * one at a time.
 */
#include "memory_files.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>

namespace rmtest {

namespace {

MemoryFiles* g_current = nullptr;

bool TempPath(std::string* folder) {
  *folder = "/proc/self/fd";
  return true;
}

bool TempFileName(const std::string&, const char*, std::string* path) {
  *path = g_current ? g_current->Make({}) : std::string();
  return !path->empty();
}

}  // namespace

MemoryFiles::MemoryFiles() : saved_(rm::g_platform) {
  g_current = this;
  rm::g_platform.tempPath = TempPath;
  rm::g_platform.tempFileName = TempFileName;
}

MemoryFiles::~MemoryFiles() {
  for (int fd : fds_) close(fd);
  rm::g_platform.tempPath = saved_.tempPath;
  rm::g_platform.tempFileName = saved_.tempFileName;
  g_current = nullptr;
}

std::string MemoryFiles::Make(const std::vector<uint8_t>& bytes) {
  const int fd = memfd_create("rmtest", MFD_CLOEXEC);
  if (fd < 0) return {};
  fds_.push_back(fd);
  // A write may take fewer bytes than asked, so the loop resumes where it stopped.
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return {};
    at += static_cast<size_t>(n);
  }
  // The path names the open descriptor, so it works only until the destructor closes it.
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace rmtest

#endif
