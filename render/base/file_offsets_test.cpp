#include "base/file_offsets.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace rm {
namespace {

// A file past 4 GiB (sparse: one byte written at each mark) is measured and
// positioned whole: with 32-bit offsets its size read as a failure or a
// wrapped value, and a collated copy that long was never replayed.
TEST(FileOffsets, LengthAndPositionsPastFourGiB) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const int64_t marks[] = {int64_t{3} << 30, (int64_t{4} << 30) + 7, (int64_t{5} << 30) + 1};
  for (int64_t at : marks) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SeekFile(f, at, SEEK_SET), 0);
    ASSERT_EQ(std::fputc(static_cast<int>(at & 0x7F), f), static_cast<int>(at & 0x7F));
  }
  ASSERT_EQ(SeekFile(f, 10, SEEK_SET), 0);
  EXPECT_EQ(FileLength(f), static_cast<uint64_t>(marks[2]) + 1);
  EXPECT_EQ(TellFile(f), 10) << "the position is kept";
  for (int64_t at : marks) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SeekFile(f, at, SEEK_SET), 0);
    EXPECT_EQ(TellFile(f), at);
    EXPECT_EQ(std::fgetc(f), static_cast<int>(at & 0x7F));
  }
  EXPECT_EQ(FileLength(nullptr), 0u);
  std::fclose(f);
}

}  // namespace
}  // namespace rm
