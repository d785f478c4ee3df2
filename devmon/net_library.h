// The network library VEXORnet as the device monitor binds it: loaded from
// the device monitor's folder under its model prefix ("net64.dll" after the
// prefix in the 64-bit build, "net.dll" in the 32-bit one), its entries bound
// by name. The library runs the SNMP searches and carries the TCP
// connections. Its entries and callbacks are declared once, in the library's
// interface header vexornet.h (the connection tool binds the same one); their
// calling convention is the device monitor's.
#pragma once
#include <cstdint>

#include "devmon/devmon.h"
#include "stand-ins/net/vexornet.h"

namespace dm {

// The types of the bound entries and of the searches' callbacks.
using NetAddIpFn = VxNetAddIpFn;
using NetAddHostV4Fn = VxNetAddHostV4Fn;
using NetAddHostV6Fn = VxNetAddHostV6Fn;

using FindSnmpAgentNBNFn = decltype(&FindSnmpAgentNBN);
using FindSnmpAgentProEx2Fn = decltype(&FindSnmpAgentProEx2);
using FindSnmpAgentExV6Fn = decltype(&FindSnmpAgentExV6);
using FindSnmpV3AgentEx2Fn = decltype(&FindSnmpV3AgentEx2);
using IsValidIpAddrV6Fn = decltype(&IsValidIpAddrV6);
using NetworkConnectNonBlockFn = decltype(&NetworkConnectNonBlock);
using NetworkReadFn = decltype(&NetworkRead);
using NetworkWriteFn = decltype(&NetworkWrite);
using NetworkCloseFn = decltype(&NetworkClose);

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
