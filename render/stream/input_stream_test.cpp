/*
 * Checks the input readers against known bytes from both kinds of source, a temporary spool file
 * and a host callback that serves prepared blocks. A test puts its source into the current job's
 * input record, calls PrepareFileInput or PrepareHostInput, and then reads, peeks and skips while
 * comparing what comes out. The current job is the state shared by tests and readers, so a job
 * scope has to be open before the source is set. The callback takes its blocks and their index
 * from globals, which a host test sets anew before it reads.
 */
#include "stream/input_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "base/job_context.h"

namespace rm {
namespace {

// Serves the input from a temporary spool file, as file mode does.
class FileInput : public ::testing::Test {
 protected:
  // Declared before jobScope_, so it exists before the scope opens on it and outlives the scope.
  JobContext job_;
  JobScope jobScope_{job_};

  // May be called again within a test: the earlier spool file is closed first, then
  // PrepareFileInput starts the reader on the new one.
  void Use(const std::vector<uint8_t>& bytes) {
    if (CurrentJob().input.spoolFile) std::fclose(CurrentJob().input.spoolFile);
    CurrentJob().input.spoolFile = std::tmpfile();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), CurrentJob().input.spoolFile);
    // C requires a reposition between writing and reading the same stream, and the readers have to
    // start at the first byte.
    std::rewind(CurrentJob().input.spoolFile);
    PrepareFileInput();
  }
  // Runs before the fixture's members are destroyed, so CurrentJob() still finds the file that Use
  // opened.
  void TearDown() override {
    if (CurrentJob().input.spoolFile) std::fclose(CurrentJob().input.spoolFile);
    CurrentJob().input.spoolFile = nullptr;
  }
};

TEST_F(FileInput, EmptyFileReadsAsEndSessionForever) {
  Use({});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadInputByte(), 0x42);
}

TEST_F(FileInput, ReadPastTheEndGivesTheRestThenEndSessionBytes) {
  Use({1, 2, 3, 4});
  uint8_t buf[10];
  ReadInputBytes(buf, 10);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10), (std::vector<uint8_t>{1, 2, 3, 4, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42}));
}

TEST_F(FileInput, PeekThenReadReturnsTheSameByteOnce) {
  Use({7, 8});
  EXPECT_EQ(PeekInputByte(), 7);
  EXPECT_EQ(PeekInputByte(), 7);
  EXPECT_EQ(ReadInputByte(), 7);
  EXPECT_EQ(ReadInputByte(), 8);
}

TEST_F(FileInput, PeekBytesMixesWithReadsAndSkips) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 200; ++i) data.push_back(static_cast<uint8_t>(i));
  Use(data);
  uint8_t buf[128];
  // Pushes back 0 to 4. The read takes 0, the skip 1 to 3 and the next read 4, which uses up the
  // pushed-back bytes.
  ASSERT_EQ(PeekInputBytes(buf, 5), 5u);
  EXPECT_EQ(buf[4], 4);
  EXPECT_EQ(ReadInputByte(), 0);
  SkipInputBytes(3);       // drops pushed-back 1, 2, 3
  EXPECT_EQ(ReadInputByte(), 4);
  SkipInputBytes(10);      // from the input
  EXPECT_EQ(ReadInputByte(), 15);
  // 128 is kPushBackSize, the longest peek allowed. It holds 16 to 143, so the read of 130 takes
  // those first and then 144 and 145 from the input.
  ASSERT_EQ(PeekInputBytes(buf, 128), 128u);
  EXPECT_EQ(buf[127], 143);
  uint8_t all[130];
  ReadInputBytes(all, 130);
  EXPECT_EQ(all[0], 16);
  EXPECT_EQ(all[129], 145);
}

TEST_F(FileInput, PeekLongerThanThePushBackBufferIsRefused) {
  // 300 bytes are more than any peek here asks for, so a refusal comes from the push-back limit
  // and not from the end of the file.
  Use(std::vector<uint8_t>(300, 9));
  uint8_t buf[200];
  EXPECT_EQ(PeekInputBytes(buf, 129), 0u);
  // Asking for no bytes also returns 0, so the result alone does not tell this case from a
  // refusal.
  EXPECT_EQ(PeekInputBytes(buf, 0), 0u);
  // Nothing was consumed by the refused peek.
  EXPECT_EQ(ReadInputByte(), 9);
  // A peek that would run past the buffer behind pending bytes is refused too.
  ASSERT_EQ(PeekInputBytes(buf, 100), 100u);
  // Leaves 99 peeked bytes pending behind one used slot; 128 bytes from there would end at 129,
  // one past the buffer.
  ReadInputByte();
  EXPECT_EQ(PeekInputBytes(buf, 128), 0u);
}

TEST_F(FileInput, SecondJobStartsAtItsOwnFirstByte) {
  Use({1, 2, 3});
  EXPECT_EQ(ReadInputByte(), 1);
  // Bytes 2 and 3 of the first file are still unread here and must not reach the second job.
  Use({9, 8});
  EXPECT_EQ(ReadInputByte(), 9);
}

