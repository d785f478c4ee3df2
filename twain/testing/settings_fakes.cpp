/*
 * Keeps each file as a byte vector in a map under its name, so a Read returns what the last
 * successful Replace stored.
 */
#include "testing/settings_fakes.h"

#include <cstring>

// A missing file gives -1 and an empty one 0; a longer file is cut to size bytes.
int64_t CMemorySettingsStore::Read(const std::string& name, void* data, size_t size) {
  auto it = files.find(name);
  if (it == files.end()) return -1;
  size_t n = it->second.size() < size ? it->second.size() : size;
  if (n) std::memcpy(data, it->second.data(), n);
  return static_cast<int64_t>(n);
}

bool CMemorySettingsStore::Replace(const std::string& name, const void* data, size_t size) {
  // A refused replacement leaves the old contents and the count as they were.
  if (failReplace) return false;
  ++replacements;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  files[name].assign(bytes, bytes + size);
  return true;
}
