// The port dialog's rules on narrow (ANSI) texts: which device text is an
// address, what address is stored for it, the community's characters, and
// the answers of a network search made safe to read. Needs nothing but the
// C++ library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kSearchAnswerSlots = 100;
constexpr size_t kSearchAnswerBytes = 255;   // what the search may fill
constexpr int kMaxCommunityLength = 32;

// The address part of a device text ("192.168.1.20(scanner)"): the text up
// to its first "(", as it stands (a blank in it makes it no address).
std::string DeviceAddressPart(std::string_view deviceText);
// A device text the dialog takes: not empty and its address part passes the
// dialog's IPv4 rule or, failing that, its IPv6 rule.
bool IsAcceptedDeviceText(std::string_view deviceText);

// The dialog's IPv4 rule, read left to right: only digits and dots, exactly
// three dots, four parts of 1 to 3 digits each at most 255, and a first part
// at most 223 and not 127 (no loopback, multicast or reserved network).
bool PortDialogIsValidIPv4(std::string_view text);
// The dialog's IPv6 rule: groups of at most four hex digits, no colon first,
// at most seven colons and one empty group, and either an empty group or
// seven colons; a "%" after a group of 1 to 4 digits starts a zone of 1 to 3
// further characters, which ends the text.
bool PortDialogIsValidIPv6(std::string_view text);
// Lets the IPv4 rule take a first part of 127, for the tests that reach the
// simulator on the loopback address through the dialog. Off by default.
void AllowLoopbackForTesting(bool allowed) noexcept;
// The bare address stored for an accepted device text: the found answer it
// names (compared without regard to case) or else the text itself, cut at
// its first "(" either way.
std::string StoredDeviceAddress(std::string_view deviceText, const std::vector<std::string>& answers);

// Only A-Z, a-z, 0-9, "-" and "_" (an empty text passes).
bool IsCommunityText(std::u16string_view text);

// Answer buffers for a search: each one byte longer than the search may
// fill and zeroed, so every answer ends inside its buffer.
class SearchAnswerBuffers {
 public:
  SearchAnswerBuffers();
  char** Pointers() { return pointers_.data(); }
  // The texts of the first `count` answers (none when the count is out of
  // range); each read only up to the search's 255 bytes.
  std::vector<std::string> Answers(int64_t count) const;

 private:
  std::vector<char> storage_;
  std::vector<char*> pointers_;
};

// A network search: answers into the 100 buffers, their number into
// `count`; 0 on success.
using NetworkSearchFn = int32_t (*)(uint32_t* count, char** answers, const char* community);
// Runs `search` with fresh answer buffers: its result, and on success the
// answers (none when the count is out of range).
int32_t RunNetworkSearch(NetworkSearchFn search, const std::string& community, std::vector<std::string>* answers);

// White space cut at both ends, or at the end only.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);
