/*
 * Sends command lines to Control and compares the text that comes back. The first test runs a
 * table of lines against one Device in order, so each row sees the settings, faults and link state
 * left by the rows before it. The second test passes protocol blocks to the device over the USB
 * link of a test bench, then checks that the get commands report what the device recorded.
 */
#include "control.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace scansim {
namespace {

struct LineCase {
  const char* line;
  const char* reply;  // exact reply, or the start of it when it ends in "*"
};

TEST(Control, EveryCommandAnswersOkOrErr) {
  // The order of the rows matters. A refused set is followed by a get that shows the old value
  // still there: 70000 does not fit 16 bits, so vid stays 0x04b8. Shorter input is filled up:
  // 41424344 reads back as 4142434400000053, with zeros and the closing tag byte added. After
  // "link down", "fault clear" brings the link up again, and the rows after "reset" expect the
  // defaults.
  const LineCase cases[] = {
      {"ping", "ok"},
      {"", "err empty command"},
      {"frobnicate", "err unknown command frobnicate"},
      {"help", "ok ping | reset*"},
      {"set vid 0x04b8", "ok"},
      {"get vid", "ok 0x04b8"},
      {"set vid 70000", "err bad value for vid"},
      {"get vid", "ok 0x04b8"},
      {"set vid", "err set KEY VALUE"},
      {"set colour red", "err unknown key colour"},
      {"set usb-port 127", "err bad value for usb-port"},
      {"set usb-port -1", "ok"},
      {"get usb-port", "ok -1"},
      {"set pipes 0x01:bulk:512,0x82:bulk:512", "ok"},
      {"get pipes", "ok 0x01:bulk:512:0,0x82:bulk:512:0"},
      {"set pipes 0x01:bulk", "err bad value for pipes"},
      {"get pipes", "ok 0x01:bulk:512:0,0x82:bulk:512:0"},
      {"set require-lock off", "ok"},
      {"get require-lock", "ok off"},
      {"set require-lock maybe", "err bad value for require-lock"},
      {"set locate-request 41424344", "ok"},
      {"get locate-request", "ok 4142434400000053"},
      {"set locate-answer 4142434445", "err bad value for locate-answer"},
      {"set gap 00", "err bad value for gap"},
      {"get locked", "ok 0"},
      {"get params", "err none"},
      {"get last-command", "err none"},
      {"get commands", "ok"},
      {"get item 20", "err none"},
      {"get item x", "err get item NUMBER"},
      {"get nothing", "err unknown key nothing"},
      {"get link", "ok up"},
      {"link sideways", "err link up|down"},
      {"link down", "ok"},
      {"get link", "ok down"},
      {"fault clear", "ok"},
      {"get link", "ok up"},
      {"fault busy", "ok"},
      {"fault busy x", "err bad arguments for fault busy"},
      {"fault state 16 2", "ok"},
      {"fault reply lock 0 0", "err bad arguments for fault reply"},
      {"fault reply l 0 0 0", "err bad arguments for fault reply"},
      {"fault reply * 2 0 -1", "ok"},
      {"fault cut", "err bad arguments for fault cut"},
      {"fault cut -5", "err bad arguments for fault cut"},
      {"fault end-after 10 9", "err bad arguments for fault end-after"},
      {"fault end-after 10 9 0", "ok"},
      {"fault melt", "err unknown fault melt"},
      {"data pattern solid", "err bad value for data pattern"},
      {"data pattern noise 42", "ok"},
      {"data pattern stripes", "err bad value for data pattern"},
      {"data jpeg-sampling 2x2", "ok"},
      {"data jpeg-sampling 5x1", "err bad value for data jpeg-sampling"},
      {"data jpeg-quality 0", "err bad value for data jpeg-quality"},
      {"data jpeg-comments 6291456", "ok"},
      {"data jpeg-comments -1", "err bad value for data jpeg-comments"},
      {"data block-sizes 1,2,x", "err bad value for data block-sizes"},
      {"data block-sizes none", "ok"},
      {"data splits 0", "err bad value for data splits"},
      {"data format png", "err bad value for data format"},
      {"data jam-after 3", "ok"},
      {"data colour 1", "err unknown data key colour"},
      {"reset", "ok"},
      {"get vid", "ok 0xfff0"},
      {"get require-lock", "ok on"},
  };
  Device d;
  // Control keeps only a reference, so the device is declared first and outlives it.
  Control c(d);
  for (const LineCase& t : cases) {
    std::string want = t.reply;
    std::string got = c.Execute(t.line);
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test.
    if (!want.empty() && want.back() == '*')
      EXPECT_EQ(got.rfind(want.substr(0, want.size() - 1), 0), 0u) << t.line << " -> " << got;
    else
      EXPECT_EQ(got, want) << t.line;
  }
}

TEST(Control, QueriesReportWhatTheDeviceReceived) {
  testing::Bench b;
  // The lock has to come first: by default the device refuses a parameter block from a link that
  // does not hold it.
  b.Exchange(kUsbLink, testing::Cmd(kCmdLock, 1));
  testing::Bytes params = testing::ParamsCommand(testing::SmallPage());
  b.Exchange(kUsbLink, params);
  b.device.SetPipeTimeouts(1, 0, 0, 50);
  // Pipe 0 is set after pipe 1 on purpose of order: the timeouts are kept in a map sorted by pipe
  // number, so pipe0 is still listed first.
  b.device.SetPipeTimeouts(0, 1, 2, 3);
  Control& c = b.control;
  EXPECT_EQ(c.Execute("get locked"), "ok 1 usb");
  EXPECT_EQ(c.Execute("get lock-flag"), "ok 1");
  // The history holds just the 8 command bytes; the parameter block is read through "get params".
  EXPECT_EQ(c.Execute("get commands"), "ok 536c010000000000 5369000000000000");
  EXPECT_EQ(c.Execute("get last-command"), "ok 5369000000000000");
  EXPECT_EQ(c.Execute("get command-count"), "ok 2");
  EXPECT_EQ(c.Execute("get params"), "ok " + HexText(params.data() + 8, kParamBlockSize));
  EXPECT_EQ(c.Execute("get params-result"), "ok accepted");
  EXPECT_EQ(c.Execute("get pages"), "ok 1");
  EXPECT_EQ(c.Execute("get timeouts"), "ok pipe0=1,2,3 pipe1=0,0,50");
  // 176 bytes in are the 8 of the lock command plus 8 and 160 for the parameter command and its
  // block.
  EXPECT_EQ(c.Execute("get bytes"), "ok in=176 out=" + std::to_string(b.device.BytesOut()));
  EXPECT_EQ(c.Execute("clear-history"), "ok");
  EXPECT_EQ(c.Execute("get command-count"), "ok 0");
  EXPECT_EQ(c.Execute("get errors"), "ok 0");
  // 'q' is 0x71, a letter the device has no case for, so the whole block ends up in the error
  // text.
  b.Exchange(kUsbLink, testing::Cmd('q'));
  EXPECT_EQ(c.Execute("get errors"), "ok 1 unknown command 5371000000000000");
}

}  // namespace
}  // namespace scansim
