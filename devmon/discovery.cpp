// Network discovery: loading and binding the network library, the node lists
// its searches fill through the callbacks, and the seven discovery entries.
//
// The community a caller passes (or the default community setting) goes to
// the library and nowhere else: it is a secret and never reaches the log.
#include <cstdio>
#include <cstring>
#include <string>

#include "devmon/guard.h"
#include "devmon/log.h"
#include "devmon/model_table.h"
#include "devmon/net_library.h"
#include "devmon/platform.h"
#include "devmon/session.h"
#include "devmon/session_hooks.h"
#include "devmon/status.h"

namespace dm {

// Finds scanners on the network by SNMP through a library loaded at run time. DetectNet loads that
// library, binds its entries and takes the search mode and OID texts from the model row; the
// broadcast and unicast searches run it first and stop on a negative status. A caller's OID is
// applied after that, then the library reports agents through AddIP, AddHostV4 and AddHostV6 into
// two process-wide node lists. Each search empties those lists first and builds its answer from
// them, so searches must not overlap.
void* g_netLibrary = nullptr;
// The pointers lead into the loaded library, so they are cleared whenever g_netLibrary is let go.
NetEntries g_net;
bool g_netBound = false;
// -1 searches IPv4 only and needs no IPv6 entries; 0 covers IPv4 and IPv6. Other values are also
// handed to findAgentV3, provided that entry and findAgentEx2 are both bound.
int32_t g_snmpSearchMode = 0;
// Built in, used when the device monitor's file name matches no model row:
// the device OID of this system's scanner.
char g_workingOidList[256] = "1.3.6.1.4.1.0.47";

namespace {

constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr int kMaxNodes = 32;
// A broadcast's caller is told to give at least 63 text buffers: the two
// lists together never hold more nodes than that (the IPv6 list stops at
// 32 of both together, the IPv4 list at 32 of its own or 63 of both).
constexpr int kMaxTexts = 63;
// Terminator included: a stored address has at most 31 characters, and the duplicate tests compare
// just that many.
constexpr size_t kAddressChars = 32;
constexpr size_t kHostChars = 256;
constexpr size_t kOidBytes = sizeof g_workingOidList;
constexpr size_t kTextOut = 255;  // the caller's buffers: each text cut to 254 characters
constexpr char kCommunitySetting[] = "Community";
constexpr char kFactoryCommunity[] = "tondik";

struct Ipv4Node {
  char address[kAddressChars];
  char host[kHostChars];
};
struct Ipv6Node {
  // FormatIPv6Address prints the first 16 bytes; all 32 count when duplicates are looked for.
  uint8_t record[32];
  char host[kHostChars];
  uint32_t scope;
};

// The agents the searches report, each list with its count.
struct Ipv4NodeList {
  Ipv4Node nodes[kMaxNodes];
  int32_t count = 0;
};
struct Ipv6NodeList {
  Ipv6Node nodes[kMaxNodes];
  int32_t count = 0;
};
Ipv4NodeList g_ipv4Nodes;
Ipv6NodeList g_ipv6Nodes;

// Cuts the text to capacity - 1 characters and ends it with a NUL; a null text gives an empty one.
// The capacity must be at least 1, because the NUL is written in every case.
void CopyBounded(char* out, size_t capacity, const char* text) {
  size_t n = 0;
  if (text)
    for (; n + 1 < capacity && text[n]; ++n) out[n] = text[n];
  out[n] = 0;
}

template <class F>
F Bind(const char* name) {
  // The later checks take a null pointer as the sign that the library lacks the entry.
  return reinterpret_cast<F>(g_platform.findSymbol(g_netLibrary, name));
}

// Worked limit: if 32 IPv6 nodes arrive first, IPv4 nodes are taken until both lists hold 63, that
// is 31 more. If 32 IPv4 nodes come first, this list is full and AddHostV6 takes none either.
bool Ipv4Room() { return g_ipv4Nodes.count < kMaxNodes && g_ipv4Nodes.count + g_ipv6Nodes.count < kMaxTexts; }

bool RequiredBound() { return g_net.findAgent && g_net.connect && g_net.read && g_net.write && g_net.close; }

// Mode -1 never calls the IPv6 entries, so their absence must not force DetectNet to bind again on
// each call.
bool V6Bound() { return g_snmpSearchMode == -1 || (g_net.findAgentV6 && g_net.isValidV6); }

// The status of the first missing entry, logging each one missing; 0 when
// all are there.
int32_t MissingStatus() {
  int32_t first = 0;
  // Does not stop at the first gap: the log names each absent entry, while the caller gets the
  // status of the first in the order below.
  auto need = [&first](bool bound, const char* line, int32_t status) {
    if (bound) return;
    Log("%s", line);
    if (!first) first = status;
  };
  need(g_net.findAgent, "***DetectNetMFPComm: Fail to open FindSnmpAgent", DEVMON_ERROR_SNMP_FIND_AGENT);
  need(g_net.connect, "***DetectNetMFPComm: Fail to open NetworkConnect", DEVMON_ERROR_SNMP_CONNECT);
  need(g_net.read, "***DetectNetMFPComm: Fail to open NetworkRead", DEVMON_ERROR_SNMP_READ);
  need(g_net.write, "***DetectNetMFPComm: Fail to open NetworkWrite", DEVMON_ERROR_SNMP_WRITE);
  need(g_net.close, "***DetectNetMFPComm: Fail to open NetworkClose", DEVMON_ERROR_SNMP_CLOSE);
  return first;
}

// The second OID text, when there is one (its first character is "1").
const char* SecondOid() {
  // The list holds up to two texts, each ended by a NUL. With a first text of 16 characters its
  // NUL is at index 16 and a second text would start at 17; any character but '1' there means
  // there is none.
  const size_t first = strnlen(g_workingOidList, kOidBytes);
  if (first + 1 < kOidBytes && g_workingOidList[first + 1] == '1') return g_workingOidList + first + 1;
  return nullptr;
}

void LogOids() {
  const size_t firstLength = strnlen(g_workingOidList, kOidBytes);
  const std::string first(g_workingOidList, firstLength);
  if (const char* second = SecondOid()) {
    // The length limit is what remains of the 256 bytes behind the first text's NUL, so the read
    // stays inside the list.
    const std::string secondText(second, strnlen(second, kOidBytes - firstLength - 1));
    Log("DetectNetMFPComm(%d),OID=%s(%d),OID2=%s", g_snmpSearchMode, first.c_str(), static_cast<int>(firstLength),
        secondText.c_str());
  } else {
    Log("DetectNetMFPComm(%d),OID=%s(%d)", g_snmpSearchMode, first.c_str(), static_cast<int>(firstLength));
  }
}

std::string FirstOid() { return std::string(g_workingOidList, strnlen(g_workingOidList, kOidBytes)); }

// A non-empty OID argument replaces the working list: at most 255 bytes of
// it are taken (it may hold two NUL-separated texts) and byte 255 is NUL.
void UpdateOids(const char* oid) {
  // A null or empty argument keeps the current list. A replacement stays in force for later
  // searches too, until another OID is given, the library is bound anew from a model row, or
  // ResetNetworkLibrary runs.
  if (!oid || !*oid) return;
  Log("UpdateNetworkOID :%s", std::string(oid, strnlen(oid, kOidBytes - 1)).c_str());
  // Clearing the whole list first keeps the tail of a longer old text from being taken for a
  // second OID.
  std::memset(g_workingOidList, 0, kOidBytes);
  const size_t first = strnlen(oid, kOidBytes - 1);
  std::memcpy(g_workingOidList, oid, first);
  // A second text directly behind the first's NUL, still within 255 bytes.
  if (first + 2 < kOidBytes - 1 && oid[first + 1] == '1') {
    const char* second = oid + first + 1;
    // For a first text of 16 characters the second starts at 17 and may take 255 - 17 = 238 bytes,
    // which leaves byte 255 for the final NUL.
    const size_t room = kOidBytes - 1 - (first + 1);
    std::memcpy(g_workingOidList + first + 1, second, strnlen(second, room));
  }
  g_workingOidList[kOidBytes - 1] = 0;
}

// Returns a copy, so the search does not depend on the static buffer that DefaultCommunity refills
// on each call.
std::string CommunityOr(const char* community) {
  return community && *community ? std::string(community) : std::string(DefaultCommunity());
}

// ---------------------------------------------------------------------------
// Callbacks (the library calls them while a search runs).

int32_t DEVMON_CALL AddIP(const char* address) {
  return Guarded("AddIP", int32_t{1}, [&] {
    const char* a = address ? address : "";
    Log("AddIP node_list[%d] ipaddr:%s", g_ipv4Nodes.count, a);
    // With no room left the address is dropped, yet the library gets the same answer 1 as for a
    // stored one.
    if (Ipv4Room()) {
      for (int i = 0; i < g_ipv4Nodes.count; ++i) {
        // Stored addresses are cut to 31 characters, so a longer one could match on its beginning
        // alone. The length test keeps such an address from counting as a duplicate.
        if (std::strncmp(g_ipv4Nodes.nodes[i].address, a, kAddressChars - 1) == 0 && strnlen(a, kAddressChars) < kAddressChars) {
          Log("AddIP The Same retrun");
          return 1;
        }
      }
      CopyBounded(g_ipv4Nodes.nodes[g_ipv4Nodes.count].address, kAddressChars, a);
      // Slots are reused between searches because only the count is reset; without this the host
      // name of an earlier search would show up here.
      g_ipv4Nodes.nodes[g_ipv4Nodes.count].host[0] = 0;
      ++g_ipv4Nodes.count;
    }
    Log("AddIP New retrun");
    return 1;
  });
}

int32_t DEVMON_CALL AddHostV4(const char* address, const char* hostName) {
  return Guarded("AddHostV4", int32_t{1}, [&] {
    const char* a = address ? address : "";
    const char* h = hostName ? hostName : "";
    Log("AddHostV4 node_list[%d] ipaddr:%s, hostname:%s", g_ipv4Nodes.count, a, h);
    if (Ipv4Room()) {
      for (int i = 0; i < g_ipv4Nodes.count; ++i) {
        if (std::strncmp(g_ipv4Nodes.nodes[i].address, a, kAddressChars - 1) == 0 && strnlen(a, kAddressChars) < kAddressChars) {
          // An address first reported without a name gets its name here; a name already stored is
          // kept.
          if (!g_ipv4Nodes.nodes[i].host[0] && *h) CopyBounded(g_ipv4Nodes.nodes[i].host, kHostChars, h);
          Log("AddHostV4 The Same retrun");
          return 1;
        }
      }
      CopyBounded(g_ipv4Nodes.nodes[g_ipv4Nodes.count].address, kAddressChars, a);
      CopyBounded(g_ipv4Nodes.nodes[g_ipv4Nodes.count].host, kHostChars, h);
      ++g_ipv4Nodes.count;
    }
    Log("AddHostV4 New retrun");
    return 1;
  });
}

int32_t DEVMON_CALL AddHostV6(const uint8_t* record, uint32_t scopeId, const char* hostName) {
  return Guarded("AddHostV6", int32_t{1}, [&] {
    if (!record) return 1;
    const char* h = hostName ? hostName : "";
    char text[64];
    FormatIPv6Address(record, scopeId, text);
    Log("AddHostV6 node_list[%d] ipaddr:%s, hostname:%s", g_ipv4Nodes.count + g_ipv6Nodes.count, text, h);
    // The limit is on both lists together: 20 IPv4 nodes leave room for 12 IPv6 nodes.
    if (g_ipv4Nodes.count + g_ipv6Nodes.count < kMaxNodes) {
      for (int i = 0; i < g_ipv6Nodes.count; ++i) {
        // The scope is not compared, so a record reported again with another scope keeps the scope
        // and host name of its first report.
        if (std::memcmp(g_ipv6Nodes.nodes[i].record, record, 32) == 0) {
          Log("AddHostV6 The Same retrun");
          return 1;
        }
      }
      std::memcpy(g_ipv6Nodes.nodes[g_ipv6Nodes.count].record, record, 32);
      CopyBounded(g_ipv6Nodes.nodes[g_ipv6Nodes.count].host, kHostChars, h);
      g_ipv6Nodes.nodes[g_ipv6Nodes.count].scope = scopeId;
      ++g_ipv6Nodes.count;
    }
    Log("AddHostV6 New retrun");
    return 1;
  });
}

// ---------------------------------------------------------------------------
// Searches

void FindNetworkDevice(const std::string& community) {
  Log("FindNetworkDevice:OID=%s,IP=%s(%s)", FirstOid().c_str(), kBroadcastAddress, "community not shown");
  // Resetting the counts is enough to empty the lists, since entries at or beyond the count are
  // not read.
  g_ipv4Nodes.count = g_ipv6Nodes.count = 0;
  const char* c = community.c_str();
  // The library's results in this method are only logged. The caller learns the outcome from the
  // node counts, so a failed broadcast looks like one that found nothing.
  if (g_snmpSearchMode == -1) {
    const int32_t r = g_net.findAgent(c, 1, kBroadcastAddress, 6000, g_workingOidList, AddIP, AddHostV4, nullptr);
    Log("FindNetworkDevice(V4): Result:%d,NodCnt=%d ", r, g_ipv4Nodes.count);
  } else if (g_net.findAgentEx2) {
    // One call serves both address families. It is given AddIP for IPv4, so nodes found this way
    // carry no IPv4 host name; AddHostV4 is used only with findAgent.
    const int32_t r = g_net.findAgentEx2(c, 1, kBroadcastAddress, nullptr, 2, 30, 6000, 2, g_workingOidList, AddIP,
                                         AddHostV6);
    if (g_net.findAgentV3) {
      int32_t r3 = 0;
      // Runs in addition to the search above and reports into the same lists, where the callbacks
      // drop agents already found.
      if (g_snmpSearchMode != 0)
        r3 = g_net.findAgentV3(1, kBroadcastAddress, nullptr, 2, 30, 6000, 2, g_snmpSearchMode, g_workingOidList, 1,
                               AddIP, AddHostV6);
      Log("FindNetworkDevice FindAgentV3Ex2 :Result:%d(%d),V4NodCnt=%d,V6NodCnt=%d", r, r3, g_ipv4Nodes.count, g_ipv6Nodes.count);
    } else {
      Log("FindNetworkDevice FindAgentEx2 :Result:%d,V4NodCnt=%d,V6NodCnt=%d", r, g_ipv4Nodes.count, g_ipv6Nodes.count);
    }
  } else {
    const int32_t r4 = g_net.findAgent(c, 1, kBroadcastAddress, 6000, g_workingOidList, AddIP, AddHostV4, nullptr);
    const int32_t v4 = g_ipv4Nodes.count;
    // Callable without a check: for any mode but -1, DetectNet fails unless findAgentV6 is bound.
    const int32_t r6 = g_net.findAgentV6(c, 1, nullptr, 3000, g_workingOidList, nullptr, AddHostV6, nullptr);
    Log("FindNetworkDevice: V4Result:%d,V4NodCnt=%d ;V6Result:%d,V6NodCnt=%d ", r4, v4, r6, g_ipv6Nodes.count);
  }
}

// The platform's dotted-address parser: four parts at most, each decimal,
// octal (0 prefix) or hexadecimal (0x prefix); the last part fills the
// remaining bytes. False when the text is not an address.
bool ParseDotted(const char* text, uint32_t* value) {
  // Parts are kept in 64 bits so that the range check below sees a value that has outgrown 32 bits
  // before it could wrap.
  uint64_t parts[4];
  int count = 0;
  const char* p = text;
  if (!*p) return false;
  for (;;) {
    if (count == 4) return false;
    int base = 10;
    if (*p == '0') {
      base = 8;
      if (p[1] == 'x' || p[1] == 'X') {
        base = 16;
        p += 2;
      }
    }
    uint64_t v = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
      int d;
      if (*p >= '0' && *p <= '9') d = *p - '0';
      else if (base == 16 && *p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
      else if (base == 16 && *p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
      else break;
      if (d >= base) return false;
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) return false;
    }
    // Catches an empty part, as in "1..2" or "1.", and "0x" without digits. Base 8 needs no test,
    // because its leading 0 has been counted.
    if (digits == 0 && base != 8) return false;
    parts[count++] = v;
    if (*p == '.') {
      ++p;
      continue;
    }
    if (*p) return false;
    break;
  }
  uint64_t limit = 0xFFFFFFFFull >> (8 * (count - 1));
  if (parts[count - 1] > limit) return false;
  uint32_t out = static_cast<uint32_t>(parts[count - 1]);
  for (int i = 0; i < count - 1; ++i) {
    if (parts[i] > 255) return false;
    out |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
  }
  *value = out;
  return true;
}

bool UsableIpv4(const char* address) {
  uint32_t value = 0;
  return ParseDotted(address, &value) && value != 0 && value != 0xFFFFFFFFu;
}

bool ValidIpv6(const char* address) {
  // UTF-8 to UTF-16; addresses are ASCII, anything else is no address.
  uint16_t wide[64];
  size_t n = 0;
  for (; address[n]; ++n) {
    // Leaves one element for the terminator: 63 characters fit, a longer text is refused before
    // the library sees it.
    if (n + 1 >= sizeof wide / sizeof wide[0] || static_cast<unsigned char>(address[n]) > 0x7F) return false;
    wide[n] = static_cast<uint16_t>(address[n]);
  }
  wide[n] = 0;
  return g_net.isValidV6(wide) == 1;
}

int32_t FindNetworkDeviceSingle(const char* address, const std::string& community) {
  Log("FindNetworkDeviceSingle:OID=%s,IP=%s(%s)", FirstOid().c_str(), address, "community not shown");
  g_ipv4Nodes.count = g_ipv6Nodes.count = 0;
  const char* c = community.c_str();
  const bool v4 = UsableIpv4(address);
  // Stays -1 when the address is neither usable IPv4 nor valid IPv6; no search runs then and the
  // caller gets the failure.
  int32_t r = -1;
  if (g_snmpSearchMode == -1) {
    if (v4) r = g_net.findAgent(c, 0, address, 6000, g_workingOidList, AddIP, AddHostV4, nullptr);
    Log("FindNetworkDeviceSingle(V4): Result:%d,NodCnt=%d ", r, g_ipv4Nodes.count);
    return r == -1 ? -1 : 0;
  }
  // Must come after the mode -1 return, because in that mode isValidV6 need not be bound.
  const bool v6 = ValidIpv6(address);
  if (g_net.findAgentEx2) {
    int32_t r3 = 0;
    if (v6 || v4) {
      // Exactly one family is searched: the other one gets a null address and a null callback.
      // IPv6 is preferred if both tests accept the text.
      const char* v4Place = v6 ? nullptr : address;
      const char* v6Place = v6 ? address : nullptr;
      NetAddIpFn v4Callback = v6 ? nullptr : AddIP;
      NetAddHostV6Fn v6Callback = v6 ? AddHostV6 : nullptr;
      r = g_net.findAgentEx2(c, 0, v4Place, v6Place, 2, 30, 6000, 2, g_workingOidList, v4Callback, v6Callback);
      if (g_snmpSearchMode != 0 && g_net.findAgentV3)
        r3 = g_net.findAgentV3(0, v4Place, v6Place, 2, 30, 6000, 2, g_snmpSearchMode, g_workingOidList, 1,
                               v4Callback, v6Callback);
    }
    if (g_net.findAgentV3)
      Log("FindNetworkDeviceSingle FindAgentV3Ex2 :Result:%d(%d),V4NodCnt=%d,V6NodCnt=%d", r, r3, g_ipv4Nodes.count,
          g_ipv6Nodes.count);
    else
      Log("FindNetworkDeviceSingle FindAgentEx2 :Result:%d,V4NodCnt=%d,V6NodCnt=%d", r, g_ipv4Nodes.count, g_ipv6Nodes.count);
  } else {
    int32_t r4 = -1, r6 = -1;
    if (v6) {
      r6 = g_net.findAgentV6(c, 0, address, 6000, g_workingOidList, nullptr, AddHostV6, nullptr);
      // The IPv6 result is only logged; on this path an IPv6 search that finds nothing ends as
      // success with 0 nodes.
      r = 0;
    } else if (v4) {
      r = r4 = g_net.findAgent(c, 0, address, 6000, g_workingOidList, AddIP, AddHostV4, nullptr);
    }
    Log("FindNetworkDeviceSingle: V4Result:%d,V4NodCnt=%d ;V6Result:%d,V6NodCnt=%d ", r4, g_ipv4Nodes.count, r6, g_ipv6Nodes.count);
  }
  // Only -1 counts as failure; other results of the library become 0, and the node lists tell what
  // was found.
  return r == -1 ? -1 : 0;
}

}  // namespace

const char* DefaultCommunity() {
  static char community[256];
  char value[256] = {};
  // The size passed is one less than the buffer, which starts zeroed, so the value ends with a NUL
  // even if it fills the space. An empty setting falls back to the built-in default.
  if (g_platform.queryMachineSetting(kCommunitySetting, value, sizeof value - 1) == kSettingRead && value[0]) {
    CopyBounded(community, sizeof community, value);
  } else {
    CopyBounded(community, sizeof community, kFactoryCommunity);
  }
  return community;
}

const char* NetLibrarySuffix() { return kThisBuild == Build::k64 ? "net64.dll" : "net.dll"; }

// Returns to the state at process start, including search mode, OID list and node lists;
// FreeNetworkLibrary leaves those three as they are.
void ResetNetworkLibrary() {
  if (g_netLibrary) g_platform.freeLibrary(g_netLibrary);
  g_netLibrary = nullptr;
  g_net = NetEntries{};
  g_netBound = false;
  g_snmpSearchMode = 0;
  std::memset(g_workingOidList, 0, sizeof g_workingOidList);
  CopyBounded(g_workingOidList, sizeof g_workingOidList, "1.3.6.1.4.1.0.47");
  g_ipv4Nodes.count = g_ipv6Nodes.count = 0;
}

// The next DetectNet loads and binds again, since it tests the handle and the pointers.
void FreeNetworkLibrary() {
  if (g_netLibrary) g_platform.freeLibrary(g_netLibrary);
  g_netLibrary = nullptr;
  g_net = NetEntries{};
  g_netBound = false;
}

// Writes eight groups without shortening zeros: fe80::1 with scope 3 becomes
// "fe80:0000:0000:0000:0000:0000:0000:0001%3". The buffer needs 52 bytes: 39 for the groups, 1 for
// the percent sign, up to 11 for the number and the NUL.
void FormatIPv6Address(const uint8_t* record, uint32_t scopeId, char* out) {
  if (!out) return;
  char* p = out;
  for (int g = 0; g < 8; ++g) p += std::sprintf(p, "%s%02x%02x", g ? ":" : "", record[2 * g], record[2 * g + 1]);
  if (scopeId != 0) std::sprintf(p, "%%%d", static_cast<int>(scopeId));
}

int32_t DetectNet(const char* address) {
  // The address is only tested for being present; DetectNet neither parses nor contacts it.
  if (!address || !*address) {
    Log("***DetectNetMFPComm DevNamIP Enpty!");
    return DEVMON_ERROR;
  }
  // Once all is bound, later calls skip this block, which also keeps an OID list set by UpdateOids
  // from being overwritten by the model row.
  if (!(g_netLibrary && RequiredBound() && V6Bound())) {
    if (!g_netLibrary) {
      const ModelPath mp = OwnModelPath();
      // Kept beyond this call: if binding fails after the load, the next call skips the load but
      // still needs the index for the model row.
      g_modelPath = mp;
      if (!mp.folderKnown) {
        Log("***DetectNetMFPComm: Fail to load SNMP library");
        return DEVMON_ERROR_SNMP_LIBRARY;
      }
      const std::string path = mp.prefixPath + NetLibrarySuffix();
      Log("DetectNetMFPComm (ID:%d=%s):%s", mp.index, mp.prefix.c_str(), path.c_str());
      g_netLibrary = g_platform.loadLibrary(path.c_str());
      if (!g_netLibrary) {
        Log("***DetectNetMFPComm: Fail to load SNMP library");
        return DEVMON_ERROR_SNMP_LIBRARY;
      }
      g_net.findAgent = Bind<FindSnmpAgentNBNFn>("FindSnmpAgentNBN");
      g_net.connect = Bind<NetworkConnectNonBlockFn>("NetworkConnectNonBlock");
      g_net.read = Bind<NetworkReadFn>("NetworkRead");
      g_net.write = Bind<NetworkWriteFn>("NetworkWrite");
      g_net.close = Bind<NetworkCloseFn>("NetworkClose");
      g_net.findAgentEx2 = Bind<FindSnmpAgentProEx2Fn>("FindSnmpAgentProEx2");
      // Not a failure: the searches fall back to findAgent and findAgentV6 without this entry.
      if (!g_net.findAgentEx2) Log("***DetectNetMFPComm: Fail to open FindSnmpAgentEx2");
    }
    // Stands outside the load step, so a library that lacks an entry stays loaded and each later
    // call reports the same status again.
    if (const int32_t missing = MissingStatus()) return missing;
    // Without a matching row the current mode and OID list stay in use.
    if (const ModelEntry* row = ModelRow(g_modelPath.index)) {
      g_snmpSearchMode = row->snmpSearchMode;
      // Copies the full 256 bytes instead of one string, because a second OID may follow the first
      // one's NUL.
      std::memcpy(g_workingOidList, row->oids, sizeof g_workingOidList);
      g_workingOidList[sizeof g_workingOidList - 1] = 0;
    }
    if (g_snmpSearchMode != -1) {
      g_net.findAgentV6 = Bind<FindSnmpAgentExV6Fn>("FindSnmpAgentExV6");
      g_net.isValidV6 = Bind<IsValidIpAddrV6Fn>("IsValidIpAddrV6");
      if (!g_net.findAgentV6) Log("***DetectNetMFPComm: Fail to open FindAgentV6");
      if (!g_net.isValidV6) Log("***DetectNetMFPComm: Fail to open IsValidIpAddrV6");
      // Tested only after both log lines, so the log shows both gaps even though one status is
      // returned.
      if (!g_net.findAgentV6) return DEVMON_ERROR_SNMP_FIND_AGENT_V6;
      if (!g_net.isValidV6) return DEVMON_ERROR_SNMP_VALID_IPV6;
      if (g_snmpSearchMode != 0) {
        g_net.findAgentV3 = Bind<FindSnmpV3AgentEx2Fn>("FindSnmpV3AgentEx2");
        if (!g_net.findAgentV3) Log("***DetectNetMFPComm: Fail to open FindAgentV3");
      }
    }
  }
  g_netBound = true;
  LogOids();
  return 0;
}

int32_t BroadcastSearch(uint32_t* count, char** texts, const char* community, const char* oid) {
  const size_t oidLength = oid ? strnlen(oid, kOidBytes - 1) : 0;
  Log("BroadcastMFPCommOID Called!(%s)%s(%d)", "community not shown",
      oid ? std::string(oid, oidLength).c_str() : "", static_cast<int>(oidLength));
  const std::string c = CommunityOr(community);
  // The broadcast address only satisfies DetectNet's test for an empty address. On failure the
  // caller's count and texts are left untouched.
  const int32_t s = DetectNet(kBroadcastAddress);
  if (s < 0) return s;
  // Must follow DetectNet, which on first binding copies the model row's OIDs over the list and
  // would undo the caller's choice.
  UpdateOids(oid);
  FindNetworkDevice(c);
  uint32_t n = 0;
  if (texts) {
    for (int i = 0; i < g_ipv4Nodes.count; ++i, ++n) {
      // A null buffer is skipped but its index is used up, so text n always belongs to node n,
      // IPv4 nodes first.
      if (!texts[n]) continue;
      std::string text = g_ipv4Nodes.nodes[i].address;
      // Gives "address(host)". With a long host name this can reach 288 characters, so the copy
      // below may cut off the end and the closing bracket.
      if (g_ipv4Nodes.nodes[i].host[0]) text += std::string("(") + g_ipv4Nodes.nodes[i].host + ")";
      CopyBounded(texts[n], kTextOut, text.c_str());
    }
    for (int i = 0; i < g_ipv6Nodes.count; ++i, ++n) {
      if (!texts[n]) continue;
      char address[64];
      FormatIPv6Address(g_ipv6Nodes.nodes[i].record, g_ipv6Nodes.nodes[i].scope, address);
      // The host name stored with an IPv6 node is not passed on to the caller.
      CopyBounded(texts[n], kTextOut, address);
    }
  }
  // Counts the nodes found, not the texts written, so a caller may pass null for texts and ask for
  // the number alone.
  if (count) *count = static_cast<uint32_t>(g_ipv4Nodes.count + g_ipv6Nodes.count);
  Log("BroadcastMFP, DevNum(v6,v4)=%d return 0", g_ipv4Nodes.count + g_ipv6Nodes.count);
  return 0;
}

// Answers with the number of nodes found, where 0 means that no agent replied, or with a negative
// status. A positive answer is a count and must not be read as a DevMonStatus code such as 3.
int32_t UnicastSearch(const char* address, const char* community, const char* oid) {
  const size_t oidLength = oid ? strnlen(oid, kOidBytes - 1) : 0;
  Log("BroadcastUnicastOID Called!(%s)%s(%d)", "community not shown",
      oid ? std::string(oid, oidLength).c_str() : "", static_cast<int>(oidLength));
  const std::string c = CommunityOr(community);
  const int32_t s = DetectNet(address);
  if (s < 0) return s;
  UpdateOids(oid);
  const int32_t r = FindNetworkDeviceSingle(address, c);
  if (r < 0) {
    Log("****BroadcastUnicastOID return Error!(%d)", r);
    return r;
  }
  Log("BroadcastUnicastOID, DevNum(v6,v4)=%d ", g_ipv4Nodes.count + g_ipv6Nodes.count);
  return g_ipv4Nodes.count + g_ipv6Nodes.count;
}

}  // namespace dm

