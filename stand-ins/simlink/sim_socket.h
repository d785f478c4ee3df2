// Blocking TCP client sockets to the scanner simulator on 127.0.0.1: the
// little that the control client and the USB bridge client need, with one
// form over BSD sockets and one over Winsock.
#pragma once
#include <cstddef>
#include <cstdint>

namespace simlink {

using SocketHandle = intptr_t;
constexpr SocketHandle kNoSocket = -1;

// Connects to 127.0.0.1:port with Nagle's algorithm off; kNoSocket on failure.
SocketHandle ConnectLoopback(uint16_t port);

// Sends all bytes; false when the connection failed.
bool SendAll(SocketHandle s, const void* data, size_t length);

// Receives exactly length bytes; false when the connection closed or failed
// first (also after ShutdownSocket from another thread).
bool RecvAll(SocketHandle s, void* data, size_t length);

// Receives at most length bytes; the count, 0 at end of stream, -1 on failure.
long RecvSome(SocketHandle s, void* data, size_t length);

// Ends both directions: a receive blocked on another thread returns.
void ShutdownSocket(SocketHandle s);

void CloseSocket(SocketHandle s);

// A TCP port number from the environment; 0 when unset or not a port.
uint16_t PortFromEnvironment(const char* name);

}  // namespace simlink
