// Fuzzes raster patterns on their own: a pattern defined from the input
// (mapping, depth, size, destination size, persistence, compression and the
// data of its ReadRastPattern blocks, split where the input says), then
// used as brush and pen on two pages, against the fake output library.
//
// Layout: byte 0 bit 0 indexed colours, bits 1-2 the depth, bits 3-4 the
// persistence, bits 5-6 the compression, bit 7 a pattern origin; bytes 1-2
// the width less one (11 bits), byte 3 the height less one, bytes 4-5 the
// destination size in 8-pixel steps, byte 6 the rows per block less one,
// byte 7 the raster operation; the rest the blocks, each a length byte
// (times 17) and that many bytes.
//
// Seeds reach: rm::BeginRastPattern rm::ReadRastPattern rm::EndRastPattern rm::SelectRasterPattern rm::RealizePattern
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_job.h"
#include "pattern_jobs.h"
#include "xl_stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return rmtest::StartJobFuzzer(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint8_t mapping = data[0] & 1, depth = (data[0] >> 1) % 3, persistence = (data[0] >> 3) & 3;
  const uint8_t mode = (data[0] >> 5) & 3;
  const bool origin = data[0] & 0x80;
  const uint16_t width = static_cast<uint16_t>(1 + (data[1] | (data[2] & 7) << 8));
  const uint16_t height = static_cast<uint16_t>(1 + data[3]);
  const uint16_t destW = static_cast<uint16_t>(8 + data[4] * 8), destH = static_cast<uint16_t>(8 + data[5] * 8);
  const uint16_t rowsPerBlock = static_cast<uint16_t>(1 + data[6] % 64);
  const uint8_t rop = data[7];
  const std::vector<uint8_t> rest(data + 8, data + size);

  rmtest::XlStream s;
  s.beginSession().openDataSource().beginPage();
  if (mapping) {
    const uint32_t entries = depth == 0 ? 2 : depth == 1 ? 16 : 256;
    std::vector<uint8_t> palette(entries);
    for (uint32_t i = 0; i < entries; ++i) palette[i] = static_cast<uint8_t>(i * 255 / (entries - 1));
    s.ubyte(1).attr(3).ubyte(2).attr(2).ubyte_array(palette).attr(6).op(0x6A);
  } else {
    rmtest::GraySpace(s);
  }
  s.ubyte(mapping).attr(100).ubyte(depth).attr(98).uint16(width).attr(108).uint16(height).attr(107);
  s.uint16_xy(destW, destH).attr(103).sint16(7).attr(105).ubyte(persistence).attr(104).op(0xB3);
  size_t at = 0;
  for (uint16_t line = 0; line < height && at < rest.size(); line = static_cast<uint16_t>(line + rowsPerBlock)) {
    const uint16_t rows = std::min<uint16_t>(rowsPerBlock, static_cast<uint16_t>(height - line));
    const size_t n = std::min<size_t>(rest.size() - at - 1, rest[at] * 17u);
    s.uint16(line).attr(109).uint16(rows).attr(99).ubyte(mode).attr(101).op(0xB4);
    s.data(std::vector<uint8_t>(rest.begin() + static_cast<long>(at + 1), rest.begin() + static_cast<long>(at + 1 + n)));
    at += 1 + n;
  }
  s.op(0xB5);
  rmtest::Rop(s, rop);
  rmtest::PatternBrush(s, 7, origin, static_cast<int16_t>(data[4]), static_cast<int16_t>(data[5]));
  rmtest::NullPen(s);
  rmtest::Rectangle(s, 100, 100, 1300, 900);
  s.sint16(7).attr(8).op(0x79);  // the pattern as pen
  s.ubyte(40).attr(75).op(0x7A);
  s.op(0x85).sint16_xy(200, 1000).attr(76).op(0x6B).sint16_xy(1200, 1600).attr(69).op(0x9B);  // NewPath, SetCursor, LinePath
  s.op(0x86);  // PaintPath
  s.endPage();
  // A second page: a page or session pattern is still there, a temporary one is not.
  s.beginPage();
  rmtest::PatternBrush(s, 7);
  rmtest::Rectangle(s, 300, 300, 700, 700);
  s.endPage();
  s.closeDataSource().endSession();
  rmtest::FuzzJobOutput out;
  out.RunHostJob(s.bytes(), rmtest::JobRecord(), 1u << 16);
  return 0;
}
