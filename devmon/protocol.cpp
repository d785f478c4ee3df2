/*
 * Turns requests into 8-byte command blocks and received bytes into statuses and structures. The
 * functions keep no state and can be called in any order. The decoders take bare pointers without
 * a length, so the caller must have received the whole block first.
 */
#include "devmon/protocol.h"

namespace dm {
namespace {

ScannerCommand Command(uint8_t letter, uint8_t argument = 0) { return ScannerCommand{kCommandTag, letter, argument, 0, 0, 0, 0, 0}; }

}  // namespace

ScannerCommand LockCommand(bool pushModeOne) { return Command(kLetterLock, pushModeOne ? 1 : 0); }
ScannerCommand UnlockCommand() { return Command(kLetterUnlock); }
ScannerCommand AbortCommand() { return Command(kLetterAbort); }
ScannerCommand FeederStateCommand() { return Command(kLetterFeederState); }
ScannerCommand StatusQueryCommand() { return Command(kLetterStatusOrData, kStatusQueryArgument); }
ScannerCommand MemoryCheckCommand() { return Command(kLetterMemoryCheck); }
ScannerCommand ScanParameterCommand() { return Command(kLetterScanParameters); }

// The length goes out low byte first: 0x12345 fills bytes 4 to 7 with 45 23 01 00. Item 4 with no
// more to follow and length 0 would equal the status query.
ScannerCommand DataItemCommand(uint8_t item, bool moreFollows, uint32_t chunkLength) {
  return ScannerCommand{kCommandTag,
               kLetterStatusOrData,
               item,
               static_cast<uint8_t>(moreFollows ? 1 : 0),
               static_cast<uint8_t>(chunkLength),
               static_cast<uint8_t>(chunkLength >> 8),
               static_cast<uint8_t>(chunkLength >> 16),
               static_cast<uint8_t>(chunkLength >> 24)};
}

int32_t MapReply(uint8_t deviceState, uint8_t feederState, ReplyKind kind) {
  // The feeder faults come first and hide the device state: device 3 with feeder 15 is a jam, not
  // a warm-up.
  if (feederState == 15) return DEVMON_ERROR_ADF_JAM;
  if (feederState == 14) return DEVMON_ERROR_ADF_OPEN;
  switch (deviceState) {
    case 0:
      // With device 0 and feeder 3, kPassFeederState returns 3 and kReadyIsZero returns
      // DEVMON_SCAN_STATUS_OK.
      return kind == ReplyKind::kPassFeederState ? int32_t{feederState} : int32_t{DEVMON_SCAN_STATUS_OK};
    case 2:
    case 5:
      return DEVMON_ERROR_IN_USE;
    case 3:
      return DEVMON_STILL_WARMUP;
    case 4:
      return DEVMON_ERROR_POWER_OFF;
    case 9:
      return DEVMON_SCAN_STATUS_STOP;
    case 16:
      return DEVMON_ERROR_INCOMPL_CASH;
    default:
      return DEVMON_ERROR_MFP_STOP;
  }
}

int32_t CommandReplyStatus(const uint8_t* reply, ReplyKind kind) {
  if (reply[0] != kReplyTag) return DEVMON_ERROR;
  return MapReply(reply[1], reply[2], kind);
}

bool StatusQueryAccepted(const uint8_t* reply) {
  return reply[0] == kReplyTag && reply[1] == 0 && reply[2] == 0 && reply[4] == kStatusQueryMark;
}

InformationBlock DecodeInformationBlock(const uint8_t* bytes) {
  // Bytes 0 and 1 are not looked at. Bytes 4 and 5 of 2C 01 give 300.
  return InformationBlock{bytes[2], bytes[3], static_cast<uint16_t>(bytes[4] | bytes[5] << 8),
                          static_cast<uint16_t>(bytes[6] | bytes[7] << 8)};
}

GapInfo DecodeGapInfo(const uint8_t* bytes) {
  auto value = [bytes](int index) {
    // Joined as unsigned, then read as signed: FE FF is 0xFFFE, which becomes -2.
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8));
  };
  GapInfo g{};
  // The table holds 90 values: 0 to 44 fill a, 45 to 89 fill b, three to a triple. At t = 14, b
  // takes values 87 to 89, ending at byte 179.
  for (int t = 0; t < 15; ++t) {
    g.a[t] = GapTriple{value(3 * t), value(3 * t + 1), value(3 * t + 2)};
    g.b[t] = GapTriple{value(45 + 3 * t), value(45 + 3 * t + 1), value(45 + 3 * t + 2)};
  }
  return g;
}

}  // namespace dm
