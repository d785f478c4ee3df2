// The scanner's command and reply blocks. Builds requests and decodes replies
// without doing any I/O, so that saved replies can be decoded offline.
//
// ScannerCommand, 8 bytes: 0x53 ('S'), the command letter, six argument bytes.
// Pstatus, 8 bytes: 0x73 ('s'), the device state, the feeder state, five bytes
// that depend on the command. Both travel unchanged over USB and TCP.
#pragma once
#include <array>
#include <cstdint>

#include "devmon/devmon.h"

namespace dm {

using ScannerCommand = std::array<uint8_t, 8>;
using Pstatus = std::array<uint8_t, 8>;
// The header of a block on the data channel: 'd' (0x64), the stream and the
// data length (bytes 4 to 7) of a data block, or 's' (0x73), the device and
// feeder state and the line count of the end block.
using PScanData = std::array<uint8_t, 8>;

constexpr uint8_t kCommandTag = 0x53;  // 'S'
constexpr uint8_t kReplyTag = 0x73;    // 's'

// An unsigned 32-bit value stored little-endian (block lengths, line counts).
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

enum CommandLetter : uint8_t {
  kLetterLock = 0x6C,            // 'l', one Pstatus back
  kLetterUnlock = 0x75,          // 'u', one Pstatus back
  kLetterAbort = 0x61,           // 'a', no reply
  kLetterFeederState = 0x66,     // 'f', one Pstatus back
  kLetterStatusOrData = 0x67,    // 'g', status query (byte 2 = 4) or data item
  kLetterScanParameters = 0x69,  // 'i', followed by the 160-byte parameter block
  kLetterMemoryCheck = 0x6D,     // 'm', 8 bytes back, chunk size in bytes 4 to 7
};

constexpr uint8_t kStatusQueryArgument = 4;
constexpr uint8_t kStatusQueryMark = 0xBC;  // byte 4 of a good status-query reply
constexpr uint32_t kInformationBlockBytes = 8;
constexpr uint32_t kGapInfoBytes = 180;

ScannerCommand LockCommand(bool pushModeOne);  // byte 2 is 1 in push mode 1
ScannerCommand UnlockCommand();
ScannerCommand AbortCommand();
ScannerCommand FeederStateCommand();
ScannerCommand StatusQueryCommand();
ScannerCommand MemoryCheckCommand();
ScannerCommand ScanParameterCommand();
ScannerCommand DataItemCommand(uint8_t item, bool moreFollows, uint32_t chunkLength);

// How a reply whose device state is 0 (ready) is read.
enum class ReplyKind {
  kPassFeederState,  // lock, unlock and feeder commands: byte 2's value comes back
  kReadyIsZero,      // scan-parameter reply and end block: 0
};

// The one rule by which a reply (or an end block) becomes a status: byte 2
// 15 is -7 (jam) and 14 is -72 (cover open); otherwise byte 1 decides: 0 as
// the kind says, 2 or 5 -2, 3 3, 4 -5, 9 9, 16 -11, any other -6.
int32_t MapReply(uint8_t deviceState, uint8_t feederState, ReplyKind kind);

// A command's reply block: a block whose byte 0 is not 0x73 is no reply at
// all and gives -1; otherwise MapReply of bytes 1 and 2.
int32_t CommandReplyStatus(const uint8_t* reply, ReplyKind kind);

// The status query's first reply: 0x73, device state 0, feeder state 0, and
// 0xBC in byte 4.
bool StatusQueryAccepted(const uint8_t* reply);

// The information block that follows it: bytes 2 model and 3 version, 4-5
// flatbed and 6-7 feeder sensor offset (unsigned 16-bit, little-endian).
struct InformationBlock {
  uint8_t model;
  uint8_t version;
  uint16_t flatbedOffset;
  uint16_t feederOffset;
};
InformationBlock DecodeInformationBlock(const uint8_t* bytes);

// The 180-byte sensor gap table (signed 16-bit little-endian values).
GapInfo DecodeGapInfo(const uint8_t* bytes);

}  // namespace dm
