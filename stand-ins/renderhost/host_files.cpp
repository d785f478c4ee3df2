/*
 * Moves file contents between disk and memory in binary mode. The whole-file read is the block
 * read with a sink that appends, so both share one loop and one rule for failure.
 */
#include "host_files.h"

#include <cstdio>
#include <vector>

namespace renderhost {

bool ReadWholeFile(const std::string& path, std::string& data) {
  data.clear();
  return ReadFileInBlocks(path, 0, [&](std::string_view block) {
    data.append(block);
    return true;
  });
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that it runs even after a short write; its final flush can still turn
  // success into failure.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool ReadFileInBlocks(const std::string& path, uint64_t offset, const std::function<bool(std::string_view)>& sink) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = offset == 0 || std::fseek(f, long(offset), SEEK_SET) == 0;
  std::vector<char> buffer(1u << 20);
  size_t n;
  while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) ok = sink(std::string_view(buffer.data(), n));
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace renderhost
