// Whole-file reads and writes for renderhost.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace renderhost {
bool ReadWholeFile(const std::string& path, std::string& data);
bool WriteWholeFile(const std::string& path, std::string_view data);
// Hands the file's bytes from `offset` on to `sink` a block at a time; false
// when the file cannot be read or `sink` returns false.
bool ReadFileInBlocks(const std::string& path, uint64_t offset, const std::function<bool(std::string_view)>& sink);
}  // namespace renderhost
