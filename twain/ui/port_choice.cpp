/*
 * Checks and cuts the device text a user picks or types, and runs the network search that supplies
 * the choices. A device text is an address, optionally followed by "(" and more; the address part
 * alone is validated and stored. RunNetworkSearch hands fixed buffers to the search function and
 * turns them into strings, which StoredDeviceAddress can then match against.
 */
#include "ui/port_choice.h"

#include <cstring>


namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool g_loopbackAllowed = false;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

void AllowLoopbackForTesting(bool allowed) noexcept { g_loopbackAllowed = allowed; }

// At most three digits a group keeps value below 1000, so it cannot overflow.
bool PortDialogIsValidIPv4(std::string_view text) {
  int dots = 0, digits = 0, value = 0;
  for (char c : text) {
    if (IsDigit(c)) {
      if (++digits > 3) return false;
      value = value * 10 + (c - '0');
    } else if (c == '.') {
      if (digits == 0) return false;  // "1..2.3" or "1.2.3." names no host
      // The first group has a tighter limit: 223 passes, 224 does not, and 127 needs the loopback
      // switch.
      if (dots == 0 && (value > 223 || (value == 127 && !g_loopbackAllowed))) return false;
      if (value > 255) return false;
      if (++dots > 3) return false;
      digits = value = 0;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0 && value <= 255;
}

// Groups are counted by their colons. In "fe80::1" the second colon finds no digits and counts as
// the one empty group allowed, so fewer than seven colons suffice. Text must begin with a digit
// group.
bool PortDialogIsValidIPv6(std::string_view text) {
  int digits = 0, colons = 0, emptyGroups = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (IsHexChar(c)) {
      ++digits;
    } else if (c == ':') {
      if (i == 0 || digits > 4 || colons == 7) return false;
      if (digits == 0 && ++emptyGroups > 1) return false;
      ++colons;
      digits = 0;
    } else if (c == '%') {
      if (digits < 1 || digits > 4) return false;
      size_t zone = text.size() - i;  // "%" included
      // One to three characters may follow the "%".
      if (zone < 2 || zone > 4) return false;
      return emptyGroups > 0 || colons == 7;
    } else {
      return false;
    }
  }
  return digits >= 1 && digits <= 4 && (emptyGroups > 0 || colons == 7);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  text = TrimTrailingBlanks(text);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string DeviceAddressPart(std::string_view deviceText) {
  // Without a "(" find gives npos, and substr then keeps the whole text.
  return std::string(deviceText.substr(0, deviceText.find('(')));
}

bool IsAcceptedDeviceText(std::string_view deviceText) {
  if (deviceText.empty()) return false;
  std::string address = DeviceAddressPart(deviceText);
  return PortDialogIsValidIPv4(address) || PortDialogIsValidIPv6(address);
}

std::string StoredDeviceAddress(std::string_view deviceText, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    // The found answer's spelling wins over the typed one, so letter case follows the device's
    // answer.
    if (EqualNoCase(answer, deviceText)) return DeviceAddressPart(answer);
  }
  // A text that names none of the found answers is cut at its "(" as well:
  // the stored address is what the locate is given, and with the host name
  // still on it no locate could ever succeed.
  return DeviceAddressPart(deviceText);
}

// Empty text passes.
bool IsCommunityText(std::u16string_view text) {
  for (char16_t c : text) {
    bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    if (!ok) return false;
  }
  return true;
}

SearchAnswerBuffers::SearchAnswerBuffers()
    : storage_(kSearchAnswerSlots * (kSearchAnswerBytes + 1), 0), pointers_(kSearchAnswerSlots) {
  // Each slot has one byte more than an answer may fill, which stays as terminator. The pointers
  // lead into storage_, so it must not be resized afterwards.
  for (int i = 0; i < kSearchAnswerSlots; ++i) pointers_[i] = &storage_[i * (kSearchAnswerBytes + 1)];
}

std::vector<std::string> SearchAnswerBuffers::Answers(int64_t count) const {
  std::vector<std::string> answers;
  // An impossible count yields no answers instead of reading past the slots.
  if (count < 0 || count > kSearchAnswerSlots) return answers;
  for (int64_t i = 0; i < count; ++i) {
    const char* text = pointers_[static_cast<size_t>(i)];
    size_t length = 0;
    while (length < kSearchAnswerBytes && text[length]) ++length;
    answers.emplace_back(text, length);
  }
  return answers;
}

// The list is cleared first, so a failed search leaves it empty; the search's own result is passed
// on, with 0 as success.
int32_t RunNetworkSearch(NetworkSearchFn search, const std::string& community, std::vector<std::string>* answers) {
  answers->clear();
  SearchAnswerBuffers buffers;
  uint32_t count = 0;
  int32_t result = search(&count, buffers.Pointers(), community.c_str());
  if (result == 0) *answers = buffers.Answers(count);
  return result;
}
