/*
 * Implements the socket functions over POSIX descriptors, each carried as a Handle. Timed waits go
 * through PollFor, whose 0 for time-out and -1 for failure Send and ReceiveFrom pass straight
 * back. No state is kept between calls, so a handle belongs to the caller, who must Close it once.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net_socket_common.h"

namespace vxnet::sock {
namespace {

int Fd(Handle s) { return static_cast<int>(s); }

int PollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // A negative time-out becomes 0, since poll would take it as waiting forever.
    const int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // A hang-up or socket error also counts as ready; the call that follows then reports it.
    return r == 0 ? 0 : 1;
  }
}

}  // namespace

bool ParseAddress(const char* text, Address* out) { return detail::ParseWith(text, out); }
std::string AddressText(const Address& a) { return detail::TextOf(a); }
bool IsLoopback(const Address& a) { return IsLoopbackAddress(a); }

Handle Connect(const Address& to, int timeoutMs) {
  const int fd = ::socket(to.family == 6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kInvalid;
  // Non-blocking while connecting, so connect returns at once and the poll sets the limit. The
  // mode is put back to blocking afterwards.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  sockaddr_storage ss;
  const socklen_t len = detail::ToSockaddr(to, &ss);
  int r = ::connect(fd, reinterpret_cast<sockaddr*>(&ss), len);
  if (r != 0 && errno == EINPROGRESS) {
    if (PollFor(fd, POLLOUT, timeoutMs) == 1) {
      int error = 0;
      socklen_t el = sizeof error;
      // Becoming writable only says the attempt has ended; SO_ERROR tells whether it succeeded.
      r = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &el) == 0 && error == 0 ? 0 : -1;
    } else {
      r = -1;
    }
  }
  if (r != 0) {
    ::close(fd);
    return kInvalid;
  }
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

int WaitReadable(Handle s, int timeoutMs) { return PollFor(Fd(s), POLLIN, timeoutMs); }

long Receive(Handle s, void* buffer, size_t length) {
  for (;;) {
    const ssize_t n = ::recv(Fd(s), buffer, length, 0);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

long Send(Handle s, const void* data, size_t length, int timeoutMs) {
  const int ready = PollFor(Fd(s), POLLOUT, timeoutMs);
  if (ready <= 0) return ready;
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // could end the process.
    const ssize_t n = ::send(Fd(s), data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

// The descriptor stays open, so its number cannot be reused while another thread still holds it.
void Shutdown(Handle s) { ::shutdown(Fd(s), SHUT_RDWR); }
void Close(Handle s) { ::close(Fd(s)); }

Handle UdpSocket(int family) {
  const int fd = ::socket(family == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return fd < 0 ? kInvalid : fd;
}

bool SendTo(Handle s, const void* data, size_t length, const Address& to) {
  sockaddr_storage ss;
  const socklen_t len = detail::ToSockaddr(to, &ss);
  return ::sendto(Fd(s), data, length, 0, reinterpret_cast<sockaddr*>(&ss), len) == static_cast<ssize_t>(length);
}

long ReceiveFrom(Handle s, void* buffer, size_t length, Address* from, int timeoutMs) {
  const int ready = PollFor(Fd(s), POLLIN, timeoutMs);
  if (ready <= 0) return ready;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  const ssize_t n = ::recvfrom(Fd(s), buffer, length, 0, reinterpret_cast<sockaddr*>(&ss), &len);
  // A refused port or an empty queue counts as no datagram, so a search keeps waiting.
  if (n < 0) return errno == EAGAIN || errno == ECONNREFUSED ? 0 : -1;
  // Without a readable sender the datagram is dropped as if none had come.
  if (!detail::FromSockaddr(ss, from)) return 0;
  return static_cast<long>(n);
}

}  // namespace vxnet::sock
