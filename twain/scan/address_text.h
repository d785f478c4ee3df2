// The textual check of a scanner address: an IPv4 address in dotted decimal
// or an IPv6 address in colon notation with an optional zone suffix, on the
// UTF-8 form of the text. Shared with the scanner connection tool, so this
// file needs nothing but the C++ library.
#pragma once
#include <string_view>

// A text with ":" is judged by IsValidIPv6Text, any other by IsValidIPv4Text.
bool IsValidAddressText(const char* text);
// Exactly three dots between four parts of decimal digits, each part at
// most 255 (leading zeros allowed).
bool IsValidIPv4Text(std::string_view text);
// Colon groups of at most four hex digits: at most seven colons before the
// last group, at most one double colon; a "%" zone suffix is dropped
// unchecked. Fewer than eight groups without a double colon pass.
bool IsValidIPv6Text(std::string_view text);
// At most four characters of 0-9, a-f, A-F; an empty text passes.
bool IsHexGroup(std::string_view text);
// Only 0-9; an empty text passes, a null text fails.
bool IsDecimalDigits(const char* text, size_t length);
