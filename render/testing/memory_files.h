// The render module's temporary files kept in memory, for the fuzz targets:
// tempPath and tempFileName hand out the /proc/self/fd path of an anonymous
// memory file, which the module opens, writes, reads and removes like any
// other file (the removal fails quietly); nothing reaches a file system.
// Linux only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/platform.h"

namespace rmtest {

class MemoryFiles {
 public:
  MemoryFiles();   // installs itself over the current platform's two entries
  ~MemoryFiles();  // closes every memory file and puts the entries back
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // A memory file holding `bytes`, by its path; empty when none can be made.
  std::string Make(const std::vector<uint8_t>& bytes);
  size_t Count() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
  rm::PlatformOps saved_;
};

}  // namespace rmtest