using namespace dm;

extern "C" {

// The community argument is unused, which makes this entry equal to DetectNetMFP: it prepares the
// library but sends no search.
DevMonStatus DEVMON_CALL DetectNetMFPComm(const char* address, const char*) {
  return Guarded("DetectNetMFPComm", DevMonStatus{DEVMON_ERROR}, [&] { return DetectNet(address); });
}

DevMonStatus DEVMON_CALL DetectNetMFP(const char* address) {
  return Guarded("DetectNetMFP", DevMonStatus{DEVMON_ERROR}, [&] { return DetectNet(address); });
}

DevMonStatus DEVMON_CALL BroadcastMFPCommOID(uint32_t* count, char** texts, const char* community, const char* oid) {
  return Guarded("BroadcastMFPCommOID", DevMonStatus{DEVMON_ERROR},
                 [&] { return BroadcastSearch(count, texts, community, oid); });
}

DevMonStatus DEVMON_CALL BroadcastMFPComm(uint32_t* count, char** texts, const char* community) {
  return Guarded("BroadcastMFPComm", DevMonStatus{DEVMON_ERROR},
                 [&] { return BroadcastSearch(count, texts, community, nullptr); });
}

// The null community selects the default one, and the null OID keeps the list already in force.
DevMonStatus DEVMON_CALL BroadcastMFP(uint32_t* count, char** texts) {
  return Guarded("BroadcastMFP", DevMonStatus{DEVMON_ERROR},
                 [&] { return BroadcastSearch(count, texts, nullptr, nullptr); });
}

DevMonStatus DEVMON_CALL BroadcastUnicastOID(const char* address, const char* community, const char* oid) {
  return Guarded("BroadcastUnicastOID", DevMonStatus{DEVMON_ERROR},
                 [&] { return UnicastSearch(address, community, oid); });
}

// Same search as BroadcastUnicastOID with the OID list left as it is; despite the name it asks one
// address only.
DevMonStatus DEVMON_CALL BroadcastIP(const char* address, const char* community) {
  return Guarded("BroadcastIP", DevMonStatus{DEVMON_ERROR},
                 [&] { return UnicastSearch(address, community, nullptr); });
}

}  // extern "C"
