// Takes PCL XL streams apart for tests: the bare stream of a printer job, and
// the stream cut into operators, each with the values and attribute ids in
// front of it and the embedded data behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_files.h"
#include "job_preamble.h"
#include "stream/attributes.h"

namespace rmtest {

// The stream of a job as Ghostscript writes it, cut out as the rendering
// host cuts it: without the PJL preamble, the ") HP-PCL XL;" stream header
// line and the closing UEL. Empty when nothing wraps the stream or the job
// is unusable.
inline std::vector<uint8_t> BareStream(const std::vector<uint8_t>& job) {
  const renderhost::StreamBody body =
      renderhost::FindStreamBody(std::string_view(reinterpret_cast<const char*>(job.data()), job.size()));
  if (!body.cutPreamble || !body.error.empty()) return {};
  const auto begin = job.begin() + static_cast<long>(body.offset);
  return std::vector<uint8_t>(begin, begin + static_cast<long>(body.length));
}

// The bare stream of a job file (BareStream); empty when the file cannot be
// read.
inline std::vector<uint8_t> BareStreamOfFile(const std::string& path) {
  std::string job;
  if (!renderhost::ReadWholeFile(path, job)) return {};
  return BareStream(std::vector<uint8_t>(job.begin(), job.end()));
}

// One operator: its attributes start at `begin`, its tag is at `tag`, its
// embedded data (if any) end at `end`.
struct XlOperator {
  size_t begin, tag, end;
  uint8_t op;
};

// Bytes of one value starting at a data-type tag; 0 when the byte is none.
inline size_t XlValueSize(const std::vector<uint8_t>& s, size_t at) {
  const uint8_t tag = s[at];
  const size_t element = static_cast<size_t>(rm::XlElementSize(tag));
  if (tag >= 0xC8 && tag <= 0xCD) {
    if (at + 2 >= s.size()) return 0;
    const uint8_t lengthTag = s[at + 1];
    const size_t n = lengthTag == 0xC0 ? s[at + 2] : static_cast<size_t>(s[at + 2] | (s[at + 3] << 8));
    return 2 + (lengthTag == 0xC0 ? 1 : 2) + n * element;
  }
  if (tag >= 0xC0 && tag <= 0xC5) return 1 + element;
  if (tag >= 0xD0 && tag <= 0xD5) return 1 + 2 * element;
  if (tag >= 0xE0 && tag <= 0xE5) return 1 + 4 * element;
  return 0;
}

// The operators of a stream up to its end or a closing UEL.
inline std::vector<XlOperator> SplitOperators(const std::vector<uint8_t>& s) {
  std::vector<XlOperator> ops;
  size_t begin = 0, i = 0;
  while (i < s.size()) {
    const uint8_t b = s[i];
    if (b == 0x1B) break;
    if (const size_t n = XlValueSize(s, i)) {
      i += n;
    } else if (b == 0xF8) {
      i += 2;
    } else if (b == 0xFA || b == 0xFB) {  // embedded data of the operator before
      const size_t n = b == 0xFB ? s[i + 1]
                                 : static_cast<size_t>(s[i + 1] | (s[i + 2] << 8) | (s[i + 3] << 16)) |
                                       static_cast<size_t>(s[i + 4]) << 24;
      i += (b == 0xFB ? 2 : 5) + n;
      if (!ops.empty()) ops.back().end = i;
      begin = i;
    } else if (b == 0x00 || b == 0x0A || b == 0x0D || b == 0x20) {
      ++i;
    } else {
      ops.push_back({begin, i, i + 1, b});
      begin = ++i;
    }
  }
  return ops;
}

// The stream with only the operators `keep` accepts, each with its
// attributes and data.
template <typename Keep>
std::vector<uint8_t> KeepOperators(const std::vector<uint8_t>& s, Keep keep) {
  std::vector<uint8_t> out;
  for (const XlOperator& op : SplitOperators(s))
    if (keep(op.op)) out.insert(out.end(), s.begin() + static_cast<long>(op.begin), s.begin() + static_cast<long>(op.end));
  return out;
}

}  // namespace rmtest
