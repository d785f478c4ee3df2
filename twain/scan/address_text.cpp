/*
 * Decides whether a text is a usable scanner address. The presence of a colon picks the IPv6
 * rules, otherwise the IPv4 rules apply, and both walk the text part by part on string views
 * without copying it.
 */
#include "scan/address_text.h"

#include <cstring>

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool IsHexGroup(std::string_view text) {
  if (text.size() > 4) return false;
  for (char c : text) {
    if (!IsHexDigit(c)) return false;
  }
  return true;
}

bool IsDecimalDigits(const char* text, size_t length) {
  if (!text) return false;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool IsValidIPv4Text(std::string_view text) {
  size_t dots = 0;
  for (char c : text) dots += c == '.';
  if (dots != 3) return false;
  size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    // With exactly three dots counted, the search finds one for parts 0 to 2, and the last part
    // runs to the end of the text.
    size_t end = part < 3 ? text.find('.', start) : text.size();
    std::string_view digits = text.substr(start, end - start);
    if (digits.empty() || !IsDecimalDigits(digits.data(), digits.size())) return false;
    unsigned value = 0;
    for (char c : digits) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Leaving here also keeps the sum small: 255 * 10 + 9 = 2559 is the largest value reached.
      if (value > 255) return false;  // also what does not fit 32 bits
    }
    start = end + 1;
  }
  return true;
}

bool IsValidIPv6Text(std::string_view text) {
  if (text.find(':') == std::string_view::npos) return false;
  std::string_view rest = text.substr(0, text.find('%'));
  int groups = 0, doubleColons = 0;
  for (size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
    if (++groups > 7) return false;
    if (!IsHexGroup(rest.substr(0, colon))) return false;
    rest = rest.substr(colon + 1);
    // ":::" counts twice, at its first and second colon, and is refused; "::" counts once.
    if (!rest.empty() && rest.front() == ':') ++doubleColons;
  }
  if (doubleColons >= 2) return false;
  return IsHexGroup(rest);
}

bool IsValidAddressText(const char* text) {
  if (!text) return false;
  std::string_view view(text, std::strlen(text));
  return view.find(':') != std::string_view::npos ? IsValidIPv6Text(view) : IsValidIPv4Text(view);
}
