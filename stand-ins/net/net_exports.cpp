// The entries of the network library (vexornet.h) over net_core.
#include <cstring>
#include <string>
#include <utility>

#include "net_core.h"
#include "snmp_ber.h"
#include "vexornet.h"

namespace {

using vxnet::Agent;
using vxnet::SearchRequest;

constexpr size_t kRecordBytes = 32;
constexpr size_t kCommunityBytes = 128;
constexpr char kPhysAddress[] = "1.3.6.1.2.1.2.2.1.6.1";

// Reads at most bound bytes, so a fixed field filled to that size needs no terminator. Null or
// empty text selects the default community.
std::string CommunityOr(const char* community, size_t bound = 255) {
  if (!community || !*community) return vxnet::DefaultCommunity();
  return std::string(community, strnlen(community, bound));
}

// Only 1 selects v1; other numbers, 0 included, become v2c.
int32_t VersionField(int32_t version) { return version == 1 ? vxnet::kSnmpV1 : vxnet::kSnmpV2c; }

// The address fills the first 16 bytes and the rest stay zero. The scope is not in the record;
// callbacks get it as a separate argument.
void Record(const Agent& a, uint8_t record[kRecordBytes]) {
  std::memset(record, 0, kRecordBytes);
  std::memcpy(record, a.address.bytes, 16);
}

// Null becomes an empty string, and longer text is cut at 255 bytes.
std::string Text(const char* text) { return text ? std::string(text, strnlen(text, 255)) : std::string(); }

// A search of both families: each side runs when its callback is given and
// the search is a broadcast or names an address of that side.
SearchRequest BothFamilies(std::string community, int32_t broadcast, const char* ipv4, const char* ipv6,
                           bool v4Callback, bool v6Callback, int32_t attempts, int32_t intervalMs, int32_t waitMs,
                           int32_t version) {
  SearchRequest r;
  r.community = std::move(community);
  r.broadcast = broadcast != 0;
  // A side without a callback is never searched, which is why the entries below call onAddress,
  // onV4 and onV6 without a null check.
  r.ipv4 = v4Callback && (r.broadcast || (ipv4 && *ipv4));
  r.ipv6 = v6Callback && (r.broadcast || (ipv6 && *ipv6));
  r.ipv4Address = Text(ipv4);
  r.ipv6Address = Text(ipv6);
  r.attempts = attempts;
  r.intervalMs = intervalMs;
  r.waitMs = waitMs;
  r.version = VersionField(version);
  return r;
}

// Calls the entries' callbacks, never letting an exception out.
template <class Body>
int32_t Guard(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    // The same value Search and the connection calls return for their own failures, so a caller
    // cannot tell an exception from those.
    return -1;
  }
}

}  // namespace

