/*
 * Pins the scanner protocol's byte layouts and status mapping with literal blocks, so no device or
 * session is needed. Replies are checked both through MapReply and through the whole-block
 * CommandReplyStatus, commands as complete eight-byte blocks, and the decoders on hand-filled
 * buffers.
 */
#include "devmon/protocol.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(ReplyMapping, OneRuleForEveryReply) {
  const struct {
    uint8_t state;    // byte 1
    uint8_t feeder;   // byte 2
    int32_t command;  // lock, unlock, feeder state
    int32_t ready;    // scan-parameter reply, end block
  } cases[] = {
      {0, 0, 0, 0},      {0, 1, 1, 0},      {0, 2, 2, 0},    {0, 200, 200, 0},   // ready: byte 2 passes through
      {0, 15, -7, -7},   {0, 14, -72, -72}, {3, 15, -7, -7}, {9, 14, -72, -72},  // the feeder's jam and cover first
      {2, 0, -2, -2},    {5, 1, -2, -2},    {3, 0, 3, 3},    {4, 0, -5, -5},    {9, 0, 9, 9},
      {16, 0, -11, -11}, {1, 0, -6, -6},    {6, 0, -6, -6},  {255, 1, -6, -6},  {100, 0, -6, -6},
  };
  for (const auto& c : cases) {
    // The two kinds differ only when state is 0 and the feeder byte is neither 14 nor 15: feeder 2
    // gives 2 here and 0 for kReadyIsZero.
    EXPECT_EQ(MapReply(c.state, c.feeder, ReplyKind::kPassFeederState), c.command)
        << int(c.state) << "," << int(c.feeder);
    EXPECT_EQ(MapReply(c.state, c.feeder, ReplyKind::kReadyIsZero), c.ready) << int(c.state) << "," << int(c.feeder);
    // The same pair inside a full block also proves the offsets: state is taken from byte 1,
    // feeder from byte 2.
    const uint8_t reply[8] = {0x73, c.state, c.feeder, 0, 0, 0, 0, 0};
    EXPECT_EQ(CommandReplyStatus(reply, ReplyKind::kPassFeederState), c.command);
  }
}

TEST(ReplyMapping, ABlockThatIsNoReplyIsAFailure) {
  // Includes both neighbours of the reply tag 0x73, the command tag 0x53 and the data block tag
  // 0x64.
  for (uint8_t tag : {0x00, 0x53, 0x64, 0x72, 0x74, 0xFF}) {
    const uint8_t reply[8] = {tag, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CommandReplyStatus(reply, ReplyKind::kPassFeederState), DEVMON_ERROR) << int(tag);
    // Feeder 15 would map to -7 in a real reply; the tag has to be judged first, so the result
    // stays DEVMON_ERROR.
    const uint8_t jam[8] = {tag, 0, 15, 0, 0, 0, 0, 0};
    EXPECT_EQ(CommandReplyStatus(jam, ReplyKind::kPassFeederState), DEVMON_ERROR) << int(tag);
  }
}

TEST(CommandBlocks, Bytes) {
  EXPECT_EQ(LockCommand(false), (ScannerCommand{0x53, 0x6C, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(LockCommand(true), (ScannerCommand{0x53, 0x6C, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(UnlockCommand(), (ScannerCommand{0x53, 0x75, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(AbortCommand(), (ScannerCommand{0x53, 0x61, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(FeederStateCommand(), (ScannerCommand{0x53, 0x66, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(StatusQueryCommand(), (ScannerCommand{0x53, 0x67, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(MemoryCheckCommand(), (ScannerCommand{0x53, 0x6D, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ScanParameterCommand(), (ScannerCommand{0x53, 0x69, 0, 0, 0, 0, 0, 0}));
  // The length fills bytes 4 to 7, low byte first: 16384 is 0x4000, hence 00 40 00 00.
  EXPECT_EQ(DataItemCommand(20, true, 16384), (ScannerCommand{0x53, 0x67, 20, 1, 0x00, 0x40, 0, 0}));
  // Four different length bytes expose any swap in their order.
  EXPECT_EQ(DataItemCommand(3, false, 0x01020304), (ScannerCommand{0x53, 0x67, 3, 0, 4, 3, 2, 1}));
}

TEST(StatusQueryDecoding, ReplyInformationAndGapTable) {
  const uint8_t good[8] = {0x73, 0, 0, 0, 0xBC, 0, 0, 0};
  EXPECT_TRUE(StatusQueryAccepted(good));
  // Spoils one byte at a time, so each of these four must be checked on its own; byte 3 is not
  // covered.
  for (int i : {0, 1, 2, 4}) {
    uint8_t bad[8];
    std::copy(good, good + 8, bad);
    bad[i] = i == 4 ? 0xBB : 1;
    EXPECT_FALSE(StatusQueryAccepted(bad)) << i;
  }
  // The leading 9s must not show up in any field; the offsets are low byte first, so 34 12 reads
  // as 0x1234.
  const uint8_t info[8] = {9, 9, 0x47, 0x03, 0x34, 0x12, 0xFF, 0xFF};
  const InformationBlock ib = DecodeInformationBlock(info);
  EXPECT_EQ(ib.model, 0x47);
  EXPECT_EQ(ib.version, 0x03);
  EXPECT_EQ(ib.flatbedOffset, 0x1234);
  EXPECT_EQ(ib.feederOffset, 0xFFFF) << "unsigned";

  // Two tables of 15 triples of 16-bit values: 2 x 15 x 6 = 180 bytes. Table B starts at 90, and
  // its last high sits at 90 + 14 x 6 + 4 = 178.
  uint8_t gap[180] = {};
  gap[0] = 0x7C;   // table A triple 0: low 124
  gap[2] = 0x80;   // position 128
  gap[4] = 0x86;   // high 134
  gap[90] = 0xFF;  // table B triple 0: low -1
  gap[91] = 0xFF;
  gap[178] = 0x00;  // table B triple 14: high 0x8000
  gap[179] = 0x80;
  const GapInfo g = DecodeGapInfo(gap);
  EXPECT_EQ(g.a[0].low, 124);
  EXPECT_EQ(g.a[0].position, 128);
  EXPECT_EQ(g.a[0].high, 134);
  EXPECT_EQ(g.b[0].low, -1);
  EXPECT_EQ(g.b[14].high, INT16_MIN);
}

}  // namespace
}  // namespace dm
