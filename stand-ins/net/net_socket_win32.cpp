/*
 * Puts TCP and UDP sockets on Winsock behind plain handles, with time limits built on select.
 * Connect and UdpSocket start Winsock before they create a socket; the calls that take a handle
 * rely on that and do not start it again. Waits answer 1, 0 or -1, and Send and ReceiveFrom pass a
 * 0 or -1 straight on to their caller. The caller owns a returned handle until it passes it to
 * Close.
 */
#include <winsock2.h>
#include <ws2tcpip.h>


#include "net_socket_common.h"

namespace vxnet::sock {
namespace {

bool Startup() {
  // Once per process; a static's own initialisation is thread-safe (and,
  // unlike std::call_once here, takes no thread-storage slot per load).
  static const bool ok = [] {
    WSADATA data;
    // The result is kept for the life of the process, so a failed start is not tried again.
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ok;
}

SOCKET S(Handle s) { return static_cast<SOCKET>(s); }

// select on one socket: 1 ready, 0 time-out, -1 failure.
int Select(SOCKET s, bool write, int timeoutMs) {
  fd_set set, errors;
  FD_ZERO(&set);
  FD_ZERO(&errors);
  FD_SET(s, &set);
  FD_SET(s, &errors);
  // A negative time-out becomes a poll that returns at once, not an endless wait; 1500 ms becomes
  // 1 s and 500000 us.
  timeval tv{timeoutMs < 0 ? 0 : timeoutMs / 1000, timeoutMs < 0 ? 0 : (timeoutMs % 1000) * 1000};
  const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &errors, &tv);
  if (r == SOCKET_ERROR) return -1;
  if (r == 0) return 0;
  // Winsock reports a failed non-blocking connect in the error set, so a socket found only there
  // counts as failed.
  if (FD_ISSET(s, &errors) && !FD_ISSET(s, &set)) return -1;
  return 1;
}

}  // namespace

bool ParseAddress(const char* text, Address* out) { return Startup() && detail::ParseWith(text, out); }
std::string AddressText(const Address& a) { return Startup() ? detail::TextOf(a) : std::string(); }
bool IsLoopback(const Address& a) { return IsLoopbackAddress(a); }

Handle Connect(const Address& to, int timeoutMs) {
  if (!Startup()) return kInvalid;
  SOCKET s = ::socket(to.family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kInvalid;
  // Non-blocking mode lets connect return at once, so that timeoutMs and not the system's own
  // limit bounds the wait.
  u_long nonBlocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  sockaddr_storage ss;
  const socklen_t len = detail::ToSockaddr(to, &ss);
  int r = ::connect(s, reinterpret_cast<sockaddr*>(&ss), len);
  if (r != 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
    if (Select(s, true, timeoutMs) == 1) {
      int error = 0;
      int el = sizeof error;
      // Being writable is not enough: SO_ERROR holds the outcome of the pending connect, and only
      // 0 there means connected.
      r = ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &el) == 0 && error == 0 ? 0 : -1;
    } else {
      r = -1;
    }
  }
  if (r != 0) {
    ::closesocket(s);
    return kInvalid;
  }
  // Back to blocking mode: from here on, time limits come from the select calls made before a
  // transfer.
  nonBlocking = 0;
  ::ioctlsocket(s, FIONBIO, &nonBlocking);
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<Handle>(s);
}

int WaitReadable(Handle s, int timeoutMs) { return Select(S(s), false, timeoutMs); }

long Receive(Handle s, void* buffer, size_t length) {
  // recv takes an int, so a larger request is cut to 1 GiB and the caller sees a short transfer.
  const int chunk = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
  const int n = ::recv(S(s), static_cast<char*>(buffer), chunk, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

long Send(Handle s, const void* data, size_t length, int timeoutMs) {
  const int ready = Select(S(s), true, timeoutMs);
  if (ready <= 0) return ready;
  const int chunk = length > (1u << 30) ? (1 << 30) : static_cast<int>(length);
  const int n = ::send(S(s), static_cast<const char*>(data), chunk, 0);
  return n == SOCKET_ERROR ? -1 : n;
}

void Shutdown(Handle s) { ::shutdown(S(s), SD_BOTH); }
void Close(Handle s) { ::closesocket(S(s)); }

Handle UdpSocket(int family) {
  if (!Startup()) return kInvalid;
  SOCKET s = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  return s == INVALID_SOCKET ? kInvalid : static_cast<Handle>(s);
}

bool SendTo(Handle s, const void* data, size_t length, const Address& to) {
  sockaddr_storage ss;
  const socklen_t len = detail::ToSockaddr(to, &ss);
  return ::sendto(S(s), static_cast<const char*>(data), static_cast<int>(length), 0, reinterpret_cast<sockaddr*>(&ss),
                  len) == static_cast<int>(length);
}

long ReceiveFrom(Handle s, void* buffer, size_t length, Address* from, int timeoutMs) {
  const int ready = Select(S(s), false, timeoutMs);
  if (ready <= 0) return ready;
  sockaddr_storage ss{};
  int len = sizeof ss;
  const int n = ::recvfrom(S(s), static_cast<char*>(buffer), static_cast<int>(length), 0,
                           reinterpret_cast<sockaddr*>(&ss), &len);
  if (n == SOCKET_ERROR) {
    const int e = ::WSAGetLastError();
    // A port without listener answers ICMP, which Winsock reports here.
    return e == WSAECONNRESET || e == WSAEWOULDBLOCK || e == WSAEMSGSIZE ? 0 : -1;
  }
  if (!detail::FromSockaddr(ss, from)) return 0;
  return n;
}

}  // namespace vxnet::sock
