// Fuzzes downloaded font headers and characters: the input is cut into a
// font header, sent in ReadFontHeader blocks, and characters sent with
// ReadChar, all inside one job that removes the font again.
//
// Layout: byte 0 the number of header blocks (1-8), then per block a 16-bit
// little-endian length, the header bytes, then records of a 16-bit code, a
// 16-bit length and that many bytes of character data, to the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fake_output.h"
#include "fuzz_reader.h"
#include "xl_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  rmtest::FuzzReader in{data + 1, size - 1};
  rmtest::XlStream s;
  s.beginSession().openDataSource();
  s.ubyte_array("fuzzed").attr(168).ubyte(0).attr(169).op(0x4F);
  const int blocks = 1 + data[0] % 8;
  for (int b = 0; b < blocks; ++b) {
    uint16_t length = 0;
    if (!in.U16(&length)) break;
    const std::vector<uint8_t> bytes = in.Bytes(length);
    if (bytes.empty()) break;
    s.uint16(static_cast<uint16_t>(bytes.size())).attr(167).op(0x50).data(bytes);
  }
  s.op(0x51);
  s.ubyte_array("fuzzed").attr(168).op(0x52);
  for (;;) {
    uint16_t code = 0, length = 0;
    if (!in.U16(&code) || !in.U16(&length)) break;
    const std::vector<uint8_t> bytes = in.Bytes(length);
    if (bytes.empty()) break;
    s.uint16(code).attr(162).uint16(static_cast<uint16_t>(bytes.size())).attr(163).op(0x53).data(bytes);
  }
  s.op(0x54);
  s.ubyte_array("fuzzed").attr(168).op(0x55);
  s.closeDataSource().endSession();
  rmtest::FakeOutput out;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(), 4096);
  return 0;
}
