// The network library VEXORnet as the device monitor binds it: loaded from
// the device monitor's folder under its model prefix ("net64.dll" after the
// prefix in the 64-bit build, "net.dll" in the 32-bit one), its entries bound
// by name. The library runs the SNMP searches and carries the TCP
// connections; its entries use the device monitor's calling convention.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"

namespace dm {

using NetAddIpFn = int32_t(DEVMON_CALL*)(const char* address);
using NetAddHostV4Fn = int32_t(DEVMON_CALL*)(const char* address, const char* hostName);
using NetAddHostV6Fn = int32_t(DEVMON_CALL*)(const uint8_t* record32, uint32_t scopeId, const char* hostName);

using FindSnmpAgentNBNFn = int32_t(DEVMON_CALL*)(const char* community, int32_t broadcast, const char* address,
                                                 int32_t waitMs, const char* oidList, NetAddIpFn, NetAddHostV4Fn,
                                                 void*);
using FindSnmpAgentProEx2Fn = int32_t(DEVMON_CALL*)(const char* community, int32_t broadcast, const char* ipv4,
                                                    const char* ipv6, int32_t, int32_t, int32_t, int32_t,
                                                    const char* oidList, NetAddIpFn, NetAddHostV6Fn);
using FindSnmpAgentExV6Fn = int32_t(DEVMON_CALL*)(const char* community, int32_t broadcast, const char* ipv6,
                                                  int32_t waitMs, const char* oidList, void*, NetAddHostV6Fn, void*);
using FindSnmpV3AgentEx2Fn = int32_t(DEVMON_CALL*)(int32_t broadcast, const char* ipv4, const char* ipv6, int32_t,
                                                   int32_t, int32_t, int32_t, int32_t mode, const char* oidList,
                                                   int32_t, NetAddIpFn, NetAddHostV6Fn);
using IsValidIpAddrV6Fn = int32_t(DEVMON_CALL*)(const uint16_t* text);
using NetworkConnectNonBlockFn = int32_t(DEVMON_CALL*)(const char* address, int32_t port, int32_t timeoutMs);
using NetworkReadFn = int32_t(DEVMON_CALL*)(int32_t id, void* buffer, int32_t length);
using NetworkWriteFn = int32_t(DEVMON_CALL*)(int32_t id, const void* data, int32_t length);
using NetworkCloseFn = int32_t(DEVMON_CALL*)(int32_t id);

struct NetEntries {
  FindSnmpAgentNBNFn findAgent = nullptr;  // required
  NetworkConnectNonBlockFn connect = nullptr;
  NetworkReadFn read = nullptr;
  NetworkWriteFn write = nullptr;
  NetworkCloseFn close = nullptr;
  FindSnmpAgentProEx2Fn findAgentEx2 = nullptr;  // optional
  FindSnmpAgentExV6Fn findAgentV6 = nullptr;     // required when the search mode is not -1
  IsValidIpAddrV6Fn isValidV6 = nullptr;
  FindSnmpV3AgentEx2Fn findAgentV3 = nullptr;  // optional, bound only for modes other than -1 and 0
};

// Module-wide state of the binding (one per process, no lock).
extern void* g_netLibrary;
extern NetEntries g_net;
extern bool g_netBound;  // a DetectNetMFPComm has returned 0: the socket entries may be used
extern int32_t g_snmpSearchMode;
extern char g_workingOidList[256];

// The default community: the "Community" text setting of the device
// monitor's registry key, "tondik" when it is not set. Never logged.
const char* DefaultCommunity();

// The library file's full path for a prefix path (folder and model prefix).
const char* NetLibrarySuffix();

// Process detach, and tests: frees the library and forgets every binding.
void ResetNetworkLibrary();

}  // namespace dm

namespace dm {

// DetectNetMFPComm's work: 0 when the library is loaded and bound.
int32_t DetectNet(const char* address);

// The text of an IPv6 node: eight groups of four lower-case hexadecimal
// digits joined by ":", then "%" and the scope id when it is not 0. out has
// room for 64 characters; null: nothing is written.
void FormatIPv6Address(const uint8_t* record16, uint32_t scopeId, char* out);

}  // namespace dm
