// Fuzzes what the scanner sends back: the reply decoders on their own, then
// a lock, status query, feeder-state and unlock sequence over the scripted
// driver, with the input as the scanner's side of the bulk-in pipe. The
// first byte chooses how the reads are cut.
//
// Seeds reach: dm::CommandReplyStatus dm::MapReply dm::DecodeGapInfo dm::Lock dm::FeederState dm::writeStatusCommand
#include <cstddef>
#include <cstdint>

#include "devmon/commands.h"
#include "devmon/devmon.h"
#include "devmon/protocol.h"
#include "devmon/session.h"
#include "fake_platform.h"
#include "fake_usb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (size >= 8) {
    volatile int32_t sink = dm::CommandReplyStatus(data, dm::ReplyKind::kPassFeederState);
    sink = dm::MapReply(data[1], data[2], dm::ReplyKind::kReadyIsZero);
    sink = dm::StatusQueryAccepted(data);
    sink = dm::DecodeInformationBlock(data).flatbedOffset;
    (void)sink;
  }
  if (size >= dm::kGapInfoBytes) {
    volatile int16_t sink = dm::DecodeGapInfo(data).b[14].high;
    (void)sink;
  }

  dmtest::FakePlatform platform;
  dmtest::FakeUsb usb;
  usb.addDevice(0, dmtest::FakeUsb::VexorDevice());
  usb.queue(dmtest::Bytes(data, data + size));
  for (int i = 0; i < 8 && (mode & 0x80); ++i) usb.readScript.push_back((mode >> (i % 4)) & 7);
  if (mode & 0x40) platform.setSwitch("TestFlag", mode & 0x3F);

  uint32_t capability = 0;
  int32_t push = mode & 1, selection = 47;
  if (DevMon_Open(nullptr, &capability, &push, &selection, nullptr) != 0) return 0;
  DevMon_WriteCommand(DEVMON_CMD_LOCK);
  dm::writeStatusCommand(dm::g_session);
  DevMon_WriteCommand(DEVMON_CMD_FEEDER_STATE);
  DevMon_WriteCommand(DEVMON_CMD_UNLOCK);
  DevMon_Close();
  return 0;
}
