// Whole-file reads and writes for renderhost.
#pragma once
#include <string>
#include <string_view>

namespace renderhost {
bool ReadWholeFile(const std::string& path, std::string& data);
bool WriteWholeFile(const std::string& path, std::string_view data);
}  // namespace renderhost
