// Stream pieces for user-defined streams, shared by the tests and by the
// hand-written form page (render/testing/pages/form.job.pxl).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "xl_stream.h"

namespace rmtest {

// BeginStream, the body in ReadStream blocks of the given sizes (one block
// of the whole body when none are given; the last block takes the rest),
// EndStream.
inline XlStream& DefineStream(XlStream& s, const std::string& name, const std::vector<uint8_t>& body,
                              std::vector<size_t> blocks = {}) {
  s.ubyte_array(name).attr(139).op(0x5B);
  if (blocks.empty()) blocks.push_back(body.size());
  size_t at = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const size_t n = i + 1 == blocks.size() ? body.size() - at : blocks[i];
    s.uint32(static_cast<uint32_t>(n)).attr(140).op(0x5C);
    s.data(std::vector<uint8_t>(body.begin() + static_cast<long>(at), body.begin() + static_cast<long>(at + n)));
    at += n;
  }
  return s.op(0x5D);
}

inline XlStream& ExecStream(XlStream& s, const std::string& name) { return s.ubyte_array(name).attr(139).op(0x5E); }
inline XlStream& RemoveStream(XlStream& s, const std::string& name) { return s.ubyte_array(name).attr(139).op(0x5F); }

}  // namespace rmtest
