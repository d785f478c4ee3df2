/*
 * Searches the network for scanners through the network library and turns each one found into a
 * display row. RunSearch sends the search to the broadcast address, and during that call the
 * library's callbacks put their reports into the FoundDeviceList that a thread-local pointer
 * names. FillDeviceList then walks the collected devices, asks for each MAC address through
 * QueryMacLabel and hands every finished row to the caller. The stop flag is read only between
 * library calls, so a call already under way runs to its end.
 */
#include "device_search.h"

#include <cstdio>

namespace conn {
namespace {

constexpr int kMacTimeoutMs = 3000;
constexpr int kMacAttempts = 2;
constexpr int kMacRepeats = 3;
constexpr int kMacPauseMs = 100;

// The active search of this thread: the library's callbacks carry no
// context of their own.
thread_local FoundDeviceList* t_list = nullptr;
// Set and cleared together with t_list, which is why the callbacks test only that one. A callback
// on another thread would find null there and drop its report.
thread_local const NetApi* t_api = nullptr;

int32_t VXNET_CALL AddSearchResultV4(const char* address, int32_t, int32_t, const char* name) {
  if (t_list && address) t_list->AddV4(t_api->toWide(address).c_str(), t_api->toWide(name ? name : ""));
  return 1;
}

int32_t VXNET_CALL AddSearchResultV6(const uint8_t* record, uint32_t scopeId, int32_t, int32_t, const char* name) {
  if (t_list && record) t_list->AddV6(record, scopeId, t_api->toWide(name ? name : ""), t_api->toWide);
  return 1;
}

bool StartsWithFe80(const std::string& text) {
  if (text.size() < 4) return false;
  const char* want = "fe80";
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

}  // namespace

// Compares all three texts, so one address reported under two names gives two entries. The scan
// stays short because the callers stop at kMaxReports.
void FoundDeviceList::AddDevice(FoundDevice device) {
  for (const FoundDevice& d : m_devices)
    if (d == device) return;
  m_devices.push_back(std::move(device));
}

void FoundDeviceList::AddV4(const wchar_t* address, const std::wstring& name) {
  if (searchReportCount >= kMaxReports || !address) return;
  // Counted before the duplicate check: a scanner that answers 32 times uses up the whole
  // allowance with a single entry.
  ++searchReportCount;
  AddDevice({name, L"", address});
}

void FoundDeviceList::AddV6(const uint8_t address[16], uint32_t scopeId, const std::wstring& name,
                            const std::function<std::wstring(const char*)>& toWide) {
  if (searchReportCount >= kMaxReports) return;
  std::string text = FormatIPv6Compressed(address, scopeId);
  if (!StartsWithFe80(text)) return;  // only link-local answers are listed
  ++searchReportCount;
  AddDevice({name, L"", toWide(text.c_str())});
}

std::string FormatIPv6Compressed(const uint8_t address[16], uint32_t scopeId) {
  std::string out;
  char group[8];
  // Only the first zero run is shortened; once kAfter is reached, zero groups are written as 0000.
  // Each group before the run has already added its colon, so the run adds just one more: "fe80:"
  // and ":" give "fe80::". A run at group 0 has no colon before it and writes both.
  enum { kBefore, kInside, kAfter } state = kBefore;
  for (int g = 0; g < 8; ++g) {
    bool zero = address[2 * g] == 0 && address[2 * g + 1] == 0;
    if (state == kBefore && zero) {
      state = kInside;
      out += g == 0 ? "::" : ":";
      continue;
    }
    if (state == kInside) {
      if (zero) continue;
      state = kAfter;
    }
    std::snprintf(group, sizeof group, "%02x%02x", address[2 * g], address[2 * g + 1]);
    out += group;
    if (g != 7) out += ':';
  }
  if (scopeId != 0) out += "%" + std::to_string(scopeId);
  return out;
}

std::string MacLabel(const uint8_t mac[6]) {
  char text[8];
  std::snprintf(text, sizeof text, "%.2X%.2X", mac[4], mac[5]);
  return text;
}

std::string QueryMacLabel(const NetApi& api, const SearchSettings& settings, const std::string& utf8Address,
                          const std::atomic<bool>& stop) {
  uint8_t buffer[260];
  auto query = [&]() -> int32_t {
    uint32_t length = sizeof buffer;
    // Cleared for each round, so bytes left by an earlier failed one cannot end up in the label.
    std::fill(buffer, buffer + sizeof buffer, uint8_t{0});
    int32_t r = 0;
    if (api.physAddress)
      r = api.physAddress(utf8Address.c_str(), settings.community.c_str(), kMacTimeoutMs, kMacAttempts, buffer,
                          &length);
    // Asked only when the query with the configured community gave 0 or its entry is absent.
    if (r == 0 && api.physAddressDefault)
      r = api.physAddressDefault(utf8Address.c_str(), kMacTimeoutMs, kMacAttempts, buffer, &length);
    return r;
  };
  int32_t r = query();
  // The first query runs even when stop is already set; the flag only prevents repetitions.
  for (int repeat = 0; r == 0 && repeat < kMacRepeats && !stop.load(); ++repeat) {
    r = query();
    if (api.sleepMs) api.sleepMs(kMacPauseMs);
    if (api.debugOutput) api.debugOutput(L"GetMacAddress fail");
  }
  if (r == 0) {
    if (api.debugOutput) api.debugOutput(L"GetMacAddress fail");
    return std::string();
  }
  return MacLabel(buffer);
}

SearchOutcome RunSearch(const NetApi& api, const SearchSettings& settings, FoundDeviceList& list,
                        const std::atomic<bool>& stop, const std::function<void(const SearchRow&)>& row) {
  list.Clear();
  if (!api.findAgents) {
    if (api.debugOutput) api.debugOutput(L"FindSnmpAgentProEx2NBN is missing from the network library");
    return SearchOutcome::kNoSearchEntry;
  }
  char community[128] = {};
  // copy adds no terminator. The zeroed array supplies it, because the last byte is never written.
  settings.community.copy(community, sizeof community - 1);
  char oidList[256] = {};
  settings.deviceOid.copy(oidList, sizeof oidList - 2);

  t_list = &list;
  t_api = &api;
  int32_t found = api.findAgents(community, 1, "255.255.255.255", "", 3, 30, 6000, 2, oidList, AddSearchResultV4,
                                AddSearchResultV6);
  t_list = nullptr;
  t_api = nullptr;
  std::fill(community, community + sizeof community, '\0');
  // Only a negative result is a failure; with 0 or more, whatever the callbacks collected is used.
  if (found < 0) return SearchOutcome::kSearchFailed;
  return FillDeviceList(api, settings, list, stop, row);
}

SearchOutcome FillDeviceList(const NetApi& api, const SearchSettings& settings, const FoundDeviceList& list,
                             const std::atomic<bool>& stop, const std::function<void(const SearchRow&)>& row) {
  const std::vector<FoundDevice> devices = list.Devices();
  for (const FoundDevice& device : devices) {
    if (stop.load()) return SearchOutcome::kStopped;
    std::string label;
    std::string utf8;
    // A failed conversion or a silent scanner leaves the label empty, and the row is still
    // delivered as plain "Orvex_".
    if (api.toUtf8 && api.toUtf8(device.address, &utf8) && !utf8.empty()) label = QueryMacLabel(api, settings, utf8, stop);
    row({L"Orvex_" + std::wstring(label.begin(), label.end()), device.address});
  }
  // A stop during the last device's query still gives kStopped, although every row has been
  // delivered.
  return stop.load() ? SearchOutcome::kStopped : SearchOutcome::kDone;
}

}  // namespace conn
