/*
 * The Winsock form of the loopback client. ConnectLoopback starts Winsock before it creates a
 * socket; the other functions rely on that, as they work on a handle it returned. Handles travel
 * as SocketHandle and are cast back by AsSocket at each call.
 */
#include "sim_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>


namespace simlink {
namespace {

bool Startup() {
  // Once per process; a static's own initialisation is thread-safe (and,
  // unlike std::call_once here, takes no thread-storage slot per load).
  static const bool ok = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  // The first result is kept: after a failed start every later connect fails too, without another
  // try.
  return ok;
}

SOCKET AsSocket(SocketHandle s) { return static_cast<SOCKET>(s); }

}  // namespace

SocketHandle ConnectLoopback(uint16_t port) {
  if (!Startup()) return kNoSocket;
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<SocketHandle>(s);
}

bool SendAll(SocketHandle s, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // Winsock takes the length as an int, so a larger size_t is cut to 1 GiB pieces: 2.5 GiB is
    // offered as 1, 1 and 0.5 if each send takes all it is given.
    int chunk = length > 1u << 30 ? 1 << 30 : static_cast<int>(length);
    int n = ::send(AsSocket(s), p, chunk, 0);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

long RecvSome(SocketHandle s, void* data, size_t length) {
  // Cutting the length is harmless here, since a caller must expect fewer bytes than asked;
  // RecvAll loops for the rest.
  int chunk = length > 1u << 30 ? 1 << 30 : static_cast<int>(length);
  int n = ::recv(AsSocket(s), static_cast<char*>(data), chunk, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

void ShutdownSocket(SocketHandle s) {
  if (s != kNoSocket) ::shutdown(AsSocket(s), SD_BOTH);
}

void CloseSocket(SocketHandle s) {
  if (s != kNoSocket) ::closesocket(AsSocket(s));
}

}  // namespace simlink
