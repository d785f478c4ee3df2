// Hex text of bytes: the control protocol's form of binary data, and the
// traffic dumps of the log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scansim {

// Lowercase hex, two digits per byte, no separators.
std::string HexText(const uint8_t* data, size_t length);
// The reverse; false for an odd length or a character that is not a hex digit.
bool ParseHexText(const std::string& text, std::vector<uint8_t>* out);
// Lines of 16 bytes "  0010  53 6c 00 ...  Sl.." for the log.
std::string HexDump(const uint8_t* data, size_t length, size_t limit = 4096);

}  // namespace scansim
