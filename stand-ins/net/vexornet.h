/*
 * The network library: SNMP searches for scanners and plain TCP connections.
 *
 * The device monitor loads it from its own folder under its model prefix
 * ("VEXORnet64.dll" beside VEXORdm64.dll, "VEXORnet.dll" beside VEXORdm.dll),
 * the scanner connection tool as "net.dll" from its own folder; the three
 * files are the same code. Entries are bound by name with GetProcAddress;
 * the binders take the entries' types from this header (the device monitor
 * in devmon/net_library.h, the connection tool in device_search.h).
 *
 * Conventions
 *   - Texts are 8-bit and NUL-terminated; addresses are numeric IPv4 texts
 *     ("127.0.0.1"), numeric IPv6 texts ("::1", "fe80::1%4") or "localhost".
 *     Host names are not resolved.
 *   - Calling convention VXNET_CALL (stdcall in the 32-bit build) for entries
 *     and callbacks alike. Every callback returns 1.
 *   - Searches send SNMP GetRequests (v1 or v2c, UDP) for the OIDs of the OID
 *     list and for sysName.0, and report every agent that answers one of the
 *     OIDs with a value (not an error, not an exception) in the community
 *     given. The agent's sysName, when it has one, is the host name handed to
 *     the callbacks. SNMPv3 searches answer no agent.
 *   - An OID list is a 256-byte buffer holding one or two NUL-terminated OID
 *     texts, the second directly behind the first's NUL ("1.3.6.1.4.1.0.47").
 *   - An IPv6 address record is 32 bytes: the address in network byte order in
 *     bytes 0 to 15, zeros in bytes 16 to 31.
 *   - Searches call the callbacks on the caller's thread while they run and
 *     return once every target has answered or the wait has passed.
 *
 * This build talks to the local machine only: a search reaches the agents on
 * 127.0.0.1 and ::1 (a "broadcast" goes to both, to the UDP port below), and a
 * connection or search to any other address fails at once (-1, or no agent).
 *
 * Settings (environment variables, read at each call)
 *   VEXOR_NET_SNMP_PORT         UDP port of the agents, default 161
 *   VEXOR_NET_PORT_MAP          "FROM:TO,FROM:TO": TCP ports replaced by others
 *                               (the scanner's 53010 and 53011 to a simulator's)
 *   VEXOR_NET_READ_TIMEOUT_MS   how long NetworkRead waits for data, default 5000
 *   VEXOR_NET_SEARCH_WAIT_MS    an upper bound on every search's wait
 *   VEXOR_NET_COMMUNITY         the community of GetRemotePhysAddressS and of a
 *                               search given an empty one; default "tondik".
 *                               Communities are never written to any log.
 */
#ifndef VEXORNET_H
#define VEXORNET_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VXNET_CALL __stdcall
#else
#define VXNET_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Callbacks of the device monitor's searches. */
typedef int32_t(VXNET_CALL* VxNetAddIpFn)(const char* address);
typedef int32_t(VXNET_CALL* VxNetAddHostV4Fn)(const char* address, const char* hostName);
typedef int32_t(VXNET_CALL* VxNetAddHostV6Fn)(const uint8_t* addressRecord32, uint32_t scopeId, const char* hostName);

/* Callbacks of the connection tool's search; the two int32_t values are 0. */
typedef int32_t(VXNET_CALL* VxNetToolV4Fn)(const char* address, int32_t, int32_t, const char* hostName);
typedef int32_t(VXNET_CALL* VxNetToolV6Fn)(const uint8_t* addressRecord32, uint32_t scopeId, int32_t, int32_t,
                                          const char* hostName);

/*
 * IPv4 search. broadcast 1: every agent reachable (see above), address
 * ignored; 0: the one agent at address. waitMs bounds the search. onAddress
 * gets agents without host name, onHost agents with one (either may be null:
 * the other one is used). reserved is null.
 * Returns the number of agents reported, or -1 (no usable address, socket
 * failure, or an OID list that holds no valid OID).
 */
int32_t VXNET_CALL FindSnmpAgentNBN(const char* community, int32_t broadcast, const char* address, int32_t waitMs,
                                    const char* oidList, VxNetAddIpFn onAddress, VxNetAddHostV4Fn onHost,
                                    void* reserved);

