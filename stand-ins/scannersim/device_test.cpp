/*
 * Drives a simulated scanner through a Bench and compares what comes back, as hex, with fixed
 * expectations. Control lines given to Run change settings and faults, Exchange or Send puts
 * command bytes on a link, and then the replies and the device's own record (lock owner, parameter
 * result, history) are checked. Two table-driven suites cover plain replies and rejected parameter
 * blocks; single tests cover locking, data items, split input, transport faults and USB
 * descriptors. Steps within a test share one Bench and its state, so their order matters.
 */
#include "device.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace scansim {
namespace {

using testing::Bench;
using testing::Bytes;
using testing::Cmd;
using testing::Hex;

// One exchange. An empty reply string demands silence, as for an abort without a page.
struct Step {
  Bytes command;
  const char* reply;  // hex of everything the device sends back
};

struct ReplyCase {
  // Becomes part of the test's name, so googletest needs it unique in the table and made of
  // letters, digits and underscores.
  const char* name;
  std::vector<const char*> setup;  // control lines
  std::vector<Step> steps;
};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// The steps run in order on one Bench, so a fault that counts down is seen to wear off: after
// "fault busy 2" two locks get state 2 and the third gets 0. A setup line that fails ends the
// test, since the replies would then mean nothing.
TEST_P(Replies, FollowTheDeviceStateAndFaults) {
  Bench b;
  for (const char* line : GetParam().setup) ASSERT_TRUE(b.Run(line)) << line;
  for (size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& s = GetParam().steps[i];
    EXPECT_EQ(Hex(b.Exchange(kUsbLink, s.command)), s.reply) << "step " << i;
  }
}

const Bytes kLock = Cmd(kCmdLock);
const Bytes kUnlock = Cmd(kCmdUnlock);
const Bytes kFeeder = Cmd(kCmdFeeder);

// The 8 reply bytes in these cases are 73, the state, the feeder byte, a zero and a 32-bit value,
// low byte first. So 73000f0000000000 is state 0 with feeder byte 0f, and a memory chunk of 0x1234
// comes back as 34120000. The status queries that send no blocks still carry the value bc000000,
// 188, the size of the blocks left out.
INSTANTIATE_TEST_SUITE_P(
    Device, Replies,
    ::testing::Values(
        ReplyCase{"ready", {}, {{kLock, "7300000000000000"}, {kUnlock, "7300000000000000"}}},
        ReplyCase{"busy_counts_down", {"fault busy 2"},
                  {{kLock, "7302000000000000"}, {kLock, "7302000000000000"}, {kLock, "7300000000000000"}}},
        ReplyCase{"busy_state_5", {"fault busy 1 5"}, {{kLock, "7305000000000000"}, {kLock, "7300000000000000"}}},
        ReplyCase{"warm_up_polls", {"fault warmup 1"}, {{kLock, "7303000000000000"}, {kLock, "7300000000000000"}}},
        ReplyCase{"power_off_until_cleared_but_unlock_answers",
                  {"fault power-off"},
                  {{kLock, "7304000000000000"}, {kFeeder, "7304000000000000"}, {kUnlock, "7300000000000000"}}},
        ReplyCase{"power_off_ends", {"fault power-off", "fault power-off off"}, {{kLock, "7300000000000000"}}},
        ReplyCase{"jam_and_cover", {"fault jam"}, {{kLock, "73000f0000000000"}, {kFeeder, "73000f0000000000"}}},
        ReplyCase{"cover_open", {"fault cover-open"}, {{kLock, "73000e0000000000"}}},
        ReplyCase{"refuse_lock", {"fault refuse-lock 1 9"}, {{kLock, "7309000000000000"}, {kLock, "7300000000000000"}}},
        ReplyCase{"override_one_letter", {"fault reply f 0 7"},
                  {{kLock, "7300000000000000"}, {kFeeder, "7300070000000000"}, {kFeeder, "7300010000000000"}}},
        ReplyCase{"override_locks_with_byte_2", {"fault reply l 0 1"}, {{kLock, "7300010000000000"}}},
        ReplyCase{"feeder_paper", {"set adf-sheets 2"},
                  {{kFeeder, "7300010000000000"}}},
        ReplyCase{"feeder_empty", {"fault adf-empty"}, {{kFeeder, "7300000000000000"}}},
        ReplyCase{"memory_check", {"set memory-chunk 0x1234"}, {{Cmd(kCmdMemory), "7300000034120000"}}},
        ReplyCase{"abort_without_page_says_nothing", {}, {{Cmd(kCmdAbort), ""}}},
        ReplyCase{"unknown_letter", {}, {{Cmd('z'), "7306000000000000"}}},
        ReplyCase{"bad_tag", {}, {{Bytes{0x54, 0x6C, 0, 0, 0, 0, 0, 0}, "7306000000000000"}}},
        ReplyCase{"status_query_refused_sends_no_blocks", {"fault busy 1"},
                  {{Cmd(kCmdQuery, kStatusQueryItem), "73020000bc000000"}}},
        ReplyCase{"status_query_with_a_feeder_state_sends_no_blocks", {"fault reply g 0 1"},
                  {{Cmd(kCmdQuery, kStatusQueryItem), "73000100bc000000"}, {kLock, "7300000000000000"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Device, LockBelongsToOneLinkUntilReleasedOrDisconnected) {
  Bench b;
  // The 1 given to Cmd travels as byte 2 of the command, as the history check at the end shows,
  // and is read back as LockFlag.
  EXPECT_EQ(Hex(b.Exchange(1, Cmd(kCmdLock, 1))), "7300000000000000");
  EXPECT_EQ(b.device.LockOwner(), 1);
  EXPECT_EQ(b.device.LockFlag(), 1);
  EXPECT_EQ(Hex(b.Exchange(1, Cmd(kCmdLock))), "7300000000000000") << "the owner may lock again";
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdLock))), "7302000000000000");
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdUnlock))), "7302000000000000");
  // The refused block must still be consumed whole; left-over bytes would be read as commands and
  // the status query below would not get its one reply.
  EXPECT_EQ(Hex(b.Exchange(2, testing::ParamsCommand(testing::SmallPage()))), "7302000000000000");
  EXPECT_EQ(b.device.ParamsResult(), "refused locked by another link");
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdQuery, kStatusQueryItem))), "73020000bc000000");
  // Losing the link frees the lock without an unlock command, so link 2 can take it next.
  b.device.Disconnect(1);
  EXPECT_EQ(b.device.LockOwner(), kNoLink);
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdLock))), "7300000000000000");
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdUnlock))), "7300000000000000");
  EXPECT_EQ(Hex(b.Exchange(2, Cmd(kCmdUnlock))), "7300000000000000") << "unlocking an unlocked device";
  // Six commands before the disconnect and three after it. Refused commands are recorded too, and
  // the disconnect itself adds no entry.
  ASSERT_EQ(b.device.History().size(), 9u);
  EXPECT_EQ(b.device.History().front().link, 1);
  EXPECT_EQ(Hex(Bytes(b.device.History().front().bytes.begin(), b.device.History().front().bytes.end())),
            "536c010000000000");
}

