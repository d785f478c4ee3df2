// The connection tool's rules that need no window: the exit command, the
// right-to-left languages, which address texts may be recorded and what a
// recorded address file holds.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/language_direction.h"

namespace conn {

// The command line (without the program name) is exactly one argument,
// "EXIT" in capitals.
bool IsExitCommand(const std::vector<std::wstring>& arguments);

// The search's settings when the machine has none: the community the
// scanners answer out of the box and the device OID of this scanner's rows
// in the device monitor's model table.
constexpr char kDefaultCommunity[] = "tondik";
constexpr char kDefaultDeviceOid[] = "1.3.6.1.4.1.0.47";

// Arabic (1025) and Urdu (1056) lay the dialogs out right to left: the data
// source's rule, shared.
using ::IsRightToLeftLanguage;

// The longest address text the tool records, in UTF-8 bytes with the
// terminator; the edit accepts as many characters.
constexpr size_t kAddressBufferBytes = 128;

// An address the tool may record: its UTF-8 form fits the buffer with its
// terminator and passes the address check.
bool IsAcceptableAddress(const std::string& utf8);

// The address recorded in an address file's bytes: the first line (up to
// the first line feed, a NUL or 127 bytes), when it is an acceptable
// address. The folder of the file is writable by every user, so what is
// read is checked again; anything else is no address.
std::optional<std::string> RecordedAddress(const std::string& fileBytes);

}  // namespace conn
