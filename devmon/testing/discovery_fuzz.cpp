// Fuzzes what the device monitor's network search does with the agents the
// network library reports: addresses, host names, IPv6 records and scope
// ids of any content and number, handed to its callbacks during broadcast
// and single-address searches, and the texts it gives the caller back.
//
// Layout: byte 0 bit 0 a library without the newer search entries, bit 1 a
// single-address search, bits 2-7 the caller's text buffers; then reports
// to the end: a kind byte (0 address, 1 address and host, 2 IPv6 record),
// then a length byte and an address text (kinds 0 and 1) or 32 record bytes
// and a 4-byte scope id (kind 2), and for kinds 1 and 2 a length byte and a
// host name. Every search of the input reports the same agents.
//
// Seeds reach: dm::AddIP dm::AddHostV4 dm::AddHostV6 dm::FormatIPv6Address dm::BroadcastSearch dm::UnicastSearch
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devmon/devmon.h"
#include "devmon/net_library.h"
#include "fake_net.h"
#include "fake_platform.h"

namespace {

struct Report {
  uint8_t kind = 0;
  std::string address, host;
  uint8_t record[32] = {};
  uint32_t scope = 0;
};

std::string Text(const uint8_t*& p, const uint8_t* end) {
  if (p == end) return {};
  size_t n = *p++;
  if (n > static_cast<size_t>(end - p)) n = static_cast<size_t>(end - p);
  std::string s(reinterpret_cast<const char*>(p), n);
  p += n;
  return s;  // c_str() ends it; an inner NUL ends it sooner, as a library's text would
}

std::vector<Report> ReadReports(const uint8_t* p, const uint8_t* end) {
  std::vector<Report> out;
  while (p < end && out.size() < 80) {
    Report r;
    r.kind = *p++ % 3;
    if (r.kind == 2) {
      if (end - p < 36) break;
      std::memcpy(r.record, p, 32);
      std::memcpy(&r.scope, p + 32, 4);
      p += 36;
    } else {
      r.address = Text(p, end);
    }
    if (r.kind != 0) r.host = Text(p, end);
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const std::vector<Report> reports = ReadReports(data + 1, data + size);

  dmtest::FakePlatform platform;
  dmtest::FakeNet net;
  dm::ResetNetworkLibrary();
  if (flags & 1)
    net.Install(platform, {"FindSnmpAgentProEx2", "FindSnmpV3AgentEx2"});
  else
    net.Install(platform);
  net.onSearch = [&](dm::NetAddIpFn onAddress, dm::NetAddHostV4Fn onHost, dm::NetAddHostV6Fn onV6) {
    for (const Report& r : reports) {
      if (r.kind == 0 && onAddress) onAddress(r.address.c_str());
      if (r.kind == 1 && onHost) onHost(r.address.c_str(), r.host.c_str());
      if (r.kind == 1 && !onHost && onAddress) onAddress(r.address.c_str());
      if (r.kind == 2 && onV6) onV6(r.record, r.scope, r.host.c_str());
    }
  };

  const size_t buffers = flags >> 2;
  std::vector<char> storage(buffers * 255 + 1, 'x');
  // The 63 text pointers a caller is told to give at the least (the first
  // `buffers` with room, the rest null): a search never writes past them.
  std::vector<char*> texts(63, nullptr);
  for (size_t i = 0; i < buffers; ++i) texts[i] = &storage[i * 255];
  uint32_t count = 0;
  if (flags & 2) {
    BroadcastUnicastOID("127.0.0.1", "c", "");
  } else {
    BroadcastMFPCommOID(&count, buffers ? texts.data() : nullptr, "c", "");
    if (count > 63) __builtin_trap();
  }
  // Every text given back is terminated within its buffer.
  for (size_t i = 0; i < buffers && i < count; ++i)
    if (!std::memchr(texts[i], 0, 255)) __builtin_trap();
  dm::ResetNetworkLibrary();
  return 0;
}