TEST(Device, StatusQueryAndDataItems) {
  Bench b;
  ASSERT_TRUE(b.Run("set model 0x31"));
  ASSERT_TRUE(b.Run("set version 7"));
  ASSERT_TRUE(b.Run("set fb-offset 300"));
  ASSERT_TRUE(b.Run("set adf-offset 0x1234"));
  Bytes r = b.Exchange(kUsbLink, Cmd(kCmdQuery, kStatusQueryItem));
  // 8 reply bytes, 8 info bytes and a 180-byte gap table: 196 in all.
  ASSERT_EQ(r.size(), kReplySize + kInfoSize + kGapInfoSize);
  // After the reply come two zero bytes, the model 31, the version 07 and both offsets, low byte
  // first: 300 is 0x012c and shows as 2c01.
  EXPECT_EQ(Hex(Bytes(r.begin(), r.begin() + 16)), "73000000bc00000000003107" "2c013412");
  EXPECT_EQ(Bytes(r.begin() + 16, r.end()), Bytes(b.device.settings().gap.begin(), b.device.settings().gap.end()));

  // A new gap table as data item 20 in two chunks; each chunk is answered.
  ASSERT_EQ(Hex(b.Exchange(kUsbLink, Cmd(kCmdLock))), "7300000000000000");
  Bytes gap(kGapInfoSize);
  // The product wraps at 256 (entry 86 is 258, stored as 2), but no value repeats within 180
  // entries, so a shifted or swapped chunk would show.
  for (size_t i = 0; i < gap.size(); ++i) gap[i] = static_cast<uint8_t>(i * 3);
  // The last argument is the number of data bytes to follow; the one before it is 1 for the first
  // chunk and 0 for the final one. The answer repeats the count: 100 is 64000000, 80 is 50000000.
  b.Send(kUsbLink, Cmd(kCmdQuery, kGapItem, 1, 100));
  EXPECT_TRUE(b.TakeAll(kUsbLink).empty()) << "the command alone has no answer";
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, Bytes(gap.begin(), gap.begin() + 100))), "7300000064000000");
  b.Send(kUsbLink, Cmd(kCmdQuery, kGapItem, 0, 80));
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, Bytes(gap.begin() + 100, gap.end()))), "7300000050000000");
  ASSERT_NE(b.device.Item(kGapItem), nullptr);
  EXPECT_EQ(*b.device.Item(kGapItem), gap);
  // The uploaded table now replaces the one from the settings in the status answer.
  r = b.Exchange(kUsbLink, Cmd(kCmdQuery, kStatusQueryItem));
  ASSERT_EQ(r.size(), 196u);
  EXPECT_EQ(Bytes(r.begin() + 16, r.end()), gap);

  // Without the lock an item is taken in but refused.
  ASSERT_EQ(Hex(b.Exchange(kUsbLink, Cmd(kCmdUnlock))), "7300000000000000");
  b.Send(kUsbLink, Cmd(kCmdQuery, 9, 0, 4));
  // State 6, yet the value 4 shows that the four bytes were read. Left in the stream, they would
  // pass for the start of the next command and upset the lock below.
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, {1, 2, 3, 4})), "7306000004000000");
  EXPECT_EQ(b.device.Item(9), nullptr);
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, Cmd(kCmdLock))), "7300000000000000") << "the stream stays in step";
}