// Host mode: a first block, then the host's callback in the sizes it likes.
std::vector<std::vector<uint8_t>> g_blocks;
size_t g_next = 0;
// Hands out one block per call. The end is reported by a length of 0 with the same return value of
// 1 as a block.
int32_t RM_CALL ServeBlocks(uint8_t* buffer, uint32_t capacity, uint32_t* length) {
  if (g_next >= g_blocks.size()) {
    *length = 0;
    return 1;
  }
  const auto& b = g_blocks[g_next++];
  std::copy(b.begin(), b.end(), buffer);
  *length = static_cast<uint32_t>(b.size());
  EXPECT_LE(b.size(), capacity);
  return 1;
}

TEST(HostInput, FullBufferThenShortBlockThenEnd) {
  // The first callback block fills the input buffer exactly, the second only its first 10 bytes,
  // so the single read below needs several refills.
  g_blocks = {std::vector<uint8_t>(kInputBufferSize, 0x11), std::vector<uint8_t>(10, 0x22)};
  g_next = 0;
  JobContext job;
  JobScope scope(job);
  CurrentJob().input.hostMode = 1;
  CurrentJob().input.hostReadCallback = ServeBlocks;
  const uint8_t first[3] = {1, 2, 3};
  PrepareHostInput(first, 3);
  // Two bytes more than the host supplies, so the last two must be 0x42.
  std::vector<uint8_t> got(3 + kInputBufferSize + 10 + 2);
  ReadInputBytes(got.data(), static_cast<uint32_t>(got.size()));
  EXPECT_EQ(got[0], 1);
  EXPECT_EQ(got[2], 3);
  EXPECT_EQ(got[3], 0x11);
  EXPECT_EQ(got[3 + kInputBufferSize - 1], 0x11);
  EXPECT_EQ(got[3 + kInputBufferSize], 0x22);
  EXPECT_EQ(got[3 + kInputBufferSize + 9], 0x22);
  EXPECT_EQ(got[3 + kInputBufferSize + 10], 0x42);
  EXPECT_EQ(ReadInputByte(), 0x42);
}

// The inline readers (ReadByte, ReadBytes) take bytes straight from the
// buffer only where the readers would: after peeked bytes are used up and
// up to the end of each host block.
TEST(HostInput, InlineReadsFollowPeeksSkipsAndBlockEnds) {
  std::vector<uint8_t> stream(200);
  // With 200 bytes each value equals its position, so a byte lost or served twice shows up at
  // once.
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<uint8_t>(i);
  for (size_t block : {size_t{1}, size_t{3}, size_t{7}, size_t{64}}) {
    SCOPED_TRACE(block);
    g_blocks.clear();
    // Starts at the second block, because the first is handed to PrepareHostInput.
    for (size_t at = block; at < stream.size(); at += block)
      g_blocks.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + block, stream.size())));
    g_next = 0;
    // A new job for each block size, so that endReads counts from 0.
    JobContext job;
    JobScope scope(job);
    CurrentJob().input.hostMode = 1;
    CurrentJob().input.hostReadCallback = ServeBlocks;
    PrepareHostInput(stream.data(), static_cast<uint32_t>(block));
    size_t at = 0;  // the next byte expected
    uint8_t got[16];
    // A round takes 1 + 1 + 2 + 4 + 7 = 15 bytes, so 12 rounds take 180 of the 200 and leave 20
    // for the plain reads.
    for (int round = 0; round < 12; ++round) {
      EXPECT_EQ(ReadByte(), stream[at++]);
      // The peeked byte is now pushed back and directLength is 0, so the next ReadByte has to go
      // through the hook; taking from InputBuffer would skip this byte.
      EXPECT_EQ(PeekInputByte(), stream[at]);
      EXPECT_EQ(ReadByte(), stream[at++]);
      // With blocks of 1 or 3 bytes this peek has to gather its bytes across refills.
      ASSERT_EQ(PeekInputBytes(got, 5), 5u);
      EXPECT_EQ(got[4], stream[at + 4]);
      ReadBytes(got, 2);  // two of the five peeked
      EXPECT_EQ(got[1], stream[at + 1]);
      at += 2;
      SkipInputBytes(4);  // the other three and one more
      at += 4;
      ReadBytes(got, 7);
      EXPECT_EQ(std::vector<uint8_t>(got, got + 7), std::vector<uint8_t>(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                                                        stream.begin() + static_cast<std::ptrdiff_t>(at + 7)));
      at += 7;
    }
    while (at < stream.size()) EXPECT_EQ(ReadByte(), stream[at++]);
    EXPECT_EQ(ReadByte(), 0x42);
    ReadBytes(got, 3);
    EXPECT_EQ(got[2], 0x42);
    // One byte from ReadByte and three from ReadBytes.
    EXPECT_EQ(CurrentJob().input.endReads, 4u);
  }
}

}  // namespace
}  // namespace rm
