#include "printer_pages.h"

#include <cstring>

#include "fm_format.h"

namespace renderhost {
namespace {

constexpr uint32_t kMaxDimension = 1u << 20;

// The render module's keep-alive command.
constexpr unsigned char kKeepAlive[64] = {0x1B, 0x4C, 0x48, 0x40, 0x6E, 0x6C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5D};

bool KeepAliveAt(std::string_view data, size_t pos) {
  return data.size() - pos >= sizeof kKeepAlive && std::memcmp(data.data() + pos, kKeepAlive, sizeof kKeepAlive) == 0;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Whitespace and comments between the header's fields.
void SkipHeaderSpace(std::string_view data, size_t& pos) {
  while (pos < data.size()) {
    if (IsSpace(data[pos])) {
      ++pos;
    } else if (data[pos] == '#') {
      while (pos < data.size() && data[pos] != '\n' && data[pos] != '\r') ++pos;
    } else {
      break;
    }
  }
}

bool ReadNumber(std::string_view data, size_t& pos, uint32_t& value) {
  SkipHeaderSpace(data, pos);
  size_t start = pos;
  uint64_t v = 0;
  while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9') {
    v = v * 10 + uint64_t(data[pos] - '0');
    if (v > kMaxDimension) return false;
    ++pos;
  }
  if (pos == start || v == 0) return false;
  value = uint32_t(v);
  return true;
}

std::string At(const char* what, size_t pos) { return std::string(what) + " at byte " + std::to_string(pos); }

}  // namespace

SplitResult SplitPrinterData(std::string_view data, const std::function<bool(const PageImage&)>& onPage) {
  SplitResult result;
  PageImage page;
  size_t pos = 0;
  while (pos < data.size()) {
    std::string_view rest = data.substr(pos);
    if (IsSpace(rest[0])) {
      ++pos;
    } else if (KeepAliveAt(data, pos)) {
      pos += sizeof kKeepAlive;
    } else if (rest.starts_with(fmstandin::kJobHeader)) {
      pos += fmstandin::kJobHeader.size();
    } else if (rest.starts_with(fmstandin::kJobTail)) {
      pos += fmstandin::kJobTail.size();
    } else if (rest.starts_with("P4")) {
      size_t headerAt = pos;
      pos += 2;
      if (pos >= data.size() || !IsSpace(data[pos]) || !ReadNumber(data, pos, page.width) ||
          !ReadNumber(data, pos, page.height) || pos >= data.size() || !IsSpace(data[pos])) {
        result.error = At("unreadable page header", headerAt);
        return result;
      }
      ++pos;  // the one whitespace byte before the rows
      size_t rowBytes = (page.width + 7) / 8;
      if (rowBytes * page.height > data.size() - pos) {
        result.error = At("page cut short", headerAt);
        return result;
      }
      page.rows.resize(rowBytes * page.height);
      for (uint32_t row = 0; row < page.height; ++row) {
        while (KeepAliveAt(data, pos)) pos += sizeof kKeepAlive;
        if (data.size() - pos < rowBytes) {
          result.error = At("page cut short", headerAt);
          return result;
        }
        std::memcpy(page.rows.data() + row * rowBytes, data.data() + pos, rowBytes);
        pos += rowBytes;
      }
      if (!onPage(page)) {
        result.error = "page " + std::to_string(result.pages + 1) + " could not be kept";
        return result;
      }
      ++result.pages;
    } else {
      result.error = At("unexpected printer data", pos);
      return result;
    }
  }
  return result;
}

std::string PbmFile(const PageImage& page) {
  std::string file = "P4\n" + std::to_string(page.width) + " " + std::to_string(page.height) + "\n";
  file.append(reinterpret_cast<const char*>(page.rows.data()), page.rows.size());
  return file;
}

}  // namespace renderhost
