/*
 * Turns bytes into hex text, reads such text back, and lays bytes out as a dump with an ASCII
 * column.
 */
#include "hex.h"

#include <cctype>
#include <cstdio>

namespace scansim {

std::string HexText(const uint8_t* data, size_t length) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High digit first: 0x5a gives "5a".
    s += digits[data[i] >> 4];
    s += digits[data[i] & 15];
  }
  return s;
}

bool ParseHexText(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  if (text.size() % 2 != 0) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    // Bytes decoded before the bad pair stay in out: "53zz" returns false and leaves 0x53 there.
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

std::string HexDump(const uint8_t* data, size_t length, size_t limit) {
  std::string s;
  size_t shown = length < limit ? length : limit;
  for (size_t row = 0; row < shown; row += 16) {
    char line[100];
    // n tracks the end of the text in line; a full row needs at most 67 characters, well inside
    // the 100.
    int n = std::snprintf(line, sizeof line, "  %04zx ", row);
    std::string ascii;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < shown) {
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " %02x", data[i]);
        ascii += std::isprint(data[i]) ? static_cast<char>(data[i]) : '.';
      } else {
        // Three blanks per missing byte keep the ASCII column of a short last row aligned.
        n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "   ");
      }
    }
    s += line;
    s += "  " + ascii + "\n";
  }
  if (shown < length) s += "  ... " + std::to_string(length - shown) + " more bytes\n";
  return s;
}

}  // namespace scansim
