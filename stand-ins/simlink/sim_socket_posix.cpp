/*
 * The BSD socket form of the loopback client. ConnectLoopback yields the descriptor that the other
 * functions take, and kNoSocket is ignored by ShutdownSocket and CloseSocket.
 */
#include "sim_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace simlink {

SocketHandle ConnectLoopback(uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return kNoSocket;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    return kNoSocket;
  }
  int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

bool SendAll(SocketHandle s, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and by default end the
    // process. A send may take fewer bytes than asked, hence the loop.
    ssize_t n = ::send(static_cast<int>(s), p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

long RecvSome(SocketHandle s, void* data, size_t length) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(s), data, length, 0);
    // A signal that interrupts the wait is not a connection failure, so the receive starts again.
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

// Leaves the descriptor open, so its number cannot be reused while another thread is still in
// recv; CloseSocket comes after that thread has left.
void ShutdownSocket(SocketHandle s) {
  if (s != kNoSocket) ::shutdown(static_cast<int>(s), SHUT_RDWR);
}

void CloseSocket(SocketHandle s) {
  if (s != kNoSocket) ::close(static_cast<int>(s));
}

}  // namespace simlink
