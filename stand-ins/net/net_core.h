// The network library's work behind its entries (vexornet.h): settings, the
// table of TCP connections and the SNMP search. Portable: the sockets are
// behind net_socket.h.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net_socket.h"

namespace vxnet {

// Settings, read from the environment at each call.
uint16_t SnmpPort();                       // VEXOR_NET_SNMP_PORT, default 161
int32_t MappedPort(int32_t port);          // VEXOR_NET_PORT_MAP
int ReadTimeoutMs();                       // VEXOR_NET_READ_TIMEOUT_MS, default 5000
int BoundedWait(int waitMs);               // at most VEXOR_NET_SEARCH_WAIT_MS
std::string DefaultCommunity();            // VEXOR_NET_COMMUNITY, default "tondik"

// Parses "FROM:TO,FROM:TO"; the port unchanged when it is not listed.
int32_t MapPort(const char* map, int32_t port);

// TCP connections by id.
int32_t Connect(const char* address, int32_t port, int32_t timeoutMs);
int32_t Read(int32_t id, void* buffer, int32_t length, int timeoutMs);
int32_t Write(int32_t id, const void* data, int32_t length, int timeoutMs);
int32_t CloseConnection(int32_t id);

// One agent found by a search.
struct Agent {
  sock::Address address;
  std::string hostName;  // sysName.0, may be empty
  std::vector<uint8_t> value;  // the value of the first OID asked (the MAC for PhysAddress)
};

struct SearchRequest {
  std::string community;
  bool broadcast = false;
  bool ipv4 = false, ipv6 = false;         // which families to search
  std::string ipv4Address, ipv6Address;    // single-address targets
  std::vector<std::string> oids;           // asked for, each in a request of its own
  bool askName = true;                     // sysName.0 with each OID
  int attempts = 2;
  int intervalMs = 30;
  int waitMs = 6000;
  int32_t version = 1;                      // the version field: 0 v1, 1 v2c
};

// Runs the search; -1 when there was nothing to search (no valid OID, no
// usable target) or no socket could be made, else the number of agents,
// each reported once to found in the order they answered.
int32_t Search(const SearchRequest& request, const std::function<void(const Agent&)>& found);

}  // namespace vxnet
