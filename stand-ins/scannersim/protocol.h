// The scanner's wire protocol as the device sees it: 8-byte command blocks
// from the host, 8-byte replies, the 160-byte scan parameter block, data
// blocks with 8-byte headers and the end block. The same bytes travel over
// the USB bulk pipes and the TCP scan connection.
#pragma once
#include <cstddef>
#include <cstdint>

namespace scansim {

constexpr uint8_t kCommandTag = 0x53;  // 'S', byte 0 of every command block
constexpr uint8_t kReplyTag = 0x73;    // 's', byte 0 of replies and of the end block
constexpr uint8_t kDataTag = 0x64;     // 'd', byte 0 of a data block header

constexpr size_t kCommandSize = 8;
constexpr size_t kReplySize = 8;
constexpr size_t kParamBlockSize = 160;
constexpr size_t kInfoSize = 8;
constexpr size_t kGapInfoSize = 180;
constexpr size_t kBlockHeaderSize = 8;

// Command letters (byte 1 of a command block).
constexpr uint8_t kCmdLock = 'l';
constexpr uint8_t kCmdUnlock = 'u';
constexpr uint8_t kCmdAbort = 'a';
constexpr uint8_t kCmdFeeder = 'f';
constexpr uint8_t kCmdQuery = 'g';  // status query (byte 2 = 4, rest 0) or data item download
constexpr uint8_t kCmdParams = 'i';
constexpr uint8_t kCmdMemory = 'm';

constexpr uint8_t kStatusQueryItem = 4;  // byte 2 of the status query
constexpr uint8_t kStatusQueryMark = 0xBC;  // byte 4 of the status query's reply
constexpr uint8_t kGapItem = 20;         // data item that holds the sensor gap table

// Device states (byte 1 of a reply or end block).
constexpr uint8_t kStateReady = 0;
constexpr uint8_t kStateBusy = 2;
constexpr uint8_t kStateWarmUp = 3;
constexpr uint8_t kStatePowerOff = 4;
constexpr uint8_t kStateRefused = 6;  // no rule of its own at the host: "the device stopped"
constexpr uint8_t kStateStopped = 9;
constexpr uint8_t kStateBanknote = 16;

// Feeder states (byte 2 of a reply or end block).
constexpr uint8_t kFeederNone = 0;
constexpr uint8_t kFeederPaper = 1;  // the feeder command's answer when sheets are loaded
constexpr uint8_t kFeederOpen = 14;
constexpr uint8_t kFeederJam = 15;

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t GetLe32s(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

}  // namespace scansim
