// Sizes and positions of open files in 64 bits on every platform: `long` is
// 32 bits on 64-bit Windows, where ftell and fseek fail past 2 GiB.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

namespace rm {

inline int SeekFile(FILE* file, int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(file, offset, whence);
#else
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}

// The position, -1 when it cannot be told.
inline int64_t TellFile(FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

// The file's length (written data flushed first), keeping its position; 0
// when it cannot be told.
inline uint64_t FileLength(FILE* file) {
  if (!file) return 0;
  std::fflush(file);
  const int64_t here = TellFile(file);
  if (SeekFile(file, 0, SEEK_END) != 0) return 0;
  const int64_t size = TellFile(file);
  if (here >= 0) SeekFile(file, here, SEEK_SET);
  return size > 0 ? static_cast<uint64_t>(size) : 0;
}

}  // namespace rm