extern "C" {

int32_t VXNET_CALL FindSnmpAgentNBN(const char* community, int32_t broadcast, const char* address, int32_t waitMs,
                                    const char* oidList, VxNetAddIpFn onAddress, VxNetAddHostV4Fn onHost, void*) {
  return Guard([&] {
    // Searches IPv4 only and leaves attempts, interval and version at the SearchRequest defaults:
    // 2, 30 ms and v2c.
    SearchRequest r;
    r.community = CommunityOr(community);
    r.broadcast = broadcast != 0;
    r.ipv4 = true;
    r.ipv4Address = Text(address);
    r.oids = vxnet::OidListTexts(oidList);
    r.waitMs = waitMs;
    return vxnet::Search(r, [&](const Agent& a) {
      const std::string text = vxnet::sock::AddressText(a.address);
      // The host callback is preferred when a name came back, and also serves nameless agents when
      // there is no address callback. With neither given, agents are still counted in the result.
      if (onHost && (!a.hostName.empty() || !onAddress)) onHost(text.c_str(), a.hostName.c_str());
      else if (onAddress) onAddress(text.c_str());
    });
  });
}

int32_t VXNET_CALL FindSnmpAgentProEx2(const char* community, int32_t broadcast, const char* ipv4Address,
                                       const char* ipv6Address, int32_t attempts, int32_t intervalMs, int32_t waitMs,
                                       int32_t version, const char* oidList, VxNetAddIpFn onAddress,
                                       VxNetAddHostV6Fn onV6) {
  return Guard([&] {
    SearchRequest r = BothFamilies(CommunityOr(community), broadcast, ipv4Address, ipv6Address, onAddress != nullptr,
                                   onV6 != nullptr, attempts, intervalMs, waitMs, version);
    r.oids = vxnet::OidListTexts(oidList);
    return vxnet::Search(r, [&](const Agent& a) {
      if (a.address.family == 4) {
        onAddress(vxnet::sock::AddressText(a.address).c_str());
      } else {
        // Lives on the stack of this call, so the receiver must copy the record if it wants to
        // keep it.
        uint8_t record[kRecordBytes];
        Record(a, record);
        onV6(record, a.address.scope, a.hostName.c_str());
      }
    });
  });
}

int32_t VXNET_CALL FindSnmpAgentExV6(const char* community, int32_t broadcast, const char* ipv6Address,
                                     int32_t waitMs, const char* oidList, void*, VxNetAddHostV6Fn onV6, void*) {
  // Passing no address callback switches the IPv4 side off. The fixed values are 2 attempts, 30 ms
  // between them and version 2, which becomes v2c.
  return FindSnmpAgentProEx2(community, broadcast, nullptr, ipv6Address, 2, 30, waitMs, 2, oidList, nullptr, onV6);
}

int32_t VXNET_CALL FindSnmpV3AgentEx2(int32_t, const char*, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      const char*, int32_t, VxNetAddIpFn, VxNetAddHostV6Fn) {
  // No search is made and neither callback runs; the caller sees zero agents.
  return 0;
}

int32_t VXNET_CALL IsValidIpAddrV6(const uint16_t* text) {
  return Guard([&]() -> int32_t {
    if (!text) return 0;
    char narrow[64];
    size_t n = 0;
    for (; text[n]; ++n) {
      // Keeps the last slot for the terminator, so at most 63 characters fit. Units above 0x7F are
      // refused because narrowing them could turn them into other characters.
      if (n + 1 >= sizeof narrow || text[n] > 0x7F) return 0;
      narrow[n] = static_cast<char>(text[n]);
    }
    narrow[n] = 0;
    vxnet::sock::Address a;
    return std::strchr(narrow, ':') && vxnet::sock::ParseAddress(narrow, &a) && a.family == 6 ? 1 : 0;
  });
}

int32_t VXNET_CALL NetworkConnectNonBlock(const char* address, int32_t port, int32_t timeoutMs) {
  // Returns a positive id for the other Network calls, or -1; the id stays in the table until
  // NetworkClose.
  return Guard([&] { return vxnet::Connect(address, port, timeoutMs); });
}

int32_t VXNET_CALL NetworkRead(int32_t id, void* buffer, int32_t length) {
  // The time-out setting is read again on each call, so a change applies from the next read.
  return Guard([&] { return vxnet::Read(id, buffer, length, vxnet::ReadTimeoutMs()); });
}

int32_t VXNET_CALL NetworkWrite(int32_t id, const void* data, int32_t length) {
  // Uses the read time-out as the limit for the whole write; a result shorter than length means
  // the time ran out or the connection failed midway.
  return Guard([&] { return vxnet::Write(id, data, length, vxnet::ReadTimeoutMs()); });
}

int32_t VXNET_CALL NetworkClose(int32_t id) {
  return Guard([&] { return vxnet::CloseConnection(id); });
}

int32_t VXNET_CALL FindSnmpAgentProEx2NBN(const char* community128, int32_t broadcast, const char* ipv4Address,
                                          const char* ipv6Address, int32_t attempts, int32_t intervalMs,
                                          int32_t waitMs, int32_t version, const char* oidList, VxNetToolV4Fn onV4,
                                          VxNetToolV6Fn onV6) {
  return Guard([&] {
    // The community is taken as a field of 128 bytes, which may be full and carry no terminator.
    SearchRequest r = BothFamilies(CommunityOr(community128, kCommunityBytes), broadcast, ipv4Address, ipv6Address,
                                   onV4 != nullptr, onV6 != nullptr, attempts, intervalMs, waitMs, version);
    // The tool passes one OID text of its own length.
    if (oidList && *oidList) r.oids.push_back(Text(oidList));
    return vxnet::Search(r, [&](const Agent& a) {
      if (a.address.family == 4) {
        // The two numbers before the host name are passed as 0 on both the IPv4 and the IPv6 side.
        onV4(vxnet::sock::AddressText(a.address).c_str(), 0, 0, a.hostName.c_str());
      } else {
        uint8_t record[kRecordBytes];
        Record(a, record);
        onV6(record, a.address.scope, 0, 0, a.hostName.c_str());
      }
    });
  });
}

int32_t VXNET_CALL GetRemotePhysAddress(const char* address, const char* community, int32_t timeoutMs,
                                        int32_t attempts, uint8_t* buffer, uint32_t* length) {
  return Guard([&]() -> int32_t {
    // *length is the buffer's capacity on entry and becomes 6 on success. A refused argument gives
    // 0, not -1.
    if (!address || !buffer || !length || *length < 6) return 0;
    vxnet::sock::Address a;
    // Parsed here only to learn which family to search; Search parses the text again for its
    // target.
    if (!vxnet::sock::ParseAddress(address, &a)) return 0;
    SearchRequest r;
    r.community = CommunityOr(community);
    r.ipv4 = a.family == 4;
    r.ipv6 = a.family == 6;
    // Both fields get the text, but only the one whose family flag is set is read.
    r.ipv4Address = r.ipv6Address = Text(address);
    r.oids.push_back(kPhysAddress);
    // The host name would go unused, so the request carries the one OID alone.
    r.askName = false;
    r.attempts = attempts;
    r.waitMs = timeoutMs;
    bool got = false;
    vxnet::Search(r, [&](const Agent& agent) {
      // A value of another length leaves the buffer and *length untouched.
      if (agent.value.size() == 6) {
        std::memcpy(buffer, agent.value.data(), 6);
        *length = 6;
        got = true;
      }
    });
    // Search's own count will not do here: it also includes an agent whose value was not 6 bytes
    // long.
    return got ? 1 : 0;
  });
}

int32_t VXNET_CALL GetRemotePhysAddressS(const char* address, int32_t timeoutMs, int32_t attempts, uint8_t* buffer,
                                         uint32_t* length) {
  // The null community makes CommunityOr pick the default one.
  return GetRemotePhysAddress(address, nullptr, timeoutMs, attempts, buffer, length);
}

}  // extern "C"
