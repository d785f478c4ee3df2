// Framing of the USB bridge between the USB driver stand-in and the scanner
// simulator.
//
// Every handle the stand-in opens (the device path or one of its pipes) is a
// TCP connection of its own to the simulator's USB bridge port. Requests and
// responses share one 12-byte header, all numbers little-endian:
//
//   byte 0      operation (Op)
//   byte 1      status (Status) in responses, 0 in requests
//   bytes 2, 3  0
//   bytes 4..7  tag: a number the client picks per request, echoed by the response
//   bytes 8..11 payload length (at most kMaxPayload)
//
// followed by the payload:
//
//   Open     request: the path text ("\\.\Usbscan3", "\\.\Usbscan3\1"), no NUL
//            response: empty; NotFound when nothing answers at that path
//   Control  request: control code u32, out-buffer length u32, then the in bytes
//            response: the out bytes (the "returned" count is the payload length)
//   Read     request: length u32
//            response: 0 to length bytes read from the pipe; Ok with none is a
//            read that completed empty (the simulator's read time-out)
//   Write    request: the bytes
//            response: u32, the bytes the device accepted
//   Cancel   request: empty, no response of its own; a Read still waiting on
//            this connection then answers Cancelled with no bytes. A Cancel
//            that finds no Read waiting has no effect.
//   Close    request: empty; response: empty. Closing the connection does the same.
//
// A connection carries one request at a time; only Cancel may be sent while
// a Read waits. The simulator closes every connection of a device whose link
// was cut, so the client sees Gone (or a failed socket) afterwards.
#pragma once
#include <cstddef>
#include <cstdint>

namespace simlink::bridge {

enum class Op : uint8_t { Open = 1, Control = 2, Read = 3, Write = 4, Cancel = 5, Close = 6 };

enum class Status : uint8_t {
  Ok = 0,
  NotFound = 1,   // no device or pipe at that path
  Invalid = 2,    // a request the handle cannot carry out (unknown control, wrong pipe direction)
  Cancelled = 3,  // the read was cancelled
  Gone = 4,       // the device went away (link cut)
  Transport = 5,  // client side only: the connection to the simulator failed
};

constexpr size_t kHeaderSize = 12;
constexpr uint32_t kMaxPayload = 16u << 20;

struct Header {
  Op op = Op::Open;
  Status status = Status::Ok;
  uint32_t tag = 0;
  uint32_t length = 0;
};

inline void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void EncodeHeader(const Header& h, uint8_t out[kHeaderSize]);

// False for an unknown operation or status, nonzero reserved bytes or a
// payload above kMaxPayload: the peer is not speaking this framing.
bool DecodeHeader(const uint8_t in[kHeaderSize], Header* h);

const char* OpName(Op op);
const char* StatusName(Status s);

}  // namespace simlink::bridge