TEST(Device, ParameterBlockIsKeptByteForByte) {
  Bench b;
  b.Exchange(kUsbLink, Cmd(kCmdLock));
  Bytes cmd = testing::ParamsCommand(testing::SmallPage());
  // Split anywhere, the block is still one command.
  b.Send(kUsbLink, Bytes(cmd.begin(), cmd.begin() + 3));
  // The first cut, after 3 bytes, falls inside the 8-byte command, the second, after 100, inside
  // the block.
  b.Send(kUsbLink, Bytes(cmd.begin() + 3, cmd.begin() + 100));
  // Page data may follow the reply at once, so just the first 8 bytes are compared.
  Bytes rest = b.Exchange(kUsbLink, Bytes(cmd.begin() + 100, cmd.end()));
  ASSERT_GE(rest.size(), 8u);
  EXPECT_EQ(Hex(Bytes(rest.begin(), rest.begin() + 8)), "7300000000000000");
  EXPECT_EQ(b.device.ParamsResult(), "accepted");
  EXPECT_EQ(Bytes(b.device.LastParams().begin(), b.device.LastParams().end()), Bytes(cmd.begin() + 8, cmd.end()));
  // The history keeps the 8 command bytes without the block, while LastParams keeps the block
  // without the command.
  EXPECT_EQ(Hex(Bytes(b.device.History().back().bytes.begin(), b.device.History().back().bytes.end())),
            "5369000000000000");
  EXPECT_EQ(b.device.PagesStarted(), 1);
}

struct Mutation {
  const char* name;
  // Counted from the start of the block, after the command bytes.
  int offset;
  int32_t value;
  const char* reason;  // start of the rejection reason
  // False where the block gets state 6 even with the checks off: source 4 and 12 bits.
  bool pageWithoutChecks = true;  // with check-params off the device makes the page
};

class ParamRejection : public ::testing::TestWithParam<Mutation> {};

TEST_P(ParamRejection, RefusesWithState6AndSaysWhy) {
  const Mutation& m = GetParam();
  Bench b;
  b.Exchange(kUsbLink, Cmd(kCmdLock));
  Bytes cmd = testing::ParamsCommand(testing::SmallPage());
  PutLe32(cmd.data() + kCommandSize + m.offset, static_cast<uint32_t>(m.value));
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, cmd)), "7306000000000000");
  // rfind from position 0 can match at the start alone, so this is a prefix test, and a table
  // entry may stop at "offset 40" without the values.
  EXPECT_EQ(b.device.ParamsResult().rfind(std::string("rejected ") + m.reason, 0), 0u) << b.device.ParamsResult();
  EXPECT_EQ(b.device.PagesStarted(), 0);
  // Without the checks the same block starts a page.
  ASSERT_TRUE(b.Run("set check-params off"));
  // No new lock is sent: a rejected block leaves the lock with its owner.
  Bytes r = b.Exchange(kUsbLink, cmd);
  ASSERT_GE(r.size(), 8u);
  EXPECT_EQ(Hex(Bytes(r.begin(), r.begin() + 8)), m.pageWithoutChecks ? "7300000000000000" : "7306000000000000")
      << b.device.ParamsResult();
}