/*
 * IPv4 and IPv6 search in one: the IPv4 side runs when broadcast is 1 or
 * ipv4Address is given and onAddress is not null, the IPv6 side when
 * broadcast is 1 or ipv6Address is given and onV6 is not null.
 * attempts: requests per target (at least 1); intervalMs: pause between
 * them, within waitMs; version: 1 for SNMPv1, 2 for SNMPv2c.
 * Returns the number of agents reported, or -1.
 */
int32_t VXNET_CALL FindSnmpAgentProEx2(const char* community, int32_t broadcast, const char* ipv4Address,
                                       const char* ipv6Address, int32_t attempts, int32_t intervalMs, int32_t waitMs,
                                       int32_t version, const char* oidList, VxNetAddIpFn onAddress,
                                       VxNetAddHostV6Fn onV6);

/* IPv6 search (v2c, two attempts); reserved1 and reserved2 are null. */
int32_t VXNET_CALL FindSnmpAgentExV6(const char* community, int32_t broadcast, const char* ipv6Address,
                                     int32_t waitMs, const char* oidList, void* reserved1, VxNetAddHostV6Fn onV6,
                                     void* reserved2);

/* SNMPv3 search: this build knows no v3 agent; returns 0 and reports none. */
int32_t VXNET_CALL FindSnmpV3AgentEx2(int32_t broadcast, const char* ipv4Address, const char* ipv6Address,
                                      int32_t attempts, int32_t intervalMs, int32_t waitMs, int32_t version,
                                      int32_t searchMode, const char* oidList, int32_t reserved,
                                      VxNetAddIpFn onAddress, VxNetAddHostV6Fn onV6);

/* 1 when the UTF-16 text is a valid numeric IPv6 address (scope allowed), else 0. */
int32_t VXNET_CALL IsValidIpAddrV6(const uint16_t* text);

/*
 * TCP. NetworkConnectNonBlock connects within timeoutMs and returns a
 * connection id (1 or more), or -1. NetworkRead waits for data (at most
 * VEXOR_NET_READ_TIMEOUT_MS) and returns the bytes read, 0 when none came in
 * that time, -1 when the connection is closed, failed or unknown.
 * NetworkWrite returns the bytes written (all of them unless the connection
 * fails or stays blocked past the read time-out), 0 when none, -1 as above.
 * Transfers may be short. NetworkClose ends the connection (a read blocked in
 * another thread returns -1) and returns 0, -1 for an unknown id.
 */
int32_t VXNET_CALL NetworkConnectNonBlock(const char* address, int32_t port, int32_t timeoutMs);
int32_t VXNET_CALL NetworkRead(int32_t id, void* buffer, int32_t length);
int32_t VXNET_CALL NetworkWrite(int32_t id, const void* data, int32_t length);
int32_t VXNET_CALL NetworkClose(int32_t id);

/*
 * The connection tool's search: community in a 128-byte buffer; broadcast,
 * addresses, attempts, intervalMs, waitMs, version and the OID text as for
 * FindSnmpAgentProEx2. Returns the number of agents reported, or -1.
 */
int32_t VXNET_CALL FindSnmpAgentProEx2NBN(const char* community128, int32_t broadcast, const char* ipv4Address,
                                          const char* ipv6Address, int32_t attempts, int32_t intervalMs,
                                          int32_t waitMs, int32_t version, const char* oidList, VxNetToolV4Fn onV4,
                                          VxNetToolV6Fn onV6);

/*
 * The device's MAC address (ifPhysAddress.1) into buffer: nonzero when the
 * first 6 bytes of buffer hold it (*length is then 6), 0 otherwise. *length
 * gives the buffer's size on the way in. The S form uses the default
 * community.
 */
int32_t VXNET_CALL GetRemotePhysAddress(const char* address, const char* community, int32_t timeoutMs,
                                        int32_t attempts, uint8_t* buffer, uint32_t* length);
int32_t VXNET_CALL GetRemotePhysAddressS(const char* address, int32_t timeoutMs, int32_t attempts, uint8_t* buffer,
                                         uint32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* VEXORNET_H */
