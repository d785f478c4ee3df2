// What reaches the connection tool from outside: the address file's bytes
// and the network library's search reports (addresses, IPv6 records, scope
// ids and names of any content).
//
// Seeds reach: conn::RecordedAddress conn::FoundDeviceList::AddDevice conn::FormatIPv6Compressed
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "device_search.h"
#include "tool_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto address = conn::RecordedAddress(bytes)) {
    if (!conn::IsAcceptableAddress(*address)) __builtin_trap();
  }
  auto toWide = [](const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); };
  conn::FoundDeviceList list;
  size_t at = 0;
  while (at + 21 <= size) {
    const uint8_t* report = data + at;
    uint32_t scope = report[16] | (report[17] << 8) | (report[18] << 16) | (static_cast<uint32_t>(report[19]) << 24);
    std::string name(reinterpret_cast<const char*>(report), report[20] % 17);
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    if (report[20] & 0x80) {
      list.AddV6(report, scope, toWide(name.c_str()), toWide);
    } else {
      list.AddV4(toWide(name.c_str()).c_str(), toWide(name.c_str()));
    }
    if (list.ReportCount() > conn::kMaxReports || list.Devices().size() > static_cast<size_t>(list.ReportCount()))
      __builtin_trap();
    at += 21;
  }
  return 0;
}