// Values are picked to break one rule at a time. A width of 2560 + 96 = 2656 is 83 * 32, so it
// passes the multiple-of-32 rule that 100 breaks and fails for its size; likewise 3600 lines is a
// multiple of 4 and 10 is not. A change at offset 52 is reported at 136, because the two flags are
// compared and the second is named.
INSTANTIATE_TEST_SUITE_P(
    Device, ParamRejection,
    ::testing::Values(Mutation{"fixed_8500", 20, 8499, "offset 20: 8499, expected 8500"},
                      Mutation{"fixed_minus_127", 40, 127, "offset 40"}, Mutation{"fixed_7", 56, 6, "offset 56"},
                      Mutation{"trailing_1", 148, 0, "offset 148"}, Mutation{"reserved", 120, 5, "offset 120"},
                      Mutation{"source", 0, 4, "offset 0", false}, Mutation{"month", 14, 13, "offset 14"},
                      Mutation{"jpeg_flags_differ", 52, 1, "offset 136"},
                      Mutation{"resolution", 88, 400, "offset 88"}, Mutation{"y_resolution", 92, 600, "offset 92"},
                      Mutation{"sample_code", 72, 4, "offset 72"}, Mutation{"bits", 76, 12, "offset 76", false},
                      Mutation{"pixels_not_32", 104, 100, "offset 104"},
                      Mutation{"wider_than_bed", 104, 2560 + 96, "offset 104"},
                      Mutation{"start_x_not_4", 96, 6, "offset 96"}, Mutation{"lines_not_4", 108, 10, "offset 108"},
                      Mutation{"longer_than_bed", 108, 3600, "offset 108"},
                      Mutation{"output_bytes", 64, 65, "offset 64"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Device, ParameterBlockNeedsTheLockAndPaper) {
  Bench b;
  Bytes cmd = testing::ParamsCommand(testing::SmallPage());
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, cmd)), "7306000000000000");
  EXPECT_EQ(b.device.ParamsResult(), "refused not locked");
  ASSERT_TRUE(b.Run("set require-lock off"));
  // 16 hex digits are the 8 reply bytes; the page after them is not looked at here.
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, cmd)).substr(0, 16), "7300000000000000");

  Bench f;
  ASSERT_TRUE(f.Run("fault adf-empty"));
  f.Exchange(kUsbLink, Cmd(kCmdLock));
  EXPECT_EQ(Hex(f.Exchange(kUsbLink, testing::ParamsCommand(testing::SmallPage(8, 1)))), "7309000000000000");
  EXPECT_EQ(f.device.ParamsResult(), "refused feeder empty");
  ASSERT_TRUE(f.Run("fault busy 1"));
  EXPECT_EQ(Hex(f.Exchange(kUsbLink, cmd)), "7302000000000000");
  // The text gives the state and feeder byte of the refusal, 2 and 0 here, so a pending busy state
  // can be told from a bad block.
  EXPECT_EQ(f.device.ParamsResult(), "refused state 2 feeder 0");
}

