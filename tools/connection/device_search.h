// The network search of the connection tool: the scanners that answer an
// SNMP search for the maker's device OID, each asked for its MAC address,
// listed as rows {"Orvex_" + the last two MAC bytes, address}.
//
// No Windows header: the network library is reached through NetApi (the
// Windows side binds it to net.dll, tests to a fake), and text conversion
// between the library's 8-bit texts and UTF-16 through NetApi.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexornet.h"

namespace conn {

// Reports a search accepts at most; later ones are ignored.
constexpr int kMaxReports = 32;

struct FoundDevice {
  std::wstring name;     // the host name the library reported
  std::wstring label;    // always empty
  std::wstring address;  // dotted IPv4, or FormatIPv6Compressed's text
  bool operator==(const FoundDevice&) const = default;
};

// The library's entries the search uses; a null entry is one the library
// does not have.
struct NetApi {
  decltype(&FindSnmpAgentProEx2NBN) findAgents = nullptr;
  decltype(&GetRemotePhysAddress) physAddress = nullptr;
  decltype(&GetRemotePhysAddressS) physAddressDefault = nullptr;
  // The library's 8-bit texts (the thread's ANSI code page) as UTF-16.
  std::function<std::wstring(const char*)> toWide;
  // A UTF-16 address as UTF-8; false when it cannot be converted.
  std::function<bool(const std::wstring&, std::string*)> toUtf8;
  // The pause between MAC queries and the debug-output channel.
  std::function<void(int ms)> sleepMs;
  std::function<void(const wchar_t* line)> debugOutput;
};

struct SearchSettings {
  std::string community;  // at most 127 bytes are used
  std::string deviceOid;  // the maker's device OID
};

// The found devices of one search, in the order of arrival (duplicates of
// all three texts dropped) and the count of accepted reports.
class FoundDeviceList {
 public:
  void Clear() {
    m_devices.clear();
    searchReportCount = 0;
  }
  // An IPv4 report: accepted while fewer than kMaxReports were, with an
  // address.
  void AddV4(const wchar_t* address, const std::wstring& name);
  // An IPv6 report: accepted only for a link-local (fe80...) address.
  void AddV6(const uint8_t address[16], uint32_t scopeId, const std::wstring& name,
             const std::function<std::wstring(const char*)>& toWide);
  const std::vector<FoundDevice>& Devices() const { return m_devices; }
  int ReportCount() const { return searchReportCount; }

 private:
  void AddDevice(FoundDevice device);
  std::vector<FoundDevice> m_devices;
  int searchReportCount = 0;  // reports accepted since Clear, duplicates included
};

// The compressed colon form of a 16-byte IPv6 address: four lower-case
// digits per group, the first run of zero groups as "::", and "%scope"
// when the scope id is not 0 (fe80::000a:000b:000c:000d%4).
std::string FormatIPv6Compressed(const uint8_t address[16], uint32_t scopeId);

// Bytes 4 and 5 of a MAC address as four upper-case hexadecimal digits.
std::string MacLabel(const uint8_t mac[6]);

// The MAC query of one address, with its three repetitions: the label
// ("BBCC") or empty when the scanner does not answer. Stops repeating
// once `stop` is set.
std::string QueryMacLabel(const NetApi& api, const SearchSettings& settings, const std::string& utf8Address,
                          const std::atomic<bool>& stop);

struct SearchRow {
  std::wstring text;     // "Orvex_" and the MAC label
  std::wstring address;  // column 1
};

enum class SearchOutcome {
  kDone,            // the search ran (it may have found nothing)
  kNoSearchEntry,   // the library has no search entry
  kSearchFailed,    // the library answered the search with a failure
  kStopped,         // stopped before it finished
};

// One whole search on the calling thread: the library's search with the
// two callbacks, then the MAC query of each device and one row per device
// to `row` (in the order found). Runs no other search at the same time on
// the same thread.
SearchOutcome RunSearch(const NetApi& api, const SearchSettings& settings, FoundDeviceList& list,
                        const std::atomic<bool>& stop, const std::function<void(const SearchRow&)>& row);
// The rows of a search's found devices: the MAC query of each, then its
// row, in the order found; kStopped once `stop` is set.
SearchOutcome FillDeviceList(const NetApi& api, const SearchSettings& settings, const FoundDeviceList& list,
                             const std::atomic<bool>& stop, const std::function<void(const SearchRow&)>& row);

}  // namespace conn
