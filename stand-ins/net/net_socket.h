// The sockets the network library needs, one form over BSD sockets and one
// over Winsock. Addresses are numeric (or "localhost"): nothing here asks a
// name service.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vxnet::sock {

using Handle = intptr_t;
constexpr Handle kInvalid = -1;

struct Address {
  int family = 0;         // 4 or 6
  uint8_t bytes[16] = {};  // network byte order (IPv4: the first 4)
  uint32_t scope = 0;     // IPv6 scope id
  uint16_t port = 0;
};

// Numeric IPv4 or IPv6 text (IPv6 with an optional "%scope" in decimal), or
// "localhost" (127.0.0.1). False for anything else.
bool ParseAddress(const char* text, Address* out);
// The numeric text of an address (without port).
std::string AddressText(const Address& a);
bool IsLoopback(const Address& a);

// TCP: a connection made within timeoutMs (Nagle off), or kInvalid.
Handle Connect(const Address& to, int timeoutMs);
// 1 readable (data or end of stream), 0 time-out, -1 failure.
int WaitReadable(Handle s, int timeoutMs);
// Bytes received, 0 at end of stream, -1 on failure.
long Receive(Handle s, void* buffer, size_t length);
// Bytes sent (at most length, waiting at most timeoutMs for room), -1 on failure.
long Send(Handle s, const void* data, size_t length, int timeoutMs);
// Ends both directions: a wait or receive on another thread returns.
void Shutdown(Handle s);
void Close(Handle s);

// UDP.
Handle UdpSocket(int family);
bool SendTo(Handle s, const void* data, size_t length, const Address& to);
// Bytes of one datagram (from: the sender), 0 when none came within
// timeoutMs, -1 on failure.
long ReceiveFrom(Handle s, void* buffer, size_t length, Address* from, int timeoutMs);

}  // namespace vxnet::sock
