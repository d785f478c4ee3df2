/*
 * The socket helpers that need no system calls of their own: an exact-length receive built on
 * RecvSome, and port parsing.
 */
#include "sim_socket.h"

#include <cstdlib>

namespace simlink {

bool RecvAll(SocketHandle s, void* data, size_t length) {
  char* p = static_cast<char*>(data);
  while (length > 0) {
    long n = RecvSome(s, p, length);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

uint16_t PortFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // Refuses trailing text such as "80x"; strtol saturates on overflow, so huge numbers fail the
  // range check.
  if (*end != '\0' || v <= 0 || v > 65535) return 0;
  return static_cast<uint16_t>(v);
}

}  // namespace simlink