// One Bench goes through all the faults, so each part must leave the link usable for the next; the
// cut that leaves it down for good comes last.
TEST(Device, TransportFaults) {
  Bench b;
  const Bytes lock = Cmd(kCmdLock);
  uint8_t buf[64];

  // Short reply: the rest never comes.
  ASSERT_TRUE(b.Run("fault short-reply 3"));
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, lock)), "730000");
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, lock)), "7300000000000000");

  // Delayed reply: ready only when its time has come.
  ASSERT_TRUE(b.Run("fault delay 500"));
  b.Send(kUsbLink, lock);
  EXPECT_FALSE(b.device.HasOutput(kUsbLink, b.now));
  EXPECT_EQ(b.device.NextReadyTime(kUsbLink), 500u);
  b.now = 500;
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "7300000000000000");

  // Transfer limit: every transfer ends after 3 bytes and says so.
  ASSERT_TRUE(b.Run("set max-transfer 3"));
  b.Send(kUsbLink, lock);
  bool split = false;
  // 3 of the 8 reply bytes go out, and split reports that more of the same reply waits. TakeAll
  // then collects the other 5.
  EXPECT_EQ(b.device.Take(kUsbLink, buf, sizeof buf, b.now, &split), 3u);
  EXPECT_TRUE(split);
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "0000000000");
  ASSERT_TRUE(b.Run("set max-transfer 0"));

  // Short write: the device takes only part of the next write.
  ASSERT_TRUE(b.Run("fault short-write 5"));
  EXPECT_EQ(b.Send(kUsbLink, lock), 5u);
  // The 5 accepted bytes stay with the device, so the host goes on from byte 5 instead of sending
  // the command again.
  EXPECT_EQ(b.Send(kUsbLink, Bytes(lock.begin() + 5, lock.end())), 3u);
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "7300000000000000");

  // Stall: nothing after the next 2 bytes until the fault is cleared.
  ASSERT_TRUE(b.Run("fault stall 2"));
  b.Send(kUsbLink, lock);
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "7300");
  EXPECT_FALSE(b.device.HasOutput(kUsbLink, b.now));
  ASSERT_TRUE(b.Run("fault clear"));
  // A stall holds bytes back without losing them: the 6 missing ones arrive once the fault is
  // cleared.
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "000000000000");

  // Cut after 4 bytes out: those arrive, then the link is down and drops
  // everything, including the lock, until it comes up again.
  ASSERT_TRUE(b.Run("fault cut 4"));
  b.Send(kUsbLink, lock);
  EXPECT_EQ(Hex(b.TakeAll(kUsbLink)), "73000000");
  EXPECT_FALSE(b.device.LinkUp());
  EXPECT_EQ(b.device.LockOwner(), kNoLink);
  EXPECT_FALSE(b.device.UsbPresent(0));
  EXPECT_EQ(b.Send(kUsbLink, lock), 0u);
  ASSERT_TRUE(b.Run("link up"));
  EXPECT_TRUE(b.device.UsbPresent(0));
  // A full fresh reply: the 4 bytes cut off earlier do not turn up in front of it.
  EXPECT_EQ(Hex(b.Exchange(kUsbLink, lock)), "7300000000000000");

  // Cut after 3 bytes in: the write is taken only that far.
  ASSERT_TRUE(b.Run("fault cut-in 3"));
  EXPECT_EQ(b.Send(kUsbLink, lock), 3u);
  EXPECT_FALSE(b.device.LinkUp());
}

TEST(Device, UsbPathsAndDescriptors) {
  struct PathCase {
    const char* path;
    bool valid;
    int port, pipe;
  };
  // The prefix matches in either case, and pipe -1 means that the path names no pipe. For invalid
  // paths the port and pipe columns are not compared.
  for (const PathCase& c : {PathCase{"\\\\.\\Usbscan0", true, 0, -1}, PathCase{"\\\\.\\USBSCAN12\\1", true, 12, 1},
                            PathCase{"\\\\.\\Usbscan", false, -1, -1}, PathCase{"\\\\.\\Usbscan3\\", false, 3, -1},
                            PathCase{"\\\\.\\Usbscan3x", false, 3, -1}, PathCase{"Usbscan0", false, -1, -1},
                            PathCase{"\\\\.\\Usbscan1\\2\\3", false, 1, 2}}) {
    UsbPath p = ParseUsbPath(c.path);
    EXPECT_EQ(p.valid, c.valid) << c.path;
    if (c.valid) {
      EXPECT_EQ(p.port, c.port) << c.path;
      EXPECT_EQ(p.pipe, c.pipe) << c.path;
    }
  }
  Bench b;
  ASSERT_TRUE(b.Run("set vid 0xabcd"));
  ASSERT_TRUE(b.Run("set pid 0x0102"));
  ASSERT_TRUE(b.Run("set bcd 0x0304"));
  // Each 16-bit value is stored low byte first, so vid 0xabcd reads cdab.
  EXPECT_EQ(Hex(b.device.DeviceDescriptor()), "cdab020104030904");
  Bytes pipes = b.device.PipeConfiguration();
  ASSERT_EQ(pipes.size(), 68u);
  // A count of 3, then 8 bytes per pipe: packet size, endpoint address, interval and type. The
  // first two are bulk pipes (type 2) of 512 bytes, out on 01 and in on 82; the third is an
  // interrupt pipe (type 3) of 8 bytes, in on 83 with interval 16.
  EXPECT_EQ(Hex(Bytes(pipes.begin(), pipes.begin() + 28)),
            "03000000" "0002010002000000" "0002820002000000" "0800831003000000");
  EXPECT_TRUE(b.device.UsbPresent(0));
  EXPECT_FALSE(b.device.UsbPresent(1));
  // Port -1 takes the device off USB altogether, even with the link up.
  ASSERT_TRUE(b.Run("set usb-port -1"));
  EXPECT_FALSE(b.device.UsbPresent(0));
}

}  // namespace
}  // namespace scansim
