/*
 * Checks values without touching the system: RecordedAddress cuts file bytes down to one line,
 * then applies the same IsAcceptableAddress rule as for a direct address.
 */
#include "tool_rules.h"

#include "scan/address_text.h"

namespace conn {

bool IsExitCommand(const std::vector<std::wstring>& arguments) {
  return arguments.size() == 1 && arguments[0] == L"EXIT";
}

bool IsAcceptableAddress(const std::string& utf8) {
  if (utf8.size() + 1 > kAddressBufferBytes) return false;
  // IsValidAddressText sees only the text up to the first NUL, so anything hidden behind one is
  // refused here.
  if (utf8.find('\0') != std::string::npos) return false;
  return IsValidAddressText(utf8.c_str());
}

std::optional<std::string> RecordedAddress(const std::string& fileBytes) {
  std::string line = fileBytes.substr(0, kAddressBufferBytes - 1);
  // The explicit length 2 keeps the NUL in the search set.
  size_t end = line.find_first_of(std::string("\n\0", 2));
  if (end != std::string::npos) line.resize(end);
  if (!IsAcceptableAddress(line)) return std::nullopt;
  return line;
}

}  // namespace conn
