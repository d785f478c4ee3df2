// Address conversions that the BSD and Winsock forms share (included by
// net_socket_posix.cpp and net_socket_win32.cpp after their system headers).
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net_socket.h"

namespace vxnet::sock {
namespace detail {

// Works on a local Address, so *out is untouched on failure. IPv4 is tried first, and what it
// refuses goes on as IPv6 with an optional scope.
inline bool ParseWith(const char* text, Address* out) {
  if (!text || !*text) return false;
  if (std::strcmp(text, "localhost") == 0) text = "127.0.0.1";
  Address a;
  in_addr v4{};
  if (inet_pton(AF_INET, text, &v4) == 1) {
    a.family = 4;
    std::memcpy(a.bytes, &v4, 4);
    *out = a;
    return true;
  }
  char host[64];
  const char* percent = std::strchr(text, '%');
  const size_t hostLength = percent ? static_cast<size_t>(percent - text) : std::strlen(text);
  // Refuses a missing host, as in "%3", and one too long to fit with its terminator.
  if (hostLength == 0 || hostLength >= sizeof host) return false;
  std::memcpy(host, text, hostLength);
  host[hostLength] = 0;
  if (percent) {
    const char* digits = percent + 1;
    // Ten digits are enough for the largest scope, 4294967295.
    if (!*digits || std::strlen(digits) > 10) return false;
    // Checked by hand because strtoull would also take leading blanks and a sign.
    for (const char* p = digits; *p; ++p)
      if (*p < '0' || *p > '9') return false;
    const unsigned long long scope = std::strtoull(digits, nullptr, 10);
    // Still needed after the length check: 4294967296 has ten digits too.
    if (scope > 0xFFFFFFFFull) return false;
    a.scope = static_cast<uint32_t>(scope);
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, host, &v6) != 1) return false;
  a.family = 6;
  std::memcpy(a.bytes, &v6, 16);
  *out = a;
  return true;
}

inline std::string TextOf(const Address& a) {
  char text[64] = {};
  if (a.family == 4) {
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
    return text;
  }
  in6_addr v6{};
  std::memcpy(&v6, a.bytes, 16);
  if (!inet_ntop(AF_INET6, &v6, text, sizeof text)) return std::string();
  std::string s = text;
  // Scope 0 is left out; scope 3 gives text such as "fe80::1%3", which ParseWith reads back.
  if (a.scope) s += "%" + std::to_string(a.scope);
  return s;
}

// Returns the length of the family's own structure, not of the storage. A family other than 4 is
// written as IPv6.
inline socklen_t ToSockaddr(const Address& a, sockaddr_storage* ss) {
  std::memset(ss, 0, sizeof *ss);
  if (a.family == 4) {
    auto* s4 = reinterpret_cast<sockaddr_in*>(ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(a.port);
    std::memcpy(&s4->sin_addr, a.bytes, 4);
    return sizeof(sockaddr_in);
  }
  auto* s6 = reinterpret_cast<sockaddr_in6*>(ss);
  s6->sin6_family = AF_INET6;
  s6->sin6_port = htons(a.port);
  s6->sin6_scope_id = a.scope;
  std::memcpy(&s6->sin6_addr, a.bytes, 16);
  return sizeof(sockaddr_in6);
}

// Clears *a first, so an unknown family returns false with an empty address, not stale data.
inline bool FromSockaddr(const sockaddr_storage& ss, Address* a) {
  *a = Address{};
  if (ss.ss_family == AF_INET) {
    const auto* s4 = reinterpret_cast<const sockaddr_in*>(&ss);
    a->family = 4;
    a->port = ntohs(s4->sin_port);
    std::memcpy(a->bytes, &s4->sin_addr, 4);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    a->family = 6;
    a->port = ntohs(s6->sin6_port);
    a->scope = s6->sin6_scope_id;
    std::memcpy(a->bytes, &s6->sin6_addr, 16);
    return true;
  }
  return false;
}

}  // namespace detail

inline bool IsLoopbackAddress(const Address& a) {
  if (a.family == 4) return a.bytes[0] == 127;
  if (a.family != 6) return false;
  for (int i = 0; i < 15; ++i)
    if (a.bytes[i]) return false;
  return a.bytes[15] == 1;
}

}  // namespace vxnet::sock
